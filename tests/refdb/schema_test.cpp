// Creating, upgrading and protecting the reference database's schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/error.h"
#include "db/dialect.h"
#include "refdb/check.h"
#include "refdb/schema.h"
#include "refdb/sql_files.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::EngineDb;

// Joins each violation's line() with newlines. An empty string means checkDatabase found nothing,
// and a failure prints every violation.
std::string violations(const std::vector<Violation>& v) {
    std::string out;
    for (const auto& x : v) out += x.line() + "\n";
    return out;
}

// Rows written by a program of schema version 1: one patient with an account,
// its card and a ledger of a recharge and a consumption.
void writeVersion1Rows(Connection& c) {
    // Person 7 owns account 41 with card 9. Ledger row 100 in VBL1 is a recharge of 500 (ledger
    // number 1); row 200 in VCA1 is a consumption of 37.5 (ledger number 2). The balance VBU14 is
    // 500 - 37.5 = 462.5.
    c.exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA15, VAA35, ABBRP) VALUES (7, '张三', '1', '110101199001011237', '13800000007', 'ZS')");
    c.exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU07, VBU08, VBU12, VBU13, VBU14, VBU15, VBU16, VBU17, VBU19, VBU21,"
           " VBU22, VBU23, VBU30) VALUES (41, 7, '202300000041', 1, 2, 500, 25, 462.5, 25, 20, 3, 1, 1, '9999-12-31',"
           " '2023-05-06 09:10:11', 3)");
    c.exec("INSERT INTO VCB1 (VCB01, VBU01, FAH01, VCB02, VCB04, VCB12, VCB16) VALUES (9, 41, 0, 'A1B2C3', 'HY00000009', 2,"
           " '2023-05-06 09:10:11')");
    c.exec("INSERT INTO VBL1 (VBL01, VBU01, VAA01, VCB01, LedgerNo, VBL02, VBL13, VBL13A, VBL13C, VBL14, VBL15, VBU14, VBU15,"
           " VBU16, VBU30) VALUES (100, 41, 7, 9, 1, 'YJ100', 500, 25, 20, '现金', '01', 500, 25, 20, 0)");
    c.exec("INSERT INTO VCA1 (VCA01, VBU01, VAA01, LedgerNo, VCA07, VCA10, VBU17, VBU14, VBU15, VBU16, VBU30, VCA18)"
           " VALUES (200, 41, 7, 2, 1, 37.5, 3, 462.5, 25, 20, 3, '2023-06-01 10:00:00')");
}

// A database at schema version 1 holding the rows above.
void createVersion1(const EngineDb& db) {
    // Building at schema version 1 gives the old layout; no KSQuery table confirms it.
    CreateOptions v1;
    v1.schemaVersion = 1;
    createDatabase(db.target(), v1);
    auto c = db.open();
    // An ASSERT failure in this helper returns only from the helper, not from the calling test.
    ASSERT_EQ(schemaVersion(*c), 1);
    EXPECT_FALSE(db::tableExists(*c, "KSQuery"));
    writeVersion1Rows(*c);
}

class RefdbSchema : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (!db.ok()) GTEST_SKIP() << db.reason();
    }
    EngineDb db{GetParam()};
};

TEST_P(RefdbSchema, CreatesTheLatestSchemaWithCodeTablesAndNamedQueries) {
    createDatabase(db.target());
    auto c = db.open();
    // At least two versions must exist, or there is no upgrade step from 1 to test.
    ASSERT_GE(latestSchemaVersion(), 2);
    EXPECT_EQ(schemaVersion(*c), latestSchemaVersion());
    EXPECT_EQ(violations(checkDatabase(*c)), "");
    // Saved grid layouts are the host's table, defined and made by its grid
    // settings store alone.
    EXPECT_FALSE(db::tableExists(*c, "KSGridLayout"));

    // Every pay-method class the payment step tells apart has a pay method,
    // and the bank card served by the terminal is marked.
    std::set<std::string> classes;
    for (const auto& row : c->select("SELECT DISTINCT AAO01 FROM BBP1").rows) classes.insert(row[0].asString());
    for (const char* cls : {"01", "02", "08", "09", "10", "11", "12", "13"}) EXPECT_TRUE(classes.count(cls)) << cls;
    // Exactly one pay method of class 02 carries BBP09 = 1.
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM BBP1 WHERE AAO01 = '02' AND BBP09 = 1").asInt(), 1);

    // Each named query must occur once with non-empty SQL text.
    for (const char* name : {"Mem_Back_Deposit", "KS.Auto.Attach.BackAccount", "KS.Auto.Attach.GiftAccount",
                             "KS.Auto.GiftAccount", "Member.IDCard.Check", "Member.Cards.Search", "ZD.RbateCard"})
        EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM KSQuery WHERE Name = ? AND length(SQLText) > 0", {name}).asInt(), 1)
            << name;
    // ParamText keeps a CR LF between its entries.
    EXPECT_EQ(c->scalar("SELECT ParamText FROM KSQuery WHERE Name = 'Mem_Back_Deposit'").asString(),
              "VBU01=%d\r\nVCB01=%d");

    // Opening the file again changes nothing and keeps the query ids.
    std::int64_t id = c->scalar("SELECT ID FROM KSQuery WHERE Name = 'ZD.RbateCard'").asInt();
    std::int64_t pays = c->scalar("SELECT COUNT(*) FROM BBP1").asInt();
    // The connection is closed before createDatabase runs again on the same target.
    c.reset();
    // Running createDatabase again on a current database must keep the query id and the BBP1
    // count, so it neither reseeds nor rebuilds.
    createDatabase(db.target());
    c = db.open();
    EXPECT_EQ(c->scalar("SELECT ID FROM KSQuery WHERE Name = 'ZD.RbateCard'").asInt(), id);
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM BBP1").asInt(), pays);
}

TEST_P(RefdbSchema, UpgradeFromVersion1KeepsEveryRow) {
    createVersion1(db);
    // The rows it has are sealed on the way: not without the site secret.
    clearLedgerSecret();
    // Without the secret the upgrade throws and the version stays 1. The secret is restored
    // afterwards, because kTestSecretSet sets it only once, at load.
    EXPECT_THROW(createDatabase(db.target()), Error);
    EXPECT_EQ(schemaVersion(*db.open()), 1);
    setLedgerSecret(test::kTestSiteSecret);
    createDatabase(db.target());
    auto c = db.open();
    EXPECT_EQ(schemaVersion(*c), latestSchemaVersion());
    // Upgrading leaves one SchemaVersion row per version, so the row count equals the latest
    // version number.
    EXPECT_EQ(c->select("SELECT Version FROM SchemaVersion ORDER BY Version").size(),
              static_cast<std::size_t>(latestSchemaVersion()));

    RowSet acc = c->select("SELECT * FROM vMemberList WHERE VBU01 = 41");
    ASSERT_EQ(acc.size(), 1u);
    EXPECT_EQ(acc.at(0, "VAA05").asString(), "张三");
    EXPECT_EQ(acc.at(0, "VCB04").asString(), "HY00000009");
    EXPECT_EQ(acc.at(0, "VBU14").asCurrency(), Currency::parse("462.5"));
    // Expand1 is absent from version 1 (the failed-step test checks this). The old account reads
    // it as null.
    EXPECT_TRUE(acc.at(0, "Expand1").isNull());
    // The same field types and values on both engines, under the schema's names.
    const struct {
        const char* name;
        FieldType type;
        int size;
    } fields[] = {{"VBU01", FieldType::Integer, 0}, {"VBU03", FieldType::String, 20},
                  {"VBU14", FieldType::Currency, 0}, {"VBU22", FieldType::Date, 0},
                  {"VBU23", FieldType::DateTime, 0}, {"VBU28", FieldType::String, 256},
                  {"VBU01BEx", FieldType::String, 64}};
    // Each expected field is looked up by name in the view's fields. Its size is checked only when
    // nonzero.
    for (const auto& f : fields) {
        auto at = std::find_if(acc.fields.begin(), acc.fields.end(), [&](const FieldDef& d) { return d.name == f.name; });
        ASSERT_NE(at, acc.fields.end()) << f.name;
        EXPECT_EQ(at->type, f.type) << f.name;
        if (f.size) {
            EXPECT_EQ(at->size, f.size) << f.name;
        }
    }
    EXPECT_EQ(acc.at(0, "VBU23").asDateTime(), DateTime::parse("2023-05-06 09:10:11"));
    EXPECT_EQ(acc.at(0, "VBU22").asDateTime(), DateTime::parse("9999-12-31"));
    // Both ledger rows survive the upgrade, one in each table.
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM VBL1").asInt() + c->scalar("SELECT COUNT(*) FROM VCA1").asInt(), 2);
    EXPECT_EQ(violations(checkDatabase(*c)), "");
}

TEST_P(RefdbSchema, FailedStepLeavesThePreviousVersionAndItsRows) {
    createVersion1(db);
    {
        // The inner scope closes this connection before createDatabase runs.
        auto c = db.open();
        // A table of the next step's name that is not the step's table makes
        // the step fail halfway.
        c->exec("CREATE TABLE VEB1 (Foreign_ INTEGER)");
    }
    // The step fails, yet version 1, the missing Expand1 and person 7's row all remain, so the
    // failed step's changes are not kept.
    EXPECT_THROW(createDatabase(db.target()), Error);
    auto c = db.open();
    EXPECT_EQ(schemaVersion(*c), 1);
    EXPECT_FALSE(test::hasColumn(c->select("SELECT * FROM VBU1 WHERE 1 = 0"), "Expand1"));
    EXPECT_EQ(c->scalar("SELECT VAA05 FROM VAA1 WHERE VAA01 = 7").asString(), "张三");
}

TEST_P(RefdbSchema, NewerDatabaseIsLeftAlone) {
    createDatabase(db.target());
    {
        auto c = db.open();
        // Version 99 is a row above any version this program has, so the database counts as newer.
        c->exec("INSERT INTO SchemaVersion (Version, Name, Applied) VALUES (99, 'future', '2030-01-01 00:00:00')");
    }
    try {
        createDatabase(db.target());
        ADD_FAILURE() << "a newer database was opened";
    } catch (const Error& e) {
        // Only part of the message is checked, and the full text is printed on a mismatch.
        EXPECT_NE(std::string(e.what()).find("newer than this program"), std::string::npos) << e.what();
    }
    auto c = db.open();
    // The refused open leaves the version row in place.
    EXPECT_EQ(schemaVersion(*c), 99);
}

TEST_P(RefdbSchema, LedgerRowsAreAppendOnly) {
    createVersion1(db);
    auto c = db.open();
    // Deletes and amount updates on either ledger table must raise DbError.
    EXPECT_THROW(c->exec("DELETE FROM VBL1 WHERE VBL01 = 100"), DbError);
    EXPECT_THROW(c->exec("UPDATE VBL1 SET VBL13 = 1 WHERE VBL01 = 100"), DbError);
    EXPECT_THROW(c->exec("UPDATE VCA1 SET VBU14 = 0 WHERE VCA01 = 200"), DbError);
    EXPECT_THROW(c->exec("DELETE FROM VCA1"), DbError);
    // Memos and statuses may still be corrected.
    EXPECT_EQ(c->exec("UPDATE VBL1 SET VBL12 = '补录备注' WHERE VBL01 = 100"), 1);
    // exec answers the number of rows changed, 1 here.
    EXPECT_EQ(c->exec("UPDATE VCA1 SET VCA09 = 1 WHERE VCA01 = 200"), 1);
    // The recharge amount is still 500 after the memo update.
    EXPECT_EQ(c->scalar("SELECT VBL13 FROM VBL1 WHERE VBL01 = 100").asCurrency(), Currency::fromUnits(500));
}

// TEST, not TEST_P: it runs once and needs no database. The Name, Params and Conditions headers
// are read, the escaped \r\n in Params becomes CR LF, other comment lines are dropped, and
// trailing blank lines are cut from the SQL. Text with no headers throws.
TEST(RefdbSchema, NamedQueryHeadersAreRead) {
    NamedQuery q = parseNamedQuery(
        "-- Name: A.B\n-- Params: X=%d\\r\\nY=%s\n-- Conditions: D=日期\n-- free text: ignored\nSELECT 1\nFROM T\n\n");
    EXPECT_EQ(q.name, "A.B");
    EXPECT_EQ(q.paramText, "X=%d\r\nY=%s");
    EXPECT_EQ(q.conditions, "D=日期");
    EXPECT_EQ(q.sql, "SELECT 1\nFROM T");
    EXPECT_THROW(parseNamedQuery("SELECT 1"), Error);
}

// The schema cases run once per engine, named by test::engineName.
INSTANTIATE_TEST_SUITE_P(Engines, RefdbSchema, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
