#pragma once
// What differs between the two engines, in one place, so that code above the
// database layer (procedures, the reference database, its tools) is written
// once for both. Texts are written in the shared notation (SQLite's, with '?'
// parameters and getdate(), see connection.h); these helpers give the pieces
// that have no common spelling.
//
//   c.select(std::string("SELECT VBU14 FROM VBU1 WHERE VBU01 = ?") + db::forUpdate(c), {id});
//   c.exec(db::beginWrite(c));  ...  c.exec("COMMIT");
//   const std::int64_t id = db::nextKey(c, "VBL1", "VBL01");
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace ks::db {

// " FOR UPDATE" on a server (the selected rows stay locked until the
// transaction ends, so two workstations never both change one account from the
// same old balance); "" on SQLite, whose write transaction already holds the
// whole database.
const char* forUpdate(const Connection& conn);

// The statement that opens a transaction which will write: BEGIN IMMEDIATE on
// SQLite (takes the write lock at once), BEGIN on a server (rows lock as
// they are touched).
const char* beginWrite(const Connection& conn);

// The next key of an integer key column. On SQLite one above the largest (the
// caller holds the write lock); on a server the next number of the column's
// identity sequence, never handed out twice, even to concurrent transactions.
std::int64_t nextKey(Connection& conn, std::string_view table, std::string_view column);

// The next `count` keys of the column, ascending, in one round trip: on
// SQLite the `count` numbers above the largest (the caller holds the write
// lock and writes rows with all of them before it takes keys again); on a
// server `count` numbers of the identity sequence (not always consecutive).
std::vector<std::int64_t> nextKeys(Connection& conn, std::string_view table, std::string_view column,
                                   std::size_t count);

// After one row was written with an explicit key: on a server the column's
// identity sequence continues above it (never backwards); nothing on SQLite.
void keyTaken(Connection& conn, std::string_view table, std::string_view column, std::int64_t key);

// After rows were written with explicit keys: every identity sequence of the
// database continues above the largest key its column holds (a server;
// nothing to do on SQLite).
void syncKeySequences(Connection& conn);

// The tables (and views) of the open database, by name as created (lower case
// on a server); engine-internal tables are left out.
std::vector<std::string> tableNames(Connection& conn, bool withViews = false);
bool tableExists(Connection& conn, std::string_view name);

// A schema script in the shared notation as the engine takes it. On a server:
// MONEY -> NUMERIC(19,4), DATETIME -> TIMESTAMP(3), REAL -> DOUBLE PRECISION,
// a column "INTEGER PRIMARY KEY" gets an identity (so inserts without a key are
// numbered as on SQLite), "GENERATED ALWAYS AS (...) VIRTUAL" becomes STORED,
// and references are DEFERRABLE (checked at once unless a transaction defers
// them, as SQLite's defer_foreign_keys does); AUTOINCREMENT and COLLATE NOCASE
// are dropped (identities never reuse numbers; the server compares texts
// exactly).
// Quoted texts and comments are left alone. On SQLite the text is unchanged.
std::string schemaText(Engine engine, std::string_view ddl);

// The file-name tag of an engine's variant of an SQL file: "pg" for a server,
// "sqlite" for SQLite ("6445.pg.sql" beside "6445.sql").
const char* variantTag(Engine engine);

}  // namespace ks::db
