-- Name: Member.IDCard.Check
-- Params: VAA15=<identity number>
-- Description: 发卡时身份证号校验
-- An identity number whose patient already holds an account in use is
-- reported and the operator decides (DoStyle 2); otherwise no row.
SELECT 2 AS DoStyle,
       '身份证号' || p.VAA15 || '的病人' || p.VAA05 || '已办理会员帐号' || a.VBU03 || '，是否继续？' AS MsgInfo
FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
WHERE p.VAA15 = upper(:VAA15) AND a.VBU21 = 1
ORDER BY a.VBU01
LIMIT 1
