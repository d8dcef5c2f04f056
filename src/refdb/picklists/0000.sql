/* The pick list a screen gets when it names no list (number 0): charge items by
   name, code or pinyin initials, with their price. */
SELECT BBY01, BBY02, BBY05, BBY06, BBY25, BCH01 FROM BBY1
WHERE :Text = '' OR instr(BBY05, :Text) > 0 OR instr(BBY02, :Text) = 1 OR instr(ABBRP, upper(:Text)) = 1
ORDER BY BBY01
