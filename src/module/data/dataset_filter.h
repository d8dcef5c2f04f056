#pragma once
// Filter expressions of datasets handed to the host (IKSDataSet::SetFilter):
//
//   expr       := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | "(" expr ")" | comparison
//   comparison := operand ( op operand | IS [NOT] NULL | [NOT] LIKE operand )
//   op         := "=" | "<>" | "!=" | "<" | ">" | "<=" | ">="
//   operand    := field name | "[" field name "]" | 'text' | number | NULL
//
// Keywords and field names are read without regard to case. A constant compared
// with a field is converted to the field's type first. A comparison with a null
// is false; LIKE matches the text with "%" and "?" patterns. A number is digits
// with at most one decimal point between digits, within the range of its type.
// An expression is at most kMaxFilterLength bytes and nests parentheses and NOT
// at most kMaxFilterDepth deep; terms joined by AND or OR have no limit of their
// own.
#include <cstddef>
#include <string_view>

#include "memtable/mem_table.h"

namespace ksc {

inline constexpr std::size_t kMaxFilterLength = 64 * 1024;
inline constexpr int kMaxFilterDepth = 64;

// The predicate for MemTable::setFilter. Throws ks::Error naming the problem when
// the expression cannot be read, passes the limits or names a field the table
// lacks.
ks::MemTable::Filter CompileFilter(const ks::MemTable& table, std::string_view expression);

}  // namespace ksc
