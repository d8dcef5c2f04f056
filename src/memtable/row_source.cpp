/*
 * Walks held rows forward: the first next() stays on row zero, later calls advance, and reads off
 * the end give an empty Value.
 */
#include "memtable/row_source.h"

namespace ks {

bool VectorRowSource::next() {
    if (started_ && pos_ < rows_.size()) ++pos_;
    started_ = true;
    return pos_ < rows_.size();
}

Value VectorRowSource::value(std::size_t column) const {
    if (!started_ || pos_ >= rows_.size()) return {};
    const auto& row = rows_[pos_];
    return column < row.size() ? row[column] : Value();
}

}  // namespace ks
