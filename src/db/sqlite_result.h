#pragma once
// Internal pieces of the SQLite backend shared by the connection's sources.
#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "base/value.h"
#include "db/statement_cache.h"
#include "memtable/row_source.h"
#include "memtable/sqlite_lockdown.h"

namespace ks::sqlite {

// The kept statements of one engine connection (db/statement_cache.h): given
// back reset, with no values bound; one whose last step failed is finalized
// instead. The engine prepares a kept statement again by itself when the
// schema changed since (sqlite3_prepare_v3 statements do). The authorizer
// judges a text when it is prepared, so outside text and the process's own
// (see SqlOrigin) never share one.
struct StatementTraits {
    using Handle = sqlite3_stmt*;
    bool rearm(sqlite3_stmt* st) const {
        if (!st || sqlite3_reset(st) != SQLITE_OK) return false;
        sqlite3_clear_bindings(st);
        return true;
    }
    void release(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StatementCache = StatementCacheOf<StatementTraits>;

// One engine connection, shared by the connections attached to it and by the
// results still reading from it.
struct SessionBase {
    sqlite3* db = nullptr;
    bool readOnly = false;
    const Clock* clock = nullptr;
    std::chrono::steady_clock::time_point deadline{};
    bool deadlineOn = false;
    bool timedOut = false;
    bool owned = true;  // false for a handle opened elsewhere (not closed here)
    SqlOrigin origin;   // read by the lock-down's authorizer (memtable/sqlite_lockdown.h)
    StatementCache statements;

    SessionBase() = default;
    SessionBase(const SessionBase&) = delete;
    SessionBase& operator=(const SessionBase&) = delete;
    ~SessionBase();
};

// A statement owned by its user: finalized when done, or given back to the
// cache it came from (the cache must outlive it: the session holds both).
class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* st) : st_(st) {}
    Statement(sqlite3_stmt* st, StatementCache& home, std::string key) : st_(st), home_(&home), key_(std::move(key)) {}
    Statement(Statement&& o) noexcept : st_(o.st_), home_(o.home_), key_(std::move(o.key_)) {
        o.st_ = nullptr;
        o.home_ = nullptr;
    }
    Statement& operator=(Statement&& o) noexcept {
        if (this != &o) {
            reset();
            st_ = o.st_;
            home_ = o.home_;
            key_ = std::move(o.key_);
            o.st_ = nullptr;
            o.home_ = nullptr;
        }
        return *this;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { reset(); }

    sqlite3_stmt* get() const { return st_; }
    sqlite3_stmt* release() {
        auto* s = st_;
        st_ = nullptr;
        home_ = nullptr;
        return s;
    }
    void reset() {
        if (st_) {
            if (home_) home_->give(std::move(key_), st_);
            else sqlite3_finalize(st_);
        }
        st_ = nullptr;
        home_ = nullptr;
    }

private:
    sqlite3_stmt* st_ = nullptr;
    StatementCache* home_ = nullptr;
    std::string key_;
};

// One statement of `sql` ready to bind, from the session's cache or prepared
// now (as outside text when the session's origin says so); `tail` receives
// the text after the first statement (empty for a kept one, which is only
// ever kept as a whole text of one statement). Failures throw ks::DbError.
Statement prepareCached(SessionBase& s, std::string_view sql, std::string_view* tail = nullptr);

// "YYYY-MM-DD HH:NN:SS", with ".zzz" when there are milliseconds.
std::string formatDateTime(DateTime d);

// Binds a value, converted first to `type` unless it is Unknown (throws ks::Error
// when the value does not convert).
void bindValue(sqlite3_stmt* st, int index, const Value& v, FieldType type);

// Runs statements without parameters; failures throw ks::DbError.
void execRaw(sqlite3* db, const char* sql);
// Throws the engine's error for result code rc as a ks::DbError.
[[noreturn]] void throwEngine(SessionBase& s, int rc);
// The extended result code of the last error thrown on this thread.
int lastNative();
// Steps a statement until it is done, discarding rows.
void stepToEnd(SessionBase& s, sqlite3_stmt* st);

// The field a declared column type maps to; Unknown type when there is none.
FieldDef fieldFromDeclared(std::string name, const char* declared);
// A column value read as a field of `type` (a value that does not convert is
// given as the engine holds it).
Value columnValue(sqlite3_stmt* st, int column, FieldType type);

// The rows of a prepared statement, read as they are stepped. The first row is
// read on construction so that errors surface there and columns without a
// declared type take the type of their first value.
class StatementResult final : public RowSource {
public:
    StatementResult(std::shared_ptr<SessionBase> session, Statement st);

    const std::vector<FieldDef>& fields() const override { return fields_; }
    bool next() override;
    Value value(std::size_t column) const override;

private:
    std::shared_ptr<SessionBase> session_;
    Statement st_;
    std::vector<FieldDef> fields_;
    bool started_ = false;
    bool hasRow_ = false;
};

}  // namespace ks::sqlite
