/* Stored-value cards of a stock-in record with the balances of their accounts.
   Args: stock-in record. */
SELECT c.VCB01, c.VBU01, c.FAH01, c.VCB02, c.VCB03, c.VCB04, c.VCB05, c.VCB12, c.VCB15,
       c.VCB16, c.VCB17, c.BCE01, c.BCE03, c.BCE03A, c.CardSeq, a.VBU14, a.VBU15, a.VBU21
FROM VCB1 c LEFT JOIN VBU1 a ON a.VBU01 = c.VBU01
WHERE c.FAH01 = %d
ORDER BY c.VCB01
