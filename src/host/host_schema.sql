-- Tables of the Kestrel host and its services library. Applied at every start
-- (idempotent); the member tables are the reference database's. On a server the
-- text is read through db::schemaText and followed by host_schema.pg.sql.

-- Users who may sign in. An admin user holds every right. The employee and
-- department columns are the session's login values (EmpId, EmpNo ...).
CREATE TABLE IF NOT EXISTS KsUser (
  UserId    INTEGER PRIMARY KEY,
  UserCode  TEXT NOT NULL UNIQUE COLLATE NOCASE,
  UserName  TEXT NOT NULL,
  IsAdmin   INTEGER NOT NULL DEFAULT 0,
  Active    INTEGER NOT NULL DEFAULT 1,
  EmpId     INTEGER NOT NULL DEFAULT 0,
  EmpNo     TEXT NOT NULL DEFAULT '',
  EmpName   TEXT NOT NULL DEFAULT '',
  DeptId    INTEGER NOT NULL DEFAULT 0,
  DeptNo    TEXT NOT NULL DEFAULT '',
  DeptName  TEXT NOT NULL DEFAULT '',
  PasswordHash TEXT NOT NULL DEFAULT ''   -- password.h; empty: cannot sign in until one is set
);

-- Parameters by system, program and item. UserId 0 holds the site-wide value
-- (scope 0); a user's own value (scope 1, and the user parameters saved by
-- SavedOneUserParameters) has the user's id. Reading with scope 1 falls back to
-- the site-wide value when the user has none.
CREATE TABLE IF NOT EXISTS KsParameter (
  SystemNo     INTEGER NOT NULL,
  ProgramNo    INTEGER NOT NULL,
  ParamNo      INTEGER NOT NULL,
  UserId       INTEGER NOT NULL DEFAULT 0,
  Name         TEXT NOT NULL DEFAULT '',
  Value        TEXT NOT NULL DEFAULT '',
  Description  TEXT NOT NULL DEFAULT '',
  Privilege    INTEGER NOT NULL DEFAULT 0,
  DefaultValue TEXT NOT NULL DEFAULT '',
  ModifiedAt   TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (SystemNo, ProgramNo, ParamNo, UserId)
);

-- The log: one row per WriteLog (also appended to kestrel.log in the working folder).
CREATE TABLE IF NOT EXISTS KsLog (
  LogId       INTEGER PRIMARY KEY AUTOINCREMENT,
  LogTime     TEXT NOT NULL,
  Level       INTEGER NOT NULL,
  Module      TEXT NOT NULL DEFAULT '',
  Source      TEXT NOT NULL DEFAULT '',
  Text        TEXT NOT NULL DEFAULT '',
  Action      TEXT NOT NULL DEFAULT '',
  UserId      INTEGER NOT NULL DEFAULT 0,
  Workstation TEXT NOT NULL DEFAULT ''
);

-- The last identifier handed out per key (NewId). A key seen for the first time
-- starts after the largest value already stored in a column of that name.
CREATE TABLE IF NOT EXISTS KsIdentity (
  KeyName TEXT PRIMARY KEY COLLATE NOCASE,
  LastId  INTEGER NOT NULL
);

-- Privilege nodes: a module's commands (Name = the command number in decimal)
-- and named nodes such as actions ("Act_Recharge").
CREATE TABLE IF NOT EXISTS KsPrivilege (
  Module  TEXT NOT NULL COLLATE NOCASE,
  Name    TEXT NOT NULL COLLATE NOCASE,
  Caption TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (Module, Name)
);

-- Rights granted to users.
CREATE TABLE IF NOT EXISTS KsUserPrivilege (
  UserId INTEGER NOT NULL REFERENCES KsUser(UserId) ON DELETE CASCADE,
  Module TEXT NOT NULL COLLATE NOCASE,
  Name   TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY (UserId, Module, Name)
);

-- Program number and icon of a module's command (".Programs <module>;<command>").
CREATE TABLE IF NOT EXISTS KsProgram (
  Module    TEXT NOT NULL COLLATE NOCASE,
  Command   INTEGER NOT NULL,
  ProgramNo INTEGER NOT NULL,
  IconNo    INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (Module, Command)
);

-- The simulated bank-card terminal's transactions: approved sales and refunds,
-- a refund naming its sale (RefundOf). Amounts as text with four decimals.
CREATE TABLE IF NOT EXISTS KsPosTransaction (
  TransId     INTEGER PRIMARY KEY AUTOINCREMENT,
  Kind        INTEGER NOT NULL,
  Amount      TEXT NOT NULL,
  Requested   TEXT NOT NULL,
  VAA01       INTEGER NOT NULL DEFAULT 0,
  BillNo      TEXT NOT NULL DEFAULT '',
  Memo        TEXT NOT NULL DEFAULT '',
  RefundOf    INTEGER NOT NULL DEFAULT 0,
  MadeAt      TEXT NOT NULL,
  Workstation TEXT NOT NULL DEFAULT ''
);

-- Orders paid through the simulated online pay channels and pay commands.
CREATE TABLE IF NOT EXISTS KsNetPayOrder (
  OrderId INTEGER PRIMARY KEY AUTOINCREMENT,
  Channel TEXT NOT NULL,
  OrderNo TEXT NOT NULL DEFAULT '',
  BillNo  TEXT NOT NULL DEFAULT '',
  VAA01   INTEGER NOT NULL DEFAULT 0,
  Amount  TEXT NOT NULL,
  MadeAt  TEXT NOT NULL
);

INSERT INTO KsUser (UserId, UserCode, UserName, IsAdmin, EmpId, EmpNo, EmpName, DeptId, DeptNo, DeptName)
VALUES (1, 'admin', '系统管理员', 1, 1, '0001', '系统管理员', 1, '01', '信息科')
ON CONFLICT DO NOTHING;

INSERT INTO KsProgram (Module, Command, ProgramNo, IconNo) VALUES
  ('KS.Customer', 1, 116001, 0),
  ('KS.Customer', 2, 116002, 0),
  ('KS.Customer', 3, 116003, 0),
  ('KS.Customer', 5, 116005, 0),
  ('KS.Customer', 6, 116006, 0),
  ('KS.Customer', 7, 116007, 0),
  ('KS.Customer', 8, 116008, 0)
ON CONFLICT DO NOTHING;

INSERT INTO KsPrivilege (Module, Name, Caption) VALUES
  ('KS.Customer', '1', '会员管理'),
  ('KS.Customer', '2', '会员发卡'),
  ('KS.Customer', '3', '会员卡管理'),
  ('KS.Customer', '5', '会员套餐组合'),
  ('KS.Customer', '6', '会员折扣卡'),
  ('KS.Customer', '7', '会员规则应用'),
  ('KS.Customer', '8', '会员账户使用范围')
ON CONFLICT DO NOTHING;

-- The named nodes (actions and flags) the module's screens ask for; a name
-- without a node is denied to everyone but an admin.
INSERT INTO KsPrivilege (Module, Name, Caption) VALUES
  ('KS.Customer', 'Act_Add', '新增'),
  ('KS.Customer', 'Act_AfterPay', '副卡补交'),
  ('KS.Customer', 'Act_AttachCard', '绑定主卡'),
  ('KS.Customer', 'Act_BackChkPass', '退费校验密码'),
  ('KS.Customer', 'Act_BatchVCB1', '批量建卡'),
  ('KS.Customer', 'Act_Build', '制卡'),
  ('KS.Customer', 'Act_BuildSome', '批量制卡'),
  ('KS.Customer', 'Act_CancelCard', '退卡'),
  ('KS.Customer', 'Act_CancelCardPop', '退卡须刷卡'),
  ('KS.Customer', 'Act_ChInfo', '修改会员信息'),
  ('KS.Customer', 'Act_ChPassCard', '更改密码'),
  ('KS.Customer', 'Act_ChPassCardPop', '更改密码须刷卡'),
  ('KS.Customer', 'Act_ClearBonusPoint', '积分清零'),
  ('KS.Customer', 'Act_Create', '入库'),
  ('KS.Customer', 'Act_Delete', '删除'),
  ('KS.Customer', 'Act_DisableGiftAmount', '充值不可赠送'),
  ('KS.Customer', 'Act_DisableIntegralAmount', '充值不可积分'),
  ('KS.Customer', 'Act_Edit', '修改'),
  ('KS.Customer', 'Act_ExitRec', '充值负金额'),
  ('KS.Customer', 'Act_ExitRecPop', '退费须刷卡'),
  ('KS.Customer', 'Act_LossCard', '挂失'),
  ('KS.Customer', 'Act_MemDisGiftAmount', '发卡不可赠送'),
  ('KS.Customer', 'Act_MemDisIntegerAmount', '发卡不可积分'),
  ('KS.Customer', 'Act_ModifyPatient', '修改病人信息'),
  ('KS.Customer', 'Act_NewCard', '发卡'),
  ('KS.Customer', 'Act_PrepayChange', '押金转余额'),
  ('KS.Customer', 'Act_ReChgChkPass', '退卡校验密码'),
  ('KS.Customer', 'Act_ReValidMdPad', '重新校验密码'),
  ('KS.Customer', 'Act_ReadCard', '读卡'),
  ('KS.Customer', 'Act_Recharge', '充值'),
  ('KS.Customer', 'Act_RechargeCardPop', '充值须刷卡'),
  ('KS.Customer', 'Act_ReplaceCard', '补卡'),
  ('KS.Customer', 'Act_SetInterface', '界面设置'),
  ('KS.Customer', 'Act_Setup', '参数设置')
ON CONFLICT DO NOTHING;
