#pragma once
// The one lock-down every SQLite connection of the process gets when it is
// opened: defensive mode (no writes to the schema tables or shadow tables, no
// corrupting pragmas), extension loading and the FTS3 tokenizer hook off, no
// ATTACH/DETACH, and an authorizer that refuses the functions that reach outside
// the database (load_extension, fts3_tokenizer) and, for SQL text that comes from
// outside the process's own code, every pragma that writes.
//
// Lives here, the lowest layer that holds an engine connection (the in-memory
// queries); the database layer calls the same function for its connections.
struct sqlite3;

namespace ks::sqlite {

// Whether the SQL being prepared on a connection is the process's own (schema,
// procedures, set-up) or a command text from outside (module scripts, host
// queries). Pragma writes are refused for the latter.
struct SqlOrigin {
    bool outsideText = false;
};

// Locks `db` down. `origin` (may be null: always outside text) must outlive the
// connection's use; the authorizer reads it at each prepare. Throws ks::Error when
// the engine refuses a setting.
void lockDown(sqlite3* db, const SqlOrigin* origin);

// Sets the flag for the lifetime of the guard.
class OutsideTextScope {
public:
    explicit OutsideTextScope(SqlOrigin& origin) : origin_(origin), was_(origin.outsideText) { origin_.outsideText = true; }
    ~OutsideTextScope() { origin_.outsideText = was_; }
    OutsideTextScope(const OutsideTextScope&) = delete;
    OutsideTextScope& operator=(const OutsideTextScope&) = delete;

private:
    SqlOrigin& origin_;
    bool was_;
};

}  // namespace ks::sqlite
