/* Online payments of a patient through one pay-method class that still hold
   refundable money: VBL13 what may still be refunded, OVBL13 the order's
   full amount. Args: patient, pay-method class code (quoted). */
SELECT b.VBL01, b.VBL11, b.VBL02,
       CAST(ROUND(b.VBL13 + COALESCE((SELECT SUM(f.FHN14) FROM FHN1 f
                                      WHERE f.VBL01 = b.VBL01 AND f.FHN07 = 2), 0), 4) AS REAL) AS VBL13,
       b.VBL13 AS OVBL13,
       (SELECT k.ZeroMoney FROM KSConst k) AS RefundMoney,
       (SELECT k.ZeroInt FROM KSConst k) AS Status,
       a.VBU01, a.VBU14, a.VBU15, a.VBU07, b.VBL19
FROM VBL1 b JOIN VBU1 a ON a.VBU01 = b.VBU01
WHERE b.VAA01 = %d AND b.VBL15 = %s AND b.VBL13 > 0 AND COALESCE(b.VBL11, '') <> ''
  AND b.VBL13 + COALESCE((SELECT SUM(f.FHN14) FROM FHN1 f WHERE f.VBL01 = b.VBL01 AND f.FHN07 = 2), 0) > 0
ORDER BY b.VBL19 DESC, b.VBL01 DESC
