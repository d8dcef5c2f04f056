#pragma once
// A database connection on the embedded SQLite engine or a PostgreSQL server
// (db/pg_session.h), with the behaviour the module expects of its server
// connection: command texts with ":Name"
// parameters, "Exec Name :a , :b out" calls of registered procedures (see
// db/procedure.h), "IF @@TRANCOUNT>0 ROLLBACK TRAN", getdate(), provider error
// objects and transactions.
//
// Connection strings are "key=value" pairs separated by ';' (keys without regard
// to case; a value may be double-quoted):
//   Data Source=<file>     the database file (":memory:" for a private one)
//   Mode=Read              a read-only connection (the read replica)
//   Create=True            create the file when it is missing (default: fail)
//   Busy Timeout=<ms>      how long to wait for another writer (default 5000)
// A text without '=' is taken as the file name. Other keys (Provider, User ID ...)
// are accepted and ignored. A "postgresql://" address or "Provider=PostgreSQL;
// Host=...;Port=...;Database=...;User ID=..." opens a PostgreSQL server instead
// (see db/pg_session.h); everything below works the same on both engines, with
// direct-use texts ('?' parameters, getdate()) handed to the server's syntax.
// On both engines a connection keeps the statements of the texts it runs
// prepared for their next run (db/statement_cache.h; on a server from a
// text's second run, except texts that read getdate(), whose server text
// holds the time).
//
// Storage conventions shared with the schema: money columns are declared MONEY
// (or SMALLMONEY/CURRENCY/DECIMAL(p,s<=4)) and hold the amount in units (12.5);
// it reads back as ks::Currency rounded to four places, and a ks::Currency binds
// as that number. Dates are text "YYYY-MM-DD HH:NN:SS[.zzz]"; booleans (BIT) are
// 0/1; declared types map to field types (INT -> Integer, VARCHAR(20) -> String
// of size 20, NVARCHAR -> WideString, TEXT/VARCHAR(MAX) -> Memo, DATETIME ->
// DateTime, BLOB/VARBINARY -> Blob, IMAGE -> Graphic ...); columns without a
// declared type take the type of their first value.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "base/value.h"
#include "db/parameters.h"
#include "db/row_set.h"
#include "memtable/row_source.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ks {
namespace pg {
class Session;
}
namespace sql {
struct ExecCall;
}

enum class Engine { SQLite, PostgreSQL };
// The engine a connection string names.
Engine engineOf(std::string_view connectionString);

// Error numbers of the provider's error objects (HRESULTs as signed 32-bit).
inline constexpr long kDbErrFail = static_cast<std::int32_t>(0x80004005u);     // the connection failed
inline constexpr long kDbErrCommand = static_cast<std::int32_t>(0x80040E14u);  // the command failed
inline constexpr long kDbErrTimeout = static_cast<std::int32_t>(0x80040E31u);  // the command timed out
inline constexpr const char* kDbErrSource = "Kestrel SQLite Provider";

// One error object of a failed execution.
struct ProviderError {
    long number = 0;
    std::string source;
    std::string description;
    int nativeError = 0;  // the engine's extended result code; 0 for procedure refusals
};

struct ConnectionOptions {
    std::string path;
    bool readOnly = false;
    bool create = false;
    int busyTimeoutMs = 5000;
};
// Throws ks::Error when the text names no database.
ConnectionOptions parseConnectionString(std::string_view text);

// The time getdate() answers for connections without a clock of their own;
// nullptr restores the system clock. The clock must outlive its use.
void setDefaultServerClock(const Clock* clock);

class Connection {
public:
    Connection();
    explicit Connection(std::string connectionString);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& connectionString() const { return connectionString_; }
    void setConnectionString(std::string text) { connectionString_ = std::move(text); }

    // Opens the database of the connection string: WAL journal (read-write
    // connections), foreign keys on, busy timeout. Opening an open connection does
    // nothing. Failures throw ks::DbError with kDbErrFail.
    void open();
    void open(const std::string& connectionString);
    // Drops this object's hold on the session; the database closes when nothing
    // else (another attached connection, an open result) holds it.
    void close();
    bool connected() const;
    bool readOnly() const;
    // The engine of the open session (else of the connection string).
    Engine engine() const;

    // Runs on another connection's session (its connection object): both see the
    // same data and transaction. Events, timeout and clock stay this object's.
    void attach(const Connection& other);
    // Runs on an engine handle opened elsewhere in the process (a host's native
    // connection). A handle that a Connection of this process opened is shared with
    // it; any other handle is used as it is and never closed here (getdate() is
    // registered on it).
    void attachHandle(sqlite3* db);
    // A handle of this connection's session to hand across the host interfaces:
    // the SQLite engine handle, or on a server a token of its session (0 when
    // closed). attachShared() on a connection of this process runs on that same
    // session, on either engine.
    std::uintptr_t sharedHandle() const;
    void attachShared(std::uintptr_t handle);

    // Seconds a command may run before it is interrupted; 0 means no limit.
    int commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }

    // The clock getdate() reads on this connection's session, shared with the
    // connections attached to it (nullptr: the default clock).
    void setServerClock(const Clock* clock);
    DateTime serverTime() const;

    void beginTrans();   // BEGIN (fails when a transaction is open)
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const;

    // Runs a command text, opening the connection first when it is closed and
    // has a connection string. With `params` its ":Name" tokens are parameters bound
    // from it by name; output values are written back into it. Without, the text
    // runs as it is and a parameter token in it fails naming the parameter. With
    // `wantRows` the result is returned (an empty source when the command gave no
    // rows); `rowsAffected` receives the count of changed rows. Every failure is a
    // ks::DbError and leaves no transaction open that the command itself began.
    std::unique_ptr<RowSource> execute(std::string_view sql, Parameters* params, bool wantRows,
                                       long long* rowsAffected = nullptr, int timeoutSeconds = -1);

    // The error objects of the last execute().
    const std::vector<ProviderError>& errors() const { return errors_; }

    // Called before each execute() with the command text, and after it with its
    // error objects (empty on success).
    std::function<void(Connection&, std::string_view sql)> onBeforeExecute;
    std::function<void(Connection&, std::string_view sql, const std::vector<ProviderError>&)> onAfterExecute;

    // Direct use from C++ (procedures, the host, the reference database): SQLite
    // syntax with positional '?' parameters; values are always bound. No events.
    long long exec(std::string_view sql, const std::vector<Value>& args = {});
    long long exec(std::string_view sql, std::initializer_list<Value> args) { return exec(sql, std::vector<Value>(args)); }
    // exec() for records that may be lost in a power cut but never corrupt the
    // database (log lines): outside a transaction its commit does not wait for
    // the disk (SQLite in WAL: synchronous=NORMAL for this commit only; a server:
    // synchronous_commit off for this transaction only); the next synced commit
    // makes it durable. Inside a transaction it is exec().
    long long execUnsynced(std::string_view sql, const std::vector<Value>& args);
    // execUnsynced() that does not wait for another connection's write lock on a
    // SQLite file: false, with nothing written, when another connection holds
    // it; true when done. Elsewhere (a server, inside a transaction) it is
    // execUnsynced(). Other errors throw as there.
    bool execUnsyncedUnlessLocked(std::string_view sql, const std::vector<Value>& args);
    RowSet select(std::string_view sql, const std::vector<Value>& args = {});
    RowSet select(std::string_view sql, std::initializer_list<Value> args) { return select(sql, std::vector<Value>(args)); }
    // First column of the first row; null when there is no row.
    Value scalar(std::string_view sql, const std::vector<Value>& args = {});
    Value scalar(std::string_view sql, std::initializer_list<Value> args) { return scalar(sql, std::vector<Value>(args)); }
    // Several statements without parameters (schema scripts).
    void execScript(std::string_view sql);
    std::int64_t lastInsertId() const;

    // The SQLite engine handle for bulk work; null when closed or on a server.
    sqlite3* handle() const;

    struct Session;  // the shared engine connection (implementation detail)

private:
    friend class PreparedStatement;
    Session& session() const;
    pg::Session& server() const;
    // Transaction control and plain statements on whichever engine is open.
    void engineRaw(const char* sql);
    bool engineInTransaction() const;
    std::unique_ptr<RowSource> runProcedure(const sql::ExecCall& call, Parameters* params, bool wantRows);
    std::unique_ptr<RowSource> runOnServer(std::string_view sql, Parameters* params, bool wantRows,
                                           long long* rowsAffected, int timeoutSeconds);

    std::string connectionString_;
    std::shared_ptr<Session> session_;
    std::shared_ptr<pg::Session> server_;
    int commandTimeout_ = 30;
    const Clock* clock_ = nullptr;
    int lastNative_ = 0;
    std::vector<ProviderError> errors_;
};

// One statement of direct use ('?' parameters, SQLite syntax as for exec())
// prepared once and run many times on the same connection: bulk writes such as
// the demo data. Works on both engines; the connection must outlive it.
class PreparedStatement {
public:
    PreparedStatement(Connection& conn, std::string_view sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    // Runs it with these values; the count of changed rows.
    long long run(const std::vector<Value>& args);

private:
    Connection& conn_;
    std::shared_ptr<pg::Session> server_;
    std::string name_;           // the server's statement
    sqlite3_stmt* stmt_ = nullptr;  // SQLite's statement
};

}  // namespace ks
