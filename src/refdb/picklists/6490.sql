/* Charge items by name, code or pinyin initials. Args: pattern (quoted,
   with its wildcards). */
SELECT BBY01, BBY02, BBY05, BBY06, BBY25, BCH01 FROM BBY1
WHERE BBY05 LIKE %0:s ESCAPE '\' OR BBY02 LIKE %0:s ESCAPE '\' OR ABBRP LIKE %0:s ESCAPE '\'
ORDER BY BBY01
