// Demo data and the ledger check: the demo passes the check, looks like a
// hospital's data, is the same for the same seed, and every kind of broken
// database is reported.
#include <gtest/gtest.h>

#include "base/error.h"
#include "refdb/check.h"
#include "refdb/demo_data.h"
#include "refdb/schema.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::ScratchDb;

// The day is fixed so that the demo rows depend only on the seed. The check at 168 relies on it:
// some account must be created on or after this date.
const DateTime kToday = DateTime::fromDate(2024, 3, 15);

// Creates the database at db.path() and fills it with the given number of demo patients. The seed
// and the fixed day are set so that equal arguments give equal rows.
void makeDemo(const ScratchDb& db, int patients, std::uint64_t seed) {
    CreateOptions o;
    o.demoPatients = patients;
    o.demo.seed = seed;
    o.demo.today = kToday;
    createDatabase(db.path(), o);
}

// Joins every violation's line() with a newline after each one. An empty list gives "", so
// comparing with "" asserts that the check found nothing.
std::string lines(const std::vector<Violation>& v) {
    std::string out;
    for (const auto& x : v) out += x.line() + "\n";
    return out;
}

// Fingerprints four tables: the chosen columns of each row in key order, one string per table,
// each followed by '|'. Under SQLite, || with a NULL yields NULL, and group_concat skips that row
// entirely.
std::string digest(Connection& c) {
    std::string out;
    for (const char* sql : {
             "SELECT group_concat(VAA01 || VAA05 || VAA15 || VAA35 || VAA12, ',') FROM (SELECT * FROM VAA1 ORDER BY VAA01)",
             "SELECT group_concat(VBU01 || VBU03 || VBU14 || VBU15 || VBU16 || VBU21 || VBU23, ',') FROM (SELECT * FROM VBU1 ORDER BY VBU01)",
             "SELECT group_concat(VBL01 || VBL13 || VBL13A || VBL14 || VBL19, ',') FROM (SELECT * FROM VBL1 ORDER BY VBL01)",
             "SELECT group_concat(VCB01 || VCB02 || VCB04 || VCB12, ',') FROM (SELECT * FROM VCB1 ORDER BY VCB01)"})
        out += c.scalar(sql).asString() + "|";
    return out;
}

// One 600-patient demo is checked for a clean ledger and for realistic patients, accounts, cards,
// bills and consumption.
TEST(RefdbDemo, PassesTheLedgerCheckAndLooksLikeAHospitalsData) {
    ScratchDb db;
    makeDemo(db, 600, 11);
    auto c = db.open();
    EXPECT_EQ(lines(checkDatabase(*c)), "");

    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM VAA1").asInt(), 600);
    // Identity numbers carry their check character and the patient's birth date and sex.
    RowSet people = c->select("SELECT VAA15, VAA12, ABW01, VAA05 FROM VAA1");
    // Characters 7–14 of an identity number are the birth date. The 17th character (id[16]) is odd
    // for ABW01 "1" and even for "2". A name of two or three characters at three UTF-8 bytes each
    // is 6 or 9 bytes.
    for (std::size_t r = 0; r < people.size(); ++r) {
        std::string id = people.at(r, "VAA15").asString();
        ASSERT_EQ(id.size(), 18u) << id;
        EXPECT_EQ(identityCheckChar(id.substr(0, 17)), id[17]) << id;
        EXPECT_EQ(id.substr(6, 8), people.at(r, "VAA12").asDateTime().format("yyyymmdd")) << id;
        EXPECT_EQ((id[16] - '0') % 2 == 1 ? "1" : "2", people.at(r, "ABW01").asString()) << id;
        std::size_t nameBytes = people.at(r, "VAA05").asString().size();
        EXPECT_TRUE(nameBytes == 6 || nameBytes == 9) << people.at(r, "VAA05").asString();  // two or three characters
    }
    // Each patient has a different VAA35, and every value is 11 digits starting with 1 and then
    // 3–9.
    EXPECT_EQ(c->scalar("SELECT COUNT(DISTINCT VAA35) FROM VAA1").asInt(), 600);
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM VAA1 WHERE VAA35 NOT GLOB '1[3-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]'").asInt(), 0);

    // Every card status, account status and card nature occurs.
    for (int status = 0; status <= 5; ++status)
        EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VCB1 WHERE VCB12 = ?", {status}).asInt(), 0) << "card status " << status;
    // Beyond the status values, the next four queries each require at least one row of a
    // particular shape, so every branch of the generator is exercised.
    for (int status = 0; status <= 2; ++status)
        EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VBU1 WHERE VBU21 = ?", {status}).asInt(), 0) << "account status " << status;
    EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VBU1 a JOIN VEB1 e ON e.VBU01 = a.VBU01 WHERE a.VBU07 = 3 AND a.VBU01A <> 0").asInt(), 0);
    EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VBU1 WHERE VBU07 = 2 AND VAA01 IS NULL").asInt(), 0);
    EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VBU1 WHERE VBU23 >= '2024-03-15'").asInt(), 0);
    EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VBU1 WHERE VBU01B <> 0").asInt(), 0);
    // Bills in every pay-method class the demo uses, amounts with cents, consumption and its refunds.
    EXPECT_GE(c->scalar("SELECT COUNT(DISTINCT VBL15) FROM VBL1").asInt(), 5);
    // A VCA10 that differs from its integer cast is an amount with cents.
    EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VCA1 WHERE VCA10 <> CAST(VCA10 AS INTEGER)").asInt(), 0);
    EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VCA1 WHERE VCA09 = 1").asInt(), 0);
    EXPECT_GT(c->scalar("SELECT COUNT(*) FROM VAI1 WHERE VAI22 = 0").asInt(), 0);
    // Account numbers: the creation year and the account id in eight digits.
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM VBU1 WHERE VBU03 <> substr(VBU23, 1, 4) || printf('%08d', VBU01)").asInt(), 0);
}

// Two databases with seed 5 must match exactly, and seed 6 must differ. A fixed day is needed
// because the rows also depend on it.
TEST(RefdbDemo, SameSeedAndDayGiveTheSameRows) {
    ScratchDb a, b, other;
    makeDemo(a, 80, 5);
    makeDemo(b, 80, 5);
    makeDemo(other, 80, 6);
    auto ca = a.open(), cb = b.open(), co = other.open();
    EXPECT_EQ(digest(*ca), digest(*cb));
    EXPECT_NE(digest(*ca), digest(*co));
}

// The same demo written on both engines reads back alike: the same columns
// with the same field types and values, the same ledger digests, and the
// server's copy passes the check; more demo rows continue its keys.
TEST(RefdbDemo, BothEnginesHoldTheSameRows) {
    // Skipped, not failed, when no PostgreSQL server is available.
    test::EngineDb server(Engine::PostgreSQL);
    if (!server.ok()) GTEST_SKIP() << server.reason();
    ScratchDb file;
    makeDemo(file, 60, 9);
    // These are the same options makeDemo sets. They are written out here because the server is
    // addressed by target() rather than by a file path.
    CreateOptions o;
    o.demoPatients = 60;
    o.demo.seed = 9;
    o.demo.today = kToday;
    createDatabase(server.target(), o);
    auto lite = file.open();
    auto pg = server.open();
    // Rows are compared in first-column order. Values are compared through asString, so both
    // engines must render each value identically, not just hold equal ones.
    for (const char* table : {"VAA1", "VBU1", "VCB1", "VBL1", "VCA1", "FAH1", "SAK1", "VDN1", "LedgerHead"}) {
        SCOPED_TRACE(table);
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1";
        RowSet a = lite->select(sql), b = pg->select(sql);
        ASSERT_EQ(a.fields.size(), b.fields.size());
        for (std::size_t f = 0; f < a.fields.size(); ++f) {
            EXPECT_EQ(a.fields[f].name, b.fields[f].name);
            EXPECT_EQ(a.fields[f].type, b.fields[f].type) << a.fields[f].name;
        }
        ASSERT_EQ(a.size(), b.size());
        // Without this assertion, two empty tables would pass the row loop unchecked.
        ASSERT_GT(a.size(), 0u);
        for (std::size_t r = 0; r < a.size(); ++r)
            for (std::size_t f = 0; f < a.fields.size(); ++f)
                ASSERT_EQ(a.rows[r][f].asString(), b.rows[r][f].asString()) << a.fields[f].name << " row " << r;
    }
    EXPECT_EQ(lines(checkDatabase(*pg)), "");

    // A second demo run with another seed appends to the server's data. The account count must
    // grow by exactly the reported number, and the check must still be clean, so the new keys
    // continue the old ones.
    DemoOptions more;
    more.seed = 2;
    more.today = kToday;
    const std::int64_t accounts = pg->scalar("SELECT COUNT(*) FROM VBU1").asInt();
    DemoSummary s = generateDemoData(*pg, 20, more);
    EXPECT_EQ(pg->scalar("SELECT COUNT(*) FROM VBU1").asInt(), accounts + s.accounts);
    EXPECT_EQ(lines(checkDatabase(*pg)), "");
}

TEST(RefdbDemo, AddsToADatabaseThatHasDataAlready) {
    ScratchDb db;
    makeDemo(db, 40, 1);
    auto c = db.open();
    std::int64_t accounts = c->scalar("SELECT COUNT(*) FROM VBU1").asInt();
    DemoOptions more;
    more.seed = 2;
    more.today = kToday;
    // The summary reports the patients requested. The account count grows by s.accounts, which
    // holds only if existing keys are left alone.
    DemoSummary s = generateDemoData(*c, 30, more);
    EXPECT_EQ(s.patients, 30);
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM VBU1").asInt(), accounts + s.accounts);
    EXPECT_EQ(lines(checkDatabase(*c)), "");
}

// identityCheckChar takes the first 17 characters and returns the 18th. A check value can be 'X'.
// Input that is one character short, or that ends in a letter, throws Error.
TEST(RefdbDemo, IdentityCheckCharacter) {
    EXPECT_EQ(identityCheckChar("11010519491231002"), 'X');
    EXPECT_EQ(identityCheckChar("44052418800101001"), '4');
    EXPECT_THROW(identityCheckChar("1101051949123100"), Error);
    EXPECT_THROW(identityCheckChar("1101051949123100A"), Error);
}

// Each case breaks a fresh demo database with raw SQL and expects at least one violation in the
// named table whose text contains every '|'-separated part.
TEST(RefdbCheck, ReportsEveryKindOfBrokenDatabase) {
    struct Case {
        const char* what;
        const char* breakSql;
        const char* table;
        const char* expected;  // parts of the violation's text, separated by '|'
    };
    // The lowest account with VBU21 = 1 and a positive basic balance, so every balance break lands
    // on an account with ledger history.
    const char* account = "(SELECT MIN(VBU01) FROM VBU1 WHERE VBU21 = 1 AND VBU14 > 0)";
    // One past the highest ledger place the account has across both VBL1 and VCA1; the two tables
    // share one numbering.
    const std::string nextPlace =
        "(SELECT MAX(n) + 1 FROM (SELECT LedgerNo AS n FROM VBL1 WHERE VBU01 = {A}"
        " UNION ALL SELECT LedgerNo FROM VCA1 WHERE VBU01 = {A}))";
    // {NEXT} is expanded before {A} because nextPlace itself contains {A}. In the reverse order,
    // those inner {A}s would be left unreplaced.
    auto withAccount = [&](std::string sql) {
        for (std::size_t p; (p = sql.find("{NEXT}")) != std::string::npos;) sql.replace(p, 6, nextPlace);
        for (std::size_t p; (p = sql.find("{A}")) != std::string::npos;) sql.replace(p, 3, account);
        return sql;
    };
    // The gap case inserts at {NEXT} + 1, which skips one place. The wrong-balance case adds 10 to
    // the account but copies the old balances into the new row.
    const Case cases[] = {
        {"balance off its ledger", "UPDATE VBU1 SET VBU14 = VBU14 + 0.01 WHERE VBU01 = {A};", "VBU1",
         "basic balance VBU14"},
        // Every balance and total the ledger sums, each off by itself.
        {"gift balance off its ledger", "UPDATE VBU1 SET VBU15 = VBU15 + 0.01 WHERE VBU01 = {A};", "VBU1",
         "gift balance VBU15|differs from its ledger "},
        {"deposit off its ledger", "UPDATE VBU1 SET VBU16 = VBU16 + 0.01 WHERE VBU01 = {A};", "VBU1", "deposit VBU16|differs from its ledger "},
        {"points balance off its ledger", "UPDATE VBU1 SET VBU30 = VBU30 + 1 WHERE VBU01 = {A};", "VBU1",
         "points balance VBU30|differs from its ledger "},
        {"paid-in total off its ledger", "UPDATE VBU1 SET VBU12 = VBU12 + 0.01 WHERE VBU01 = {A};", "VBU1",
         "basic paid in VBU12|differs from its ledger "},
        {"gift total off its ledger", "UPDATE VBU1 SET VBU13 = VBU13 + 1 WHERE VBU01 = {A};", "VBU1",
         "gift given VBU13|differs from its ledger "},
        {"points total off its ledger", "UPDATE VBU1 SET VBU17 = VBU17 + 1 WHERE VBU01 = {A};", "VBU1",
         "points earned VBU17|differs from its ledger "},
        {"gift below zero", "UPDATE VBU1 SET VBU15 = -5, VBU13 = VBU13 WHERE VBU01 = {A};", "VBU1",
         "gift balance -5.00 is below zero"},
        {"duplicate card ID",
         "DROP INDEX VCB1_VCB02; UPDATE VCB1 SET VCB02 = (SELECT VCB02 FROM VCB1 ORDER BY VCB01 LIMIT 1)"
         " WHERE VCB01 = (SELECT MAX(VCB01) FROM VCB1);",
         "VCB1", "card ID is used by 2 cards"},
        {"missing unique index", "DROP INDEX VCB1_VCB02;", "schema", "index is missing"},
        {"card status out of range",
         "PRAGMA ignore_check_constraints = ON; UPDATE VCB1 SET VCB12 = 7 WHERE VCB01 = (SELECT MIN(VCB01) FROM VCB1);",
         "VCB1", "card status 7 is not one of 0 to 5"},
        {"issued card without account",
         "UPDATE VCB1 SET VBU01 = NULL WHERE VCB01 = (SELECT MIN(VCB01) FROM VCB1 WHERE VCB12 = 2);", "VCB1",
         "belongs to no account"},
        {"ledger row with a wrong balance after it",
         "INSERT INTO VBL1 (VBL01, VBU01, LedgerNo, VBL02, VBL13, VBU14, VBU15, VBU16, VBU30)"
         " SELECT (SELECT MAX(VBL01) + 1 FROM VBL1), VBU01, {NEXT}, 'X', 10, VBU14, VBU15, VBU16, VBU30"
         " FROM VBU1 WHERE VBU01 = {A};"
         " UPDATE VBU1 SET VBU14 = VBU14 + 10, VBU12 = VBU12 + 10 WHERE VBU01 = {A};",
         "VBL1", "basic balance after it"},
        {"gap in the ledger",
         "INSERT INTO VCA1 (VCA01, VBU01, LedgerNo, VCA07, VCA10, VBU14, VBU15, VBU16, VBU30)"
         " SELECT (SELECT MAX(VCA01) + 1 FROM VCA1), VBU01, {NEXT} + 1, 1, 0, VBU14, VBU15, VBU16, VBU30"
         " FROM VBU1 WHERE VBU01 = {A};",
         "VCA1", "ledger place"},
        {"older schema version", "DELETE FROM SchemaVersion WHERE Version = 6;", "SchemaVersion",
         "schema version 5, expected 6"},
        {"missing view", "DROP VIEW vMemberList;", "schema", "view is missing"},
        {"missing table", "DROP TABLE VEB1;", "schema", "table is missing"},
        {"missing patient",
         "PRAGMA foreign_keys = OFF; UPDATE VBU1 SET VAA01 = 99999999 WHERE VBU01 = {A};", "VBU1",
         "refers to a missing VAA1 row"},
        {"introducer is the account itself", "UPDATE VBU1 SET VBU01B = VBU01 WHERE VBU01 = {A};", "VBU1",
         "introducer account"},
    };
    // Every case gets its own 60-patient demo with seed 3, so breaks never combine. The connection
    // is closed before checkDatabase opens the file by path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDb db;
        makeDemo(db, 60, 3);
        {
            auto conn = db.open();
            conn->execScript(withAccount(c.breakSql));
        }
        std::vector<Violation> found = checkDatabase(db.path());
        bool seen = false;
        // Example: for "gift balance VBU15|differs from its ledger ", the first pass finds '|' at
        // 18 and looks for "gift balance VBU15". The second pass starts at 19, finds no bar, looks
        // for the rest and returns true.
        auto matches = [&](const Violation& v) {
            if (v.table != c.table) return false;
            std::string parts = c.expected;
            for (std::size_t at = 0, bar;; at = bar + 1) {
                bar = parts.find('|', at);
                if (v.what.find(parts.substr(at, bar - at)) == std::string::npos) return false;
                if (bar == std::string::npos) return true;
            }
        };
        // Other violations may be reported too; only one match is required.
        for (const auto& v : found) seen = seen || matches(v);
        EXPECT_TRUE(seen) << "reported:\n" << lines(found);
    }
}

// A path with no file behind it throws Error, and the file must still not exist afterwards.
TEST(RefdbCheck, AMissingFileFailsAndIsNotCreated) {
    ScratchDb db;
    EXPECT_THROW(checkDatabase(db.path()), Error);
    EXPECT_FALSE(std::filesystem::exists(db.path()));
}

}  // namespace
}  // namespace ks::refdb
