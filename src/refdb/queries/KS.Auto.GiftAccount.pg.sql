-- Name: KS.Auto.GiftAccount
-- Params: VBU01=%d\r\nVBU14=%f
-- Description: 充值按规则赠送金额
-- The largest gift the recharge rules of the account's member type give for
-- the amount: rule 1 gives a percentage once the amount reaches a threshold,
-- rule 2 a fixed gift for every full step. (Server variant: the rule of the
-- largest gift by ORDER BY, not by a bare column beside MAX.)
SELECT CAST(ROUND(g.Gift, 2) AS REAL) AS VBU15, '充值赠送:' || g.Rule AS Memo
FROM (SELECT CASE r.SAC01
               WHEN 1 THEN CASE WHEN CAST(:VBU14 AS REAL) >= CAST(d.SAD05 AS REAL)
                                THEN CAST(:VBU14 AS REAL) * CAST(d.SAD06 AS REAL) / 100 ELSE 0 END
               WHEN 2 THEN CASE WHEN CAST(d.SAD05 AS REAL) > 0
                                THEN CAST(CAST(:VBU14 AS REAL) / CAST(d.SAD05 AS REAL) AS INTEGER) * CAST(d.SAD06 AS REAL)
                                ELSE 0 END
               ELSE 0 END AS Gift,
             r.SAC04 AS Rule
      FROM VBU1 a
      JOIN SAD1 d ON d.SAA01 = a.VBU08
      JOIN SAC1 r ON r.SAC01 = d.SAC01 AND r.SAB01 = 1
      WHERE a.VBU01 = CAST(:VBU01 AS INTEGER)) g
WHERE g.Gift > 0
ORDER BY g.Gift DESC
LIMIT 1
