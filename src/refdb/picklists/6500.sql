/* Member types for usage scopes, headed by 0 "不限" (any member type). */
SELECT SAA01, SAA04, ABC02 FROM SAA1
WHERE :Text = '' OR instr(SAA04, :Text) > 0 OR instr(ABBRP, upper(:Text)) = 1
ORDER BY SAA01
