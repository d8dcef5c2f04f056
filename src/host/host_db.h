#pragma once
// The host's own connection to its database, on the database layer's connection
// (so getdate() and the registered procedures work on it too): a SQLite file, or
// a database on a PostgreSQL server (a "postgresql://..." address or a
// "Provider=PostgreSQL;Host=..." string; the password only from libpq's password
// file or environment). Every value reaches the engine as a bound parameter,
// never spliced into the text.
#include <cstdint>
#include <functional>
#include <set>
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
    // Opens the database: a file (created when missing) with WAL journal,
    // foreign keys on and a busy timeout so the module's own connection and the
    // host wait for each other instead of failing; or the server database a
    // connection string names (which must exist). Throws ks::DbError.
    explicit HostDb(const std::string& target);
    ~HostDb();
    HostDb(const HostDb&) = delete;
    HostDb& operator=(const HostDb&) = delete;

    // The file, or the server's connection string, as given.
    const std::string& path() const { return path_; }
    Engine engine() const { return conn_.engine(); }
    bool onServer() const { return engine() == Engine::PostgreSQL; }
    // The SQLite engine handle; null on a server.
    sqlite3* handle() const { return conn_.handle(); }
    Connection& connection() { return conn_; }

    // Statements with '?' parameters bound from args, in order (SQLite's words,
    // which the database layer hands to a server in its own).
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
    // A schema script in the shared notation (db::schemaText) as this engine
    // takes it.
    void execSchema(std::string_view ddl);
    bool tableExists(std::string_view name);
    // Creates a table with its schema script unless this object saw it made
    // or found it already: a script empties the connection's kept statements,
    // so a service created for every screen must not run it each time.
    void ensureTable(const std::string& name, std::string_view ddl);
    // The columns of a table as the engine spells them (lower case on a server).
    std::vector<std::string> columnsOf(std::string_view table);

    // A write transaction (BEGIN IMMEDIATE on SQLite, BEGIN on a server), rolled
    // back unless committed.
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

    // The host log keeps its table rows back for a while and stores them in
    // one go; `flush` stores them. It runs before any statement through this
    // object that names the log table (so every reader sees every record) and
    // when a write transaction of this object ends; never inside one, so a
    // rollback takes no log record with it. Nothing to unset it: pass {}.
    void setLogFlush(std::function<void()> flush) { logFlush_ = std::move(flush); }
    // Whether a Transaction of this object is open.
    bool inWriteTransaction() const { return transactions_ > 0; }

private:
    // The log's waiting records go in before a statement that reads or
    // changes its table.
    void beforeStatement(std::string_view sql);
    void transactionEnded();

    std::string path_;
    mutable Connection conn_;
    std::function<void()> logFlush_;
    int transactions_ = 0;
    std::set<std::string> ensured_;  // tables ensureTable found or made
};

}  // namespace ks::host
