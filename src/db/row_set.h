#pragma once
// Rows held in memory with their columns: what a procedure returns and what the
// connection's direct selects give to C++ code.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "memtable/row_source.h"

namespace ks {

struct RowSet {
    std::vector<FieldDef> fields;
    std::vector<std::vector<Value>> rows;

    bool empty() const { return rows.empty(); }
    std::size_t size() const { return rows.size(); }
    // Index of a column by name (case-insensitive); throws ks::Error naming it.
    std::size_t column(std::string_view name) const;
    // A column's value in a row; throws when the row or the column is missing.
    const Value& at(std::size_t row, std::string_view name) const;

    // Copies every remaining row of a source.
    static RowSet from(RowSource& source);
    // A forward-only source over these rows (the set must outlive it).
    std::unique_ptr<RowSource> source() const;
    // A forward-only source that owns the rows.
    static std::unique_ptr<RowSource> intoSource(RowSet rows);
};

}  // namespace ks
