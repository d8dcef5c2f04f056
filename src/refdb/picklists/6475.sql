/* Member types with their fee class, for discount cards. */
SELECT SAA01, SAA04, ABC02 FROM SAA1
WHERE SAA01 > 0 AND (:Text = '' OR instr(SAA04, :Text) > 0 OR instr(ABBRP, upper(:Text)) = 1)
ORDER BY SAA01
