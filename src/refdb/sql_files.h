#pragma once
// The SQL files of the reference database, embedded at build time so that an
// installed program needs no source tree:
//   schema/NNNN_name.sql   ordered schema steps (see schema.h)
//   data/NNNN_name.sql     rows a step adds to the code tables
//   scripts/NNNN.sql       numbered scripts, formatted by the module with its
//                          printf-style arguments (so a literal percent sign is
//                          written %%, and no text may contain the words the
//                          module takes for an error message)
//   picklists/NNNN.sql     lists of the host's data picker (own numbering):
//                          formatted like scripts with the picker's parameters,
//                          inserted as given; the typed search text is bound as
//                          the parameter :Text, never spliced into the SQL
//   queries/<Name>.sql     named queries of the host's report-query component
// Numbered files are named by the number with at least four digits (0086.sql,
// 6445.sql, 10189.sql). The same files are readable from sourceFolder().
//
// Where the engines need different texts, a file has variants beside it that
// replace it on one engine: NAME.pg.sql on a PostgreSQL server, NAME.sqlite.sql
// on SQLite (scripts/6445.pg.sql beside scripts/6445.sql). Schema steps add
// engine parts instead (see schema.h).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace ks::refdb {

struct SqlFile {
    std::string_view path;  // relative to the refdb folder, '/' separated
    std::string_view text;
};

// Every embedded file, sorted by path.
std::span<const SqlFile> sqlFiles();
// The embedded file at a path, or nullptr.
const SqlFile* findSqlFile(std::string_view path);
// The engine's variant of the file at a path when it has one, else the file
// itself (nullptr when neither exists).
const SqlFile* findSqlFile(std::string_view path, Engine engine);
// "scripts/6445.pg.sql" for ("scripts/6445.sql", PostgreSQL).
std::string variantPath(std::string_view path, Engine engine);
// True for a file that is some engine's variant of another.
bool isVariantPath(std::string_view path);

// "0086.sql" for 86, "10189.sql" for 10189.
std::string numberedFileName(int no);

// The text of numbered script `no` / pick list `no`; throws ks::Error naming
// the number when there is none.
std::string_view scriptText(int no, Engine engine = Engine::SQLite);
std::string_view pickListText(int no, Engine engine = Engine::SQLite);
std::vector<int> scriptNumbers();
std::vector<int> pickListNumbers();

// A named query with the descriptions its file header gives:
//   -- Name: Mem_Back_Deposit
//   -- Params: VBU01=%d\r\nVCB01=%d      (what callers pass; \r\n marks a line break)
//   -- Conditions: Name=Caption\r\n...   (conditions the query dialog asks for)
//   -- Description: ...
// The SQL text is the file without its leading comment lines.
struct NamedQuery {
    std::string name;
    std::string sql;
    std::string paramText;
    std::string conditions;
    std::string description;
};
std::vector<NamedQuery> namedQueries(Engine engine = Engine::SQLite);
// Reads one query file; throws ks::Error when its header has no name.
NamedQuery parseNamedQuery(std::string_view fileText);

// The folder holding the SQL files in the source tree of this build (hosts
// serve numbered scripts from its "scripts" folder).
std::string sourceFolder();

}  // namespace ks::refdb
