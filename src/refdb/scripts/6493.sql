/* Rule applications with their member type, rule type and rule. */
SELECT d.SAD01, d.SAA01, s.SAA04, d.SAB01, t.SAB04, d.SAC01, r.SAC04, r.SAC07, r.SAC08,
       d.SAD05, d.SAD06, d.SAD07
FROM SAD1 d
LEFT JOIN SAA1 s ON s.SAA01 = d.SAA01
LEFT JOIN SAB1 t ON t.SAB01 = d.SAB01
LEFT JOIN SAC1 r ON r.SAC01 = d.SAC01
ORDER BY d.SAA01, d.SAB01, d.SAD01
