/* Secondary accounts bound to a main account. Args: main account. */
SELECT m.VBU01, m.VBU03, m.VCB01, m.VCB04, m.VBU14, m.VBU15, m.VAA01, m.VAA05, m.ABW02, m.VAA10,
       m.VAA35, m.BCE03A, e.VEB09, m.VBU12, m.VBU13, m.VBU07, m.VBU21
FROM vMemberList m LEFT JOIN VEB1 e ON e.VBU01 = m.VBU01
WHERE m.VBU01A = %d AND m.VBU01A <> 0  -- lets the partial index on VBU01A serve
ORDER BY m.VBU01
