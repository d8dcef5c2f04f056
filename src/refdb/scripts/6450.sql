/* Card information columns shown when a card is issued (0) or read (1).
   Args: card number or ID (quoted), kind. */
SELECT VCB04, VBU03, VAA05, ABW02, VAA10, VAA35, SAA04, VBU14, VBU15, VBU16, VBU30, VBU22, VBU21
FROM vMemberList
WHERE VBU01 IN (SELECT c.VBU01 FROM VCB1 c WHERE c.VCB04 = %0:s OR c.VCB02 = %0:s)
  AND %1:d IN (0, 1)
