/* Pay methods for refunds of secondary cards. Args: business code (quoted, '05'). */
SELECT BBP01, BBP02, AAO01, BBP09, ISDEF FROM BBP1
WHERE BBP08 = 1 AND instr(',' || BBP05 || ',', ',' || %s || ',') > 0
  AND (:Text = '' OR instr(BBP02, :Text) > 0)
ORDER BY BBP04, BBP01
