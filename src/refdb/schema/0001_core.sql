/*
  Schema version 1: code tables, patients, member accounts, cards, the account
  ledger (bills and consumption), card stock-in, introducers and member rules.

  Storage conventions (shared with the database layer, see db/connection.h):
  - MONEY columns hold an exact decimal amount in units with at most four
    decimal places (12.5 is twelve yuan fifty). The engine stores whole amounts
    as integers and the others as the nearest double; every value reads back
    through ks::Currency, which rounds to four places, so any amount below
    10^11 round-trips exactly. Sums that must be exact (the ledger check) add
    CAST(ROUND(x * 10000) AS INTEGER) instead of the raw values.
  - DATE columns hold 'YYYY-MM-DD', DATETIME columns 'YYYY-MM-DD HH:NN:SS';
    "9999-12-31" means no end. Conditions compare the texts.
  - Code columns are short texts ('1', 'Y', '02') unless declared INTEGER.
  - A reference of 0 (VBU01A, VBU01B) means "none"; such columns carry no
    foreign key. FAH01 0 is the stock-in pseudo-record of cards that were never
    taken into stock; it is a real row of FAH1.

  The ledger: VBL1 (bills) and VCA1 (consumption) are append-only. Each row has
  LedgerNo, its place in the account's ledger (1, 2, ... across both tables),
  and the account's balances after it: VBU14 basic, VBU15 gift, VBU16 deposit,
  VBU30 points. Deltas: a bill adds VBL13, VBL13A, VBL13C and VBL13B; a
  consumption row takes VCA10 and VCA20 and adds its points VBU17.
*/

CREATE TABLE ABW1 (               -- sex
  ABW01 VARCHAR(2) PRIMARY KEY,
  ABW02 VARCHAR(16) NOT NULL,
  ISDEF INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE ACK1 (               -- marital status
  ACK01 VARCHAR(2) PRIMARY KEY,
  ACK02 VARCHAR(16) NOT NULL,
  ISDEF INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE AAU1 (               -- unit of an age value
  AAU01 VARCHAR(2) PRIMARY KEY,
  AAU02 VARCHAR(8) NOT NULL,
  ISDEF INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE ABC1 (               -- patient fee class
  ABC01 INTEGER PRIMARY KEY,
  ABC02 VARCHAR(32) NOT NULL UNIQUE,
  ISDEF INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE BDP1 (               -- patient class
  BDP01 INTEGER PRIMARY KEY,
  BDP02 VARCHAR(32) NOT NULL UNIQUE,
  ISDEF INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE ABQ1 (               -- nation
  ABQ01 INTEGER PRIMARY KEY,
  ABQ02 VARCHAR(34) NOT NULL UNIQUE,
  ABBRP VARCHAR(16)
);

CREATE TABLE BDX1 (               -- how a member learned of the hospital
  BDX01 INTEGER PRIMARY KEY,
  BDX02 VARCHAR(32) NOT NULL UNIQUE
);

CREATE TABLE AAZ1 (               -- relation of a contact person
  AAZ01 INTEGER PRIMARY KEY,
  AAZ02 VARCHAR(16) NOT NULL UNIQUE
);

CREATE TABLE BAQ1 (               -- work unit
  BAQ01 INTEGER PRIMARY KEY,
  BAQ02 VARCHAR(16),
  BAQ03 VARCHAR(64) NOT NULL,
  ABBRP VARCHAR(32)
);

CREATE TABLE BCE1 (               -- employee
  BCE01 INTEGER PRIMARY KEY,
  BCE02 VARCHAR(16) NOT NULL UNIQUE,   -- employee number
  BCE03 VARCHAR(20) NOT NULL,          -- name
  BCE05 VARCHAR(32),                   -- title
  ABBRP VARCHAR(16),
  ABBRW VARCHAR(16),
  BCE09 INTEGER NOT NULL DEFAULT 0     -- 1 when no longer employed
);

CREATE TABLE AAO1 (               -- pay-method class
  AAO01 VARCHAR(4) PRIMARY KEY,
  AAO02 VARCHAR(32) NOT NULL
);

CREATE TABLE BBP1 (               -- pay method
  BBP01 INTEGER PRIMARY KEY,
  BBP02 VARCHAR(32) NOT NULL UNIQUE,
  AAO01 VARCHAR(4) NOT NULL REFERENCES AAO1(AAO01),
  BBP04 INTEGER NOT NULL DEFAULT 0,    -- order in lists
  BBP05 VARCHAR(64) NOT NULL DEFAULT '', -- business codes it serves, comma separated ('05' members)
  BBP07 INTEGER NOT NULL DEFAULT 1,    -- offered for issue and recharge
  BBP08 INTEGER NOT NULL DEFAULT 1,    -- offered for return and refund
  BBP09 INTEGER NOT NULL DEFAULT 0,    -- 1: a bank card served by the payment terminal
  BBP10 INTEGER NOT NULL DEFAULT 1,    -- offered for the card fee of a replacement
  ISDEF INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE BCH1 (               -- discount fee class
  BCH01 VARCHAR(8) PRIMARY KEY,
  BCH02 VARCHAR(32) NOT NULL,
  ABBRP VARCHAR(16)
);

CREATE TABLE BBY1 (               -- charge item
  BBY01 INTEGER PRIMARY KEY,
  BBY02 VARCHAR(16),                   -- code
  BBY05 VARCHAR(64) NOT NULL,          -- name
  BBY06 VARCHAR(16),                   -- unit
  BBY25 MONEY NOT NULL DEFAULT 0,      -- price
  BCH01 VARCHAR(8) REFERENCES BCH1(BCH01),
  ABBRP VARCHAR(32),
  ABBRW VARCHAR(32)
);
CREATE INDEX BBY1_BBY05 ON BBY1(BBY05);
CREATE INDEX BBY1_BCH01 ON BBY1(BCH01);

CREATE TABLE IAA1 (               -- insurance institution
  IAA01 INTEGER PRIMARY KEY,
  IAA02 VARCHAR(16),
  IAA03 VARCHAR(64) NOT NULL,
  ROWNR INTEGER NOT NULL DEFAULT 0     -- order; the first row above 0 is the default
);

CREATE TABLE SAA1 (               -- member type
  SAA01 INTEGER PRIMARY KEY,
  SAA02 VARCHAR(16),                   -- code
  SAA04 VARCHAR(32) NOT NULL UNIQUE,   -- name
  ABC02 VARCHAR(32) REFERENCES ABC1(ABC02),  -- the fee class the type implies
  SAA05 MONEY NOT NULL DEFAULT 0,      -- recharge total that qualifies for the type
  ABBRP VARCHAR(16),
  ISDEF INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE SAB1 (               -- member rule type
  SAB01 INTEGER PRIMARY KEY,
  SAB04 VARCHAR(32) NOT NULL UNIQUE
);

CREATE TABLE SAC1 (               -- member rule
  SAC01 INTEGER PRIMARY KEY,
  SAB01 INTEGER NOT NULL REFERENCES SAB1(SAB01),
  SAC04 VARCHAR(128) NOT NULL,         -- description
  SAC07 INTEGER NOT NULL DEFAULT 0 CHECK (SAC07 BETWEEN 0 AND 3),
  SAC08 VARCHAR(128)                   -- description of the parameters
);
CREATE INDEX SAC1_SAB01 ON SAC1(SAB01);

CREATE TABLE VAA1 (               -- patient
  VAA01 INTEGER PRIMARY KEY,
  VAA02 VARCHAR(32),                   -- medical certificate number
  VAA03 VARCHAR(20),                   -- outpatient number
  VAA04 VARCHAR(20),                   -- inpatient number
  VAA05 VARCHAR(64) NOT NULL,          -- name
  ABW01 VARCHAR(2) REFERENCES ABW1(ABW01),
  VAA10 INTEGER,                       -- age in the unit AAU01
  AAU01 VARCHAR(2) REFERENCES AAU1(AAU01),
  VAA12 DATE,                          -- birth date
  ACK01 VARCHAR(2) REFERENCES ACK1(ACK01),
  VAA14 VARCHAR(16),                   -- kind of identity document
  VAA15 VARCHAR(20),                   -- identity number
  VAA16 VARCHAR(32),                   -- other document
  BDP02 VARCHAR(32),
  ABC02 VARCHAR(32),
  ABQ02 VARCHAR(34),
  BDX02 VARCHAR(32),
  VAA33 VARCHAR(128),                  -- address
  VAA34 VARCHAR(20),                   -- telephone
  VAA35 VARCHAR(20),                   -- mobile
  VAA47 VARCHAR(64),                   -- work unit
  ABBRP VARCHAR(32),
  ABBRW VARCHAR(32),
  VAA73 DATETIME                       -- registered
);
CREATE INDEX VAA1_VAA05 ON VAA1(VAA05);
CREATE INDEX VAA1_VAA15 ON VAA1(VAA15);
CREATE INDEX VAA1_VAA35 ON VAA1(VAA35);
CREATE INDEX VAA1_VAA34 ON VAA1(VAA34);
CREATE INDEX VAA1_ABBRP ON VAA1(ABBRP);
CREATE INDEX VAA1_ABBRW ON VAA1(ABBRW);
CREATE INDEX VAA1_VAA03 ON VAA1(VAA03);

CREATE TABLE VBU1 (               -- member account
  VBU01 INTEGER PRIMARY KEY,
  VAA01 INTEGER REFERENCES VAA1(VAA01),  -- NULL: not linked to a patient
  VBU03 VARCHAR(20) NOT NULL,          -- account number
  VBU07 INTEGER NOT NULL DEFAULT 1 CHECK (VBU07 IN (1, 2, 3)),  -- card nature
  VBU08 INTEGER REFERENCES SAA1(SAA01),  -- member type
  VBU09 VARCHAR(128),                  -- password, encrypted by the host
  VBU11 VARCHAR(20),                   -- salesman
  VBU12 MONEY NOT NULL DEFAULT 0,      -- total ever paid into the basic account
  VBU13 MONEY NOT NULL DEFAULT 0,      -- total ever given into the gift account
  VBU14 MONEY NOT NULL DEFAULT 0,      -- basic balance
  VBU15 MONEY NOT NULL DEFAULT 0,      -- gift balance
  VBU16 MONEY NOT NULL DEFAULT 0,      -- deposit held
  VBU17 MONEY NOT NULL DEFAULT 0,      -- points ever earned
  VBU19 INTEGER NOT NULL DEFAULT 0,    -- cards issued on the account
  VBU21 INTEGER NOT NULL DEFAULT 0 CHECK (VBU21 IN (0, 1, 2)),  -- status
  VBU22 DATE,                          -- valid until
  VBU23 DATETIME,                      -- created
  VBU27 DATE,                          -- became invalid
  VBU28 VARCHAR(256),                  -- memo
  VBU30 MONEY NOT NULL DEFAULT 0,      -- points balance
  VBU01A INTEGER NOT NULL DEFAULT 0,   -- main-card account (0: none)
  VBU01B INTEGER NOT NULL DEFAULT 0,   -- introducer's account (0: none)
  BCE01A INTEGER,                      -- creating operator
  BCE03A VARCHAR(20),
  BCE03B VARCHAR(20),                  -- operator who deactivated
  BEP06B MONEY NOT NULL DEFAULT 0,     -- credit limit: the basic balance may go this far below 0
  BAQ01A INTEGER,                      -- work unit
  BAQ03A VARCHAR(64),
  IAA01 INTEGER,                       -- insurance institution
  IAK05 VARCHAR(32),                   -- insurance number
  ABBRP VARCHAR(32),
  ABBRW VARCHAR(32)
);
CREATE UNIQUE INDEX VBU1_VBU03 ON VBU1(VBU03);
CREATE INDEX VBU1_VAA01 ON VBU1(VAA01);
CREATE INDEX VBU1_VBU23 ON VBU1(VBU23);
CREATE INDEX VBU1_VBU01A ON VBU1(VBU01A) WHERE VBU01A <> 0;
CREATE INDEX VBU1_VBU01B ON VBU1(VBU01B) WHERE VBU01B <> 0;

CREATE TABLE FAH1 (               -- card stock-in record
  FAH01 INTEGER PRIMARY KEY,
  FAH02 VARCHAR(32) NOT NULL,          -- stock-in number
  FAH05 INTEGER NOT NULL DEFAULT 1 CHECK (FAH05 IN (1, 2, 3, 4)),  -- card type
  FAH06 VARCHAR(64),                   -- title
  AAK01 INTEGER NOT NULL DEFAULT 5,    -- kind of stock movement
  FAH07 VARCHAR(16),                   -- card-number prefix
  FAH08 VARCHAR(32),                   -- first number
  FAH09 VARCHAR(32),                   -- last number
  FAH12 INTEGER NOT NULL DEFAULT 0,    -- quantity
  FAH13 MONEY NOT NULL DEFAULT 0,      -- pre-charge amount per card
  FAH13A MONEY NOT NULL DEFAULT 0,     -- gift amount per card
  FAH14 INTEGER NOT NULL DEFAULT 0,    -- cards still in stock
  FAH15 DATETIME,
  FAH21 VARCHAR(256),                  -- remark
  FAH22 INTEGER,                       -- card-number length
  FAH23 VARCHAR(16),                   -- card-ID prefix
  FAH24 INTEGER,                       -- card-ID length
  BCE01A INTEGER,
  BCE03A VARCHAR(20)
);
CREATE INDEX FAH1_FAH15 ON FAH1(FAH15);

CREATE TABLE VCB1 (               -- card
  VCB01 INTEGER PRIMARY KEY,
  VBU01 INTEGER REFERENCES VBU1(VBU01),  -- NULL before issue
  FAH01 INTEGER NOT NULL DEFAULT 0 REFERENCES FAH1(FAH01),
  VCB02 VARCHAR(160) NOT NULL,         -- identity read from the chip or stripe
  VCB03 VARCHAR(40),                   -- MD5 digest of VCB02
  VCB04 VARCHAR(20),                   -- number printed on the card
  VCB05 VARCHAR(128),                  -- card verification text (encrypted default password)
  VCB12 INTEGER NOT NULL DEFAULT 0 CHECK (VCB12 BETWEEN 0 AND 5),  -- status
  VCB15 DATETIME,                      -- created
  VCB16 DATETIME,                      -- issued
  VCB17 DATE,                          -- valid until
  VCB21 DATETIME,                      -- returned or reported lost
  BCE01 INTEGER,                       -- issuer
  BCE03 VARCHAR(20),
  BCE01A INTEGER,                      -- creating operator
  BCE03A VARCHAR(20),                  -- operator of stock-in, return or loss report
  CardSeq INTEGER
);
CREATE UNIQUE INDEX VCB1_VCB02 ON VCB1(VCB02);
CREATE INDEX VCB1_VCB04 ON VCB1(VCB04);
CREATE INDEX VCB1_VBU01 ON VCB1(VBU01);
CREATE INDEX VCB1_FAH01 ON VCB1(FAH01);

CREATE TABLE VBL1 (               -- prepayment bill (ledger)
  VBL01 INTEGER PRIMARY KEY,
  VBU01 INTEGER NOT NULL REFERENCES VBU1(VBU01),
  VAA01 INTEGER,                       -- patient of the account when the bill was made
  VCB01 INTEGER,                       -- card the bill concerns (deposits are per card)
  LedgerNo INTEGER NOT NULL,
  VBL01A INTEGER,                      -- bill this one returns or reverses
  VBL02 VARCHAR(20) NOT NULL,          -- bill number
  VBL03 VARCHAR(20),                   -- receipt number
  VBL04 INTEGER NOT NULL DEFAULT 5,    -- bill kind: 6 card replacement, 5 others
  VBL05 INTEGER NOT NULL DEFAULT 0 CHECK (VBL05 BETWEEN 0 AND 4),  -- type
  VBL11 VARCHAR(64),                   -- order number of an online payment
  VBL12 VARCHAR(256),                  -- memo
  VBL12C VARCHAR(64),                  -- deposit memo
  VBL13 MONEY NOT NULL DEFAULT 0,      -- basic account amount
  VBL13A MONEY NOT NULL DEFAULT 0,     -- gift account amount
  VBL13B MONEY NOT NULL DEFAULT 0,     -- points amount
  VBL13C MONEY NOT NULL DEFAULT 0,     -- deposit amount
  VBL14 VARCHAR(32),                   -- pay method name
  VBL15 VARCHAR(4),                    -- pay-method class code
  VBL18 DATE,
  VBL19 DATETIME,                      -- transaction time
  BCE01 INTEGER,
  BCE02 VARCHAR(16),
  BCE03 VARCHAR(20),
  FAF01 INTEGER NOT NULL DEFAULT 0,    -- bank-card terminal transaction
  VBU14 MONEY NOT NULL,                -- balances after the bill
  VBU15 MONEY NOT NULL,
  VBU16 MONEY NOT NULL,
  VBU30 MONEY NOT NULL
);
CREATE UNIQUE INDEX VBL1_Ledger ON VBL1(VBU01, LedgerNo);
CREATE INDEX VBL1_VAA01 ON VBL1(VAA01);
CREATE INDEX VBL1_VBL02 ON VBL1(VBL02);
CREATE INDEX VBL1_VBL19 ON VBL1(VBL19);

CREATE TABLE VCA1 (               -- consumption record (ledger)
  VCA01 INTEGER PRIMARY KEY,
  VBU01 INTEGER NOT NULL REFERENCES VBU1(VBU01),
  VAA01 INTEGER,
  VCB01 INTEGER,                       -- card presented
  LedgerNo INTEGER NOT NULL,
  VAI01 INTEGER,                       -- bill of the charging module
  VCA07 INTEGER NOT NULL CHECK (VCA07 BETWEEN 1 AND 11),  -- transaction type
  VCA09 INTEGER NOT NULL DEFAULT 0 CHECK (VCA09 IN (0, 1)),  -- 0 charged, 1 refunded
  VCA10 MONEY NOT NULL DEFAULT 0,      -- taken from the basic account
  VCA20 MONEY NOT NULL DEFAULT 0,      -- taken from the gift account
  VBU17 MONEY NOT NULL DEFAULT 0,      -- points earned by the transaction
  VBU14 MONEY NOT NULL,                -- balances after the transaction
  VBU15 MONEY NOT NULL,
  VBU16 MONEY NOT NULL,
  VBU30 MONEY NOT NULL,
  BCE01 INTEGER,
  BCE03 VARCHAR(20),
  VCA18 DATETIME,
  VCA19 VARCHAR(256)
);
CREATE UNIQUE INDEX VCA1_Ledger ON VCA1(VBU01, LedgerNo);
CREATE INDEX VCA1_VAI01 ON VCA1(VAI01);

-- The ledger is append-only: the triggers that refuse deleting rows or
-- changing their amounts are in this step's engine parts
-- (0001_core.sqlite.sql, 0001_core.pg.sql).

CREATE TABLE SAK1 (               -- introducer of an account
  SAK01 INTEGER PRIMARY KEY,
  VBU01 INTEGER NOT NULL REFERENCES VBU1(VBU01),
  SAK03 INTEGER NOT NULL DEFAULT 1 CHECK (SAK03 BETWEEN 1 AND 5),  -- role
  BCE01 INTEGER,
  BCE03 VARCHAR(20),
  SAK06 REAL NOT NULL DEFAULT 0,       -- commission ratio
  SAK08 VARCHAR(256)
);
CREATE INDEX SAK1_VBU01 ON SAK1(VBU01);

CREATE TABLE SAD1 (               -- rule application
  SAD01 INTEGER PRIMARY KEY,
  SAA01 INTEGER NOT NULL REFERENCES SAA1(SAA01),
  SAB01 INTEGER NOT NULL REFERENCES SAB1(SAB01),
  SAC01 INTEGER NOT NULL REFERENCES SAC1(SAC01),
  SAD05 VARCHAR(64),
  SAD06 VARCHAR(64),
  SAD07 VARCHAR(64)
);
CREATE INDEX SAD1_SAA01 ON SAD1(SAA01);

CREATE TABLE SAM1 (               -- account usage scope
  SAM01 INTEGER PRIMARY KEY,
  SAA01 INTEGER NOT NULL DEFAULT 0,    -- member type, 0 any
  SAM03 INTEGER NOT NULL DEFAULT 0 CHECK (SAM03 BETWEEN 0 AND 3),  -- account type, 0 any
  ACF01 INTEGER NOT NULL DEFAULT 4 CHECK (ACF01 BETWEEN 0 AND 4),  -- business type, 4 any
  BCH01 VARCHAR(8) REFERENCES BCH1(BCH01),
  BBY01 INTEGER REFERENCES BBY1(BBY01),
  SAM07 INTEGER NOT NULL DEFAULT 0 CHECK (SAM07 IN (0, 1)),  -- may pay
  SAM08 INTEGER NOT NULL DEFAULT 0 CHECK (SAM08 IN (0, 1))   -- earns points
);
