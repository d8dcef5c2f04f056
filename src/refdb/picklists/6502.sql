/* Charge items for usage scopes. Args: name pattern (quoted, with its
   wildcard), a leading fee-class condition on a.BCH01 ending in "and" or
   empty text. */
SELECT a.BBY01, a.BBY02, a.BBY05, a.BBY25, a.BCH01 FROM BBY1 a
WHERE %1:s (a.BBY05 LIKE %0:s ESCAPE '\' OR a.BBY02 LIKE %0:s ESCAPE '\' OR a.ABBRP LIKE %0:s ESCAPE '\')
ORDER BY a.BBY01
