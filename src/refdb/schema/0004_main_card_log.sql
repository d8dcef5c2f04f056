/*
  Schema version 4: the history of main-card bindings. Every binding of an
  account to a main card and every release is kept with its operator, time
  and reason; VBU1.VBU01A holds only the binding in force.
*/

CREATE TABLE VBM1 (               -- binding of an account to a main card, and its release
  VBM01 INTEGER PRIMARY KEY,
  VBU01 INTEGER NOT NULL REFERENCES VBU1(VBU01),   -- the secondary account
  VBU01A INTEGER NOT NULL,             -- the main-card account bound or released
  VBM04 INTEGER NOT NULL CHECK (VBM04 IN (0, 1)),  -- 0 bound, 1 released
  VBM05 VARCHAR(256),                  -- reason given for a release
  BCE01 INTEGER,                       -- operator
  BCE03 VARCHAR(20),
  VBM08 DATETIME NOT NULL              -- when
);
CREATE INDEX VBM1_VBU01 ON VBM1(VBU01);
