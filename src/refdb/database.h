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

// Opens (creating when missing) the database file, or the PostgreSQL database a
// server connection string names (postgresql://user@host:port/db, see
// db/pg_session.h), upgrades its schema to the
// requested version and, at version 2 or later, writes this build's named
// queries. An existing database keeps every row it has. Throws ks::Error or
// ks::DbError on failure. Registers the database's code first
// (registerDatabaseCode), so no process has to remember it.
void createDatabase(const std::string& path, const CreateOptions& options = {});

// Makes the reference database's code available to every connection of the
// process, as a database server would have it loaded: its procedures (rules and
// settings) and its SQL functions (the member list, member_list_table.h). Safe to
// call any number of times and from any thread.
void registerDatabaseCode();

// The connection string that opens `path` (creating it when `create`).
std::string connectionStringFor(const std::string& path, bool create = false, bool readOnly = false);

}  // namespace ks::refdb
