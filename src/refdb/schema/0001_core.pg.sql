/* Schema version 1, PostgreSQL part: the append-only ledger. */

CREATE FUNCTION ks_refuse() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION '%', TG_ARGV[0];
END $$;

-- The ledger is append-only: rows are never deleted and their amounts,
-- balances and places never change. Only status and text columns may be
-- corrected.
CREATE TRIGGER VBL1_AppendOnlyDelete BEFORE DELETE ON VBL1
FOR EACH ROW EXECUTE FUNCTION ks_refuse('预交款记录只能追加，不能删除。');
CREATE TRIGGER VBL1_AppendOnlyUpdate
BEFORE UPDATE OF VBL01, VBU01, LedgerNo, VBL13, VBL13A, VBL13B, VBL13C, VBU14, VBU15, VBU16, VBU30 ON VBL1
FOR EACH ROW EXECUTE FUNCTION ks_refuse('预交款记录只能追加，不能修改金额。');
CREATE TRIGGER VCA1_AppendOnlyDelete BEFORE DELETE ON VCA1
FOR EACH ROW EXECUTE FUNCTION ks_refuse('消费记录只能追加，不能删除。');
CREATE TRIGGER VCA1_AppendOnlyUpdate
BEFORE UPDATE OF VCA01, VBU01, LedgerNo, VCA10, VCA20, VBU17, VBU14, VBU15, VBU16, VBU30 ON VCA1
FOR EACH ROW EXECUTE FUNCTION ks_refuse('消费记录只能追加，不能修改金额。');
-- TRUNCATE would empty the ledger without a row trigger.
CREATE TRIGGER VBL1_AppendOnlyTruncate BEFORE TRUNCATE ON VBL1
FOR EACH STATEMENT EXECUTE FUNCTION ks_refuse('预交款记录只能追加，不能删除。');
CREATE TRIGGER VCA1_AppendOnlyTruncate BEFORE TRUNCATE ON VCA1
FOR EACH STATEMENT EXECUTE FUNCTION ks_refuse('消费记录只能追加，不能删除。');

-- SQLite's scalar functions that the shared scripts use, under the same names
-- and with the same results, so that one text serves both engines.
CREATE FUNCTION instr(haystack text, needle text) RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT strpos(haystack, needle)';
CREATE FUNCTION max(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT CASE WHEN a IS NULL OR b IS NULL THEN NULL ELSE GREATEST(a, b) END';
CREATE FUNCTION min(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT CASE WHEN a IS NULL OR b IS NULL THEN NULL ELSE LEAST(a, b) END';
CREATE FUNCTION round(a double precision, places integer) RETURNS double precision
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT round(CAST(a AS numeric), places)::float8';
CREATE FUNCTION max(a double precision, b double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT CASE WHEN a IS NULL OR b IS NULL THEN NULL ELSE GREATEST(a, b) END';
CREATE FUNCTION min(a double precision, b double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT CASE WHEN a IS NULL OR b IS NULL THEN NULL ELSE LEAST(a, b) END';
