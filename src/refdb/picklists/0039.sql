/* Nations. */
SELECT ABQ01, ABQ02, ABBRP FROM ABQ1
WHERE :Text = '' OR instr(ABQ02, :Text) > 0 OR instr(ABBRP, upper(:Text)) = 1
ORDER BY ABQ01
