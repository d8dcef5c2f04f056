/* Rules of one rule type. Args: rule type. */
SELECT SAC01, SAC04, SAC07, SAC08, SAB01 FROM SAC1
WHERE SAB01 = %d AND (:Text = '' OR instr(SAC04, :Text) > 0)
ORDER BY SAC01
