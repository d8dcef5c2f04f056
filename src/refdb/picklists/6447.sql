/* Member accounts: 1 those in use, 2 (replacing a card) also invalid ones;
   by account number, card number, name, pinyin initials or mobile; the 200
   newest that match. Args: 1 or 2. */
SELECT VBU01, VBU03, VCB04, VAA01, VAA05, ABW02, VAA35, SAA04, VBU14, VBU15, VBU21
FROM vMemberList
WHERE (VBU21 = 1 OR (%d = 2 AND VBU21 = 2))
  AND VBU01 IN (
    SELECT VBU01 FROM VBU1 WHERE :Text = ''
    UNION SELECT VBU01 FROM VBU1 WHERE VBU03 = :Text
    UNION SELECT VBU01 FROM VCB1 WHERE VCB04 = :Text AND VBU01 IS NOT NULL
    UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
          WHERE p.VAA05 >= :Text AND p.VAA05 < :Text || char(1114111) AND :Text <> ''
    UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
          WHERE p.ABBRP >= upper(:Text) AND p.ABBRP < upper(:Text) || char(127) AND :Text <> ''
    UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01 WHERE p.VAA35 = :Text)
ORDER BY VBU01 DESC
LIMIT 200
