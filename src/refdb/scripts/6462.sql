/* Member types with the fee class each implies. */
SELECT SAA01, SAA02, SAA04, ABC02 FROM SAA1 WHERE SAA01 > 0 ORDER BY SAA01
