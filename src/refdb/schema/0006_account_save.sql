/*
  Schema version 5: what the account editor's save and charge keep besides
  the ledger. Each request the editor sends carries a key of its own; the
  first call with a key keeps its result here, and a repeated call (a retry
  after a lost answer) gets that result back instead of booking again.
  Online refunds booked into a refund bill are linked to their transaction
  records, each at most once. The site's rules of the check before an account
  event is saved are rows of a table the site maintains.
*/

CREATE TABLE KSRequest (          -- requests of the account editor already done
  RequestKey VARCHAR(64) PRIMARY KEY,
  ProcName VARCHAR(40) NOT NULL,       -- the procedure that did it
  VBU01 INTEGER,                       -- its results
  VAA01 INTEGER,
  VBL01 INTEGER,
  VBL02 VARCHAR(20),
  Created DATETIME NOT NULL
);

CREATE TABLE VBR1 (               -- online refund booked into a refund bill
  VBR02 VARCHAR(64) PRIMARY KEY,       -- refund number (FHN06 of the refund's transaction)
  VBL01 INTEGER NOT NULL REFERENCES VBL1(VBL01),
  FHN01 INTEGER NOT NULL REFERENCES FHN1(FHN01)
);
CREATE INDEX VBR1_VBL01 ON VBR1(VBL01);

CREATE TABLE KSMemberEventRule (  -- the site's check before an account event is saved
  RuleId INTEGER PRIMARY KEY,
  EventState INTEGER,                  -- editor mode 0..6; NULL: every mode
  SAA01 INTEGER,                       -- member type of the account; NULL: every type
  MinMoney MONEY,                      -- the bill's basic amount (either sign) at least; NULL: any
  DoStyle INTEGER NOT NULL CHECK (DoStyle IN (1, 2, 3)),  -- 1 inform, 2 ask, 3 refuse
  MsgInfo VARCHAR(256) NOT NULL,
  Enabled INTEGER NOT NULL DEFAULT 1 CHECK (Enabled IN (0, 1))
);
