#pragma once
// Internal pieces of the SQLite backend shared by the connection's sources.
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "base/value.h"
#include "memtable/row_source.h"
#include "memtable/sqlite_lockdown.h"

namespace ks::sqlite {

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

    SessionBase() = default;
    SessionBase(const SessionBase&) = delete;
    SessionBase& operator=(const SessionBase&) = delete;
    ~SessionBase();
};

class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* st) : st_(st) {}
    Statement(Statement&& o) noexcept : st_(o.release()) {}
    Statement& operator=(Statement&& o) noexcept {
        if (this != &o) { reset(); st_ = o.release(); }
        return *this;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { reset(); }

    sqlite3_stmt* get() const { return st_; }
    sqlite3_stmt* release() { auto* s = st_; st_ = nullptr; return s; }
    void reset() {
        if (st_) sqlite3_finalize(st_);
        st_ = nullptr;
    }

private:
    sqlite3_stmt* st_ = nullptr;
};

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
