/* Account usage scopes with the captions of their codes. */
SELECT m.SAM01, m.SAA01, s.SAA04, m.SAM03,
       CASE m.SAM03 WHEN 0 THEN '不限' WHEN 1 THEN '基本账户' WHEN 2 THEN '赠送账户'
                    WHEN 3 THEN '积分账户' END AS NSAM03,
       m.ACF01,
       CASE m.ACF01 WHEN 0 THEN '挂号' WHEN 1 THEN '门诊' WHEN 2 THEN '住院'
                    WHEN 3 THEN '门诊+住院' WHEN 4 THEN '不限' END AS NACF01,
       m.BCH01, h.BCH02, m.BBY01, b.BBY05, m.SAM07, m.SAM08
FROM SAM1 m
LEFT JOIN SAA1 s ON s.SAA01 = m.SAA01
LEFT JOIN BCH1 h ON h.BCH01 = m.BCH01
LEFT JOIN BBY1 b ON b.BBY01 = m.BBY01
ORDER BY m.SAA01, m.SAM01
