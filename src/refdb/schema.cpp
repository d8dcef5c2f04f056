/*
 * Builds the ordered list of schema steps from the embedded SQL files and applies them to a
 * database. loadSteps joins each schema/NNNN_name.sql with its engine parts and its data file by
 * the four-digit number, and schemaSteps caches the result on first use. upgradeSchema compares
 * the database's highest SchemaVersion row with the target. It runs each missing step in its own
 * write transaction, together with the step's version row. syncNamedQueries upserts this build's
 * named queries into KSQuery in one transaction.
 */
#include "refdb/schema.h"

#include <algorithm>
#include <map>

#include "base/error.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "refdb/sql_files.h"

namespace ks::refdb {

namespace {

// "schema/0002_services.sql" -> {2, "services"}; nothing for other names.
bool parseStepPath(std::string_view path, std::string_view folder, int& version, std::string& name) {
    // The folder must be a prefix, and the rest must be at least "NNNN_x.sql" (10 characters).
    if (path.substr(0, folder.size()) != folder) return false;
    std::string_view file = path.substr(folder.size());
    if (file.size() < 10 || file.substr(4, 1) != "_" || file.substr(file.size() - 4) != ".sql") return false;
    version = 0;
    // Only the first four characters are read as digits: "0012_x.sql" gives 12.
    for (char c : file.substr(0, 4)) {
        if (c < '0' || c > '9') return false;
        version = version * 10 + (c - '0');
    }
    // Drops "NNNN_" and ".sql" and then an engine tag, so "0003_audit.pg.sql" gives the name
    // "audit", the same name as its shared file.
    name = std::string(file.substr(5, file.size() - 9));
    for (const char* tag : {".pg", ".sqlite"}) {
        const std::string t = tag;
        if (name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0) name.resize(name.size() - t.size());
    }
    // 0000 is rejected because steps count from 1.
    return version > 0;
}

std::vector<SchemaStep> loadSteps() {
    std::map<int, SchemaStep> steps;
    for (const SqlFile& f : sqlFiles()) {
        int version = 0;
        std::string name;
        // Three passes: shared files first, so that engine parts and rows can then find their step
        // by version.
        if (parseStepPath(f.path, "schema/", version, name) && !isVariantPath(f.path)) {
            SchemaStep& s = steps[version];
            s.version = version;
            s.name = name;
            s.ddl = f.text;
        }
    }
    for (const SqlFile& f : sqlFiles()) {
        int version = 0;
        std::string name;
        if (parseStepPath(f.path, "schema/", version, name) && isVariantPath(f.path)) {
            auto it = steps.find(version);
            // An engine part must match both the number and the name of a shared file.
            if (it == steps.end() || it->second.name != name)
                throw Error("Engine part " + std::string(f.path) + " belongs to no schema step.");
            // A variant path that does not end in ".pg.sql" is stored as the SQLite part.
            const bool server = f.path.size() > 7 && f.path.substr(f.path.size() - 7) == ".pg.sql";
            (server ? it->second.serverPart : it->second.sqlitePart) = f.text;
        }
    }
    for (const SqlFile& f : sqlFiles()) {
        int version = 0;
        std::string name;
        // Row files are matched by number only; their names are not compared.
        if (parseStepPath(f.path, "data/", version, name)) {
            auto it = steps.find(version);
            if (it == steps.end()) throw Error("Rows " + std::string(f.path) + " belong to no schema step.");
            it->second.data = f.text;
        }
    }
    std::vector<SchemaStep> out;
    for (auto& [version, step] : steps) {
        // Versions must run 1, 2, 3 without gaps: steps 1, 2 and 4 fail with "Schema step 3 is
        // missing."
        if (version != static_cast<int>(out.size()) + 1)
            throw Error("Schema step " + std::to_string(out.size() + 1) + " is missing.");
        out.push_back(step);
    }
    return out;
}

void ensureVersionTable(Connection& conn) {
    conn.execScript(db::schemaText(conn.engine(),
        "CREATE TABLE IF NOT EXISTS SchemaVersion ("
        " Version INTEGER PRIMARY KEY, Name VARCHAR(64) NOT NULL, Applied DATETIME NOT NULL)"));
}

}  // namespace

std::string SchemaStep::script(Engine engine) const {
    std::string out = db::schemaText(engine, ddl);
    const std::string_view part = engine == Engine::PostgreSQL ? serverPart : sqlitePart;
    if (!part.empty()) out += "\n" + std::string(part);
    return out;
}

const std::vector<SchemaStep>& schemaSteps() {
    // Loaded once, on the first call; a loading error throws from that call.
    static const std::vector<SchemaStep> steps = loadSteps();
    return steps;
}

// Equals the last step's version, because loadSteps allows no gaps.
int latestSchemaVersion() { return static_cast<int>(schemaSteps().size()); }

int schemaVersion(Connection& conn) {
    if (!db::tableExists(conn, "SchemaVersion")) return 0;
    return static_cast<int>(conn.scalar("SELECT COALESCE(MAX(Version), 0) FROM SchemaVersion").asInt());
}

void upgradeSchema(Connection& conn, int target) {
    const int latest = latestSchemaVersion();
    // A target of 0 or below means the latest.
    if (target <= 0) target = latest;
    if (target > latest)
        throw Error("Schema version " + std::to_string(target) + " is unknown; this program knows up to " +
                    std::to_string(latest) + ".");
    int current = schemaVersion(conn);
    if (current > latest)
        throw Error("The database has schema version " + std::to_string(current) +
                    ", newer than this program (" + std::to_string(latest) + ").");
    if (current > target)
        throw Error("The database has schema version " + std::to_string(current) + ", newer than " +
                    std::to_string(target) + ".");
    // Each step commits on its own: if step 3 of 1..4 fails, steps 1 and 2 stay applied and the
    // error propagates.
    for (const SchemaStep& step : schemaSteps()) {
        if (step.version <= current || step.version > target) continue;
        conn.exec(db::beginWrite(conn));
        try {
            // Creating the version table inside the step's transaction keeps the table and the
            // step's row together.
            ensureVersionTable(conn);
            conn.execScript(step.script(conn.engine()));
            if (!step.data.empty()) conn.execScript(step.data);
            db::syncKeySequences(conn);
            conn.exec("INSERT INTO SchemaVersion (Version, Name, Applied) VALUES (?, ?, ?)",
                      {step.version, step.name, conn.serverTime()});
            conn.exec("COMMIT");
        } catch (...) {
            // Rolls back only while a transaction is still open; the original error is rethrown
            // either way.
            if (conn.inTransaction()) conn.exec("ROLLBACK");
            throw;
        }
    }
}

void syncNamedQueries(Connection& conn) {
    // Refused below version 2, before anything is written.
    if (schemaVersion(conn) < 2) throw Error("Named queries need schema version 2.");
    conn.exec(db::beginWrite(conn));
    try {
        // ON CONFLICT (Name) updates the existing row in place, so a known query keeps its row and
        // ID; rows whose names are not in this build are left as they are.
        for (const NamedQuery& q : namedQueries(conn.engine()))
            conn.exec(
                "INSERT INTO KSQuery (Name, SQLText, ParamText, Conditions, Description) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT (Name) DO UPDATE SET SQLText = excluded.SQLText, ParamText = excluded.ParamText, "
                "Conditions = excluded.Conditions, Description = excluded.Description",
                {q.name, q.sql, q.paramText, q.conditions, q.description});
        conn.exec("COMMIT");
    } catch (...) {
        if (conn.inTransaction()) conn.exec("ROLLBACK");
        throw;
    }
}

}  // namespace ks::refdb
