#pragma once
// Versions of the reference database's schema. Step N is the file
// schema/NNNN_name.sql with the rows of data/NNNN_name.sql; a database at
// version N has applied steps 1..N, each in one transaction together with its
// row in SchemaVersion, so a failed step leaves the database at N-1 with every
// row it had. Steps only add (tables, columns, indexes, rows) or move data
// along; none drops what an older program wrote.
//
// A step's file is written once for both engines in the shared notation
// (db::schemaText turns MONEY, DATETIME, REAL and INTEGER PRIMARY KEY into the
// server's types); what has no shared spelling (triggers) lives in the step's
// engine parts schema/NNNN_name.sqlite.sql and schema/NNNN_name.pg.sql, run
// right after it in the same transaction.
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace ks::refdb {

struct SchemaStep {
    int version = 0;
    std::string name;         // from the file name: "core" for 0001_core.sql
    std::string_view ddl;     // schema/NNNN_name.sql
    std::string_view data;    // data/NNNN_*.sql, empty when the step adds no rows
    std::string_view sqlitePart;  // schema/NNNN_name.sqlite.sql, empty when none
    std::string_view serverPart;  // schema/NNNN_name.pg.sql, empty when none

    // The statements of the step on an engine: the shared file in the
    // engine's types, then the engine's part.
    std::string script(Engine engine) const;
};

// The steps in order, 1..latest.
const std::vector<SchemaStep>& schemaSteps();
int latestSchemaVersion();

// The version of the open database (either engine): 0 when it has no
// SchemaVersion table.
int schemaVersion(Connection& conn);

// Applies the missing steps up to `target` (0: the latest). A database newer
// than `target`, or newer than this program knows, fails with ks::Error and is
// left as it is.
void upgradeSchema(Connection& conn, int target = 0);

// Writes the named queries of this build into KSQuery: new names are added,
// known names get the current text and keep their ID (callers keep IDs).
// Needs schema version 2.
void syncNamedQueries(Connection& conn);

}  // namespace ks::refdb
