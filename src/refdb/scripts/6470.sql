/* Bank-card terminal sales of a patient that can still be refunded, newest
   first; the first column is the transaction record. Args: patient. */
SELECT s.FAF01, s.FAF03, s.FAF04, s.FAF06,
       CAST(ROUND(s.FAF04 + COALESCE((SELECT SUM(r.FAF04) FROM FAF1 r WHERE r.FAF01A = s.FAF01), 0), 4) AS REAL) AS Refundable
FROM FAF1 s
WHERE s.VAA01 = %d AND s.FAF05 = 1
  AND s.FAF04 + COALESCE((SELECT SUM(r.FAF04) FROM FAF1 r WHERE r.FAF01A = s.FAF01), 0) > 0
ORDER BY s.FAF06 DESC, s.FAF01 DESC
