/*
 * Implements the in-memory row set: it looks up columns by name, copies a RowSource into plain
 * vectors, and turns a set back into a RowSource. RowSetSource walks a borrowed set by index, with
 * a started flag so that the first next() lands on row 0. OwnedRowSetSource holds the set itself
 * and forwards every call to a RowSetSource bound to that member. This works because rows_ is
 * declared before source_.
 */
#include "db/row_set.h"

#include "base/error.h"
#include "db/sql_text.h"

namespace ks {

// Linear scan in field order: when two names compare equal without regard to case, the first one
// wins.
std::size_t RowSet::column(std::string_view name) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (sql::sameName(fields[i].name, name)) return i;
    throw Error("字段名称 " + std::string(name) + " 不存在.");
}

const Value& RowSet::at(std::size_t row, std::string_view name) const {
    std::size_t c = column(name);
    if (row >= rows.size()) throw Error("行号超出范围: " + std::to_string(row));
    // Rows shorter than the field list yield this shared null instead of an out-of-range read;
    // being static, it outlives the call that returns a reference to it.
    static const Value kNull;
    return c < rows[row].size() ? rows[row][c] : kNull;
}

RowSet RowSet::from(RowSource& source) {
    RowSet r;
    r.fields = source.fields();
    const std::size_t n = r.fields.size();
    while (source.next()) {
        std::vector<Value> row;
        row.reserve(n);
        for (std::size_t i = 0; i < n; ++i) row.push_back(source.value(i));
        r.rows.push_back(std::move(row));
    }
    return r;
}

namespace {

class RowSetSource final : public RowSource {
public:
    explicit RowSetSource(const RowSet& rows) : rows_(rows) {}
    const std::vector<FieldDef>& fields() const override { return rows_.fields; }
    bool next() override {
        // The first call stays on row 0 and later calls advance. pos_ never moves past size, so
        // calls after the end keep returning false.
        if (started_ && pos_ < rows_.rows.size()) ++pos_;
        started_ = true;
        return pos_ < rows_.rows.size();
    }
    Value value(std::size_t column) const override {
        const auto& row = rows_.rows.at(pos_);
        return column < row.size() ? row[column] : Value();
    }

private:
    const RowSet& rows_;
    std::size_t pos_ = 0;
    bool started_ = false;
};

class OwnedRowSetSource final : public RowSource {
public:
    explicit OwnedRowSetSource(RowSet rows) : rows_(std::move(rows)), source_(rows_) {}
    const std::vector<FieldDef>& fields() const override { return rows_.fields; }
    bool next() override { return source_.next(); }
    Value value(std::size_t column) const override { return source_.value(column); }

private:
    RowSet rows_;
    RowSetSource source_;
};

}  // namespace

std::unique_ptr<RowSource> RowSet::source() const { return std::make_unique<RowSetSource>(*this); }

std::unique_ptr<RowSource> RowSet::intoSource(RowSet rows) { return std::make_unique<OwnedRowSetSource>(std::move(rows)); }

}  // namespace ks
