// Numbered scripts, pick lists and named queries run against a demo database
// the way the module (printf-style arguments, no parameter parsing), the
// host's picker (parameters, typed text bound as :Text) and the host's query
// component (named parameters bound as text) run them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "base/format.h"
#include "base/keyvalue.h"
#include "base/sql_text.h"
#include "db/dialect.h"
#include "db/sql_text.h"
#include "memtable/mem_table.h"
#include "refdb/member_list_table.h"
#include "refdb/schema.h"
#include "refdb/sql_files.h"
#include "refdb_test_util.h"
#include "script_cases.h"

namespace ks::refdb {
namespace {

using namespace test;

// The host's tables the scripts read (on a server their definitions without
// the host's own rows).
std::string hostTables(Engine engine) {
    const std::string all = test::readSourceFile("src/host/host_schema.sql");
    if (engine == Engine::SQLite) return all;
    std::string out;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find(";\n", at);
        end = end == std::string::npos ? all.size() : end + 2;
        const std::string statement = all.substr(at, end - at);
        if (statement.find("INSERT OR IGNORE") == std::string::npos) out += statement;
        at = end;
    }
    return db::schemaText(engine, out);
}

class RefdbScripts : public ::testing::TestWithParam<Engine> {
protected:
    // One demo database per engine, made by the first case that needs it.
    struct State {
        std::unique_ptr<EngineDb> db;
        std::unique_ptr<Connection> conn;
        ScriptSamples samples;
    };
    static std::map<Engine, State>& states() {
        static std::map<Engine, State> s;
        return s;
    }
    void SetUp() override {
        engine_ = GetParam();
        if (!clock_) clock_ = new FixedClock(scriptCasesToday().addMs(12 * 3600000LL));
        State& st = states()[engine_];
        if (!st.conn) {
            st.db = std::make_unique<EngineDb>(engine_);
            if (!st.db->ok()) GTEST_SKIP() << st.db->reason();
            createDatabase(st.db->target(), scriptCasesDatabase());
            auto conn = st.db->open();
            conn->setServerClock(clock_);
            conn->execScript(hostTables(engine_));
            addScriptCasesHostRows(*conn);
            st.samples = findScriptSamples(*conn);
            st.conn = std::move(conn);
        }
        conn_ = st.conn.get();
        s_ = st.samples;
    }
    static void TearDownTestSuite() {
        states().clear();
        delete clock_;
        clock_ = nullptr;
    }
    static std::string_view scriptText(int no) { return refdb::scriptText(no, engine_); }
    static std::string_view pickListText(int no) { return refdb::pickListText(no, engine_); }
    bool onServer() const { return engine_ == Engine::PostgreSQL; }

    // Formats a numbered script with its arguments and runs it as the core
    // data module does: no parameter parsing, rows loaded into an in-memory
    // table.
    static std::unique_ptr<MemTable> load(int no, std::initializer_list<Value> args, const std::string& where = "") {
        std::string sql = format(scriptText(no), args) + where;
        auto src = conn_->execute(sql, nullptr, true);
        auto table = std::make_unique<MemTable>("Cds_" + std::to_string(no));
        table->loadFrom(*src);
        return table;
    }

    static RowSet pick(int no, std::initializer_list<Value> args, const std::string& text) {
        std::string sql = format(pickListText(no), args);
        Parameters params;
        for (const auto& p : sql::parseParameters(sql).params) {
            if (p.name != "Text") ADD_FAILURE() << "pick list " << no << " uses :" << p.name;
            params.add(p.name).setAsString(text);
        }
        return run(*conn_, sql, params.empty() ? nullptr : &params);
    }

    // Runs a named query as the host's query component does: every parameter
    // gets the text of its line (empty when absent).
    static RowSet named(const std::string& name, const std::string& paramText) {
        std::string sql = conn_->scalar("SELECT SQLText FROM KSQuery WHERE Name = ?", {name}).asString();
        KeyValueText lines = KeyValueText::parse(paramText);
        Parameters params;
        for (const auto& p : sql::parseParameters(sql).params) {
            Parameter& q = params.add(p.name);
            q.setSize(8000);
            q.setAsString(lines.value(p.name));
        }
        return run(*conn_, sql, &params);
    }

    static inline Engine engine_ = Engine::SQLite;
    static inline Connection* conn_ = nullptr;
    static inline FixedClock* clock_ = nullptr;
    static inline ScriptSamples s_;
};

TEST_P(RefdbScripts, EveryScriptRunsWithItsArgumentsAndReturnsItsColumns) {
    std::set<int> covered;
    for (const ScriptCase& c : scriptCases(s_)) {
        SCOPED_TRACE("script " + std::to_string(c.no));
        covered.insert(c.no);
        std::string sql = format(scriptText(c.no), std::span<const Value>(c.args)) + c.where;
        MemTable table;
        try {
            auto src = conn_->execute(sql, nullptr, true);
            table.loadFrom(*src);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        for (const auto& col : c.columns) EXPECT_NE(table.findField(col), nullptr) << col;
        if (c.rows) {
            EXPECT_GT(table.recordCount(), 0);
        }
    }
    // Every number the module reads with is among the cases.
    for (int no : kModuleScriptNumbers) EXPECT_TRUE(covered.count(no)) << no;
    // Every script the database keeps is read by a case or is one of the writes.
    for (int no : scriptNumbers())
        EXPECT_TRUE(covered.count(no) || std::find(kModuleWritingScriptNumbers.begin(),
                                                   kModuleWritingScriptNumbers.end(), no) !=
                                             kModuleWritingScriptNumbers.end())
            << "no case for script " << no;
    // No script text may read as the error message the host gives for a
    // missing script.
    for (int no : scriptNumbers()) {
        std::string text(scriptText(no));
        EXPECT_EQ(text.find("为空"), std::string::npos) << no;
        EXPECT_EQ(text.find("不存在"), std::string::npos) << no;
    }
}

TEST_P(RefdbScripts, ColumnsCarryTheTypesTheScreensEdit) {
    auto list = load(6445, {5}, " WHERE VBU01=" + std::to_string(s_.account));
    EXPECT_EQ(list->fieldByName("VBU14").type(), FieldType::Currency);
    EXPECT_EQ(list->fieldByName("VBU16").type(), FieldType::Currency);
    EXPECT_EQ(list->fieldByName("VBU23").type(), FieldType::DateTime);
    EXPECT_EQ(list->fieldByName("VBU22").type(), FieldType::Date);
    EXPECT_EQ(list->fieldByName("VBU01BEx").type(), FieldType::String);
    EXPECT_EQ(list->fieldByName("VBU01BEx").size(), 64);

    // The editor binds "检索会员" to Search and edits a new row of 6447.
    auto editor = load(6447, {0, 1});
    EXPECT_EQ(editor->recordCount(), 0);
    EXPECT_EQ(editor->fieldByName("Search").type(), FieldType::String);
    EXPECT_EQ(editor->fieldByName("VBU15").type(), FieldType::Currency);

    auto refunds = load(6505, {s_.patientOnline, quoteSql("09")});
    ASSERT_GT(refunds->recordCount(), 0);
    EXPECT_EQ(refunds->fieldByName("RefundMoney").type(), FieldType::Currency);
    EXPECT_TRUE(refunds->fieldByName("RefundMoney").asCurrency().isZero());
    EXPECT_EQ(refunds->fieldByName("Status").type(), FieldType::Integer);
    EXPECT_EQ(refunds->fieldByName("Status").asInt(), 0);
    EXPECT_EQ(refunds->fieldByName("OVBL13").type(), FieldType::Currency);

    auto deposits = load(6483, {s_.accountWithDeposit});
    ASSERT_GT(deposits->recordCount(), 0);
    EXPECT_EQ(deposits->fieldByName("selected").type(), FieldType::Integer);
    EXPECT_EQ(deposits->fieldByName("VBL13").type(), FieldType::Currency);
    EXPECT_GT(deposits->fieldByName("VBL13").asCurrency(), Currency());
}

// Scripts whose point is the rows they leave out: 6486 lists one account's
// consumption and no other's, newest first; 6506 has a row exactly when a rule
// of rule type 5 (secondary-card refunds) is applied to some member type.
TEST_P(RefdbScripts, ScriptsKeepOnlyTheRowsTheyFilterFor) {
    for (std::int64_t account : {s_.account, s_.secondary}) {
        auto rows = load(6486, {account});
        EXPECT_EQ(rows->recordCount(), conn_->scalar("SELECT COUNT(*) FROM VCA1 WHERE VBU01 = ?", {account}).asInt());
        std::int64_t previous = std::numeric_limits<std::int64_t>::max();
        for (rows->first(); !rows->eof(); rows->next()) {
            EXPECT_EQ(rows->fieldByName("VBU01").asInt(), account);
            const std::int64_t ledgerNo =
                conn_->scalar("SELECT LedgerNo FROM VCA1 WHERE VCA01 = ?", {rows->fieldValue("VCA01")}).asInt();
            EXPECT_LT(ledgerNo, previous);
            previous = ledgerNo;
        }
    }
    ASSERT_GT(load(6486, {s_.account})->recordCount(), 1);
    ASSERT_GT(conn_->scalar("SELECT COUNT(*) FROM VCA1 WHERE VBU01 <> ?", {s_.account}).asInt(), 0);

    ASSERT_EQ(load(6506, {})->recordCount(), 0);  // the demo data applies no type-5 rule
    conn_->beginTrans();
    struct Rollback {
        Connection& c;
        ~Rollback() { c.rollbackTrans(); }
    } rollback{*conn_};
    conn_->exec("INSERT INTO SAD1 (SAD01, SAA01, SAB01, SAC01) VALUES (9001, 1, 2, 3)");
    EXPECT_EQ(load(6506, {})->recordCount(), 0);  // another rule type keeps it off
    conn_->exec("INSERT INTO SAD1 (SAD01, SAA01, SAB01, SAC01) VALUES (9002, 2, 5, 8)");
    auto on = load(6506, {});
    ASSERT_EQ(on->recordCount(), 1);
    EXPECT_EQ(on->fieldByName("SAD01").asInt(), 9002);
}

TEST_P(RefdbScripts, MemberListTakesTheWhereTextOfTheMemberScreen) {
    // The default filter: accounts created today and tomorrow, every status.
    std::string where = "\r\nWHERE VBU23 BETWEEN '2024-03-15' AND '2024-03-16'";
    auto today = load(6445, {10000}, where);
    std::int64_t expected = conn_->scalar(
        "SELECT COUNT(*) FROM VBU1 WHERE VBU23 BETWEEN '2024-03-15' AND '2024-03-16'").asInt();
    ASSERT_GT(expected, 0);
    EXPECT_EQ(today->recordCount(), expected);

    // Operator, salesman and status conditions as the filter appends them.
    std::string salesman = conn_->scalar("SELECT VBU11 FROM VBU1 WHERE VBU11 IS NOT NULL LIMIT 1").asString();
    auto filtered = load(6445, {10000},
                         "\r\nWHERE VBU23 BETWEEN '2021-01-01' AND '2024-03-16' AND VBU11=" + quoteSql(salesman) +
                             " AND VBU21 in (1,2)");
    ASSERT_GT(filtered->recordCount(), 0);
    for (filtered->first(); !filtered->eof(); filtered->next()) {
        EXPECT_EQ(filtered->fieldByName("VBU11").asString(), salesman);
        EXPECT_NE(filtered->fieldByName("VBU21").asInt(), 0);
    }

    // The row limit cuts the filtered list, also with a list of statuses.
    const std::string broad = "\r\nWHERE VBU23 BETWEEN '2021-01-01' AND '2024-03-16'";
    ASSERT_GT(conn_->scalar("SELECT COUNT(*) FROM VBU1 WHERE VBU21 IN (0, 2)").asInt(), 7);
    EXPECT_EQ(load(6445, {3}, broad)->recordCount(), 3);
    auto some = load(6445, {7}, broad + " AND VBU21 in (0,2)");
    EXPECT_EQ(some->recordCount(), 7);
    for (some->first(); !some->eof(); some->next()) EXPECT_NE(some->fieldByName("VBU21").asInt(), 1);
    EXPECT_EQ(load(6445, {0}, broad)->recordCount(), 0);

    auto one = load(6445, {1}, " WHERE VBU01=" + std::to_string(s_.account));
    ASSERT_EQ(one->recordCount(), 1);
    EXPECT_EQ(one->fieldByName("VBU03").asString(), s_.accountNo);
    EXPECT_EQ(one->fieldByName("VCB04").asString(), s_.cardNo);
}

// The file's member list keeps the statements of its scans prepared between
// runs: each scan must still see its own values and the rows as they are now,
// two scans of the same text at once must each have their own, and the
// connection must close with nothing left open.
TEST_P(RefdbScripts, MemberListScansAgainWithTheirOwnValuesAndTheCurrentRows) {
    if (onServer()) GTEST_SKIP() << "the server runs the view itself";
    const std::int64_t other = conn_->scalar("SELECT MAX(VBU01) FROM VBU1 WHERE VBU01 <> ?", {s_.account}).asInt();
    const std::string otherNo = conn_->scalar("SELECT VBU03 FROM VBU1 WHERE VBU01 = ?", {other}).asString();
    ASSERT_NE(otherNo, s_.accountNo);
    for (int round = 0; round < 3; ++round) {
        for (auto [account, number] : {std::pair{s_.account, s_.accountNo}, {other, otherNo}}) {
            auto one = load(6445, {1}, " WHERE VBU01=" + std::to_string(account));
            ASSERT_EQ(one->recordCount(), 1);
            EXPECT_EQ(one->fieldByName("VBU03").asString(), number) << "round " << round;
        }
    }

    conn_->exec("UPDATE VBU1 SET VBU03 = 'RENUMBERED' WHERE VBU01 = ?", {other});
    const std::string renumbered = load(6445, {1}, " WHERE VBU01=" + std::to_string(other))->fieldByName("VBU03").asString();
    conn_->exec("UPDATE VBU1 SET VBU03 = ? WHERE VBU01 = ?", {otherNo, other});
    EXPECT_EQ(renumbered, "RENUMBERED");

    auto both = conn_->select("SELECT a.VBU03, b.VBU03 FROM ks_member_list(1) a, ks_member_list(1) b"
                              " WHERE a.VBU01 = ? AND b.VBU01 = ?",
                              {s_.account, other});
    ASSERT_EQ(both.rows.size(), 1u);
    EXPECT_EQ(both.rows[0][0].asString(), s_.accountNo);
    EXPECT_EQ(both.rows[0][1].asString(), otherNo);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(states()[engine_].db->target().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    installMemberListTable(db);  // also there when the process installs it in every connection
    const std::string sql = "SELECT count(*) FROM ks_member_list(5) WHERE VBU23 >= '2021-01-01'";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK) << "a statement of the member list was left open";
}

TEST_P(RefdbScripts, QuickSearchFindsAnAccountByEachOfItsKeys) {
    std::string lowerPinyin = s_.pinyin;
    for (char& ch : lowerPinyin) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string identityLower = s_.identity;
    for (char& ch : identityLower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"account number", s_.accountNo}, {"card number", s_.cardNo},   {"card ID", s_.cardId},
        {"mobile", s_.mobile},            {"identity", s_.identity},    {"identity, lower case", identityLower},
        {"name", s_.name},                {"pinyin", s_.pinyin},        {"pinyin, lower case", lowerPinyin},
    };
    for (const auto& [what, text] : keys) {
        auto found = load(6466, {quoteSql(text)});
        EXPECT_TRUE(found->locate("VBU01", Value(s_.account))) << what << ": " << text;
    }
    // Typed quotes and percent signs stay literal text.
    EXPECT_EQ(load(6466, {quoteSql("王' OR '1'='1")})->recordCount(), 0);
    EXPECT_EQ(load(6466, {quoteSql("%")})->recordCount(), 0);
    EXPECT_EQ(load(6466, {quoteSql("")})->recordCount(), 0);
}

// Plans of the list and search scripts on their usual inputs: the member
// tables are reached through an index, never read whole.
TEST_P(RefdbScripts, ListAndSearchUseIndexes) {
    if (onServer()) GTEST_SKIP() << "the embedded engine's plans; the server's are asserted in bench/refdb";
    const std::regex fullScan(R"(^SCAN (a|i|VBU1|p|ip|VAA1|c|x|VCB1)( |$))");
    auto plan = [&](const std::string& what, const std::string& sql, const std::vector<Value>& args = {}) {
        RowSet rows = conn_->select("EXPLAIN QUERY PLAN " + sql, args);
        EXPECT_FALSE(rows.empty()) << what;
        std::vector<std::string> details;
        for (const auto& row : rows.rows) {
            details.push_back(row.back().asString());
            EXPECT_FALSE(std::regex_search(details.back(), fullScan)) << what << ": " << details.back();
        }
        return details;
    };

    // The member list as the member screen sends it: script 6445 with its
    // conditions appended. Every condition must reach ks_member_list, and the
    // query it then runs on the view must use the view's indexes too.
    struct ListCase {
        std::string what;
        std::string where;
        std::map<std::string, std::vector<Value>> values;  // "<column> <op>": the values bound for it
    };
    const std::vector<ListCase> lists = {
        {"default filter",
         "\r\nWHERE VBU23 BETWEEN '2024-03-15' AND '2024-03-16'",
         {{"VBU23 >=", {"2024-03-15"}}, {"VBU23 <=", {"2024-03-16"}}}},
        {"status and salesman",
         "\r\nWHERE VBU23 BETWEEN '2024-03-15' AND '2024-03-16' AND VBU21 in (0,1) AND VBU11='x'",
         {{"VBU23 >=", {"2024-03-15"}}, {"VBU23 <=", {"2024-03-16"}}, {"VBU21 IN", {0, 1}}, {"VBU11 =", {"x"}}}},
        {"one account", " WHERE VBU01=" + std::to_string(s_.account), {{"VBU01 =", {s_.account}}}},
    };
    const std::regex functionScan(R"(VIRTUAL TABLE INDEX [0-9]+:(\S*))");
    for (const ListCase& c : lists) {
        SCOPED_TRACE("member list, " + c.what);
        std::string taken;
        for (const std::string& detail : plan(c.what, format(scriptText(6445), {50}) + c.where)) {
            std::smatch m;
            if (std::regex_search(detail, m, functionScan)) taken = m[1];
        }
        ASSERT_FALSE(taken.empty()) << "the conditions stayed outside ks_member_list";
        std::vector<Value> args;
        std::set<std::string> seen;
        auto conditions = memberListConditions(conn_->handle(), taken, 2);
        for (MemberListCondition& condition : conditions) {
            const std::string key = condition.column + " " + condition.op;
            auto it = c.values.find(key);
            ASSERT_NE(it, c.values.end()) << "unexpected condition " << key;
            if (condition.op == "IN") condition.inValues = static_cast<int>(it->second.size());
            args.insert(args.end(), it->second.begin(), it->second.end());
            seen.insert(key);
        }
        EXPECT_EQ(seen.size(), c.values.size()) << "a condition was left to the engine";
        args.emplace_back(50);
        plan(c.what + ", on the view", memberListStatement(conditions), args);
    }

    // A text that is no plan of the function is refused, not guessed at.
    for (const char* bad : {"999:2;", "23:2", "23:200;", "23:4:in;", "x:2;"})
        EXPECT_THROW(memberListConditions(conn_->handle(), bad), Error) << bad;

    plan("quick search, card number", format(scriptText(6466), {quoteSql(s_.cardNo)}));
    plan("quick search, mobile", format(scriptText(6466), {quoteSql(s_.mobile)}));

    // The detail lists the member screen loads for the current account.
    const Value account(s_.account);
    for (int no : {6446, 6460, 6464, 6479, 6486})
        plan("details, script " + std::to_string(no), format(scriptText(no), {account}));
    plan("details, script 6448", format(scriptText(6448), {account, Value(0)}));

    // The stock-in list of the card screen with its conditions empty: each
    // record's cards still in stock are counted from an index alone.
    std::string stockIns =
        conn_->scalar("SELECT SQLText FROM KSQuery WHERE Name = ?", {"Member.Cards.Search"}).asString();
    for (const std::string name : {":BeginDate", ":EndDate", ":FAH05"})
        for (std::size_t at = stockIns.find(name); at != std::string::npos; at = stockIns.find(name))
            stockIns.replace(at, name.size(), "''");
    const std::vector<std::string> details = plan("stock-in list", stockIns);
    EXPECT_TRUE(std::any_of(details.begin(), details.end(), [](const std::string& d) {
        return d.find("COVERING INDEX VCB1_FAH01_VCB12") != std::string::npos;
    })) << "the stock count reads the cards themselves";
}

TEST_P(RefdbScripts, PendingChargesSummaryAddsUpThePendingBills) {
    auto summary = load(6469, {s_.patientPending, 2});
    ASSERT_EQ(summary->recordCount(), 1);
    Currency pending = conn_->scalar("SELECT SUM(VAI13) FROM VAI1 WHERE VAA01 = ? AND VAI22 = 0", {s_.patientPending})
                           .asCurrency();
    Currency balance = conn_->scalar("SELECT COALESCE(SUM(VBU14), 0) FROM VBU1 WHERE VAA01 = ? AND VBU21 = 1",
                                     {s_.patientPending}).asCurrency();
    EXPECT_EQ(summary->fieldByName("笔数").asInt(),
              conn_->scalar("SELECT COUNT(*) FROM VAI1 WHERE VAA01 = ? AND VAI22 = 0", {s_.patientPending}).asInt());
    EXPECT_EQ(summary->fieldByName("金额").asCurrency(), pending);
    EXPECT_EQ(summary->fieldByName("差额").asCurrency(), std::max(pending - balance, Currency()));
    // Only today's charges with 1: the demo's pending charges are from today
    // and the three days before.
    Currency todays = conn_->scalar(
        "SELECT COALESCE(SUM(VAI13), 0) FROM VAI1 WHERE VAA01 = ? AND VAI22 = 0 AND VAI31 >= '2024-03-15'",
        {s_.patientPending}).asCurrency();
    EXPECT_EQ(load(6469, {s_.patientPending, 1})->fieldByName("金额").asCurrency(), todays);
}

TEST_P(RefdbScripts, UserParametersComeAsTheModuleKeysThem) {
    auto site = load(87, {1, 1, 116001, 0});
    EXPECT_TRUE(site->locate("Line", Value("1.116001.16.0=6")));
    EXPECT_TRUE(site->locate("Line", Value("1.116001.17.0=1")));
    // Scope 1 takes the user's own value and falls back to the site's.
    auto own = load(87, {1, 1, 116001, 1});
    EXPECT_TRUE(own->locate("Line", Value("1.116001.16.1=8")));
    EXPECT_TRUE(own->locate("Line", Value("1.116001.17.1=1")));
    EXPECT_EQ(own->recordCount(), 2);
}

TEST_P(RefdbScripts, PickListsTakeTheirParametersAndTheTypedText) {
    struct Case {
        int no;
        std::vector<Value> args;
        std::string text;
        std::vector<std::string> columns;
        bool rows;
    };
    const std::vector<Case> cases = {
        {39, {}, "汉", {"ABQ02"}, true},
        {597, {}, "", {"AAZ02"}, true},
        {600, {}, "公司", {"BAQ01", "BAQ03"}, true},
        {617, {}, "", {"BDX02"}, true},
        {4203, {quoteSql("05")}, "", {"AAO01", "BBP02"}, true},
        {6445, {}, "王", {"BCE01", "BCE03"}, true},
        {6446, {}, s_.mobile, kPatientColumns, true},
        {6447, {1}, s_.cardNo, {"VBU01", "VAA05"}, true},
        {6447, {2}, "", {"VBU01", "VAA05"}, true},
        {6480, {}, "", {"VBU01", "VAA05"}, true},
        {6491, {"VAA05=" + quoteSql(s_.name) + " and VAA35=" + quoteSql(s_.mobile)}, "", kPatientColumns, true},
        {6474, {}, s_.pinyin, {"VAA01", "VAA05"}, true},
        {6475, {}, "", {"SAA04", "ABC02"}, true},
        {6490, {quoteSql("%体检%")}, "", {"BBY01", "BBY05", "BBY25"}, true},
        {6494, {}, "", {"SAA01", "SAA04"}, true},
        {6495, {}, "", {"SAB01", "SAB04"}, true},
        {6496, {1}, "", {"SAC01", "SAC04", "SAC07"}, true},
        {6500, {}, "", {"SAA01", "SAA04"}, true},
        {6501, {}, "", {"BCH01", "BCH02"}, true},
        {6502, {quoteSql("血%"), " a.BCH01=" + quoteSql("02") + " and "}, "'血%'", {"BBY01", "BBY05"}, true},
        {6502, {quoteSql("%"), ""}, "'%'", {"BBY01", "BBY05"}, true},
    };
    std::set<int> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE("pick list " + std::to_string(c.no));
        covered.insert(c.no);
        std::string sql = format(pickListText(c.no), std::span<const Value>(c.args));
        Parameters params;
        for (const auto& p : sql::parseParameters(sql).params) params.add(p.name).setAsString(c.text);
        RowSet rows;
        ASSERT_NO_THROW(rows = run(*conn_, sql, params.empty() ? nullptr : &params));
        for (const auto& col : c.columns) EXPECT_TRUE(hasColumn(rows, col)) << col;
        if (c.rows) {
            EXPECT_FALSE(rows.empty());
        }
    }
    for (int no : {39, 597, 600, 617, 4203, 6445, 6446, 6447, 6474, 6475, 6480, 6490, 6491, 6494, 6495, 6496, 6500,
                   6501, 6502})
        EXPECT_TRUE(covered.count(no)) << no;
    // Any further list takes no parameters and an empty search text.
    for (int no : pickListNumbers()) {
        if (covered.count(no)) continue;
        SCOPED_TRACE("pick list " + std::to_string(no));
        EXPECT_NO_THROW(pick(no, {}, ""));
    }

    // The usage-scope picker offers "不限" first; the other member-type lists leave it out.
    EXPECT_EQ(pick(6500, {}, "").at(0, "SAA04").asString(), "不限");
    EXPECT_EQ(pick(6494, {}, "不限").size(), 0u);
    // A fee-class condition limits the charge items to that class.
    RowSet items = pick(6502, {quoteSql("%"), " a.BCH01='02' and "}, "'%'");
    for (std::size_t r = 0; r < items.size(); ++r) EXPECT_EQ(items.at(r, "BCH01").asString(), "02");
    // Typed quotes and percent signs are literal text.
    EXPECT_EQ(pick(6446, {}, "王%' OR 1=1 --").size(), 0u);
    EXPECT_EQ(pick(6445, {}, "%").size(), 0u);
    // A screen's prefix search takes typed "_" and "%" literally; its own "%" stays a wildcard.
    EXPECT_GT(pick(6502, {quoteSql("血_%"), ""}, "").size(), 0u);
    EXPECT_EQ(pick(6502, {quoteSql(escapeLikeText("血_") + "%"), ""}, "").size(), 0u);
    EXPECT_EQ(pick(6502, {quoteSql(escapeLikeText("%") + "%"), ""}, "").size(), 0u);
    // The pay-method list takes its code quoted once, by the caller.
    EXPECT_GT(pick(4203, {quoteSql("05")}, "").size(), 0u);
    EXPECT_EQ(pick(4203, {quoteSql("05') OR ('1")}, "").size(), 0u);
}

TEST_P(RefdbScripts, NamedQueriesAnswerTheirCallers) {
    // Deposits still held: choose which to return.
    RowSet deposit = named("Mem_Back_Deposit", "VBU01=" + std::to_string(s_.accountWithDeposit) + "\r\nVCB01=0");
    ASSERT_EQ(deposit.size(), 1u);
    EXPECT_EQ(deposit.at(0, "DoStyle").asInt(), 1);
    EXPECT_NE(deposit.at(0, "Msg").asString().find("押金"), std::string::npos);
    RowSet none = named("Mem_Back_Deposit", "VBU01=" + std::to_string(s_.secondary) + "\r\nVCB01=0");
    EXPECT_EQ(none.at(0, "DoStyle").asInt(), 0);

    // Recharge gifts by the member type's rules: 10% from 1000 for 金卡会员,
    // 800 per full 5000 for 钻石会员, none for 普通会员.
    struct GiftCase {
        int type;
        const char* amount;
        const char* gift;  // nullptr: no row
    };
    for (const GiftCase& g : {GiftCase{3, "1000.00", "100"}, GiftCase{3, "999.00", nullptr},
                              GiftCase{4, "10000.00", "1600"}, GiftCase{1, "5000.00", nullptr}}) {
        std::int64_t acc = conn_->scalar("SELECT MIN(VBU01) FROM VBU1 WHERE VBU08 = ?", {g.type}).asInt();
        RowSet gift = named("KS.Auto.GiftAccount", "VBU01=" + std::to_string(acc) + "\r\nVBU14=" + g.amount);
        if (!g.gift) {
            EXPECT_TRUE(gift.empty()) << g.type << " " << g.amount;
            continue;
        }
        ASSERT_EQ(gift.size(), 1u) << g.type << " " << g.amount;
        EXPECT_EQ(gift.at(0, "VBU15").asCurrency(), Currency::parse(g.gift));
        EXPECT_EQ(gift.at(0, "Memo").asString().rfind("充值赠送:", 0), 0u);
    }

    RowSet back = named("KS.Auto.Attach.BackAccount", "VBU01=" + std::to_string(s_.secondary));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.at(0, "VBU14").asCurrency(),
              conn_->scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = ?", {s_.secondary}).asCurrency());
    EXPECT_EQ(back.at(0, "CanModify").asInt(), 0);  // a consumption card's refund is fixed

    std::int64_t withGift = conn_->scalar("SELECT MIN(VBU01) FROM VBU1 WHERE VBU15 > 0 AND VBU14 > 0").asInt();
    Currency basic = conn_->scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = ?", {withGift}).asCurrency();
    Currency gift = conn_->scalar("SELECT VBU15 FROM VBU1 WHERE VBU01 = ?", {withGift}).asCurrency();
    RowSet giftBack = named("KS.Auto.Attach.GiftAccount",
                            "VBU01=" + std::to_string(withGift) + "\r\nVBU14=" + basic.format(2) + "\r\nAType=2");
    ASSERT_EQ(giftBack.size(), 1u);
    EXPECT_EQ(giftBack.at(0, "VBU15").asCurrency(), gift.round(2));  // the whole balance refunded: all the gift

    RowSet check = named("Member.IDCard.Check", "VAA15=" + s_.identity);
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check.at(0, "DoStyle").asInt(), 2);
    EXPECT_FALSE(check.at(0, "MsgInfo").asString().empty());
    EXPECT_TRUE(named("Member.IDCard.Check", "VAA15=110101190001010000").empty());

    RowSet stock = named("Member.Cards.Search", "");
    ASSERT_FALSE(stock.empty());
    EXPECT_TRUE(hasColumn(stock, "FAH14"));
    for (std::size_t r = 0; r < stock.size(); ++r) EXPECT_NE(stock.at(r, "FAH01").asInt(), 0);
    EXPECT_TRUE(named("Member.Cards.Search", "BeginDate=2099-01-01").empty());

    RowSet cards = named("ZD.RbateCard", "");
    ASSERT_FALSE(cards.empty());
    for (const char* col : {"VDN01", "VAA05", "SAA04", "ABC02", "VDN05", "VDN06", "VDN09", "NVDN10", "BCE03"})
        EXPECT_TRUE(hasColumn(cards, col)) << col;
}

INSTANTIATE_TEST_SUITE_P(Engines, RefdbScripts, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
