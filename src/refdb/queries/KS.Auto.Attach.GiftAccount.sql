-- Name: KS.Auto.Attach.GiftAccount
-- Params: VBU01=%d\r\nVBU14=%f\r\nAType=2
-- Description: 副卡退费退回的赠送金额
-- Gift money goes back in the same proportion as the basic balance is
-- refunded.
SELECT CAST(ROUND(CASE WHEN a.VBU14 <= 0 THEN a.VBU15
                       ELSE min(a.VBU15, a.VBU15 * CAST(:VBU14 AS REAL) / a.VBU14) END, 2) AS REAL) AS VBU15,
       '按退费比例退回赠送金额' AS Memo
FROM VBU1 a
WHERE a.VBU01 = CAST(:VBU01 AS INTEGER) AND a.VBU15 > 0 AND CAST(:AType AS INTEGER) = 2
