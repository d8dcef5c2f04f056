#pragma once
// Field definitions and forward-only row sources: what a query result or another
// table offers when a MemTable copies structure and rows from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/value.h"

namespace ks {

// The definition of one column: its storage type and the presentation hints that
// screens and data-aware controls read.
struct FieldDef {
    std::string name;
    FieldType type = FieldType::Unknown;
    int size = 0;               // declared text length (characters); informative only
    bool required = false;      // a post refuses a null value
    bool readOnly = false;      // values cannot be set through the field
    bool visible = true;
    std::string displayLabel;   // caption shown for the column; empty means the name
    std::string displayFormat;  // e.g. "0.00"; applied by the controls
    std::int64_t tag = 0;

    FieldDef() = default;
    FieldDef(std::string fieldName, FieldType fieldType, int fieldSize = 0)
        : name(std::move(fieldName)), type(fieldType), size(fieldSize) {}

    // The caption a control shows: the display label, else the name.
    const std::string& caption() const { return displayLabel.empty() ? name : displayLabel; }
};

// A forward-only sequence of rows with fixed columns. Positioned before the first
// row; next() moves to the following row and answers false at the end, after
// which value() must not be called.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const std::vector<FieldDef>& fields() const = 0;
    virtual bool next() = 0;
    // The value of a column of the current row.
    virtual Value value(std::size_t column) const = 0;
};

// Rows held in memory: handy for building a result by hand and for tests.
class VectorRowSource final : public RowSource {
public:
    VectorRowSource() = default;
    explicit VectorRowSource(std::vector<FieldDef> fields, std::vector<std::vector<Value>> rows = {})
        : fields_(std::move(fields)), rows_(std::move(rows)) {}

    // Adds a row; missing trailing values read as null.
    void addRow(std::vector<Value> row) { rows_.push_back(std::move(row)); }
    // Starts over before the first row.
    void rewind() { pos_ = 0; started_ = false; }

    const std::vector<FieldDef>& fields() const override { return fields_; }
    bool next() override;
    Value value(std::size_t column) const override;

private:
    std::vector<FieldDef> fields_;
    std::vector<std::vector<Value>> rows_;
    std::size_t pos_ = 0;
    bool started_ = false;
};

}  // namespace ks
