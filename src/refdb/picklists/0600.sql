/* Work units. */
SELECT BAQ01, BAQ02, BAQ03, ABBRP FROM BAQ1
WHERE :Text = '' OR instr(BAQ03, :Text) > 0 OR instr(ABBRP, upper(:Text)) = 1 OR BAQ02 = upper(:Text)
ORDER BY BAQ01
