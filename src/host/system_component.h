#pragma once
// The host's report-query component "KS.System". Command 23 runs the query
// dialog of the named query whose ID is Param (table KSQuery: ID, Name, SQLText,
// Conditions). Text carries key=value lines in: the caller's parameter values and
// "##NoDialog=1" to skip the dialog. Unless skipped, the dialog asks for every
// condition of the query ("Name=Caption" lines of Conditions), offering the
// caller's value; cancelling answers 2. The reply (answer 1) is
//   $SQL=<the statement's UTF-8 bytes as upper-case hexadecimal>
//   Name=<value>          one line per condition
// Failures (unknown query, unreadable table) answer 3 with the reason as the
// component's last error.
#include "host/host_core.h"

namespace ks::host {

ComPtr<IKSExtention> createSystemComponent(const std::shared_ptr<HostCore>& core);

}  // namespace ks::host
