/* Cards: all cards of an account (second argument 0) or one card (1).
   Args: account or card, kind. */
SELECT VCB01, VBU01, FAH01, VCB02, VCB03, VCB04, VCB05, VCB12, VCB15, VCB16, VCB17, VCB21,
       BCE01, BCE03, BCE03A
FROM VCB1
WHERE (%1:d = 0 AND VBU01 = %0:d) OR (%1:d = 1 AND VCB01 = %0:d)
ORDER BY VCB01 DESC
