/* Discount fee classes. */
SELECT BCH01, BCH02 FROM BCH1
WHERE :Text = '' OR instr(BCH02, :Text) > 0 OR instr(ABBRP, upper(:Text)) = 1 OR BCH01 = :Text
ORDER BY BCH01
