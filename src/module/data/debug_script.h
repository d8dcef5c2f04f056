#pragma once
// The debug script of a query: the text the execution log records, which can be
// pasted into a query window and run as it is.
#include <string>

#include "db/query.h"

namespace ksc {

// "--脚本:\r\n" + the statement. With parameter parsing, every parameter is
// declared and assigned first ("DECLARE @Debug_ID Int", "SET @Debug_ID =5") and
// ":Name" in the statement becomes "@Debug_Name".
std::string DebugScript(const ks::Query& Query);

}  // namespace ksc
