#pragma once
// Many rows into one table at few round trips: on a PostgreSQL server the rows
// are gathered and sent as multi-row INSERTs (one statement per batch); on the
// embedded engine each row is inserted at once on a kept prepared statement,
// which is as fast as it gets there. Values are bound, never spliced.
//
// On a server, rows added but not yet sent are not in the table: flush() before
// anything on the connection reads the table, and before the transaction
// commits. Rows still waiting when the object is destroyed are dropped (the
// caller failed before flush(); its transaction rolls back).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/value.h"
#include "db/connection.h"

namespace ks {

class BulkInsert {
public:
    // `columns` in the order of the values of add(). A batch holds at most
    // `batchRows` rows (fewer when the server's limit of bound values asks).
    BulkInsert(Connection& conn, std::string table, std::vector<std::string> columns, std::size_t batchRows = 500);
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // One row; a full batch is sent at once. Throws ks::Error when the count of
    // values differs from the columns, ks::DbError when the engine refuses.
    void add(std::vector<Value> row);
    // Sends the rows still waiting.
    void flush();
    std::size_t waiting() const { return waiting_; }

private:
    std::string insertText(std::size_t rows) const;

    Connection& conn_;
    std::string table_;
    std::vector<std::string> columns_;
    std::size_t batchRows_;
    bool gather_;  // on a server
    std::optional<PreparedStatement> single_;  // on the embedded engine
    std::string full_;  // the text of a full batch, made once
    std::vector<Value> values_;
    std::size_t waiting_ = 0;
};

}  // namespace ks
