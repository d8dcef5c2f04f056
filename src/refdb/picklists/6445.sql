/* Employees in service: salesman, operator, introducer. */
SELECT BCE01, BCE02, BCE03, BCE05, ABBRP FROM BCE1
WHERE BCE09 = 0
  AND (:Text = '' OR BCE02 = :Text OR instr(BCE03, :Text) > 0 OR instr(ABBRP, upper(:Text)) = 1)
ORDER BY BCE02
