/*
 * HostDb wraps one Connection. Each query-style call first passes its text to beforeStatement,
 * which runs the log flush when the text names the log table and no transaction is open.
 * Transaction increments transactions_ once BEGIN succeeds, and COMMIT or ROLLBACK decrements it
 * through transactionEnded, which flushes when the count reaches zero. execSchema goes straight to
 * the connection without that check. ensureTable remembers table names it has already handled, so
 * each is checked at most once.
 */
#include "host/host_db.h"

#include <algorithm>
#include <cctype>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/dialect.h"

namespace ks::host {

namespace {

// Column names come from the field definitions, and the rows are moved rather than copied.
ResultSet toResult(RowSet&& set) {
    ResultSet r;
    for (const FieldDef& f : set.fields) r.columns.push_back(f.name);
    r.rows = std::move(set.rows);
    return r;
}

std::string connectionStringFor(const std::string& path) {
    if (engineOf(path) == Engine::PostgreSQL) return path;
    // A quote would end the quoted data source value, so such a path is refused.
    if (path.find('"') != std::string::npos) throw Error("数据库文件名不能包含引号: " + path);
    // Create=True lets a missing database file be created on open.
    return "Data Source=\"" + path + "\";Create=True";
}

}  // namespace

HostDb::HostDb(const std::string& path) : path_(path) { conn_.open(connectionStringFor(path)); }

HostDb::~HostDb() = default;

void HostDb::beforeStatement(std::string_view sql) {
    static constexpr std::string_view kLogTable = "kslog";
    if (!logFlush_ || transactions_ > 0) return;
    // Each SQL character is lowered and compared with the lower-case table name, so "KsLog" and
    // "KSLOG" both match, as does any longer text containing it.
    const auto found = std::search(sql.begin(), sql.end(), kLogTable.begin(), kLogTable.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    if (found != sql.end()) logFlush_();
}

void HostDb::transactionEnded() {
    // The flush runs only when the outermost open transaction ends, whether by commit or by
    // rollback.
    if (--transactions_ == 0 && logFlush_) logFlush_();
}

long long HostDb::exec(std::string_view sql, const std::vector<Value>& args) {
    beforeStatement(sql);
    return conn_.exec(sql, args);
}

std::vector<Row> HostDb::rows(std::string_view sql, const std::vector<Value>& args) {
    return select(sql, args).rows;
}

ResultSet HostDb::select(std::string_view sql, const std::vector<Value>& args) {
    beforeStatement(sql);
    return toResult(conn_.select(sql, args));
}

ResultSet HostDb::run(std::string_view sql) {
    beforeStatement(sql);
    auto source = conn_.execute(sql, nullptr, true);
    return toResult(RowSet::from(*source));
}

Value HostDb::scalar(std::string_view sql, const std::vector<Value>& args) {
    beforeStatement(sql);
    return conn_.scalar(sql, args);
}

void HostDb::execScript(std::string_view sql) {
    beforeStatement(sql);
    conn_.execScript(sql);
}

// Unlike execScript, this does not call beforeStatement.
void HostDb::execSchema(std::string_view ddl) { conn_.execScript(db::schemaText(engine(), ddl)); }

void HostDb::ensureTable(const std::string& name, std::string_view ddl) {
    // The cache key is the name exactly as passed, so spellings that differ only in case are
    // checked separately.
    if (ensured_.count(name)) return;
    if (!tableExists(name)) execSchema(ddl);
    ensured_.insert(name);
}

bool HostDb::tableExists(std::string_view name) {
    if (onServer()) return db::tableExists(conn_, name);
    // COLLATE NOCASE makes the catalogue lookup ignore case.
    return !scalar("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE",
                   {Value(std::string(name))})
                .isNull();
}

std::vector<std::string> HostDb::columnsOf(std::string_view table) {
    std::vector<std::string> names;
    const std::vector<Row> found =
        onServer() ? rows("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema()"
                          " AND table_name = ? ORDER BY ordinal_position",
                          {Value(toLowerAscii(table))})
                   : rows("SELECT name FROM pragma_table_info(?)", {Value(std::string(table))});
    for (const auto& r : found) names.push_back(r[0].asString());
    return names;
}

HostDb::Transaction::Transaction(HostDb& db) : db_(db) {
    // The counter rises only after BEGIN succeeds. If BEGIN throws, no destructor runs and the
    // count is unchanged.
    db_.execScript(db::beginWrite(db_.connection()));
    ++db_.transactions_;
}

HostDb::Transaction::~Transaction() {
    // A committed transaction does nothing on destruction.
    if (!open_) return;
    try {
        // Errors are swallowed because this runs in a destructor.
        db_.execScript("ROLLBACK");
    } catch (...) {
    }
    try {
        db_.transactionEnded();
    } catch (...) {
    }
}

void HostDb::Transaction::commit() {
    db_.execScript("COMMIT");
    // If COMMIT throws, open_ stays true and the destructor rolls back. Clearing open_ before the
    // flush keeps a throwing flush from causing a second rollback and decrement.
    open_ = false;
    db_.transactionEnded();
}

}  // namespace ks::host
