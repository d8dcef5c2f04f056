#pragma once
// The PostgreSQL engine behind ks::Connection (libpq): opening a server
// connection from the connection string, running one statement with bound
// values, and reading its rows with the same field types the SQLite engine gives.
//
// Connection strings (one of):
//   postgresql://user@host:port/db[?connect_timeout=10&...]  (also postgres://)
//   Provider=PostgreSQL;Host=H;Port=P;Database=D;User ID=U[;Connect Timeout=S][;Mode=Read]
// A password is never part of the connection string: libpq reads it from its
// password file (~/.pgpass or PGPASSFILE) or from PGPASSWORD.
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/datetime.h"
#include "base/value.h"
#include "db/row_set.h"
#include "db/statement_cache.h"

namespace ks::pg {

inline constexpr const char* kErrSource = "Kestrel PostgreSQL Provider";

// True when a connection string names a PostgreSQL server.
bool isServerConnectionString(std::string_view text);

struct ConnectOptions {
    std::vector<std::string> keywords;  // libpq keywords and their values
    std::vector<std::string> values;
    bool readOnly = false;
};
// Throws ks::Error for a text that cannot be read or carries a password.
ConnectOptions parseConnectionString(std::string_view text);
// The same server connection string for a read-only session (";Mode=Read"
// added unless it asks for one already).
std::string readOnlyConnectionString(std::string_view text);

// A command text as the server takes it: positional "?" and "?N" become "$N",
// getdate() becomes the timestamp `now` (the injectable clock) as a literal.
// SQLite's spellings the server lacks: REAL (an 8-byte float there) becomes
// float8, the function char(code) chr(code).
// "SELECT TOP n ..." becomes "SELECT ... LIMIT n" (the limit after whatever
// conditions follow). Quoted texts, quoted names and comments are left alone.
// Every placeholder becomes a parameter of its own (the server deduces one type
// per parameter, and a name used twice may stand in two kinds of place); with
// `sources` it receives, per server parameter, the 0-based index of the value.
// `usesClock` is set when the text read the clock (its server text then holds
// that time and is of no use again).
std::string serverText(std::string_view text, DateTime now, std::vector<std::size_t>* sources = nullptr,
                       bool* usesClock = nullptr);

// Registers the spelling of every name in a text that has capitals ("VBU01",
// "LedgerNo"): a result column the server gives in lower case and whose name
// the command text does not spell (SELECT *) takes that spelling. The first
// spelling registered for a name stays. Thread-safe.
void addNameSpellings(std::string_view text);

// The SQLSTATE of the last server error thrown on this thread ("" when none).
const std::string& lastSqlState();
void clearLastSqlState();
// True for a serialization failure or a deadlock: the transaction may succeed
// when run again.
bool isConflict(const std::string& sqlState);

class Session;

// A statement the server keeps prepared under its name for a session.
struct ServerStatement {
    std::string name;  // empty: none
    bool failed = false;
};
// How a session's kept statements are let go (db/statement_cache.h).
struct ServerStatementTraits {
    using Handle = ServerStatement;
    Session* session = nullptr;
    bool rearm(const ServerStatement& s) const { return !s.name.empty() && !s.failed; }
    void release(ServerStatement& s) const;
};

// Whether run() keeps the statement of a text prepared for the next run of
// it, and as which kind of text (see StatementCacheOf::keyOf).
enum class Keep { No, OwnText, OutsideText };

class Session {
public:
    // Connects; failures throw ks::DbError (kDbErrFail) naming host and port.
    explicit Session(const ConnectOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool readOnly() const { return readOnly_; }
    const Clock* clock = nullptr;

    // Reconnects a connection the server dropped (throws when it cannot). Every
    // statement does this first. When the connection was lost inside a
    // transaction, the server has undone all of it: the failure that found the
    // loss says so, and until the caller ends that transaction (ROLLBACK, or a
    // COMMIT, which fails) every statement is refused, so that nothing of it
    // is written outside a transaction on the new connection.
    void ensureOpen();
    // The transaction the lost connection held is finished with (a procedure
    // that began it has reported the failure).
    void forgetLostTransaction() { lostTransaction_ = false; }
    // Runs one statement with values bound to $1..$n (each converted to its type
    // first unless that is Unknown); rows when the statement gives any. A
    // timeout below zero keeps the one set last.
    // With `keep` the statement is prepared on the server under a name of
    // its own and kept for the next run of the same text (64 at most, the
    // least recently used deallocated); one whose run failed is deallocated.
    // A text is prepared the second time it runs (a text run once, such as
    // one with literal values, costs no more than before). A reconnect
    // forgets them all: the server dropped them with the old connection.
    RowSet run(std::string_view sql, const std::vector<Value>& args, const std::vector<FieldType>& types,
               long long* rowsAffected, int timeoutSeconds, Keep keep = Keep::No);
    // The statements kept prepared for run() (for tests and benchmarks).
    const StatementCacheOf<ServerStatementTraits>& statements() const { return statements_; }
    // Deallocates every kept statement (before a script: it may change the schema).
    void dropStatements();
    // A statement prepared once on the server (its name) and run many times
    // with values bound to $1..$n; runPrepared gives the count of changed rows.
    std::string prepare(std::string_view sql);
    long long runPrepared(const std::string& name, const std::vector<Value>& args);
    void deallocate(const std::string& name);
    // Runs statements without parameters (scripts, transaction control).
    void exec(std::string_view sql);
    bool inTransaction() const;
    // Seconds a statement may run (0: no limit); sent only when it changes.
    void setTimeout(int seconds);

private:
    [[noreturn]] void fail(PGresult* res);
    // Before a statement: reconnects, and refuses (or ends) a lost transaction.
    // True when the statement is the end of a lost transaction and was taken.
    bool beforeStatement(std::string_view sql);
    void afterStatement() { inTransaction_ = inTransaction(); }
    friend struct ServerStatementTraits;
    // Deallocates a kept statement now, or after the failed transaction it
    // cannot be deallocated in has ended.
    void releaseStatement(const std::string& name);
    void deallocatePending();

    PGconn* conn_ = nullptr;
    bool readOnly_ = false;
    int timeoutSeconds_ = 0;
    long long prepared_ = 0;
    bool inTransaction_ = false;   // after the last statement that succeeded
    bool lostTransaction_ = false;
    long long kept_ = 0;                       // names given to kept statements
    std::vector<std::string> toDeallocate_;    // let go, deallocated before the next statement
    std::unordered_set<std::size_t> seenOnce_;  // digests of the keys of texts run once unprepared
    StatementCacheOf<ServerStatementTraits> statements_{64, ServerStatementTraits{this}};
};

}  // namespace ks::pg
