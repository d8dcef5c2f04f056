/* Introducer relations of an account: who introduced it (up to ten levels)
   and whom it introduced (up to ten levels). Args: account.
   The "<> 0" terms let both engines use the partial index on VBU01B.
   Columns: Types, VBU03, Level, VAA05, VAA35, VAA33. */
WITH RECURSIVE
  up(VBU01, Lvl) AS (
    SELECT a.VBU01B, 1 FROM VBU1 a WHERE a.VBU01 = %0:d AND a.VBU01B <> 0
    UNION
    SELECT a.VBU01B, up.Lvl + 1 FROM up JOIN VBU1 a ON a.VBU01 = up.VBU01
    WHERE a.VBU01B <> 0 AND up.Lvl < 10),
  down(VBU01, Lvl) AS (
    SELECT a.VBU01, 1 FROM VBU1 a WHERE a.VBU01B = %0:d AND a.VBU01B <> 0
    UNION
    SELECT a.VBU01, down.Lvl + 1 FROM down JOIN VBU1 a ON a.VBU01B = down.VBU01
    WHERE a.VBU01B <> 0 AND down.Lvl < 10),
  rel(Types, VBU01, Lvl) AS (
    SELECT '介绍人', VBU01, Lvl FROM up
    UNION ALL
    SELECT '被介绍人', VBU01, Lvl FROM down)
SELECT r.Types AS Types, a.VBU01, a.VBU03, r.Lvl AS Level, p.VAA05, p.VAA35, p.VAA33
FROM rel r JOIN VBU1 a ON a.VBU01 = r.VBU01 LEFT JOIN VAA1 p ON p.VAA01 = a.VAA01
WHERE a.VBU01 <> %0:d
ORDER BY r.Types, r.Lvl, a.VBU01
