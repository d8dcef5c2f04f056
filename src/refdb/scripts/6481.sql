/* The last bill of a secondary account, to reprint its receipt. Args: account. */
SELECT VBL01, VBL02, VAA01 FROM VBL1 WHERE VBU01 = %d ORDER BY LedgerNo DESC LIMIT 1
