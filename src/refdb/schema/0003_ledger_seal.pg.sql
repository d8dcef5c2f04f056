/* Schema version 3, PostgreSQL part: the sealed ledger's triggers. The keys
   and places of each table are unique already (there is no INSERT OR REPLACE
   on the server); a place must not be taken in the other table either. */

CREATE FUNCTION ks_ledger_place_free() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_TABLE_NAME = 'vbl1' THEN
    IF EXISTS (SELECT 1 FROM VCA1 WHERE VBU01 = NEW.VBU01 AND LedgerNo = NEW.LedgerNo) THEN
      RAISE EXCEPTION '预交款记录只能追加，不能替换或重复写入。';
    END IF;
  ELSIF EXISTS (SELECT 1 FROM VBL1 WHERE VBU01 = NEW.VBU01 AND LedgerNo = NEW.LedgerNo) THEN
    RAISE EXCEPTION '消费记录只能追加，不能替换或重复写入。';
  END IF;
  RETURN NEW;
END $$;

CREATE TRIGGER VBL1_NoReinsert BEFORE INSERT ON VBL1
FOR EACH ROW EXECUTE FUNCTION ks_ledger_place_free();
CREATE TRIGGER VCA1_NoReinsert BEFORE INSERT ON VCA1
FOR EACH ROW EXECUTE FUNCTION ks_ledger_place_free();

-- The digest is written once, by the ledger writer, right after the insert.
CREATE TRIGGER VBL1_SealedUpdate
BEFORE UPDATE OF VAA01, VCB01, VBL01A, VBL02, VBL04, VBL05, VBL11, VBL14, VBL15, VBL18, VBL19, BCE01, BCE02, BCE03,
  FAF01, LedgerPrev, LedgerMac ON VBL1
FOR EACH ROW WHEN (OLD.LedgerMac IS NOT NULL) EXECUTE FUNCTION ks_refuse('预交款记录已签署，不能修改。');
CREATE TRIGGER VCA1_SealedUpdate
BEFORE UPDATE OF VAA01, VCB01, VAI01, VCA07, BCE01, BCE03, VCA18, LedgerPrev, LedgerMac ON VCA1
FOR EACH ROW WHEN (OLD.LedgerMac IS NOT NULL) EXECUTE FUNCTION ks_refuse('消费记录已签署，不能修改。');
