-- The server part of the host's tables, run after host_schema.sql (read through
-- db::schemaText) in the same transaction.

-- The server compares texts exactly; user codes and identifier keys stay unique
-- without regard to case, as SQLite's COLLATE NOCASE keeps them (the host looks
-- them up with lower() on both sides).
CREATE UNIQUE INDEX IF NOT EXISTS KsUser_UserCode_NoCase ON KsUser (lower(UserCode));
CREATE UNIQUE INDEX IF NOT EXISTS KsIdentity_KeyName_NoCase ON KsIdentity (lower(KeyName));

-- The administrator row is written with its key: new users are numbered after it.
SELECT setval(pg_get_serial_sequence('ksuser', 'userid'), m)
  FROM (SELECT MAX(UserId) AS m FROM KsUser) x
 WHERE m > COALESCE(pg_sequence_last_value(pg_get_serial_sequence('ksuser', 'userid')::regclass), 0);
