/* How a member learned of the hospital. */
SELECT BDX01, BDX02 FROM BDX1
WHERE :Text = '' OR instr(BDX02, :Text) > 0
ORDER BY BDX01
