/* Deposits of one card of an account not yet returned. Args: account, card. */
SELECT (SELECT k.ZeroInt FROM KSConst k) AS selected, c.VCB04, b.VBL13C AS VBL13,
       b.VBL01, b.VBU01, b.VCB01, b.VBL02, b.VBL19
FROM VBL1 b LEFT JOIN VCB1 c ON c.VCB01 = b.VCB01
WHERE b.VBU01 = %d AND b.VCB01 = %d AND b.VBL13C > 0
  AND NOT EXISTS (SELECT 1 FROM VBL1 r WHERE r.VBL01A = b.VBL01 AND r.VBL13C < 0)
ORDER BY b.VBL01
