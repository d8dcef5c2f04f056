/* Quick search of the member list (server variant: the accounts found are
   looked up in the view one by one, OFFSET 0 keeping the planner from
   joining the whole view instead; chr() for the upper bound of a prefix): account number, card
   number or card ID, mobile or telephone, identity number exactly; name,
   pinyin initials and wubi code by prefix. Args: search text (quoted). At
   most 1000 accounts, newest first. */
SELECT m.* FROM (
  SELECT k.VBU01 FROM (
  SELECT a.VBU01 FROM VBU1 a WHERE a.VBU03 = %0:s
  UNION SELECT c.VBU01 FROM VCB1 c WHERE c.VCB04 = %0:s AND c.VBU01 IS NOT NULL
  UNION SELECT c.VBU01 FROM VCB1 c WHERE c.VCB02 = %0:s AND c.VBU01 IS NOT NULL
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01 WHERE p.VAA35 = %0:s
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01 WHERE p.VAA34 = %0:s
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01 WHERE p.VAA15 = upper(%0:s)
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
        WHERE p.VAA05 >= %0:s AND p.VAA05 < %0:s || chr(1114111)
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
        WHERE p.ABBRP >= upper(%0:s) AND p.ABBRP < upper(%0:s) || chr(127)
  UNION SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01
        WHERE p.ABBRW >= upper(%0:s) AND p.ABBRW < upper(%0:s) || chr(127)) k
  WHERE length(%0:s) > 0 ORDER BY k.VBU01 DESC LIMIT 1000) found
CROSS JOIN LATERAL (SELECT * FROM vMemberList v WHERE v.VBU01 = found.VBU01 OFFSET 0) m
ORDER BY m.VBU01 DESC
