/* Quick search of the member list: account number, card number or card ID,
   mobile or telephone, identity number exactly; name, pinyin initials and
   wubi code by prefix. Args: search text (quoted). At most 1000 accounts,
   newest first. */
SELECT * FROM vMemberList
WHERE length(%0:s) > 0 AND VBU01 IN (
  SELECT a.VBU01 FROM VBU1 a WHERE a.VBU03 = %0:s
  UNION SELECT c.VBU01 FROM VCB1 c WHERE c.VCB04 = %0:s AND c.VBU01 IS NOT NULL
  UNION SELECT c.VBU01 FROM VCB1 c WHERE c.VCB02 = %0:s AND c.VBU01 IS NOT NULL
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01 WHERE p.VAA35 = %0:s
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01 WHERE p.VAA34 = %0:s
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01 WHERE p.VAA15 = upper(%0:s)
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
        WHERE p.VAA05 >= %0:s AND p.VAA05 < %0:s || char(1114111)
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
        WHERE p.ABBRP >= upper(%0:s) AND p.ABBRP < upper(%0:s) || char(127)
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
        WHERE p.ABBRW >= upper(%0:s) AND p.ABBRW < upper(%0:s) || char(127))
ORDER BY VBU01 DESC
LIMIT 1000
