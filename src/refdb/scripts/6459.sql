/* Cards of a stock-in record (0: cards created without stock-in).
   Args: stock-in record. */
SELECT VCB01, VBU01, FAH01, VCB02, VCB03, VCB04, VCB05, VCB12, VCB15, VCB16, VCB17,
       BCE01, BCE03, BCE03A, CardSeq
FROM VCB1
WHERE FAH01 = %d
ORDER BY VCB01
