/* A secondary account for its refund or after-pay. Args: secondary account. */
SELECT m.VBU01, m.VAA05, m.VCB04, m.VBU14, m.VBU15, e.VEB09, m.VBU12, m.VBU13, m.VBU07
FROM vMemberList m LEFT JOIN VEB1 e ON e.VBU01 = m.VBU01
WHERE m.VBU01 = %d
