/*
 * Runs commands on a connection that is either a SQLite database used in process or a PostgreSQL
 * server session, chosen by the connection string. A Connection holds one of two shared sessions:
 * session_ for SQLite or server_ for the server. Handles can be passed across host interfaces
 * through process-wide maps of weak pointers. execute() is the command path: it opens on first
 * use, handles conditional rollbacks, EXEC procedure calls and single statements with named
 * parameters, and turns each failure into a DbError that is recorded in errors_ and reported to
 * the after hook. exec, select and scalar take positional values, and PreparedStatement keeps one
 * statement for repeated runs.
 */
#include "db/connection.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "base/private_files.h"
#include "db/pg_session.h"
#include "db/procedure.h"
#include "db/sql_text.h"
#include "db/sqlite_result.h"

namespace ks {

namespace {

// This is the process-wide fallback for sessions that have no clock of their own; null means the
// system clock.
std::atomic<const Clock*> g_defaultClock{nullptr};

// The session's own clock wins, then the process default, then the system clock.
const Clock& effectiveClock(const Clock* own) {
    if (own) return *own;
    const Clock* d = g_defaultClock.load();
    return d ? *d : systemClock();
}

std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Only spaces and tabs are trimmed.
std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Only these four spellings, compared without regard to ASCII case, read as true; anything else,
// including an empty value, is false.
bool truthy(const std::string& v) {
    std::string l = lowerAscii(v);
    return l == "1" || l == "true" || l == "yes" || l == "-1";
}

DbError commandError(const std::string& text) { return DbError(kDbErrCommand, kDbErrSource, text); }

}  // namespace

void setDefaultServerClock(const Clock* clock) { g_defaultClock.store(clock); }

Engine engineOf(std::string_view connectionString) {
    return pg::isServerConnectionString(connectionString) ? Engine::PostgreSQL : Engine::SQLite;
}


// Text with no '=' is taken whole as the path, such as "data.db". Otherwise the text is key=value
// pairs separated by ';', with keys compared case-insensitively. A quoted value runs to the next
// quote and may hold ';'. For example, Data Source="a;b.db"; Mode=Read gives path a;b.db,
// read-only. Unknown keys are ignored, and a later key overrides an earlier one.
ConnectionOptions parseConnectionString(std::string_view text) {
    ConnectionOptions o;
    if (text.find('=') == std::string_view::npos) {
        o.path = trimmed(text);
    } else {
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t eq = text.find('=', i);
            if (eq == std::string_view::npos) break;
            std::string key = lowerAscii(trimmed(text.substr(i, eq - i)));
            std::size_t v = eq + 1;
            while (v < text.size() && text[v] == ' ') ++v;
            std::string value;
            if (v < text.size() && text[v] == '"') {
                std::size_t close = text.find('"', v + 1);
                // An unclosed quote takes the rest of the text as the value.
                if (close == std::string_view::npos) close = text.size();
                value = std::string(text.substr(v + 1, close - v - 1));
                // After a quoted value, anything between the closing quote and the next ';' is
                // skipped.
                i = text.find(';', close);
            } else {
                std::size_t semi = text.find(';', v);
                value = trimmed(text.substr(v, semi == std::string_view::npos ? std::string_view::npos : semi - v));
                i = semi;
            }
            // This steps past the ';', or ends the loop when there is none.
            if (i == std::string_view::npos) i = text.size(); else ++i;
            if (key == "data source" || key == "database" || key == "filename") o.path = value;
            else if (key == "mode") o.readOnly = lowerAscii(value) == "read" || lowerAscii(value) == "readonly";
            else if (key == "create") o.create = truthy(value);
            else if (key == "busy timeout") o.busyTimeoutMs = std::atoi(value.c_str());
        }
    }
    // This throws for empty text and for pairs that name no path key.
    if (o.path.empty()) throw Error("连接字符串没有指定数据库: " + std::string(text));
    return o;
}

// ---------------------------------------------------------------------------

struct Connection::Session : sqlite::SessionBase {
    // Kept so that execUnsyncedUnlessLocked can put the wait back after setting it to zero.
    int busyTimeoutMs = 0;  // the connection's own wait for another writer
};

namespace {

// Every session of the process by engine handle, so that a handle handed across
// the host interfaces finds the session that opened it.
// Never destroyed: sessions may end during static destruction.
std::mutex& sessionsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::map<sqlite3*, std::weak_ptr<Connection::Session>>& sessions() {
    static auto* map = new std::map<sqlite3*, std::weak_ptr<Connection::Session>>;
    return *map;
}

void registerSession(const std::shared_ptr<Connection::Session>& s) {
    std::lock_guard lock(sessionsMutex());
    // A newer session on the same handle replaces the older entry.
    sessions()[s->db] = s;
}

}  // namespace

namespace sqlite {
// The entry is erased only when its weak pointer has expired, so a newer session registered under
// a reused handle stays. Kept statements are cleared before the handle closes, and a handle the
// session does not own is left open.
SessionBase::~SessionBase() {
    if (!db) return;
    {
        std::lock_guard lock(sessionsMutex());
        auto it = sessions().find(db);
        if (it != sessions().end() && it->second.expired()) sessions().erase(it);
    }
    statements.clear();
    if (owned) sqlite3_close_v2(db);
}
}  // namespace sqlite

namespace {

// The SQL function getdate() returns the current time of the session's clock as text. Attached
// handles pass null user data, so they use the default or system clock.
void getdateFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* s = static_cast<sqlite::SessionBase*>(sqlite3_user_data(ctx));
    std::string text = sqlite::formatDateTime(effectiveClock(s ? s->clock : nullptr).now());
    sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// SQLite calls this about every 1000 virtual machine instructions of a running statement.
// Returning nonzero interrupts the statement, and timedOut records that the deadline caused it.
int progressHandler(void* p) {
    auto* s = static_cast<sqlite::SessionBase*>(p);
    if (s->deadlineOn && std::chrono::steady_clock::now() > s->deadline) {
        s->timedOut = true;
        return 1;
    }
    return 0;
}

// Arms the command timeout for the duration of one execution.
class TimeoutGuard {
public:
    // Zero or negative seconds set no deadline. timedOut is cleared either way, so an earlier
    // timeout does not carry over; the destructor disarms the deadline even when execution throws.
    TimeoutGuard(sqlite::SessionBase& s, int seconds) : s_(s) {
        s_.timedOut = false;
        if (seconds > 0) {
            s_.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            s_.deadlineOn = true;
        }
    }
    ~TimeoutGuard() { s_.deadlineOn = false; }

private:
    sqlite::SessionBase& s_;
};

}  // namespace

Connection::Connection() = default;
Connection::Connection(std::string connectionString) : connectionString_(std::move(connectionString)) {}
Connection::~Connection() = default;

// This throws when no SQLite session is open, which includes a connection that is on a server.
Connection::Session& Connection::session() const {
    if (!session_ || !session_->db) throw DbError(kDbErrFail, kDbErrSource, "数据库连接未打开。");
    return *session_;
}

// Reopening with the same string while connected does nothing; a different string first closes the
// present session.
void Connection::open(const std::string& connectionString) {
    if (connected() && connectionString == connectionString_) return;
    close();
    connectionString_ = connectionString;
    open();
}

pg::Session& Connection::server() const {
    if (!server_) throw DbError(kDbErrFail, pg::kErrSource, "数据库连接未打开。");
    return *server_;
}

// The engine follows the connection string. The server session takes the parsed options and this
// connection's clock, and parse failures that are not already DbError become DbError with the
// server's source.
void Connection::open() {
    if (connected()) return;
    if (engineOf(connectionString_) == Engine::PostgreSQL) {
        pg::ConnectOptions po;
        try {
            po = pg::parseConnectionString(connectionString_);
        } catch (const DbError&) {
            throw;
        } catch (const Error& e) {
            throw DbError(kDbErrFail, pg::kErrSource, e.what());
        }
        auto s = std::make_shared<pg::Session>(po);
        s->clock = clock_;
        server_ = std::move(s);
        return;
    }
    ConnectionOptions o;
    try {
        o = parseConnectionString(connectionString_);
    } catch (const Error& e) {
        throw DbError(kDbErrFail, kDbErrSource, e.what());
    }
    // A new database file (and so its journal files) is its owner's only.
    if (o.create && !o.readOnly && o.path != ":memory:" && o.path.find(':') == std::string::npos) {
        try {
            createPrivateFile(o.path);
        } catch (const Error& e) {
            throw DbError(kDbErrFail, kDbErrSource, "无法打开数据库 '" + o.path + "': " + e.what());
        }
    }
    auto s = std::make_shared<Session>();
    // NOMUTEX uses the handle without SQLite's per-connection lock, and URI allows file: URIs. A
    // read-only open never creates the file; create is added only with read-write.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    flags |= o.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | (o.create ? SQLITE_OPEN_CREATE : 0));
    int rc = sqlite3_open_v2(o.path.c_str(), &s->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle that carries the message; without one, the
        // message comes from the result code.
        std::string msg = s->db ? sqlite3_errmsg(s->db) : sqlite3_errstr(rc);
        throw DbError(kDbErrFail, kDbErrSource, "无法打开数据库 '" + o.path + "': " + msg);
    }
    s->readOnly = o.readOnly;
    s->clock = clock_;
    sqlite3_extended_result_codes(s->db, 1);
    // A busy timeout of 0 means no waiting: a database locked by another writer fails at once.
    sqlite3_busy_timeout(s->db, o.busyTimeoutMs);
    s->busyTimeoutMs = o.busyTimeoutMs;
    // The handler receives the session, so the deadline set by TimeoutGuard is read on every
    // callback.
    sqlite3_progress_handler(s->db, 1000, progressHandler, static_cast<sqlite::SessionBase*>(s.get()));
    sqlite3_create_function_v2(s->db, "getdate", 0, SQLITE_UTF8, static_cast<sqlite::SessionBase*>(s.get()),
                               getdateFunction, nullptr, nullptr, nullptr);
    try {
        // Reading the schema here also proves the file is a database.
        sqlite::execRaw(s->db, "PRAGMA foreign_keys=ON");
        // A read-only session also sets query_only, so the engine refuses writes before running
        // them.
        if (o.readOnly) {
            sqlite::execRaw(s->db, "PRAGMA query_only=ON");
            sqlite::execRaw(s->db, "SELECT count(*) FROM sqlite_master");
        } else if (o.path != ":memory:" && o.path.find("mode=memory") == std::string::npos) {
            // WAL lets readers continue while one writer works. Memory databases are left in their
            // own journal mode.
            sqlite::execRaw(s->db, "PRAGMA journal_mode=WAL");
        }
        sqlite::lockDown(s->db, &s->origin);
    } catch (const Error& e) {
        throw DbError(kDbErrFail, kDbErrSource, "无法打开数据库 '" + o.path + "': " + e.what());
    }
    // The session is registered and kept only after every setup step succeeds; any earlier throw
    // leaves it unregistered and unassigned.
    registerSession(s);
    session_ = std::move(s);
}

// This adopts an engine handle from outside. If a live session of this process opened it, that
// session is shared. Otherwise a non-owning session wraps it, so the handle is never closed here;
// it has no progress handler and a busyTimeoutMs of 0.
void Connection::attachHandle(sqlite3* db) {
    if (!db) throw DbError(kDbErrFail, kDbErrSource, "数据库连接未打开。");
    {
        std::lock_guard lock(sessionsMutex());
        auto it = sessions().find(db);
        if (it != sessions().end()) {
            if (auto s = it->second.lock()) {
                session_ = std::move(s);
                return;
            }
        }
    }
    auto s = std::make_shared<Session>();
    s->db = db;
    s->owned = false;
    s->clock = clock_;
    sqlite3_create_function_v2(db, "getdate", 0, SQLITE_UTF8, nullptr, getdateFunction, nullptr, nullptr, nullptr);
    registerSession(s);
    session_ = std::move(s);
}

namespace {

// Server sessions handed across the host interfaces, by their token (the
// session's address); never destroyed, as the SQLite sessions' map.
std::map<std::uintptr_t, std::weak_ptr<pg::Session>>& serverSessions() {
    static auto* map = new std::map<std::uintptr_t, std::weak_ptr<pg::Session>>;
    return *map;
}

}  // namespace

// On a server, the token is the session's address, registered so that attachShared can find it;
// expired entries are purged on each call. On SQLite, the token is the engine handle itself, or 0
// when nothing is open.
std::uintptr_t Connection::sharedHandle() const {
    if (server_) {
        const auto token = reinterpret_cast<std::uintptr_t>(server_.get());
        std::lock_guard lock(sessionsMutex());
        auto& map = serverSessions();
        // map.erase returns the next iterator, which keeps the loop valid while it removes
        // entries.
        for (auto it = map.begin(); it != map.end();) it = it->second.expired() ? map.erase(it) : std::next(it);
        map[token] = server_;
        return token;
    }
    return reinterpret_cast<std::uintptr_t>(handle());
}

// The value is tried first as a server token. If it is not one, it is treated as a SQLite engine
// handle.
void Connection::attachShared(std::uintptr_t handle) {
    {
        std::lock_guard lock(sessionsMutex());
        auto it = serverSessions().find(handle);
        if (it != serverSessions().end()) {
            if (auto s = it->second.lock()) {
                // A server token replaces any SQLite session this connection held.
                session_.reset();
                server_ = std::move(s);
                return;
            }
            // That session has ended; the address may be an engine handle now.
            serverSessions().erase(it);
        }
    }
    server_.reset();
    attachHandle(reinterpret_cast<sqlite3*>(handle));
}

void Connection::close() {
    session_.reset();
    server_.reset();
}

bool Connection::connected() const { return (session_ && session_->db) || server_; }

bool Connection::readOnly() const { return server_ ? server_->readOnly() : session().readOnly; }

// Before anything is opened, the engine is judged from the connection string.
Engine Connection::engine() const {
    if (server_) return Engine::PostgreSQL;
    if (session_) return Engine::SQLite;
    return engineOf(connectionString_);
}

// Both connections then share the same engine connection and transaction.
void Connection::attach(const Connection& other) {
    session_ = other.session_;
    server_ = other.server_;
    connectionString_ = other.connectionString_;
}

// The clock is stored for later opens and also pushed into any open session.
void Connection::setServerClock(const Clock* clock) {
    clock_ = clock;
    if (session_) session_->clock = clock;
    if (server_) server_->clock = clock;
}

DateTime Connection::serverTime() const {
    return effectiveClock(server_ ? server_->clock : session_ ? session_->clock : clock_).now();
}

void Connection::engineRaw(const char* sql) {
    // The text runs without parameters or the statement cache on whichever engine is open; it
    // throws when neither is.
    if (server_) server_->exec(sql);
    else sqlite::execRaw(session().db, sql);
}

// SQLite is inside a transaction exactly when autocommit is off.
bool Connection::engineInTransaction() const {
    if (server_) return server_->inTransaction();
    return session_ && session_->db && sqlite3_get_autocommit(session_->db) == 0;
}

void Connection::beginTrans() { engineRaw("BEGIN"); }
void Connection::commitTrans() { engineRaw("COMMIT"); }
void Connection::rollbackTrans() { engineRaw("ROLLBACK"); }
bool Connection::inTransaction() const { return connected() && engineInTransaction(); }

sqlite3* Connection::handle() const { return session_ ? session_->db : nullptr; }

// On the server, lastval() returns the value this session last took from a sequence; an empty
// result reads as 0.
std::int64_t Connection::lastInsertId() const {
    if (server_) {
        RowSet r = server_->run("SELECT lastval()", {}, {}, nullptr, -1, pg::Keep::OwnText);
        return r.rows.empty() ? 0 : r.rows[0][0].asInt();
    }
    return sqlite3_last_insert_rowid(session().db);
}

// ---------------------------------------------------------------------------
// Command texts

namespace {

struct Binding {
    const sql::ParsedSql* parsed = nullptr;
    Parameters* params = nullptr;
};

// After parseParameters, a place named ?N takes the N-th entry of parsed->params, and that entry's
// value is bound with the parameter's data type. Every other place throws, and so does every place
// when no parameters were given. The message shows a ?N place as it stands and a named place
// without its first character.
void bindStatement(sqlite3_stmt* st, const Binding& b) {
    int count = sqlite3_bind_parameter_count(st);
    for (int k = 1; k <= count; ++k) {
        const char* name = sqlite3_bind_parameter_name(st, k);
        if (b.parsed && name && name[0] == '?') {
            std::size_t index = static_cast<std::size_t>(std::atoi(name + 1));
            if (index >= 1 && index <= b.parsed->params.size()) {
                const std::string& pname = b.parsed->params[index - 1].name;
                const Parameter* p = b.params->find(pname);
                if (!p) throw commandError("未提供参数 '" + pname + "' 的值。");
                try {
                    sqlite::bindValue(st, k, p->value(), p->dataType());
                } catch (const DbError&) {
                    throw;
                } catch (const Error& e) {
                    throw commandError("参数 '" + pname + "' 的值无效: " + e.what());
                }
                continue;
            }
        }
        std::string shown = name ? (name[0] == '?' ? std::string(name) : std::string(name + 1)) : "?";
        throw commandError("未提供参数 '" + shown + "' 的值。");
    }
}

}  // namespace

namespace {
// Counts server conflict retries across the whole process; the count is read through
// serverConflictRetries().
std::atomic<std::uint64_t> conflictRetries{0};
constexpr const char* kSqliteBusyText = "数据库正被其他工作站的操作占用，等待超时，本次操作没有保存任何内容，请稍后再试。";
}  // namespace

std::uint64_t serverConflictRetries() { return conflictRetries.load(std::memory_order_relaxed); }

// Runs an EXEC call through the procedure registry. The call gets a transaction of its own, or a
// savepoint when the caller already has a transaction. Arguments are converted to their
// parameter's data type before any transaction starts, so a bad value fails without touching the
// database. Output arguments are copied back to their parameters only after the commit or release.
std::unique_ptr<RowSource> Connection::runProcedure(const sql::ExecCall& call, Parameters* params, bool wantRows) {
    std::vector<ProcedureArg> args;
    for (const auto& a : call.args) {
        ProcedureArg pa;
        if (a.isParam) {
            Parameter* p = params ? params->find(a.name) : nullptr;
            if (!p) throw commandError("未提供参数 '" + a.name + "' 的值。");
            pa.name = p->name();
            try {
                pa.value = p->value().convertTo(p->dataType());
                if (pa.value.kind() == Value::Kind::Currency) pa.value.asCurrency().requireStorable(a.name);
            } catch (const Error& e) {
                throw commandError("参数 '" + a.name + "' 的值无效: " + e.what());
            }
            pa.output = a.output;
        } else {
            pa.value = a.literal;
        }
        args.push_back(std::move(pa));
    }
    Procedure proc = ProcedureRegistry::instance().find(call.procedure);
    if (!proc) throw commandError("找不到存储过程 '" + call.procedure + "'.");
    // outer is true when this call begins and ends the transaction itself; otherwise it works
    // inside a savepoint in the caller's transaction.
    const bool outer = !engineInTransaction();
    // On a server two workstations may lock the same rows in opposite order:
    // the server ends one of them, and a call that began the transaction itself
    // runs again from the start a few times before it reports the conflict.
    constexpr int kServerTries = 5;
    for (int attempt = 1;; ++attempt) {
        // Each attempt builds a fresh ProcedureCall from the same converted arguments, so a retry
        // starts from the original inputs.
        ProcedureCall pc(*this, call.procedure, args);
        // SQLite takes the write lock at once; the server locks the rows a
        // procedure touches as it goes.
        if (outer && !server_) {
            try {
                engineRaw("BEGIN IMMEDIATE");
            } catch (const DbError&) {
                // Another process held the file's write lock for the whole
                // busy timeout: nothing of the call has run, so say so plainly.
                if ((sqlite3_extended_errcode(session().db) & 0xff) != SQLITE_BUSY) throw;
                throw DbError(kDbErrCommand, kDbErrSource, kSqliteBusyText);
            }
        } else {
            // A savepoint lets a failed procedure undo only its own work and keep the caller's
            // transaction.
            engineRaw(outer ? "BEGIN" : "SAVEPOINT ks_procedure");
        }
        if (server_) pg::clearLastSqlState();
        try {
            proc(pc);
        } catch (...) {
            // The state is read before the rollback below runs.
            const std::string failedState = server_ ? pg::lastSqlState() : std::string();
            if (server_) {
                try {
                    if (outer) {
                        // This failure reports the transaction, also when the
                        // connection was lost in it.
                        server_->forgetLostTransaction();
                        if (server_->inTransaction()) server_->exec("ROLLBACK");
                    } else {
                        server_->exec("ROLLBACK TO SAVEPOINT ks_procedure; RELEASE SAVEPOINT ks_procedure");
                    }
                } catch (const Error&) {
                    // The connection is gone; the server has rolled back.
                }
            } else {
                sqlite3* db = session().db;
                if (outer) {
                    // The rollback's result is ignored, because the original exception is rethrown
                    // after it.
                    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                } else {
                    sqlite3_exec(db, "ROLLBACK TO ks_procedure; RELEASE ks_procedure", nullptr, nullptr, nullptr);
                }
            }
            // Only a call that began its own transaction is retried; inside the caller's
            // transaction the conflict goes up unchanged.
            if (server_ && outer && pg::isConflict(failedState)) {
                if (attempt < kServerTries) {
                    conflictRetries.fetch_add(1, std::memory_order_relaxed);
                    // A short wait of varying length lets the other side finish first.
                    thread_local std::minstd_rand jitter{std::random_device{}()};
                    // The wait is 5 ms plus a value below 20 times the attempt number. Attempt 1
                    // waits 5 to 24 ms and attempt 4 waits 5 to 84 ms. Attempt 5 throws, so there
                    // are five tries in all.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5 + jitter() % (20u * attempt)));
                    continue;
                }
                throw DbError(kDbErrCommand, pg::kErrSource,
                              "与其他工作站的操作冲突 (死锁或并发更新)，已重试 " + std::to_string(kServerTries) +
                                  " 次仍未成功，请稍后再试。");
            }
            throw;
        }
        if (outer) {
            // The procedure may have ended the transaction itself, and COMMIT is sent only when
            // one is still open.
            if (engineInTransaction()) engineRaw("COMMIT");
        } else {
            engineRaw(server_ ? "RELEASE SAVEPOINT ks_procedure" : "RELEASE ks_procedure");
        }
        const auto& outArgs = pc.args();
        for (std::size_t i = 0; i < outArgs.size(); ++i) {
            if (!outArgs[i].output || outArgs[i].name.empty()) continue;
            if (Parameter* p = params->find(outArgs[i].name)) p->assignReturned(outArgs[i].value);
        }
        // With wantRows and no result from the procedure, the caller gets an empty row set.
        if (wantRows) return RowSet::intoSource(pc.hasResult() ? std::move(pc.result()) : RowSet{});
        return nullptr;
    }
}

// Runs one command on the server session. It sets the timeout, handles a conditional rollback,
// passes an EXEC call to runProcedure, and otherwise converts each named parameter and sends the
// statement through the server text.
std::unique_ptr<RowSource> Connection::runOnServer(std::string_view sql, Parameters* params, bool wantRows,
                                                   long long* rowsAffected, int timeoutSeconds) {
    pg::Session& s = server();
    s.ensureOpen();
    s.setTimeout(timeoutSeconds);
    const bool wasInTransaction = s.inTransaction();
    if (rowsAffected) *rowsAffected = 0;
    try {
        if (sql::isConditionalRollback(sql)) {
            s.forgetLostTransaction();
            if (s.inTransaction()) s.exec("ROLLBACK");
            // Whether or not a transaction was open, the result is empty.
            return wantRows ? RowSet::intoSource(RowSet{}) : nullptr;
        }
        if (auto call = sql::parseExec(sql)) return runProcedure(*call, params, wantRows);
        std::vector<Value> args;
        std::string text;
        bool usesClock = false;
        if (params) {
            sql::ParsedSql parsed = sql::parseParameters(sql);
            for (const auto& pp : parsed.params) {
                const Parameter* p = params->find(pp.name);
                if (!p) throw commandError("未提供参数 '" + pp.name + "' 的值。");
                try {
                    // A parameter of Unknown type is sent as its value stands.
                    Value v = p->dataType() == FieldType::Unknown ? p->value() : p->value().convertTo(p->dataType());
                    if (v.kind() == Value::Kind::Currency) v.asCurrency().requireStorable(pp.name);
                    args.push_back(std::move(v));
                } catch (const Error& e) {
                    throw commandError("参数 '" + pp.name + "' 的值无效: " + e.what());
                }
            }
            std::vector<std::size_t> sources;
            text = pg::serverText(parsed.text, serverTime(), &sources, &usesClock);
            std::vector<Value> perPlace;
            perPlace.reserve(sources.size());
            // sources gives the argument index for each place in the server text. For example,
            // {0,1,0} sends args[0], args[1] and args[0] again; an index past the arguments sends
            // null.
            for (std::size_t k : sources) perPlace.push_back(k < args.size() ? args[k] : Value());
            args = std::move(perPlace);
        } else {
            // Without parameters a token in the text is not sent as it is.
            sql::ParsedSql parsed = sql::parseParameters(sql);
            if (!parsed.params.empty()) throw commandError("未提供参数 '" + parsed.params[0].name + "' 的值。");
            text = pg::serverText(sql, serverTime(), nullptr, &usesClock);
        }
        // Inside a transaction of the caller a failed statement undoes only
        // itself, as it does on the embedded engine.
        if (wasInTransaction) s.exec("SAVEPOINT ks_statement");
        RowSet rows;
        try {
            // Text built with the current time (usesClock) is not kept; all other text is kept as
            // outside text.
            rows = s.run(text, args, {}, rowsAffected, -1, usesClock ? pg::Keep::No : pg::Keep::OutsideText);
        } catch (const DbError&) {
            // The savepoint is undone only if the transaction survived. Errors from that rollback
            // are dropped so that the statement's own error propagates.
            if (wasInTransaction && s.inTransaction()) {
                try {
                    s.exec("ROLLBACK TO SAVEPOINT ks_statement; RELEASE SAVEPOINT ks_statement");
                } catch (const Error&) {
                }
            }
            throw;
        }
        if (wasInTransaction) s.exec("RELEASE SAVEPOINT ks_statement");
        return wantRows ? RowSet::intoSource(std::move(rows)) : nullptr;
    } catch (...) {
        // A failed command never leaves behind a transaction it began itself.
        if (!wasInTransaction && s.inTransaction()) {
            try {
                s.exec("ROLLBACK");
            } catch (const Error&) {
            }
        }
        throw;
    }
}

std::unique_ptr<RowSource> Connection::execute(std::string_view sql, Parameters* params, bool wantRows,
                                               long long* rowsAffected, int timeoutSeconds) {
    // The error list and native code are reset on every call, so errors_ describes only this
    // command.
    errors_.clear();
    lastNative_ = 0;
    if (onBeforeExecute) onBeforeExecute(*this, sql);
    std::unique_ptr<RowSource> result;
    try {
        // Like a provider's connection, a closed one opens on first use.
        if (!connected() && !connectionString_.empty()) open();
        if (sql.find('\0') != std::string_view::npos) throw commandError("命令文本含有空字符 (NUL)，不能执行。");
        if (server_) {
            // A negative timeout means the connection's default, commandTimeout_.
            result = runOnServer(sql, params, wantRows, rowsAffected, timeoutSeconds < 0 ? commandTimeout_ : timeoutSeconds);
        } else {
        Session& s = session();
        // Recorded so that a failure rolls back only a transaction that this command began.
        bool wasAutocommit = sqlite3_get_autocommit(s.db) != 0;
        TimeoutGuard guard(s, timeoutSeconds < 0 ? commandTimeout_ : timeoutSeconds);
        // rowsAffected is the difference in the total change count, which includes trigger
        // changes. For example, 10 before and 13 after gives 3.
        int changesBefore = sqlite3_total_changes(s.db);
        try {
            if (sql::isConditionalRollback(sql)) {
                if (!sqlite3_get_autocommit(s.db)) sqlite::execRaw(s.db, "ROLLBACK");
                if (wantRows) result = RowSet::intoSource(RowSet{});
            } else if (auto call = sql::parseExec(sql)) {
                result = runProcedure(*call, params, wantRows);
            } else {
                sql::ParsedSql parsed;
                Binding binding;
                std::string_view text = sql;
                if (params) {
                    parsed = sql::parseParameters(sql);
                    binding.parsed = &parsed;
                    binding.params = params;
                    text = parsed.text;
                }
                // A command text is one statement, prepared as outside text.
                std::string_view tail;
                sqlite::Statement st;
                {
                    sqlite::OutsideTextScope outside(s.origin);
                    // prepareCached puts the text after the first statement into tail; anything
                    // there other than blanks is refused below.
                    st = sqlite::prepareCached(s, text, &tail);
                }
                if (!sql::isBlank(tail)) throw commandError("命令文本只能包含一条语句。");
                // Empty or comment-only text prepares to no statement; with wantRows it still
                // yields an empty row set.
                if (sqlite3_stmt* raw = st.get()) {
                    bindStatement(raw, binding);
                    // A statement with columns streams its rows through StatementResult, which
                    // holds the session; other statements run to the end here.
                    if (wantRows && sqlite3_column_count(raw) > 0)
                        result = std::make_unique<sqlite::StatementResult>(session_, std::move(st));
                    else
                        sqlite::stepToEnd(s, raw);
                }
                if (wantRows && !result) result = RowSet::intoSource(RowSet{});
            }
        } catch (...) {
            // A failed command never leaves behind a transaction it began itself.
            if (wasAutocommit && !sqlite3_get_autocommit(s.db))
                sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (rowsAffected) *rowsAffected = sqlite3_total_changes(s.db) - changesBefore;
        }
    } catch (const DbError& e) {
        if (server_ && e.source() == kDbErrSource) {
            // A refusal of this layer on a server connection names the server's provider.
            DbError err(e.number(), pg::kErrSource, e.description());
            errors_.push_back({err.number(), err.source(), err.description(), 0});
            if (onAfterExecute) onAfterExecute(*this, sql, errors_);
            throw err;
        }
        // The native code is the engine's last error code on SQLite and 0 on a server.
        errors_.push_back({e.number(), e.source(), e.description(), server_ ? 0 : sqlite::lastNative()});
        if (onAfterExecute) onAfterExecute(*this, sql, errors_);
        throw;
    } catch (const std::exception& e) {
        // Any other standard exception becomes a command error that carries its message.
        DbError err = server_ ? DbError(kDbErrCommand, pg::kErrSource, e.what()) : commandError(e.what());
        errors_.push_back({err.number(), err.source(), err.description(), 0});
        if (onAfterExecute) onAfterExecute(*this, sql, errors_);
        throw err;
    } catch (...) {
        // Whatever a procedure throws is a failed command like any other.
        DbError err = commandError("执行命令时发生未知错误。");
        if (server_) err = DbError(err.number(), pg::kErrSource, err.description());
        errors_.push_back({err.number(), err.source(), err.description(), 0});
        if (onAfterExecute) onAfterExecute(*this, sql, errors_);
        throw err;
    }
    // The after hook also runs on success, with an empty error list.
    if (onAfterExecute) onAfterExecute(*this, sql, errors_);
    return result;
}

// ---------------------------------------------------------------------------
// Direct use

namespace {

// Unlike execute, the values are positional. Their count must equal the statement's places
// exactly, and all of them bind with type Unknown.
sqlite::Statement prepareOne(sqlite::SessionBase& s, std::string_view sql, const std::vector<Value>& args) {
    std::string_view tail;
    sqlite::Statement guard = sqlite::prepareCached(s, sql, &tail);
    sqlite3_stmt* st = guard.get();
    if (!st) throw commandError("空的 SQL 语句。");
    if (!sql::isBlank(tail)) throw commandError("只能执行一条语句: " + std::string(sql));
    int count = sqlite3_bind_parameter_count(st);
    if (static_cast<std::size_t>(count) != args.size())
        throw commandError("参数个数不符: 需要 " + std::to_string(count) + " 个, 提供了 " + std::to_string(args.size()) +
                           " 个: " + std::string(sql));
    for (int k = 1; k <= count; ++k) {
        try {
            sqlite::bindValue(st, k, args[static_cast<std::size_t>(k - 1)], FieldType::Unknown);
        } catch (const DbError&) {
            throw;
        } catch (const Error& e) {
            throw commandError("第 " + std::to_string(k) + " 个参数的值无效: " + e.what() + " (" + std::string(sql) + ")");
        }
    }
    return guard;
}

}  // namespace

// Runs one statement with positional values and returns the count of rows it changed. On SQLite
// that is sqlite3_changes, which leaves out trigger changes.
long long Connection::exec(std::string_view sql, const std::vector<Value>& args) {
    if (server_) {
        long long changed = 0;
        bool usesClock = false;
        const std::string text = pg::serverText(sql, serverTime(), nullptr, &usesClock);
        server_->run(text, args, {}, &changed, -1, usesClock ? pg::Keep::No : pg::Keep::OwnText);
        return changed;
    }
    Session& s = session();
    sqlite::Statement st = prepareOne(s, sql, args);
    sqlite::stepToEnd(s, st.get());
    return sqlite3_changes(s.db);
}

// Runs one statement without waiting for its commit to reach the disk. Inside a transaction it is
// a plain exec, because the commit belongs to the caller.
long long Connection::execUnsynced(std::string_view sql, const std::vector<Value>& args) {
    if (engineInTransaction()) return exec(sql, args);
    if (server_) {
        try {
            // SET LOCAL lasts only until this COMMIT, so the session's setting is unchanged
            // afterwards.
            engineRaw("BEGIN; SET LOCAL synchronous_commit TO off");  // one round trip
            const long long changed = exec(sql, args);
            engineRaw("COMMIT");
            return changed;
        } catch (...) {
            try {
                engineRaw("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }
    // The connection's own setting, put back after this commit. The three
    // statements are the process's own text and kept prepared like any other.
    const int level = static_cast<int>(scalar("PRAGMA synchronous").asInt());
    if (level <= 1) return exec(sql, args);  // already not waiting for the disk
    exec("PRAGMA synchronous=NORMAL");
    struct Restore {
        Connection& conn;
        std::string text;
        ~Restore() {
            try {
                conn.exec(text);
            } catch (...) {
            }
        }
    } restore{*this, "PRAGMA synchronous=" + std::to_string(level)};
    return exec(sql, args);
}

// Returns false instead of waiting when another writer holds the SQLite file. The busy wait is
// zero for this call and is restored from busyTimeoutMs on return or throw. On a server or inside
// a transaction, the statement runs as execUnsynced and returns true.
bool Connection::execUnsyncedUnlessLocked(std::string_view sql, const std::vector<Value>& args) {
    if (server_ || engineInTransaction()) {
        execUnsynced(sql, args);
        return true;
    }
    Session& s = session();
    sqlite3_busy_timeout(s.db, 0);
    struct Restore {
        Session& s;
        ~Restore() { sqlite3_busy_timeout(s.db, s.busyTimeoutMs); }
    } restore{s};
    try {
        execUnsynced(sql, args);
        return true;
    } catch (const DbError&) {
        // The engine's code of this failure, kept before the setting was put back.
        if ((sqlite::lastNative() & 0xff) == SQLITE_BUSY) return false;
        throw;
    }
}

// A statement with no result columns still runs, and it returns an empty RowSet.
RowSet Connection::select(std::string_view sql, const std::vector<Value>& args) {
    if (server_) {
        bool usesClock = false;
        const std::string text = pg::serverText(sql, serverTime(), nullptr, &usesClock);
        return server_->run(text, args, {}, nullptr, -1, usesClock ? pg::Keep::No : pg::Keep::OwnText);
    }
    Session& s = session();
    sqlite::Statement st = prepareOne(s, sql, args);
    if (sqlite3_column_count(st.get()) == 0) {
        sqlite::stepToEnd(s, st.get());
        return {};
    }
    // All rows are copied into the returned RowSet while the statement is still held.
    sqlite::StatementResult result(session_, std::move(st));
    return RowSet::from(result);
}

// No row, or a row with no columns, gives a null Value.
Value Connection::scalar(std::string_view sql, const std::vector<Value>& args) {
    RowSet rows = select(sql, args);
    if (rows.rows.empty() || rows.rows[0].empty()) return {};
    return rows.rows[0][0];
}

// On a server, the text is converted once with the time at preparation and prepared under the name
// the session returns. On SQLite, the statement is prepared directly rather than through the
// statement cache, and it lives until the destructor.
PreparedStatement::PreparedStatement(Connection& conn, std::string_view sql) : conn_(conn), server_(conn.server_) {
    if (server_) {
        name_ = server_->prepare(pg::serverText(sql, conn.serverTime()));
        return;
    }
    Connection::Session& s = conn.session();
    int rc = sqlite3_prepare_v2(s.db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) sqlite::throwEngine(s, rc);
}

PreparedStatement::~PreparedStatement() {
    // The server's named statement is released. sqlite3_finalize also accepts the null statement
    // that the server path leaves.
    if (server_) server_->deallocate(name_);
    sqlite3_finalize(stmt_);
}

long long PreparedStatement::run(const std::vector<Value>& args) {
    if (server_) return server_->runPrepared(name_, args);
    Connection::Session& s = conn_.session();
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt_)) != args.size())
        throw commandError("参数个数不符: 需要 " + std::to_string(sqlite3_bind_parameter_count(stmt_)) + " 个, 提供了 " +
                           std::to_string(args.size()) + " 个。");
    for (std::size_t k = 0; k < args.size(); ++k) sqlite::bindValue(stmt_, static_cast<int>(k + 1), args[k], FieldType::Unknown);
    // Reset and clear even when a step throws, so the next run starts from a fresh statement with
    // no old values.
    struct Reset {
        sqlite3_stmt* st;
        ~Reset() {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } reset{stmt_};
    sqlite::stepToEnd(s, stmt_);
    return sqlite3_changes(s.db);
}

// Unlike exec, a script may hold many statements, and it takes no parameters.
void Connection::execScript(std::string_view sql) {
    if (server_) {
        // Scripts change the schema: a kept SELECT * would be refused.
        server_->dropStatements();
        server_->exec(sql);
        return;
    }
    Session& s = session();
    // Scripts change the schema: kept statements would be prepared again one by one.
    s.statements.clear();
    sqlite::execRaw(s.db, std::string(sql).c_str());
}

}  // namespace ks
