#pragma once
// A database file with the member schema, the host's tables and demo patients
// (the desktop's and screenshots' demo world, and the fresh database of a drive).
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.h"

namespace ks::app {

// `today` zero: the data ends on the server's date. The database gets its
// sign-ins (host_store.h createInitialUsers); answers their (code, password)
// pairs, to be shown once. The ledger is sealed under the site secret the
// process has set (refdb/ledger_seal.h).
std::vector<std::pair<std::string, std::string>> createDemoDatabase(const std::string& path, int patients,
                                                                    DateTime today = {});

}  // namespace ks::app
