#pragma once
// A database file with the member schema, the host's tables and demo patients
// (the desktop's and screenshots' demo world, and the fresh database of a drive).
#include <string>

#include "base/datetime.h"

namespace ks::app {

// `today` zero: the data ends on the server's date.
void createDemoDatabase(const std::string& path, int patients, DateTime today = {});

}  // namespace ks::app
