/* Items of a service package. Args: package. */
SELECT f.SAF01, f.SAE01, f.BBY01, b.BBY05, f.SAF05, f.SAF04, f.AMoney
FROM SAF1 f JOIN BBY1 b ON b.BBY01 = f.BBY01
WHERE f.SAE01 = %d
ORDER BY f.SAF01
