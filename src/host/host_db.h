#pragma once
// The host's own connection to its database file, on the database layer's
// connection (so getdate() and the registered procedures work on it too). Every
// value reaches the engine as a bound parameter, never spliced into the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "db/connection.h"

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
    sqlite3* handle() const { return conn_.handle(); }
    Connection& connection() { return conn_; }

    // Statements with '?' parameters bound from args, in order.
    long long exec(std::string_view sql, const std::vector<Value>& args = {});
    std::vector<Row> rows(std::string_view sql, const std::vector<Value>& args = {});
    ResultSet select(std::string_view sql, const std::vector<Value>& args = {});
    // A statement as a module sends it (T-SQL shapes, "Exec Name ..." calls of the
    // registered procedures); rows when it gives any.
    ResultSet run(std::string_view sql);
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
    std::string path_;
    mutable Connection conn_;
};

}  // namespace ks::host
