/*
  Schema version 2: the ten extension columns of accounts, contact persons of
  patients, secondary-card contracts, payment transactions, pending charges of
  other modules, discount cards, packages, and the host-side tables the
  numbered scripts read (named queries, field definitions, workstation views,
  print templates). Saved grid layouts are the host's own table (its grid
  settings store makes KSGridLayout). Conventions as in version 1.
*/

ALTER TABLE VAA1 ADD COLUMN VAA40 VARCHAR(20);    -- contact person
ALTER TABLE VAA1 ADD COLUMN VAA41 VARCHAR(16);    -- contact's relation to the member
ALTER TABLE VAA1 ADD COLUMN VAA44 VARCHAR(20);    -- contact's mobile

ALTER TABLE VBU1 ADD COLUMN Expand1 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand2 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand3 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand4 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand5 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand6 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand7 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand8 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand9 VARCHAR(64);
ALTER TABLE VBU1 ADD COLUMN Expand10 VARCHAR(64);

CREATE INDEX VBU1_VBU21 ON VBU1(VBU21, VBU23);

CREATE TABLE VEB1 (               -- contract of a consumption card sold in instalments
  VEB01 INTEGER PRIMARY KEY,
  VBU01 INTEGER NOT NULL UNIQUE REFERENCES VBU1(VBU01),
  VEB09 MONEY NOT NULL DEFAULT 0,      -- contract amount
  VEB10 DATETIME,                      -- signed
  BCE03 VARCHAR(20)
);

CREATE TABLE FAF1 (               -- bank-card terminal transaction
  FAF01 INTEGER PRIMARY KEY,
  VAA01 INTEGER,
  FAF03 VARCHAR(64),                   -- transaction number of the terminal
  FAF04 MONEY NOT NULL DEFAULT 0,      -- amount (negative for refunds)
  FAF05 INTEGER NOT NULL DEFAULT 1 CHECK (FAF05 IN (1, 2)),  -- 1 sale, 2 refund
  FAF01A INTEGER,                      -- sale a refund belongs to
  FAF06 DATETIME,
  FAF08 VARCHAR(128)                   -- memo
);
CREATE INDEX FAF1_VAA01 ON FAF1(VAA01);
CREATE INDEX FAF1_FAF01A ON FAF1(FAF01A);

CREATE TABLE FHN1 (               -- online payment transaction
  FHN01 INTEGER PRIMARY KEY,
  VAA01 INTEGER,
  VAA07 INTEGER,
  VBL01 INTEGER,                       -- bill of the original payment
  ACF01 INTEGER,
  FHN05 VARCHAR(32),                   -- bill number
  FHN06 VARCHAR(64),                   -- transaction number
  FHN07 INTEGER,                       -- kind, 2 refund
  FHN08 INTEGER,                       -- status
  FHN09 INTEGER,                       -- place
  FHN12 VARCHAR(64),                   -- title
  FHN14 MONEY NOT NULL DEFAULT 0,      -- amount (negative for refunds)
  FHN15 DATETIME,
  FHN20 VARCHAR(256),                  -- note
  FHN21 INTEGER                        -- channel
);
CREATE INDEX FHN1_VBL01 ON FHN1(VBL01);
CREATE INDEX FHN1_VAA01 ON FHN1(VAA01);

CREATE TABLE VAI1 (               -- pending charge of another module, settled from the balance
  VAI01 INTEGER PRIMARY KEY,
  VAA01 INTEGER NOT NULL REFERENCES VAA1(VAA01),
  ACF01 INTEGER NOT NULL DEFAULT 1,    -- business type
  VAI04 VARCHAR(64),                   -- what was charged
  VAI13 MONEY NOT NULL DEFAULT 0,      -- amount
  VAI22 INTEGER NOT NULL DEFAULT 0 CHECK (VAI22 IN (0, 1)),  -- 0 pending, 1 settled
  VAI31 DATETIME                       -- charged
);
CREATE INDEX VAI1_Pending ON VAI1(VAA01, VAI22);

CREATE TABLE VDN1 (               -- discount card
  VDN01 INTEGER PRIMARY KEY,
  VAA01 INTEGER NOT NULL REFERENCES VAA1(VAA01),
  SAA04 VARCHAR(32) NOT NULL,          -- member type name of the card
  ABC02 VARCHAR(32) NOT NULL,          -- fee class that comes with it
  VDN05 VARCHAR(20),                   -- salesman
  VDN06 DATE,                          -- valid until
  VDN09 DATETIME,                      -- issued
  VDN10 INTEGER NOT NULL DEFAULT 1 CHECK (VDN10 IN (1, 2)),  -- 1 valid, 2 void
  BCE01 INTEGER,
  BCE03 VARCHAR(20)
);
CREATE INDEX VDN1_VAA01 ON VDN1(VAA01);
CREATE INDEX VDN1_VDN09 ON VDN1(VDN09);

CREATE TABLE SAE1 (               -- service package
  SAE01 INTEGER PRIMARY KEY,
  SAE02 VARCHAR(16) NOT NULL UNIQUE,   -- code
  SAE03 VARCHAR(64) NOT NULL,          -- name
  SAE06 VARCHAR(256),                  -- note
  SAE07 DATE,                          -- valid until
  ABBRP VARCHAR(32),
  ABBRW VARCHAR(32)
);

CREATE TABLE SAF1 (               -- item of a service package
  SAF01 INTEGER PRIMARY KEY,
  SAE01 INTEGER NOT NULL REFERENCES SAE1(SAE01),
  BBY01 INTEGER NOT NULL REFERENCES BBY1(BBY01),
  SAF04 INTEGER NOT NULL DEFAULT 1,    -- quantity
  SAF05 MONEY NOT NULL DEFAULT 0,      -- price
  AMoney MONEY GENERATED ALWAYS AS (SAF04 * SAF05) VIRTUAL
);
CREATE INDEX SAF1_SAE01 ON SAF1(SAE01);

-- Named queries of the host's report-query component. Scripts find a query's
-- ID by its name; the component runs SQLText with the parameters of the
-- caller's parameter text (every ":Name" gets the text of the line Name=...,
-- empty when absent). ParamText documents what callers pass; Conditions lists
-- the conditions the component's dialog asks for, one "Name=Caption" per line.
CREATE TABLE KSQuery (
  ID INTEGER PRIMARY KEY,
  Name VARCHAR(64) NOT NULL UNIQUE,
  SQLText TEXT NOT NULL,
  ParamText VARCHAR(256) NOT NULL DEFAULT '',
  Conditions VARCHAR(512) NOT NULL DEFAULT '',
  Description VARCHAR(128)
);

CREATE TABLE KSFieldDefine (      -- customisable rows of editor grids
  ProgramId INTEGER NOT NULL,
  RowNo INTEGER NOT NULL,
  FieldName VARCHAR(64) NOT NULL,
  Des VARCHAR(64) NOT NULL,
  Selected INTEGER NOT NULL DEFAULT 1,
  MustInput INTEGER NOT NULL DEFAULT 0,
  CanEdit INTEGER NOT NULL DEFAULT 1,
  ImeName VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (ProgramId, RowNo)
);

CREATE TABLE KSWorkstationView (  -- device views configured per workstation
  HostName VARCHAR(64) NOT NULL,
  ViewName VARCHAR(64) NOT NULL,
  AppMode INTEGER NOT NULL DEFAULT 0,  -- bit set; bit 8 uses the customer display
  PRIMARY KEY (HostName, ViewName)
);

CREATE TABLE KSPrintTemplate (
  id INTEGER PRIMARY KEY,
  Kind VARCHAR(32) NOT NULL,
  Name VARCHAR(64) NOT NULL,
  xDefault INTEGER NOT NULL DEFAULT 0,
  Content TEXT
);
CREATE INDEX KSPrintTemplate_Kind ON KSPrintTemplate(Kind);

-- Typed constants for scripts that return a fixed value in a column of a
-- known type (an editable money column starting at 0, a check box column).
CREATE TABLE KSConst (
  Id INTEGER PRIMARY KEY CHECK (Id = 1),
  ZeroMoney MONEY NOT NULL DEFAULT 0,
  ZeroInt INTEGER NOT NULL DEFAULT 0
);
INSERT INTO KSConst (Id) VALUES (1);

-- Member type 0 is "any member type" of the usage scopes; lists of member
-- types leave it out and no account has it.
INSERT INTO SAA1 (SAA01, SAA02, SAA04, ABC02, ABBRP) VALUES (0, '', '不限', NULL, 'BX');

-- One row per account: the account, its patient, its current card (the
-- newest issued one, else the newest of any status), its member type, and
-- the name of its introducer. Column names are unique so that the member
-- screen can append conditions on them.
CREATE VIEW vMemberList AS
SELECT a.VBU01, a.VBU03, c.VCB01, c.VCB04, a.VBU07, a.VBU08, t.SAA04, a.VBU11,
       a.VBU12, a.VBU13, a.VBU14, a.VBU15, a.VBU16, a.VBU17, a.VBU19, a.VBU21,
       a.VBU22, a.VBU23, a.VBU27, a.VBU28, a.VBU30, a.VBU01A, a.VBU01B,
       ip.VAA05 AS VBU01BEx, a.BCE01A, a.BCE03A, a.BCE03B, a.BEP06B, a.BAQ01A,
       a.BAQ03A, a.IAA01, a.IAK05, a.VAA01, p.VAA02, p.VAA03, p.VAA04, p.VAA05,
       p.ABW01, w.ABW02, p.VAA10, p.AAU01, u.AAU02, p.VAA12, p.ACK01, p.VAA14,
       p.VAA15, p.VAA16, p.BDP02, p.ABC02, p.ABQ02, p.BDX02, p.VAA33, p.VAA34,
       p.VAA35, p.VAA40, p.VAA41, p.VAA44, p.VAA47, p.ABBRP, p.ABBRW,
       a.Expand1, a.Expand2, a.Expand3, a.Expand4, a.Expand5, a.Expand6,
       a.Expand7, a.Expand8, a.Expand9, a.Expand10
FROM VBU1 a
LEFT JOIN VAA1 p ON p.VAA01 = a.VAA01
LEFT JOIN VCB1 c ON c.VCB01 = (SELECT x.VCB01 FROM VCB1 x WHERE x.VBU01 = a.VBU01
                               ORDER BY x.VCB12 = 2 DESC, x.VCB01 DESC LIMIT 1)
LEFT JOIN SAA1 t ON t.SAA01 = a.VBU08
LEFT JOIN ABW1 w ON w.ABW01 = p.ABW01
LEFT JOIN AAU1 u ON u.AAU01 = p.AAU01
LEFT JOIN VBU1 i ON i.VBU01 = a.VBU01B AND a.VBU01B <> 0
LEFT JOIN VAA1 ip ON ip.VAA01 = i.VAA01;
