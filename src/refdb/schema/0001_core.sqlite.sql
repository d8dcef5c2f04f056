/* Schema version 1, SQLite part: the append-only ledger. */

-- The ledger is append-only: rows are never deleted and their amounts,
-- balances and places never change. Only status and text columns may be
-- corrected.
CREATE TRIGGER VBL1_AppendOnlyDelete BEFORE DELETE ON VBL1
BEGIN SELECT RAISE(ABORT, '预交款记录只能追加，不能删除。'); END;
CREATE TRIGGER VBL1_AppendOnlyUpdate
BEFORE UPDATE OF VBL01, VBU01, LedgerNo, VBL13, VBL13A, VBL13B, VBL13C, VBU14, VBU15, VBU16, VBU30 ON VBL1
BEGIN SELECT RAISE(ABORT, '预交款记录只能追加，不能修改金额。'); END;
CREATE TRIGGER VCA1_AppendOnlyDelete BEFORE DELETE ON VCA1
BEGIN SELECT RAISE(ABORT, '消费记录只能追加，不能删除。'); END;
CREATE TRIGGER VCA1_AppendOnlyUpdate
BEFORE UPDATE OF VCA01, VBU01, LedgerNo, VCA10, VCA20, VBU17, VBU14, VBU15, VBU16, VBU30 ON VCA1
BEGIN SELECT RAISE(ABORT, '消费记录只能追加，不能修改金额。'); END;
