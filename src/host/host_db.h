#pragma once
// The host's own connection to its database file: plain SQLite with bound
// parameters. Every value reaches the engine as a bound parameter, never spliced
// into the statement text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

struct sqlite3;

namespace ks::host {

using Row = std::vector<Value>;

struct ResultSet {
    std::vector<std::string> columns;
    std::vector<Row> rows;
};

class HostDb {
public:
    // Opens (and creates when missing) the database file: WAL journal, foreign
    // keys on, a busy timeout so the module's own connection and the host wait
    // for each other instead of failing. Throws ks::DbError.
    explicit HostDb(const std::string& path);
    ~HostDb();
    HostDb(const HostDb&) = delete;
    HostDb& operator=(const HostDb&) = delete;

    const std::string& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // Statements with '?' parameters bound from args, in order.
    long long exec(std::string_view sql, const std::vector<Value>& args = {});
    std::vector<Row> rows(std::string_view sql, const std::vector<Value>& args = {});
    ResultSet select(std::string_view sql, const std::vector<Value>& args = {});
    // First column of the first row; null when there is no row.
    Value scalar(std::string_view sql, const std::vector<Value>& args = {});
    // Several statements without parameters.
    void execScript(std::string_view sql);
    bool tableExists(std::string_view name);
    std::vector<std::string> columnsOf(std::string_view table);

    // A write transaction taken at once (BEGIN IMMEDIATE), rolled back unless
    // committed.
    class Transaction {
    public:
        explicit Transaction(HostDb& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        HostDb& db_;
        bool open_ = true;
    };

private:
    [[noreturn]] void fail(int code) const;

    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace ks::host
