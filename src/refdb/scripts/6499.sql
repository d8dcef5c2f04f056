/* One account usage scope. Args: key (no row for 0). */
SELECT m.SAM01, m.SAA01, s.SAA04, m.SAM03, m.ACF01, m.BCH01, h.BCH02, m.BBY01, b.BBY05,
       m.SAM07, m.SAM08
FROM SAM1 m
LEFT JOIN SAA1 s ON s.SAA01 = m.SAA01
LEFT JOIN BCH1 h ON h.BCH01 = m.BCH01
LEFT JOIN BBY1 b ON b.BBY01 = m.BBY01
WHERE m.SAM01 = %d
