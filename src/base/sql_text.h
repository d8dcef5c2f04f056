#pragma once
// SQL string literals: every text that comes from a person goes into a statement
// through quoteSql, never pasted in raw.
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace ks {

// 'O''Brien' for O'Brien: single quotes around, inner quotes doubled.
std::string quoteSql(std::string_view text);
// A date condition: '2021-03-05' (the time of day is left out).
std::string quoteSqlDate(DateTime value);
// '2021-03-05 14:07:09'
std::string quoteSqlDateTime(DateTime value);
// A typed text taken literally inside a LIKE pattern: "\", "%" and "_" get a
// backslash before them, for statements that say ESCAPE '\'. For searches whose
// screen offers no wildcards of its own ("50%" finds "50%", not "500").
std::string escapeLikeText(std::string_view text);

}  // namespace ks
