/*
  Schema version 5: card stock. VCB22 keeps the outcome of the last attempt
  to write a card: '制卡失败' after the card writer failed (the card stays in
  status 0 and writing it again updates the same row), NULL otherwise. FAI1
  keeps the package items of a stock-in record of consumption cards, priced
  from the charge items when the record was taken in.
*/

ALTER TABLE VCB1 ADD COLUMN VCB22 VARCHAR(32);

CREATE TABLE FAI1 (               -- package item of a stock-in record
  FAI01 INTEGER PRIMARY KEY,
  FAH01 INTEGER NOT NULL REFERENCES FAH1(FAH01),
  BBY01 INTEGER NOT NULL REFERENCES BBY1(BBY01),
  FAI04 INTEGER NOT NULL CHECK (FAI04 > 0),   -- quantity per card
  FAI05 MONEY NOT NULL DEFAULT 0,             -- price
  FAI06 MONEY NOT NULL DEFAULT 0              -- amount: quantity x price
);
CREATE INDEX FAI1_FAH01 ON FAI1(FAH01);
