/*
  Schema version 3: the sealed ledger. Each bill and consumption row carries
  LedgerMac, the keyed digest the ledger writer computes over the row's sealed
  columns and LedgerPrev, the digest of the previous row of its account
  (empty for the first); LedgerHead holds each account's
  last place and digest under a digest of its own, so that removing the last
  rows shows too. Rows are never replaced or inserted a second time, and a
  sealed row's sealed columns never change.
*/

ALTER TABLE VBL1 ADD COLUMN LedgerPrev VARCHAR(64);
ALTER TABLE VBL1 ADD COLUMN LedgerMac VARCHAR(64);
ALTER TABLE VCA1 ADD COLUMN LedgerPrev VARCHAR(64);
ALTER TABLE VCA1 ADD COLUMN LedgerMac VARCHAR(64);

CREATE TABLE LedgerHead (         -- the sealed end of each account's ledger
  VBU01 INTEGER PRIMARY KEY REFERENCES VBU1(VBU01),
  LedgerNo INTEGER NOT NULL,           -- place of the account's last ledger row
  LedgerMac VARCHAR(64) NOT NULL,      -- that row's digest
  HeadMac VARCHAR(64) NOT NULL         -- digest of this record
);

-- The triggers that refuse a second row with a taken key or place and
-- changes of a sealed row are in this step's engine parts
-- (0003_ledger_seal.sqlite.sql, 0003_ledger_seal.pg.sql).
