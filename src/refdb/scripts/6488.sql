/* One service package. Args: package (no row for 0). */
SELECT SAE01, SAE02, SAE03, SAE06, SAE07, ABBRP, ABBRW FROM SAE1 WHERE SAE01 = %d
