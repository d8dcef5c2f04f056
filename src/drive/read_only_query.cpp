/*
 * Runs ad hoc queries from a drive script against a database opened read-only and refuses anything
 * but a single reading statement. The constructor opens either a PostgreSQL server connection or a
 * locked-down SQLite handle. check vets each text before firstValue runs it on the same backend.
 */
#include "drive/read_only_query.h"

#include <sqlite3.h>

#include <cctype>

#include "base/error.h"
#include "db/connection.h"
#include "db/pg_session.h"
#include "memtable/sqlite_lockdown.h"

namespace ks::drive {

namespace {

// Finalizes on scope exit, a throw included; finalizing a null statement does nothing.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

std::string firstWord(const std::string& sql) {
    std::size_t i = 0;
    std::string word;
    while (i < sql.size()) {
        // Comments before the statement are skipped like blanks.
        if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
            if (i == std::string::npos) return {};
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i);
            if (i == std::string::npos) return {};
            i += 2;
        } else if (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(') {
            ++i;
        } else {
            break;
        }
    }
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word;
}

// Semicolons count as blanks, so a trailing ";" is not taken for a second statement.
bool onlyBlanks(const char* tail) {
    for (; *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') return false;
    return true;
}

}  // namespace

ReadOnlyQuery::ReadOnlyQuery(const std::string& databasePath) {
    if (engineOf(databasePath) == Engine::PostgreSQL) {
        try {
            server_ = std::make_unique<Connection>(pg::readOnlyConnectionString(databasePath));
            server_->open();
        } catch (const Error& e) {
            throw Error(std::string("cannot open the database read-only: ") + e.what());
        }
        return;
    }
    const int rc = sqlite3_open_v2(databasePath.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The open can fail with a handle allocated or without one; the handle's message is more
        // specific, and that handle still has to be closed.
        const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error("cannot open the database read-only: " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    // ATTACH could name another file; this connection only ever looks at one.
    // Locked down like every connection of the process (no engine hooks, no
    // pragma writes).
    try {
        ks::sqlite::lockDown(db_, nullptr);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

ReadOnlyQuery::~ReadOnlyQuery() {
    if (db_) sqlite3_close(db_);
}

void ReadOnlyQuery::check(const std::string& sql) const {
    const std::string word = firstWord(sql);
    // The first word is tested before anything is prepared; when there is none, the whole text
    // goes into the message.
    if (word != "SELECT" && word != "WITH" && word != "VALUES")
        throw Error("only one SELECT statement is allowed, not \"" + (word.empty() ? sql : word) + "\"");
    if (server_) {
        // The server plans the text without running it: one statement only
        // (a plan of several is refused), and none whose plan changes a table.
        RowSet plan;
        try {
            // EXPLAIN plans the text without running it, and a ModifyTable node anywhere in the
            // JSON plan means the statement writes.
            plan = server_->select("EXPLAIN (FORMAT JSON) " + sql);
        } catch (const Error& e) {
            const std::string why = e.what();
            if (why.find("multiple commands") != std::string::npos)
                throw Error("only one statement is allowed; found more after the first");
            throw Error("the statement does not compile: " + why);
        }
        for (const auto& row : plan.rows)
            if (!row.empty() && row[0].asString().find("\"ModifyTable\"") != std::string::npos)
                throw Error("the statement would write to the database");
        return;
    }
    Statement s;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s.stmt, &tail) != SQLITE_OK)
        throw Error(std::string("the statement does not compile: ") + sqlite3_errmsg(db_));
    // A text of only comments or blanks compiles to no statement.
    if (!s.stmt) throw Error("the statement is empty");
    if (tail && !onlyBlanks(tail)) throw Error("only one statement is allowed; found more after the first");
    if (!sqlite3_stmt_readonly(s.stmt)) throw Error("the statement would write to the database");
}

std::string ReadOnlyQuery::firstValue(const std::string& sql) const {
    check(sql);
    if (server_) {
        const RowSet rows = server_->select(sql);
        // Only the first column of the first row is returned; no rows give "" and SQL NULL gives
        // the word "NULL".
        if (rows.rows.empty() || rows.rows[0].empty()) return {};
        const Value& v = rows.rows[0][0];
        return v.isNull() ? "NULL" : v.asString();
    }
    Statement s;
    // Prepared again after check compiled the same text; only one step is taken, so the remaining
    // rows go when the statement is finalized.
    sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s.stmt, nullptr);
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) throw Error(std::string("the statement failed: ") + sqlite3_errmsg(db_));
    if (sqlite3_column_type(s.stmt, 0) == SQLITE_NULL) return "NULL";
    const unsigned char* text = sqlite3_column_text(s.stmt, 0);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace ks::drive
