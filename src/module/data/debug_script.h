#pragma once
// The debug script of a query: the text the execution log records, which can be
// pasted into a query window and run as it is.
#include <string>
#include <string_view>

#include "db/query.h"

namespace ksc {

// "--脚本:\r\n" + the statement. With parameter parsing, every parameter is
// declared and assigned first ("DECLARE @Debug_ID Int", "SET @Debug_ID =5") and
// ":Name" in the statement becomes "@Debug_Name". The value of a password or key
// parameter (IsSecretParameter) is written as kHiddenValue: the log never holds it.
std::string DebugScript(const ks::Query& Query);

inline constexpr const char* kHiddenValue = "******";
// Whether a parameter's name says it carries a password or a key: it contains
// "password", "passwd", "pwd", "secret" or "token", or ends in "key" (without
// regard to case; "KeyValueText" is no key).
bool IsSecretParameter(std::string_view name);

}  // namespace ksc
