/* Refundable amount of a secondary account: its basic balance less what the
   card's contract still lacks. Args: secondary account. */
SELECT a.VBU01,
       CAST(ROUND(max(a.VBU14 - max(COALESCE(e.VEB09, 0) - a.VBU12, 0), 0), 4) AS REAL) AS RefundMoney
FROM VBU1 a LEFT JOIN VEB1 e ON e.VBU01 = a.VBU01
WHERE a.VBU01 = %d
