/* Member rule types. */
SELECT SAB01, SAB04 FROM SAB1
WHERE :Text = '' OR instr(SAB04, :Text) > 0
ORDER BY SAB01
