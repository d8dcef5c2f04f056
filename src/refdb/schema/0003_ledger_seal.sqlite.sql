/* Schema version 3, SQLite part: the sealed ledger's triggers. */

-- INSERT OR REPLACE deletes the row it replaces without firing the delete
-- triggers: refuse a row whose key or place is taken before that can happen.
CREATE TRIGGER VBL1_NoReinsert BEFORE INSERT ON VBL1
WHEN EXISTS (SELECT 1 FROM VBL1 WHERE VBL01 = NEW.VBL01 OR (VBU01 = NEW.VBU01 AND LedgerNo = NEW.LedgerNo))
  OR EXISTS (SELECT 1 FROM VCA1 WHERE VBU01 = NEW.VBU01 AND LedgerNo = NEW.LedgerNo)
BEGIN SELECT RAISE(ABORT, '预交款记录只能追加，不能替换或重复写入。'); END;
CREATE TRIGGER VCA1_NoReinsert BEFORE INSERT ON VCA1
WHEN EXISTS (SELECT 1 FROM VCA1 WHERE VCA01 = NEW.VCA01 OR (VBU01 = NEW.VBU01 AND LedgerNo = NEW.LedgerNo))
  OR EXISTS (SELECT 1 FROM VBL1 WHERE VBU01 = NEW.VBU01 AND LedgerNo = NEW.LedgerNo)
BEGIN SELECT RAISE(ABORT, '消费记录只能追加，不能替换或重复写入。'); END;

-- The digest is written once, by the ledger writer, right after the insert.
CREATE TRIGGER VBL1_SealedUpdate
BEFORE UPDATE OF VAA01, VCB01, VBL01A, VBL02, VBL04, VBL05, VBL11, VBL14, VBL15, VBL18, VBL19, BCE01, BCE02, BCE03,
  FAF01, LedgerPrev, LedgerMac ON VBL1
WHEN OLD.LedgerMac IS NOT NULL
BEGIN SELECT RAISE(ABORT, '预交款记录已签署，不能修改。'); END;
CREATE TRIGGER VCA1_SealedUpdate
BEFORE UPDATE OF VAA01, VCB01, VAI01, VCA07, BCE01, BCE03, VCA18, LedgerPrev, LedgerMac ON VCA1
WHEN OLD.LedgerMac IS NOT NULL
BEGIN SELECT RAISE(ABORT, '消费记录已签署，不能修改。'); END;
