/*
 * Inserts many rows into one table. On a PostgreSQL connection, rows gather into one flat list of
 * values and go out as one multi-row INSERT per batch. On other engines, each row runs at once on
 * a single-row prepared statement that the object keeps. The constructor fixes the batch size and
 * builds the statement text, add() queues or runs each row, and flush() sends whatever is queued.
 */
#include "db/bulk_insert.h"

#include <algorithm>

#include "base/error.h"

namespace ks {

namespace {
// The server takes at most 65535 bound values in one statement.
constexpr std::size_t kServerMaxValues = 65535;
}  // namespace

BulkInsert::BulkInsert(Connection& conn, std::string table, std::vector<std::string> columns, std::size_t batchRows)
    : conn_(conn),
      table_(std::move(table)),
      columns_(std::move(columns)),
      batchRows_(std::max<std::size_t>(1, std::min(batchRows, kServerMaxValues / std::max<std::size_t>(1, columns_.size())))),
      gather_(conn.engine() == Engine::PostgreSQL) {
    if (columns_.empty()) throw Error("批量插入没有指定列: " + table_);
    if (!gather_) {
        single_.emplace(conn_, insertText(1));
    } else {
        full_ = insertText(batchRows_);
        values_.reserve(batchRows_ * columns_.size());
    }
}

std::string BulkInsert::insertText(std::size_t rows) const {
    std::string row = "(";
    // For 3 columns the row pattern is "(?,?,?)".
    for (std::size_t c = 0; c < columns_.size(); ++c) row += c ? ",?" : "?";
    row += ')';
    std::string sql = "INSERT INTO " + table_ + " (";
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (c) sql += ", ";
        sql += columns_[c];
    }
    sql += ") VALUES ";
    sql.reserve(sql.size() + rows * (row.size() + 1));
    for (std::size_t r = 0; r < rows; ++r) {
        if (r) sql += ',';
        sql += row;
    }
    return sql;
}

void BulkInsert::add(std::vector<Value> row) {
    if (row.size() != columns_.size())
        throw Error("批量插入 " + table_ + " 的值个数不符: 需要 " + std::to_string(columns_.size()) + " 个, 提供了 " +
                    std::to_string(row.size()) + " 个。");
    if (!gather_) {
        single_->run(row);
        return;
    }
    for (Value& v : row) values_.push_back(std::move(v));
    // The full batch goes out from inside add(), so an exception from the server surfaces here as
    // well.
    if (++waiting_ == batchRows_) flush();
}

void BulkInsert::flush() {
    if (waiting_ == 0) return;
    std::vector<Value> values;
    // The swap empties values_ and waiting_ is reset before exec, so if exec throws, these rows
    // are gone from the object rather than sent twice.
    values.swap(values_);
    const std::size_t rows = waiting_;
    waiting_ = 0;
    // Only a full batch reuses full_. A partial one builds text for its own count; for example, 3
    // rows of 2 columns give "(?,?),(?,?),(?,?)".
    conn_.exec(rows == batchRows_ ? full_ : insertText(rows), values);
    values_.reserve(batchRows_ * columns_.size());
}

}  // namespace ks
