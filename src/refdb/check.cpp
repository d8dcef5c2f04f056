/*
 * Checks a ledger database, SQLite or a PostgreSQL server, for consistency and collects every
 * finding as a Violation of table, key and message instead of stopping at the first. checkDatabase
 * first compares the schema with a reference schema built in memory. When tables or columns are
 * missing it stops there, because the later queries name them. Otherwise it recomputes account
 * balances from the two ledger tables VBL1 and VCA1 in whole 1/10000 units, checks each ledger
 * row's running balances and place, and verifies the digest chains range by range of accounts.
 * Last come the sign, status, uniqueness and reference rules of accounts and cards.
 */
#include "refdb/check.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/currency.h"
#include "base/text_codec.h"
#include "db/connection.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/schema.h"

namespace ks::refdb {

// Joins the parts as "table key: what", or "table: what" when the key is empty, e.g. "VBU1
// VBU01=7: account has no member type".
std::string Violation::line() const {
    std::string out = table;
    if (!key.empty()) out += " " + key;
    return out + ": " + what;
}

namespace {

// Amounts are compared as whole 1/10000 units, so sums are exact.
#define KS_UNITS(x) "CAST(ROUND((" x ") * 10000) AS BIGINT)"

// Formats an amount given in raw units with two decimal places when it is a multiple of 100
// (12300), otherwise with four (12345), so round amounts read short.
std::string amount(std::int64_t raw) {
    Currency c = Currency::fromRaw(raw);
    return c.format(raw % 100 == 0 ? 2 : 4);
}

// Builds the key part of a message as column=value, e.g. "VBU01=7".
std::string keyOf(const char* column, const Value& v) { return std::string(column) + "=" + v.asString(); }

// One column as the schema comparison sees it; pk is only filled from SQLite's table info and
// stays 0 on a server.
struct Column {
    std::string type;
    bool notNull = false;
    int pk = 0;
};
using TableColumns = std::map<std::string, Column>;

// Every schema object by name, with the normalised SQL of non-table objects (SQLite only) and the
// columns of each table, so two databases compare map by map.
struct SchemaShape {
    std::map<std::string, std::string> objects;  // name -> type
    std::map<std::string, std::string> sql;      // name -> normalised SQL (indexes, views, triggers)
    std::map<std::string, TableColumns> tables;
};

// Collapses each run of spaces, tabs and line breaks into one space and drops leading and trailing
// runs, e.g. "CREATE  INDEX\n x " gives "CREATE INDEX x", so layout alone never counts as a
// difference.
std::string normalised(std::string s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            space = true;
            continue;
        }
        // A space is written only when a non-blank character follows and something precedes it,
        // which is what removes the leading and trailing runs.
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// On a server: the tables, views, indexes and triggers of the current schema
// by name (lower case, as the server keeps unquoted names) and the columns of
// each table with their server types.
SchemaShape serverShapeOf(Connection& conn) {
    SchemaShape shape;
    // Every non-view table type maps to 'table'. DISTINCT folds the one row per event that
    // information_schema.triggers gives a trigger into one object.
    RowSet objects = conn.select(
        "SELECT CASE table_type WHEN 'VIEW' THEN 'view' ELSE 'table' END, table_name FROM information_schema.tables"
        " WHERE table_schema = current_schema()"
        " UNION ALL SELECT 'index', indexname FROM pg_indexes WHERE schemaname = current_schema()"
        " UNION ALL SELECT DISTINCT 'trigger', trigger_name FROM information_schema.triggers"
        "  WHERE trigger_schema = current_schema()");
    for (const auto& row : objects.rows) shape.objects[row[1].asString()] = row[0].asString();
    RowSet cols = conn.select(
        "SELECT table_name, column_name, data_type, is_nullable FROM information_schema.columns"
        " WHERE table_schema = current_schema()");
    // is_nullable "NO" marks a NOT NULL column; a server gives no key position here, so pk stays
    // 0.
    for (const auto& c : cols.rows)
        shape.tables[c[0].asString()][c[1].asString()] = Column{c[2].asString(), c[3].asString() == "NO", 0};
    return shape;
}

SchemaShape shapeOf(Connection& conn) {
    if (conn.engine() == Engine::PostgreSQL) return serverShapeOf(conn);
    SchemaShape shape;
    // Leaves out SQLite's own sqlite_ objects and objects without SQL text, such as indexes SQLite
    // makes for constraints, which a schema script never declares.
    RowSet objects = conn.select(
        "SELECT type, name, COALESCE(sql, '') FROM sqlite_master "
        "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND sql IS NOT NULL ORDER BY name");
    for (const auto& row : objects.rows) {
        std::string type = row[0].asString(), name = row[1].asString();
        shape.objects[name] = type;
        if (type == "table") {
            // table_xinfo also lists hidden and generated columns, so these are compared too.
            RowSet cols = conn.select("SELECT name, type, \"notnull\", pk FROM pragma_table_xinfo(?)", {name});
            TableColumns& tc = shape.tables[name];
            for (const auto& c : cols.rows)
                tc[c[0].asString()] = Column{c[1].asString(), c[2].asInt() != 0, static_cast<int>(c[3].asInt())};
        } else {
            // Indexes, views and triggers are compared by their normalised CREATE text.
            shape.sql[name] = normalised(row[2].asString());
        }
    }
    return shape;
}

// The shape of a freshly upgraded empty in-memory database, built once on first use and kept for
// the process; the function-local static makes that first build happen once even with concurrent
// callers.
const SchemaShape& referenceShape() {
    static const SchemaShape shape = [] {
        Connection ref("Data Source=:memory:;Create=True");
        ref.open();
        upgradeSchema(ref);
        return shapeOf(ref);
    }();
    return shape;
}

// Returns false when tables or columns are missing, so that the ledger queries
// cannot run.
bool checkSchema(Connection& conn, std::vector<Violation>& out) {
    // A version other than the latest is reported, but the object comparison below still runs.
    int version = schemaVersion(conn);
    int latest = latestSchemaVersion();
    if (version != latest)
        out.push_back({"SchemaVersion", "", "schema version " + std::to_string(version) + ", expected " +
                                                std::to_string(latest)});
    if (version > 0) {
        // Applied steps must read 1, 2, 3 …; with 1, 2, 4 the third row is 4 and "step 3 was never
        // applied" is reported, only the first gap.
        RowSet steps = conn.select("SELECT Version FROM SchemaVersion ORDER BY Version");
        for (std::size_t i = 0; i < steps.rows.size(); ++i)
            if (steps.rows[i][0].asInt() != static_cast<std::int64_t>(i) + 1) {
                out.push_back({"SchemaVersion", "", "step " + std::to_string(i + 1) + " was never applied"});
                break;
            }
    }

    const SchemaShape& ref = referenceShape();
    SchemaShape have = shapeOf(conn);
    // A server is held to the same objects and columns by name; their
    // definitions are the server's own texts and types.
    const bool server = conn.engine() == Engine::PostgreSQL;
    // A server keeps unquoted names in lower case, so reference names are lowered before lookup
    // there; SQLite names are compared as written.
    auto named = [&](const std::string& name) { return server ? toLowerAscii(name) : name; };
    bool complete = true;
    for (const auto& [refName, type] : ref.objects) {
        const std::string name = named(refName);
        auto it = have.objects.find(name);
        // An object that exists with another type, such as a view where a table is expected, is
        // reported as missing.
        if (it == have.objects.end() || it->second != type) {
            out.push_back({"schema", name, type + " is missing"});
            // Only a missing table or column makes the result incomplete; a missing index, view or
            // trigger is reported but the ledger checks still run.
            if (type == "table") complete = false;
            continue;
        }
        if (type != "table") {
            // The definition text is compared on SQLite only; a server's objects are not compared
            // for text.
            if (!server && have.sql[name] != ref.sql.at(name))
                out.push_back({"schema", name, type + " differs from its definition"});
            continue;
        }
        // The reference map is looked up by the reference name, the checked database by the
        // possibly lowered name.
        const TableColumns& want = ref.tables.at(refName);
        const TableColumns& got = have.tables[name];
        for (const auto& [col, def] : want) {
            auto c = got.find(named(col));
            if (c == got.end()) {
                out.push_back({"schema", name + "." + col, "column is missing"});
                complete = false;
            } else if (!server && c->second.type != def.type) {
                out.push_back({"schema", name + "." + col,
                               "column is declared " + c->second.type + ", expected " + def.type});
            }
        }
    }
    if (server) return complete;
    // quick_check returns the single row "ok" on a sound file; every other row is a problem it
    // found and becomes its own violation.
    RowSet quick = conn.select("PRAGMA quick_check");
    for (const auto& row : quick.rows)
        if (row[0].asString() != "ok") out.push_back({"database", "", row[0].asString()});
    return complete;
}

// Recomputes each account's totals from both ledger tables and reports each total on VBU1 that
// differs. Bill rows (VBL1) add their amounts; consumption rows (VCA1) subtract VCA10 and VCA20
// from basic and gift and add their VBU17 to points. The paid-in, given and earned totals sum only
// positive amounts. An account without ledger rows must hold zero everywhere, through the
// COALESCE.
void checkAccountSums(Connection& conn, std::vector<Violation>& out) {
    RowSet rows = conn.select(
        "WITH led AS ("
        "  SELECT VBU01, SUM(" KS_UNITS("VBL13") ") AS b, SUM(" KS_UNITS("VBL13A") ") AS g,"
        "         SUM(" KS_UNITS("VBL13C") ") AS d, SUM(" KS_UNITS("VBL13B") ") AS p,"
        "         SUM(CASE WHEN VBL13 > 0 THEN " KS_UNITS("VBL13") " ELSE 0 END) AS inB,"
        "         SUM(CASE WHEN VBL13A > 0 THEN " KS_UNITS("VBL13A") " ELSE 0 END) AS inG,"
        "         SUM(CASE WHEN VBL13B > 0 THEN " KS_UNITS("VBL13B") " ELSE 0 END) AS inP"
        "  FROM VBL1 GROUP BY VBU01"
        "  UNION ALL"
        "  SELECT VBU01, -SUM(" KS_UNITS("VCA10") "), -SUM(" KS_UNITS("VCA20") "), 0, SUM(" KS_UNITS("VBU17") "),"
        "         0, 0, SUM(CASE WHEN VBU17 > 0 THEN " KS_UNITS("VBU17") " ELSE 0 END)"
        "  FROM VCA1 GROUP BY VBU01),"
        " sums AS (SELECT VBU01, SUM(b) AS b, SUM(g) AS g, SUM(d) AS d, SUM(p) AS p, SUM(inB) AS inB,"
        "          SUM(inG) AS inG, SUM(inP) AS inP FROM led GROUP BY VBU01),"
        " cmp AS (SELECT a.VBU01,"
        "   " KS_UNITS("a.VBU14") " AS VBU14, COALESCE(s.b, 0) AS b,"
        "   " KS_UNITS("a.VBU15") " AS VBU15, COALESCE(s.g, 0) AS g,"
        "   " KS_UNITS("a.VBU16") " AS VBU16, COALESCE(s.d, 0) AS d,"
        "   " KS_UNITS("a.VBU30") " AS VBU30, COALESCE(s.p, 0) AS p,"
        "   " KS_UNITS("a.VBU12") " AS VBU12, COALESCE(s.inB, 0) AS inB,"
        "   " KS_UNITS("a.VBU13") " AS VBU13, COALESCE(s.inG, 0) AS inG,"
        "   " KS_UNITS("a.VBU17") " AS VBU17, COALESCE(s.inP, 0) AS inP"
        "   FROM VBU1 a LEFT JOIN sums s ON s.VBU01 = a.VBU01)"
        " SELECT * FROM cmp WHERE VBU14 IS DISTINCT FROM b OR VBU15 IS DISTINCT FROM g OR VBU16 IS DISTINCT FROM d"
        "   OR VBU30 IS DISTINCT FROM p OR VBU12 IS DISTINCT FROM inB OR VBU13 IS DISTINCT FROM inG"
        "   OR VBU17 IS DISTINCT FROM inP"
        " ORDER BY VBU01");
    // The query returns only accounts with at least one differing total; the pairs name which of
    // its seven columns differ, each in its own violation.
    static const struct {
        const char* column;
        const char* sum;
        const char* label;
    } pairs[] = {
        {"VBU14", "b", "basic balance VBU14"},       {"VBU15", "g", "gift balance VBU15"},
        {"VBU16", "d", "deposit VBU16"},             {"VBU30", "p", "points balance VBU30"},
        {"VBU12", "inB", "basic paid in VBU12"},     {"VBU13", "inG", "gift given VBU13"},
        {"VBU17", "inP", "points earned VBU17"},
    };
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        std::string key = keyOf("VBU01", rows.at(r, "VBU01"));
        for (const auto& p : pairs) {
            const Value& have = rows.at(r, p.column);
            const Value& want = rows.at(r, p.sum);
            // A NULL stored total always differs, even where the ledger sum is zero.
            if (have.isNull() || have.asInt() != want.asInt())
                out.push_back({"VBU1", key,
                               std::string(p.label) + " " + (have.isNull() ? std::string("NULL") : amount(have.asInt())) +
                                   " differs from its ledger " + amount(want.asInt())});
        }
    }
}

// Checks each ledger row on its own: its place LedgerNo must equal its position in the account
// when both tables' rows are merged by place, table tag and key, and its stored balances after it
// must equal the running sums of the amounts up to it.
void checkLedgerRows(Connection& conn, std::vector<Violation>& out) {
    RowSet rows = conn.select(
        "WITH led AS ("
        "  SELECT 'VBL1' AS T, VBL01 AS K, VBU01, LedgerNo,"
        "         " KS_UNITS("VBL13") " AS db, " KS_UNITS("VBL13A") " AS dg, " KS_UNITS("VBL13C") " AS dd,"
        "         " KS_UNITS("VBL13B") " AS dp, " KS_UNITS("VBU14") " AS ab, " KS_UNITS("VBU15") " AS ag,"
        "         " KS_UNITS("VBU16") " AS ad, " KS_UNITS("VBU30") " AS ap FROM VBL1"
        "  UNION ALL"
        "  SELECT 'VCA1', VCA01, VBU01, LedgerNo, -" KS_UNITS("VCA10") ", -" KS_UNITS("VCA20") ", 0,"
        "         " KS_UNITS("VBU17") ", " KS_UNITS("VBU14") ", " KS_UNITS("VBU15") ", " KS_UNITS("VBU16") ","
        "         " KS_UNITS("VBU30") " FROM VCA1),"
        " ordered AS (SELECT *, ROW_NUMBER() OVER w AS rn, SUM(db) OVER w AS rb, SUM(dg) OVER w AS rg,"
        "   SUM(dd) OVER w AS rd, SUM(dp) OVER w AS rp FROM led"
        "   WINDOW w AS (PARTITION BY VBU01 ORDER BY LedgerNo, T, K ROWS UNBOUNDED PRECEDING)),"
        " bad AS (SELECT * FROM ordered"
        "   WHERE LedgerNo IS DISTINCT FROM rn OR ab IS DISTINCT FROM rb OR ag IS DISTINCT FROM rg"
        "   OR ad IS DISTINCT FROM rd OR ap IS DISTINCT FROM rp)"
        " SELECT * FROM bad WHERE rn = (SELECT MIN(b2.rn) FROM bad b2 WHERE b2.VBU01 = bad.VBU01)"
        " ORDER BY VBU01");
    // Only the first bad row of each account comes back, since one wrong row would make every
    // later running sum differ too.
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        std::string table = rows.at(r, "T").asString();
        std::string key = keyOf(table == "VBL1" ? "VBL01" : "VCA01", rows.at(r, "K")) + " (VBU01=" +
                          rows.at(r, "VBU01").asString() + ")";
        std::int64_t no = rows.at(r, "LedgerNo").asInt(), rn = rows.at(r, "rn").asInt();
        // With places 1, 2, 4 the third row has rn 3 and is reported as "ledger place 4, expected
        // 3"; its balances are then not compared.
        if (rows.at(r, "LedgerNo").isNull() || no != rn) {
            out.push_back({table, key, "ledger place " + rows.at(r, "LedgerNo").asString() + ", expected " +
                                           std::to_string(rn) + " (places must run 1, 2, ... without gaps or repeats)"});
            continue;
        }
        static const struct {
            const char* stored;
            const char* running;
            const char* label;
        } pairs[] = {{"ab", "rb", "basic balance after it"},
                     {"ag", "rg", "gift balance after it"},
                     {"ad", "rd", "deposit after it"},
                     {"ap", "rp", "points balance after it"}};
        for (const auto& p : pairs) {
            const Value& have = rows.at(r, p.stored);
            std::int64_t want = rows.at(r, p.running).asInt();
            if (have.isNull() || have.asInt() != want)
                out.push_back({table, key, std::string(p.label) + " " +
                                               (have.isNull() ? std::string("NULL") : amount(have.asInt())) +
                                               ", the ledger gives " + amount(want)});
        }
    }
}


// One ledger row as the chain check sees it.
struct ChainRow {
    LedgerTable table;
    std::int64_t id = 0;
    Value place;        // LedgerNo as stored
    // The text of the row's sealed columns as the query builds it, from which its digest is
    // recomputed.
    std::string canonical;
    std::string prev;   // stored LedgerPrev
    std::string mac;    // stored LedgerMac; empty when none
    bool intact = false;  // its digest matches its content and LedgerPrev
};

// Names a ledger row for a message, e.g. "VBL01=12 (VBU01=7)".
std::string rowKey(const ChainRow& r, std::int64_t account) {
    return std::string(r.table == LedgerTable::Bill ? "VBL01=" : "VCA01=") + std::to_string(r.id) +
           " (VBU01=" + std::to_string(account) + ")";
}

const char* rowTable(const ChainRow& r) { return r.table == LedgerTable::Bill ? "VBL1" : "VCA1"; }

// Verifies one account's digest chain (rows in place order): every row's
// digest must match its sealed columns and the digest it names as its
// predecessor, the chain must run from the first row to the sealed head
// without a break, and the places must follow the chain.
void checkAccountChain(std::int64_t account, const std::vector<ChainRow>& rows, const RowSet& head,
                       std::size_t headRow, bool hasHead, std::vector<Violation>& out) {
    const std::string accountKey = "VBU01=" + std::to_string(account);
    // Only intact rows enter byMac, and emplace keeps the first, so a later row with the same
    // digest is seen as copying it.
    std::map<std::string, std::size_t> byMac;  // digest -> first intact row carrying it
    std::set<std::string> named;               // digests some row names as its predecessor
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].intact) byMac.emplace(rows[i].mac, i);
        // A row without digest names no predecessor, so its empty LedgerPrev is not collected.
        if (!rows[i].mac.empty()) named.insert(rows[i].prev);
    }
    const std::string headMac = hasHead ? head.at(headRow, "LedgerMac").asString() : std::string();

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ChainRow& r = rows[i];
        if (r.intact) continue;
        std::string what;
        // A broken row is classed by its digest: none at all; the same as another intact row; one
        // some other row or the head names, so the chain once held this row with other content; or
        // one nothing refers to.
        if (r.mac.empty())
            what = "ledger row has no digest (not written by the ledger writer)";
        else if (auto it = byMac.find(r.mac); it != byMac.end() && it->second != i)
            what = "ledger row was inserted: its digest is copied from another row";
        else if (named.count(r.mac) || r.mac == headMac)
            what = "ledger row was rewritten: its content no longer matches its digest";
        else
            what = "ledger row was inserted: its digest was not made by the ledger writer";
        out.push_back({rowTable(r), rowKey(r, account), what});
    }

    // Walk the chain from its start through the stored digests (a rewritten
    // row keeps its place in it) and compare with the place order.
    std::map<std::string, std::size_t> successor;
    // The chain links a digest to the row naming it as predecessor; the first row names the empty
    // string. On repeats, the first row wins.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].mac.empty()) successor.emplace(rows[i].prev, i);
    std::set<std::string> present;
    for (const ChainRow& r : rows)
        if (!r.mac.empty()) present.insert(r.mac);
    // The walk starts at the empty digest, so it begins at the row that has no predecessor.
    std::string at;
    std::set<std::size_t> walked;
    std::int64_t position = 0;
    bool reported = false;
    // walked stops the walk when digests loop back to a row already visited.
    for (auto it = successor.find(at); it != successor.end() && !walked.count(it->second); it = successor.find(at)) {
        const ChainRow& r = rows[it->second];
        walked.insert(it->second);
        ++position;
        // Only the first out-of-place row is reported, because every row after it would also be
        // off by the same shift.
        if (!reported && (r.place.isNull() || r.place.asInt() != position)) {
            out.push_back({rowTable(r), rowKey(r, account),
                           "ledger row is out of sequence: place " +
                               (r.place.isNull() ? std::string("NULL") : r.place.asString()) +
                               ", its digest chain puts it at place " + std::to_string(position)});
            reported = true;
        }
        at = r.mac;
    }
    // An intact row whose predecessor digest belongs to no row means the row before it was
    // deleted.
    for (const ChainRow& r : rows)
        if (r.intact && !r.prev.empty() && !present.count(r.prev))
            out.push_back({rowTable(r), rowKey(r, account),
                           "the ledger row before it was removed: its digest chains to a row that is not there"});

    // Without a head record, an account with no rows passes; one with rows is reported.
    if (!hasHead) {
        if (!rows.empty())
            out.push_back({"LedgerHead", accountKey, "account has ledger rows but no sealed head record"});
        return;
    }
    const std::int64_t headPlace = head.at(headRow, "LedgerNo").asInt();
    // The head's own digest over account, place and last digest must match first; only a sound
    // head is used to judge the end of the chain.
    if (ledgerHeadMac(account, headPlace, headMac) != head.at(headRow, "HeadMac").asString()) {
        out.push_back({"LedgerHead", accountKey, "head record was rewritten: it does not match its digest"});
    } else if (!present.count(headMac)) {
        out.push_back({"LedgerHead", accountKey,
                       "ledger rows were removed at the end: the sealed head is at place " + std::to_string(headPlace) +
                           " and its row is missing"});
    } else if (at != headMac || position != headPlace) {
        out.push_back({"LedgerHead", accountKey,
                       "the chain does not end at the sealed head (place " + std::to_string(headPlace) + "): it has " +
                           std::to_string(position) + " rows"});
    }
}

// The accounts in ranges of keys of at most `perRange` accounts of VBU1, in
// key order: the first range is open below and the last open above, so that
// together they hold every key, also of rows whose account is missing.
class AccountRanges {
public:
    // A range size of zero is taken as one, so each range moves forward by at least one key.
    AccountRanges(Connection& conn, std::size_t perRange) : conn_(conn), perRange_(std::max<std::size_t>(perRange, 1)) {}

    // Moves to the next range; false after the last.
    bool next() {
        // With keys 5, 8, 9 and two per range, the first call gives "VBU01 <= 8", the second
        // "VBU01 > 8" and marks it last, and the third returns false.
        if (last_) return false;
        if (!started_) {
            started_ = true;
        } else {
            low_ = high_;
        }
        // OFFSET perRange-1 picks the last key of a full range; fewer keys left gives NULL and
        // leaves the range open above.
        const std::int64_t skip = static_cast<std::int64_t>(perRange_) - 1;
        high_ = low_.isNull() ? conn_.scalar("SELECT VBU01 FROM VBU1 ORDER BY VBU01 LIMIT 1 OFFSET ?", {skip})
                              : conn_.scalar("SELECT VBU01 FROM VBU1 WHERE VBU01 > ? ORDER BY VBU01 LIMIT 1 OFFSET ?",
                                             {low_, skip});
        // An empty VBU1 gives NULL at once, so the single range is "1 = 1" and covers every row.
        last_ = high_.isNull();
        return true;
    }
    // The range as a condition on `column` and the values it takes.
    std::string condition(const char* column) const {
        const std::string c = column;
        // A NULL bound leaves its side open, so keys below the first or above the last account key
        // still fall in a range.
        if (low_.isNull()) return high_.isNull() ? "1 = 1" : c + " <= ?";
        return high_.isNull() ? c + " > ?" : c + " > ? AND " + c + " <= ?";
    }
    // Low comes before high, the order of the placeholders in condition().
    std::vector<Value> values() const {
        std::vector<Value> v;
        if (!low_.isNull()) v.push_back(low_);
        if (!high_.isNull()) v.push_back(high_);
        return v;
    }

private:
    Connection& conn_;
    std::size_t perRange_;
    Value low_, high_;  // null: open
    bool started_ = false, last_ = false;
};

// Turns one result row into a ChainRow and checks its digest at once.
ChainRow chainRowOf(const RowSet& rows, std::size_t r) {
    ChainRow c;
    // Tag 0 marks VBL1 rows and 1 VCA1 rows, as the query below writes them.
    c.table = rows.at(r, "T").asInt() == 0 ? LedgerTable::Bill : LedgerTable::Consumption;
    c.id = rows.at(r, "K").asInt();
    c.place = rows.at(r, "LedgerNo");
    c.canonical = rows.at(r, "C").asString();
    c.mac = rows.at(r, "LedgerMac").isNull() ? std::string() : rows.at(r, "LedgerMac").asString();
    c.prev = rows.at(r, "LedgerPrev").isNull() ? std::string() : rows.at(r, "LedgerPrev").asString();
    // A row without digest is never intact; otherwise the digest is recomputed from its sealed
    // text and stored predecessor.
    c.intact = !c.mac.empty() && ledgerMacOf(c.table, c.canonical, c.prev) == c.mac;
    return c;
}

// The chains are read one range of accounts at a time (ledger rows and heads
// both in account order) and verified one account at a time, so that memory
// grows with a range, not with the ledger.
void checkLedgerChains(Connection& conn, std::vector<Violation>& out, std::size_t accountsPerRead) {
    // Without the secret no digest can be recomputed, so one violation says so and the chain
    // checks are skipped.
    if (!ledgerSecretAvailable()) {
        out.push_back({"ledger", "", "digests not verified: the site secret is not available"});
        return;
    }
    AccountRanges ranges(conn, accountsPerRead);
    while (ranges.next()) {
        const std::string in = ranges.condition("VBU01");
        // The condition appears in both halves of the UNION, so its values are bound twice.
        std::vector<Value> both = ranges.values(), once = both;
        both.insert(both.end(), once.begin(), once.end());
        RowSet rows = conn.select(
            "SELECT 0 AS T, VBL01 AS K, VBU01, LedgerNo, " + sealedColumnsExpr(LedgerTable::Bill, conn.engine()) +
                " AS C, LedgerPrev, LedgerMac FROM VBL1 WHERE " + in +
                " UNION ALL SELECT 1, VCA01, VBU01, LedgerNo, " +
                sealedColumnsExpr(LedgerTable::Consumption, conn.engine()) + ", LedgerPrev, LedgerMac FROM VCA1 WHERE " +
                in + " ORDER BY VBU01, LedgerNo, T, K",
            both);
        RowSet heads = conn.select(
            "SELECT VBU01, LedgerNo, LedgerMac, HeadMac FROM LedgerHead WHERE " + in + " ORDER BY VBU01", once);

        // Both come in account order: take the next account of either.
        std::size_t r = 0, h = 0;
        std::vector<ChainRow> list;
        // Merges the rows and the heads by account: each turn takes the lower next account of the
        // two, so an account with a head but no rows, or rows but no head, is still checked.
        while (r < rows.size() || h < heads.size()) {
            std::int64_t account = r < rows.size() ? rows.at(r, "VBU01").asInt() : heads.at(h, "VBU01").asInt();
            if (h < heads.size()) account = std::min(account, heads.at(h, "VBU01").asInt());
            list.clear();
            for (; r < rows.size() && rows.at(r, "VBU01").asInt() == account; ++r) list.push_back(chainRowOf(rows, r));
            const bool hasHead = h < heads.size() && heads.at(h, "VBU01").asInt() == account;
            checkAccountChain(account, list, heads, h, hasHead, out);
            if (hasHead) ++h;
        }
    }
}

// The balances of each account equal those after its last ledger row (zero
// without rows).
void checkBalancesAgainstLastRow(Connection& conn, std::vector<Violation>& out) {
    // Orders each account's rows of both tables by place, newest first, and compares the account's
    // four balances with that last row's balances after it.
    RowSet rows = conn.select(
        "WITH led AS (SELECT VBU01, LedgerNo, VBU14, VBU15, VBU16, VBU30 FROM VBL1"
        "  UNION ALL SELECT VBU01, LedgerNo, VBU14, VBU15, VBU16, VBU30 FROM VCA1),"
        " last AS (SELECT * FROM (SELECT led.*, ROW_NUMBER() OVER (PARTITION BY VBU01 ORDER BY LedgerNo DESC) AS rn"
        "   FROM led) AS numbered WHERE rn = 1)"
        " SELECT * FROM (SELECT a.VBU01,"
        "  " KS_UNITS("a.VBU14") " AS b, " KS_UNITS("COALESCE(l.VBU14, 0)") " AS lb,"
        "  " KS_UNITS("a.VBU15") " AS g, " KS_UNITS("COALESCE(l.VBU15, 0)") " AS lg,"
        "  " KS_UNITS("a.VBU16") " AS d, " KS_UNITS("COALESCE(l.VBU16, 0)") " AS ld,"
        "  " KS_UNITS("a.VBU30") " AS p, " KS_UNITS("COALESCE(l.VBU30, 0)") " AS lp"
        " FROM VBU1 a LEFT JOIN last l ON l.VBU01 = a.VBU01) AS cmp"
        " WHERE b IS DISTINCT FROM lb OR g IS DISTINCT FROM lg OR d IS DISTINCT FROM ld OR p IS DISTINCT FROM lp"
        " ORDER BY VBU01");
    static const struct {
        const char* have;
        const char* last;
        const char* label;
    } pairs[] = {{"b", "lb", "basic balance VBU14"},
                 {"g", "lg", "gift balance VBU15"},
                 {"d", "ld", "deposit VBU16"},
                 {"p", "lp", "points balance VBU30"}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string key = keyOf("VBU01", rows.at(r, "VBU01"));
        for (const auto& p : pairs) {
            const Value& have = rows.at(r, p.have);
            const std::int64_t last = rows.at(r, p.last).asInt();
            if (have.isNull() || have.asInt() != last)
                out.push_back({"VBU1", key, std::string(p.label) + " " +
                                               (have.isNull() ? std::string("NULL") : amount(have.asInt())) +
                                               " differs from its last ledger row " + amount(last)});
        }
    }
}

void checkBalancesAndStates(Connection& conn, std::vector<Violation>& out) {
    const bool server = conn.engine() == Engine::PostgreSQL;
    // The basic balance may go below zero down to the negated credit limit BEP06B; with a limit of
    // 500, -300 passes and -600 is reported. Gift, deposit and points must not be negative.
    RowSet neg = conn.select(
        "SELECT VBU01, " KS_UNITS("VBU14") " AS b, " KS_UNITS("VBU15") " AS g, " KS_UNITS("VBU16") " AS d,"
        " " KS_UNITS("VBU30") " AS p, " KS_UNITS("BEP06B") " AS credit FROM VBU1"
        " WHERE " KS_UNITS("VBU14") " < -" KS_UNITS("BEP06B") " OR VBU15 < 0 OR VBU16 < 0 OR VBU30 < 0"
        " ORDER BY VBU01");
    for (std::size_t r = 0; r < neg.rows.size(); ++r) {
        std::string key = keyOf("VBU01", neg.at(r, "VBU01"));
        std::int64_t b = neg.at(r, "b").asInt(), credit = neg.at(r, "credit").asInt();
        if (b < -credit)
            out.push_back({"VBU1", key, "basic balance " + amount(b) + " is below zero beyond its credit limit " +
                                            amount(credit)});
        if (neg.at(r, "g").asInt() < 0) out.push_back({"VBU1", key, "gift balance " + amount(neg.at(r, "g").asInt()) + " is below zero"});
        if (neg.at(r, "d").asInt() < 0) out.push_back({"VBU1", key, "deposit " + amount(neg.at(r, "d").asInt()) + " is below zero"});
        if (neg.at(r, "p").asInt() < 0)
            out.push_back({"VBU1", key, "points balance " + amount(neg.at(r, "p").asInt()) + " is below zero"});
    }

    // Lists each card ID held by more than one card with its card keys; the server orders the
    // keys, SQLite's group_concat keeps no set order.
    RowSet dup = conn.select(
        std::string("SELECT VCB02, COUNT(*) AS n, ") +
        (server ? "string_agg(CAST(VCB01 AS TEXT), ',' ORDER BY VCB01)" : "group_concat(VCB01, ',')") +
        " AS ids FROM VCB1 GROUP BY VCB02 HAVING COUNT(*) > 1 ORDER BY VCB02");
    for (std::size_t r = 0; r < dup.rows.size(); ++r)
        out.push_back({"VCB1", keyOf("VCB02", dup.at(r, "VCB02")),
                       "card ID is used by " + dup.at(r, "n").asString() + " cards (VCB01 " + dup.at(r, "ids").asString() + ")"});

    // SQLite keeps any value in any column; a server column holds its type only.
    const char* notInteger = server ? "FALSE" : "typeof(%s) <> 'integer'";
    // Fills a column into the type test; on a server it is always FALSE, as the column type
    // already keeps out other values.
    auto notInt = [&](const char* column) {
        std::string t = notInteger;
        if (auto at = t.find("%s"); at != std::string::npos) t.replace(at, 2, column);
        return t;
    };
    // Picks cards whose status is missing, not stored as an integer, outside 0 to 5, or 2, 3 or 4
    // without an account.
    RowSet cards = conn.select(
        "SELECT VCB01, VCB12, VBU01 FROM VCB1"
        " WHERE VCB12 IS NULL OR " + notInt("VCB12") + " OR VCB12 NOT BETWEEN 0 AND 5"
        "    OR (VCB12 IN (2, 3, 4) AND VBU01 IS NULL) ORDER BY VCB01");
    for (std::size_t r = 0; r < cards.rows.size(); ++r) {
        std::string key = keyOf("VCB01", cards.at(r, "VCB01"));
        const Value& s = cards.at(r, "VCB12");
        std::int64_t status = s.isNull() ? -1 : s.asInt();
        // An invalid status is reported as such; a selected row with a valid status can only be
        // one missing its account.
        if (s.isNull() || s.kind() != Value::Kind::Int || status < 0 || status > 5)
            out.push_back({"VCB1", key, "card status " + (s.isNull() ? std::string("NULL") : s.asString()) +
                                            " is not one of 0 to 5"});
        else
            out.push_back({"VCB1", key, "card in status " + s.asString() + " belongs to no account"});
    }

    // Each account number VBU03 must belong to one account only.
    RowSet dupNo = conn.select(
        "SELECT VBU03, COUNT(*) AS n FROM VBU1 GROUP BY VBU03 HAVING COUNT(*) > 1 ORDER BY VBU03");
    for (std::size_t r = 0; r < dupNo.rows.size(); ++r)
        out.push_back({"VBU1", keyOf("VBU03", dupNo.at(r, "VBU03")),
                       "account number is used by " + dupNo.at(r, "n").asString() + " accounts"});

    // Flags an account status other than 0, 1 or 2, a missing or zero member type, and a nonzero
    // main-card or introducer reference that names the account itself or no account.
    RowSet accounts = conn.select(
        "SELECT * FROM (SELECT a.VBU01, a.VBU21, a.VBU08, a.VBU01A, a.VBU01B,"
        "  (a.VBU21 IS NULL OR " + notInt("a.VBU21") + " OR a.VBU21 NOT IN (0, 1, 2)) AS badStatus,"
        "  (a.VBU08 IS NULL OR a.VBU08 = 0) AS noType,"
        "  (a.VBU01A <> 0 AND (a.VBU01A = a.VBU01 OR NOT EXISTS (SELECT 1 FROM VBU1 m WHERE m.VBU01 = a.VBU01A))) AS badMain,"
        "  (a.VBU01B <> 0 AND (a.VBU01B = a.VBU01 OR NOT EXISTS (SELECT 1 FROM VBU1 m WHERE m.VBU01 = a.VBU01B))) AS badIntro"
        " FROM VBU1 a) AS flags WHERE badStatus OR noType OR badMain OR badIntro ORDER BY VBU01");
    for (std::size_t r = 0; r < accounts.rows.size(); ++r) {
        std::string key = keyOf("VBU01", accounts.at(r, "VBU01"));
        if (accounts.at(r, "badStatus").asInt())
            out.push_back({"VBU1", key, "account status " + accounts.at(r, "VBU21").asString() + " is not one of 0 to 2"});
        if (accounts.at(r, "noType").asInt()) out.push_back({"VBU1", key, "account has no member type"});
        if (accounts.at(r, "badMain").asInt())
            out.push_back({"VBU1", key, "main-card account VBU01A=" + accounts.at(r, "VBU01A").asString() + " is not another account"});
        if (accounts.at(r, "badIntro").asInt())
            out.push_back({"VBU1", key, "introducer account VBU01B=" + accounts.at(r, "VBU01B").asString() + " is not another account"});
    }

    if (server) return;  // a server never lets a reference point nowhere
    // SQLite reports each row whose foreign key refers to a missing parent, keyed by its rowid.
    RowSet fk = conn.select("SELECT \"table\", rowid, parent FROM pragma_foreign_key_check ORDER BY 1, 2");
    for (std::size_t r = 0; r < fk.rows.size(); ++r)
        out.push_back({fk.rows[r][0].asString(), "rowid=" + fk.rows[r][1].asString(),
                       "refers to a missing " + fk.rows[r][2].asString() + " row"});
}

}  // namespace

// Runs the checks in a fixed order, so the same database always yields the same list;
// accountsPerRead only bounds how many accounts' ledger chains are read at once.
std::vector<Violation> checkDatabase(Connection& conn, std::size_t accountsPerRead) {
    std::vector<Violation> out;
    // A schema missing tables or columns ends the check after the schema findings, since the later
    // queries name those columns.
    if (!checkSchema(conn, out)) return out;
    checkAccountSums(conn, out);
    checkLedgerRows(conn, out);
    checkBalancesAgainstLastRow(conn, out);
    checkLedgerChains(conn, out, accountsPerRead);
    checkBalancesAndStates(conn, out);
    return out;
}

std::vector<Violation> checkDatabase(const std::string& path) {
    // Opens a server in read mode, or a file through its connection string, and checks it with the
    // default range size.
    Connection conn(engineOf(path) == Engine::PostgreSQL ? path + ";Mode=Read" : connectionStringFor(path, false, true));
    conn.open();
    return checkDatabase(conn);
}

}  // namespace ks::refdb
