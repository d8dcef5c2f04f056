#pragma once
// Creating the reference database: one SQLite file with the member schema,
// the code tables, the named queries and, on request, demo data.
#include <cstdint>
#include <string>

#include "refdb/demo_data.h"

namespace ks::refdb {

struct CreateOptions {
    int schemaVersion = 0;     // the version to create or upgrade to; 0: the latest
    int demoPatients = 0;      // > 0: add this many demo patients (see demo_data.h)
    DemoOptions demo;
};

// Opens (creating when missing) the database file, upgrades its schema to the
// requested version and, at version 2 or later, writes this build's named
// queries. An existing database keeps every row it has. Throws ks::Error or
// ks::DbError on failure. Registers the engine extensions the scripts use
// (member_list_table.h) for every connection the process opens afterwards.
void createDatabase(const std::string& path, const CreateOptions& options = {});

// The connection string that opens `path` (creating it when `create`).
std::string connectionStringFor(const std::string& path, bool create = false, bool readOnly = false);

}  // namespace ks::refdb
