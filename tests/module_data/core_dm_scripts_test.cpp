// The reference database's numbered scripts as the module reads them: the host
// serves them from the reference database's script folder, the application
// object formats them with their arguments and the core data module loads
// their rows into in-memory tables over its own connection to a demo database.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "module_data/core_dm_fixture.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/script_cases.h"
#include "refdb/sql_files.h"

namespace ksc::test {
namespace {

namespace cases = ks::refdb::test;

std::string trimmedLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

class CoreDmScripts : public CoreDmFixture {
protected:
    // One demo database for the suite; every test works on its own copy.
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-scripts-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        demoDir_ = pattern;
        ks::refdb::setLedgerSecret("core-dm-scripts-secret");  // the demo ledger is sealed under it
        ks::refdb::createDatabase((demoDir_ / "demo.db").string(), cases::scriptCasesDatabase());
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(demoDir_, ec);
    }

    // The host restarted on a copy of the demo database, serving the reference
    // database's scripts, and the module started on it.
    void SetUp() override {
        CoreDmFixture::SetUp();
        if (HasFatalFailure()) return;
        const auto database = dir / "demo.db";
        std::filesystem::copy_file(demoDir_ / "demo.db", database);
        ks::host::HostOptions options = defaultOptions();
        options.databasePath = database.string();
        options.scriptFolder = ks::refdb::sourceFolder() + "/scripts";
        // The module stops, the host starts again on the demo database and the
        // module starts on it as it does on any host.
        ksc::DestroyKsApp();
        start(options);
        if (HasFatalFailure()) return;
        ksc::CreateKsApp();
        KsApp().SetHost(app.get());
        KsApp().Start();
        ASSERT_NE(ksc::CoreDM, nullptr);
        dm().UseConnectionString(host->core().connectionString(), 30);
        ks::Connection& db = host->core().db().connection();
        cases::addScriptCasesHostRows(db);
        samples = cases::findScriptSamples(db);
    }

    // Rows written by the module's own connection so far.
    long long moduleWrites() {
        std::string n;
        dm().SQLValue("SELECT total_changes()", {}, n);
        return std::stoll(n);
    }

    cases::ScriptSamples samples;

private:
    static inline std::filesystem::path demoDir_;
};

TEST_F(CoreDmScripts, EveryScriptIsServedByTheHostAndLoadsItsColumnsThroughTheCoreDataModule) {
    // The host serves every script of the reference database as it is kept.
    for (int no : ks::refdb::scriptNumbers()) {
        EXPECT_EQ(KsApp().GetScript(no), trimmedLineEnds(std::string(ks::refdb::scriptText(no)))) << "script " << no;
    }

    const long long writesBefore = moduleWrites();
    std::set<int> covered;
    for (const cases::ScriptCase& c : cases::scriptCases(samples)) {
        SCOPED_TRACE("script " + std::to_string(c.no));
        covered.insert(c.no);
        ks::MemTable table("Cds_" + std::to_string(c.no));
        if (c.where.empty()) {
            ASSERT_NO_THROW(dm().LoadScript(table, c.no, std::span<const ks::Value>(c.args)));
        } else {
            // A screen that appends its own conditions formats the script first.
            ASSERT_NO_THROW(dm().LoadSQL(table, KsApp().FormatScript(c.no, c.args) + c.where));
        }
        for (const auto& column : c.columns) EXPECT_NE(table.findField(column), nullptr) << column;
        if (c.rows) {
            EXPECT_GT(table.recordCount(), 0);
        }
    }
    for (int no : cases::kModuleScriptNumbers) EXPECT_TRUE(covered.count(no)) << "no case for script " << no;

    // Reading is all the scripts do: the module's connection wrote nothing.
    EXPECT_EQ(moduleWrites(), writesBefore);
}

TEST_F(CoreDmScripts, ScriptValuesAndOpenedScriptsMatchTheDatabase) {
    ks::Connection& db = host->core().db().connection();

    // Named queries are found through script 86.
    std::string id;
    dm().ScriptValue(86, {ks::quoteSql("Member.IDCard.Check")}, id);
    EXPECT_EQ(id, db.scalar("SELECT ID FROM KSQuery WHERE Name = 'Member.IDCard.Check'").asString());
    ASSERT_FALSE(id.empty());

    // The module's settings come back as its key=value lines.
    std::vector<std::string> lines;
    ASSERT_TRUE(dm().ScriptToList(87, {1, 1, 116001, 0}, {}, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"1.116001.16.0=6", "1.116001.17.0=1"}));

    // The member list with the screen's conditions, opened on a query.
    auto query = dm().NewQuery(false);
    dm().OpenScript(query.get(), 6445, false, {1});
    ASSERT_FALSE(query->eof());
    query->setSql(KsApp().FormatScript(6445, {5}) + " WHERE VBU01=" + std::to_string(samples.account));
    dm().ExecQuery(*query, true);
    ASSERT_FALSE(query->eof());
    EXPECT_EQ(query->fieldByName("VBU03").asString(), samples.accountNo);
    EXPECT_EQ(query->fieldByName("VCB04").asString(), samples.cardNo);
    query->next();
    EXPECT_TRUE(query->eof());

    // An account's bills, newest first, one line each.
    std::string bills;
    dm().ScriptValue(6446, {samples.account}, bills, true, "VBL01");
    std::string expected;
    const auto rows = db.select("SELECT VBL01 FROM VBL1 WHERE VBU01 = ? ORDER BY LedgerNo DESC",
                                {samples.account}).rows;
    ASSERT_GT(rows.size(), 1u);
    for (const auto& row : rows) expected += (expected.empty() ? "" : "\r\n") + row[0].asString();
    EXPECT_EQ(bills, expected);
}

}  // namespace
}  // namespace ksc::test
