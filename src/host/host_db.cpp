#include "host/host_db.h"

#include <sqlite3.h>

#include <memory>

#include "base/error.h"

namespace ks::host {

namespace {

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

constexpr const char* kSource = "Kestrel host database";

}  // namespace

HostDb::HostDb(const std::string& path) : path_(path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(rc, kSource, "无法打开数据库 " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    execScript("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
}

HostDb::~HostDb() { sqlite3_close_v2(db_); }

void HostDb::fail(int code) const { throw DbError(code, kSource, sqlite3_errmsg(db_)); }

namespace {

Stmt prepare(sqlite3* db, std::string_view sql, const std::vector<Value>& args) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    Stmt stmt(raw);
    if (rc != SQLITE_OK) throw DbError(rc, kSource, std::string(sqlite3_errmsg(db)) + " [" + std::string(sql) + "]");
    const int expected = sqlite3_bind_parameter_count(raw);
    if (expected != static_cast<int>(args.size()))
        throw Error("参数个数不符: " + std::string(sql));
    for (int i = 0; i < expected; ++i) {
        const Value& v = args[static_cast<std::size_t>(i)];
        int brc = SQLITE_OK;
        switch (v.kind()) {
            case Value::Kind::Null: brc = sqlite3_bind_null(raw, i + 1); break;
            case Value::Kind::Bool:
            case Value::Kind::Int: brc = sqlite3_bind_int64(raw, i + 1, v.asInt()); break;
            case Value::Kind::Double: brc = sqlite3_bind_double(raw, i + 1, v.asDouble()); break;
            case Value::Kind::Bytes: {
                const Bytes& b = v.asBytes();
                brc = sqlite3_bind_blob64(raw, i + 1, b.data(), b.size(), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const std::string text = v.kind() == Value::Kind::DateTime ? v.asDateTime().toMsText() : v.asString();
                brc = sqlite3_bind_text64(raw, i + 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
        }
        if (brc != SQLITE_OK) throw DbError(brc, kSource, sqlite3_errmsg(db));
    }
    return stmt;
}

Value columnValue(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(s, i)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(s, i));
        case SQLITE_TEXT:
            return Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(s, i))));
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
            return Value(Bytes(p, p + sqlite3_column_bytes(s, i)));
        }
        default: return Value();
    }
}

}  // namespace

long long HostDb::exec(std::string_view sql, const std::vector<Value>& args) {
    Stmt stmt = prepare(db_, sql, args);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    return sqlite3_changes64(db_);
}

std::vector<Row> HostDb::rows(std::string_view sql, const std::vector<Value>& args) {
    return select(sql, args).rows;
}

ResultSet HostDb::select(std::string_view sql, const std::vector<Value>& args) {
    Stmt stmt = prepare(db_, sql, args);
    ResultSet result;
    std::vector<Row>& out = result.rows;
    const int n = sqlite3_column_count(stmt.get());
    for (int i = 0; i < n; ++i) result.columns.emplace_back(sqlite3_column_name(stmt.get(), i));
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        Row row;
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(columnValue(stmt.get(), i));
        out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(rc);
    return result;
}

Value HostDb::scalar(std::string_view sql, const std::vector<Value>& args) {
    auto r = rows(sql, args);
    if (r.empty() || r.front().empty()) return Value();
    return r.front().front();
}

void HostDb::execScript(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string m = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw DbError(rc, kSource, m);
    }
}

bool HostDb::tableExists(std::string_view name) {
    return !scalar("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE",
                   {Value(std::string(name))})
                .isNull();
}

std::vector<std::string> HostDb::columnsOf(std::string_view table) {
    std::vector<std::string> names;
    for (const auto& r : rows("SELECT name FROM pragma_table_info(?)", {Value(std::string(table))}))
        names.push_back(r[0].asString());
    return names;
}

HostDb::Transaction::Transaction(HostDb& db) : db_(db) { db_.execScript("BEGIN IMMEDIATE"); }

HostDb::Transaction::~Transaction() {
    if (open_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void HostDb::Transaction::commit() {
    db_.execScript("COMMIT");
    open_ = false;
}

}  // namespace ks::host
