#pragma once
// A query: a command text on a connection, its parameters and, once opened, a
// forward cursor over its rows.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/parameters.h"
#include "memtable/row_source.h"

namespace ks {

class Query {
public:
    // With paramCheck the ":Name" tokens of the text become parameters (a token
    // followed by "out" is an input/output parameter).
    explicit Query(Connection* connection = nullptr, bool paramCheck = true);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection* connection() const { return connection_; }
    // The next execution runs on `connection`; rows already read stay readable.
    void setConnection(Connection* connection);

    bool paramCheck() const { return paramCheck_; }
    void setParamCheck(bool on);

    const std::string& sql() const { return sql_; }
    // Closes the query and, with paramCheck, creates its parameters anew.
    void setSql(std::string text);

    Parameters& parameters() { return params_; }
    const Parameters& parameters() const { return params_; }
    // Throws ks::Error naming the parameter when the text has none of that name.
    Parameter& paramByName(std::string_view name) { return params_.byName(name); }

    int commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }
    // A client cursor (the default) reads every row when the query opens, so the
    // query holds nothing open in the database while it stands on its rows (and
    // writes on the connection are not held up by it). Without, rows are read as
    // the cursor moves: for one pass over a large result read at once.
    bool clientCursor() const { return clientCursor_; }
    void setClientCursor(bool on) { clientCursor_ = on; }
    // The "execute without records" option: execSql ignores any rows.
    bool executeNoRecords() const { return executeNoRecords_; }
    void setExecuteNoRecords(bool on) { executeNoRecords_ = on; }

    // Runs the text and positions on its first row.
    void open();
    // Runs the text without a result; returns the number of rows changed.
    long long execSql();
    // Takes rows produced elsewhere (a direct execution on the connection) as
    // this query's result (read whole with a client cursor) and positions on the
    // first row.
    void attach(std::unique_ptr<RowSource> rows);
    void close();
    bool active() const { return rows_ != nullptr; }
    long long rowsAffected() const { return rowsAffected_; }

    // Cursor (valid while active).
    bool eof() const { return !rows_ || eof_; }
    void next();
    const std::vector<FieldDef>& fields() const;
    // Index of a column by name without regard to case; -1 when missing.
    int fieldIndex(std::string_view name) const;
    Value field(std::size_t column) const;
    // Throws ks::Error "字段 'Name' 不存在。" when the column is missing.
    Value fieldByName(std::string_view name) const;

    // The rows from the current one on, as a forward source (for copying into a
    // MemTable). Reading it moves this query's cursor.
    RowSource& rows();

private:
    class Remaining;

    Connection* connection_;
    bool paramCheck_;
    std::string sql_;
    Parameters params_;
    int commandTimeout_ = 30;
    bool executeNoRecords_ = false;
    bool clientCursor_ = true;
    std::unique_ptr<RowSource> rows_;
    std::unique_ptr<Remaining> remaining_;
    bool eof_ = true;
    long long rowsAffected_ = 0;
};

}  // namespace ks
