/* Consumption of a secondary account, newest first. Args: secondary account. */
SELECT VCA01, VBU01, VAA01, VCB01, VAI01, VCA07, VCA09, VCA10, VCA20, VBU17, VBU14, VBU15,
       BCE03, VCA18, VCA19
FROM VCA1
WHERE VBU01 = %d
ORDER BY LedgerNo DESC
