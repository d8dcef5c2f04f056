-- Name: KS.Auto.Attach.BackAccount
-- Params: VBU01=<account>
-- Description: 副卡退费默认金额
-- The basic balance of a secondary account is refunded; the amount of a
-- consumption card (nature 3) is fixed.
SELECT CAST(ROUND(a.VBU14, 4) AS REAL) AS VBU14,
       CASE WHEN a.VBU07 = 3 THEN 0 ELSE 1 END AS CanModify
FROM VBU1 a
WHERE a.VBU01 = CAST(:VBU01 AS INTEGER)
