/* One discount card. Args: card (no row for 0). */
SELECT d.VDN01, d.VAA01, p.VAA05, d.SAA04, d.ABC02, d.VDN05, d.VDN06, d.VDN09, d.VDN10, d.BCE03
FROM VDN1 d LEFT JOIN VAA1 p ON p.VAA01 = d.VAA01
WHERE d.VDN01 = %d
