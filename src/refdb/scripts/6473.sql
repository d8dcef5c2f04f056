/* Pay methods for the card fee of a replacement.
   Args: business code (quoted, '05' for members).
   Columns: BBP01, BBP02, AAO01, BBP09, ISDEF. */
SELECT BBP01, BBP02, AAO01, BBP09, ISDEF, BBP04
FROM BBP1
WHERE BBP10 = 1 AND instr(',' || BBP05 || ',', ',' || %s || ',') > 0
ORDER BY BBP04, BBP01
