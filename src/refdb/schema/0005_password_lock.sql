/*
  Schema version 5: wrong account passwords. One row per account id that a
  password was typed for (whether or not an account has that id): the wrong
  passwords in a row, when the first of them was typed, and until when checks
  of that account are refused.
*/

CREATE TABLE VBUPwdLock (
  VBU01 INTEGER NOT NULL,              -- the account id the password was typed for
  Failures INTEGER NOT NULL DEFAULT 0, -- wrong passwords in a row
  FirstFailed DATETIME,                -- when the first of them was typed
  LockedUntil DATETIME,                -- checks refused before this time
  PRIMARY KEY (VBU01)
);
