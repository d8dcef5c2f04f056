// Numbered scripts, pick lists and named queries run against a demo database
// the way the module (printf-style arguments, no parameter parsing), the
// host's picker (parameters, typed text bound as :Text) and the host's query
// component (named parameters bound as text) run them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>

#include "base/format.h"
#include "base/keyvalue.h"
#include "base/sql_text.h"
#include "db/sql_text.h"
#include "memtable/mem_table.h"
#include "refdb/schema.h"
#include "refdb/sql_files.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::hasColumn;
using test::run;
using test::ScratchDb;

const DateTime kToday = DateTime::fromDate(2024, 3, 15);

// Sample keys of the demo data that the cases below pass as arguments.
struct Samples {
    std::int64_t account = 0, accountWithDeposit = 0, depositCard = 0, mainAccount = 0, secondary = 0;
    std::int64_t introduced = 0, memberBatch = 0, storedBatch = 0, patientPending = 0, patientTerminal = 0;
    std::int64_t patientOnline = 0, discountCard = 0;
    std::string identity, accountNo, cardNo, cardId, mobile, name, pinyin;
};

class RefdbScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new ScratchDb;
        clock_ = new FixedClock(kToday.addMs(12 * 3600000LL));
        CreateOptions options;
        options.demoPatients = 400;
        options.demo.seed = 7;
        options.demo.today = kToday;
        createDatabase(db_->path(), options);
        conn_ = db_->open().release();
        conn_->setServerClock(clock_);
        conn_->execScript(test::readSourceFile("src/host/host_schema.sql"));
        conn_->exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES"
                    " (1, 116001, 16, 0, '密码长度', '6'), (1, 116001, 16, 1, '密码长度', '8'),"
                    " (1, 116001, 17, 0, '必须输入密码', '1'), (100, 116001, 101, 1, 'col_VAA05', '1;1;1')");
        conn_->exec("INSERT INTO KSWorkstationView (HostName, ViewName, AppMode) VALUES ('WS01', 'RegistrationView', 256)");

        Connection& c = *conn_;
        auto one = [&](const char* sql) { return c.scalar(sql).asInt(); };
        s_.account = one("SELECT a.VBU01 FROM VBU1 a WHERE a.VBU21 = 1 AND EXISTS (SELECT 1 FROM VBL1 b WHERE b.VBU01 = a.VBU01)"
                         " AND EXISTS (SELECT 1 FROM VCA1 v WHERE v.VBU01 = a.VBU01) AND a.VAA01 IS NOT NULL ORDER BY a.VBU01 LIMIT 1");
        s_.accountWithDeposit = one("SELECT VBU01 FROM VBU1 WHERE VBU16 > 0 AND VBU21 = 1 ORDER BY VBU01 LIMIT 1");
        s_.depositCard = one(("SELECT VCB01 FROM VBL1 WHERE VBL13C > 0 AND VBU01 = " + std::to_string(s_.accountWithDeposit)).c_str());
        s_.secondary = one("SELECT VBU01 FROM VBU1 WHERE VBU01A <> 0 ORDER BY VBU01 LIMIT 1");
        s_.mainAccount = one(("SELECT VBU01A FROM VBU1 WHERE VBU01 = " + std::to_string(s_.secondary)).c_str());
        s_.introduced = one("SELECT VBU01B FROM VBU1 WHERE VBU01B <> 0 ORDER BY VBU01 LIMIT 1");
        s_.memberBatch = one("SELECT MIN(FAH01) FROM FAH1 WHERE FAH05 = 1 AND FAH01 <> 0");
        s_.storedBatch = one("SELECT MIN(FAH01) FROM FAH1 WHERE FAH05 = 2");
        s_.patientPending = one("SELECT VAA01 FROM VAI1 WHERE VAI22 = 0 ORDER BY VAA01 LIMIT 1");
        s_.patientTerminal = one("SELECT VAA01 FROM FAF1 WHERE VAA01 IS NOT NULL ORDER BY FAF01 LIMIT 1");
        s_.patientOnline = one("SELECT VAA01 FROM VBL1 WHERE VBL15 = '09' AND VBL11 IS NOT NULL AND VAA01 IS NOT NULL ORDER BY VBL01 LIMIT 1");
        s_.discountCard = one("SELECT MIN(VDN01) FROM VDN1");
        RowSet acc = c.select("SELECT * FROM vMemberList WHERE VBU01 = ?", {s_.account});
        s_.identity = acc.at(0, "VAA15").asString();
        s_.accountNo = acc.at(0, "VBU03").asString();
        s_.cardNo = acc.at(0, "VCB04").asString();
        s_.cardId = c.scalar("SELECT VCB02 FROM VCB1 WHERE VCB01 = ?", {acc.at(0, "VCB01")}).asString();
        s_.mobile = acc.at(0, "VAA35").asString();
        s_.name = acc.at(0, "VAA05").asString();
        s_.pinyin = acc.at(0, "ABBRP").asString();
    }
    static void TearDownTestSuite() {
        delete conn_;
        delete db_;
        delete clock_;
    }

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

    static inline ScratchDb* db_ = nullptr;
    static inline Connection* conn_ = nullptr;
    static inline FixedClock* clock_ = nullptr;
    static inline Samples s_;
};

const std::vector<std::string> kMemberColumns = {
    "VBU01", "VBU03", "VCB01", "VCB04", "VBU07", "VBU08", "VBU11", "VBU12", "VBU13", "VBU14", "VBU15", "VBU16",
    "VBU17", "VBU19", "VBU21", "VBU22", "VBU23", "VBU27", "VBU28", "VBU30", "VBU01A", "VBU01B", "VBU01BEx",
    "BCE01A", "BCE03A", "BCE03B", "BEP06B", "BAQ01A", "BAQ03A", "IAA01", "IAK05", "VAA01", "VAA02", "VAA03",
    "VAA04", "VAA05", "ABW01", "VAA10", "AAU01", "AAU02", "VAA12", "ACK01", "VAA14", "VAA15", "VAA16", "BDP02",
    "ABC02", "ABQ02", "BDX02", "VAA33", "VAA34", "VAA35", "VAA40", "VAA41", "VAA44", "VAA47", "Expand1",
    "Expand2", "Expand3", "Expand4", "Expand5", "Expand6", "Expand7", "Expand8", "Expand9", "Expand10"};

const std::vector<std::string> kPatientColumns = {"VAA01", "VAA05", "ABW01", "VAA10", "AAU01", "VAA12", "ACK01",
                                                  "VAA14", "VAA15", "VAA16", "BDP02", "ABC02", "ABQ02", "BDX02",
                                                  "VAA33", "VAA34", "VAA35", "VAA40", "VAA41", "VAA44", "VAA47"};

std::vector<std::string> plus(std::vector<std::string> a, std::initializer_list<const char*> more) {
    for (const char* m : more) a.emplace_back(m);
    return a;
}

TEST_F(RefdbScripts, EveryScriptRunsWithItsArgumentsAndReturnsItsColumns) {
    const Samples& s = s_;
    const std::string filter = "\r\nWHERE VBU23 BETWEEN '2021-03-15' AND '2024-03-16'";
    struct Case {
        int no;
        std::vector<Value> args;
        std::vector<std::string> columns;
        bool rows;  // the demo data has rows for these arguments
        std::string where = {};
    };
    const std::vector<std::string> bills = {"VBL01", "VBL02", "VBL03", "VBL05", "VBL13", "VBL12", "VBL14", "VBL19",
                                            "BCE02", "BCE03", "VAA01"};
    const std::vector<std::string> consumption = {"VCA01", "VAI01", "VCA07", "VCA09", "VCA10", "VCA20", "VBU17",
                                                  "VBU14", "VBU15", "BCE03", "VCA18", "VCA19"};
    const std::vector<std::string> cards = {"VCB01", "VCB02", "VCB03", "VCB04", "BCE03", "VCB12", "VCB15", "VCB16",
                                            "VCB17"};
    const std::vector<std::string> payMethods = {"BBP01", "BBP02", "AAO01", "BBP09", "ISDEF"};
    const std::vector<Case> cases = {
        {86, {quoteSql("ZD.RbateCard")}, {"ID"}, true},
        {87, {1, 1, 116001, 0}, {"Line"}, true},
        {505, {quoteSql("WS01"), quoteSql("RegistrationView")}, {"AppMode"}, true},
        {1485, {quoteSql("会员充值")}, {"id", "Name", "xDefault"}, true},
        {2251, {}, {"IAA01", "IAA03", "ROWNR"}, true},
        {4203, {quoteSql("05")}, payMethods, true},
        {6473, {quoteSql("05")}, payMethods, true},
        {6503, {quoteSql("05")}, payMethods, true},
        {6445, {50}, kMemberColumns, true, filter},
        {6466, {quoteSql(s.accountNo)}, kMemberColumns, true},
        {6446, {s.account}, bills, true},
        {6447, {s.account, 1}, plus(kMemberColumns, {"VBU09", "Search"}), true},
        {6448, {s.account, 0}, plus(cards, {"VCB21", "BCE03A"}), true},
        {6450, {quoteSql(""), 0}, {"VCB04", "VAA05", "VBU14"}, false},
        {6459, {s.memberBatch}, cards, true},
        {6460, {s.account}, consumption, true},
        {6462, {}, {"SAA01", "SAA04", "ABC02"}, true},
        {6463, {}, {"SAK03", "BCE01", "BCE03", "SAK06", "SAK08"}, false},
        {6464, {s.introduced}, {"Types", "VBU03", "Level", "VAA05", "VAA35", "VAA33"}, true},
        {6468, {s.patientPending, 0}, kPatientColumns, true},
        {6469, {s.patientPending, 2}, {"笔数", "金额", "余额", "差额"}, true},
        {6470, {s.patientTerminal}, {"FAF01"}, true},
        {6472, {quoteSql(s.identity)}, {"VAA01", "VAA05"}, true},
        {6476, {s.discountCard}, {"VDN01", "VAA01", "VAA05", "SAA04", "ABC02", "VDN05", "VDN06"}, true},
        {6477, {}, {"FieldName", "Des", "Selected", "MustInput", "CanEdit", "ImeName", "RowNo"}, true},
        {6479, {s.mainAccount},
         {"VBU01", "VCB04", "VBU14", "VBU15", "VAA05", "ABW02", "VAA10", "VAA35", "BCE03A", "VEB09", "VBU12", "VBU07"},
         true},
        {6481, {s.secondary}, {"VBL01"}, true},
        {6483, {s.accountWithDeposit}, {"selected", "VCB04", "VBL13"}, true},
        {6484, {s.accountWithDeposit, s.depositCard}, {"selected", "VCB04", "VBL13"}, true},
        {6485, {s.secondary}, {"VAA05", "VCB04", "VBU14", "VBU15", "VEB09", "VBU12", "VBU13"}, true},
        {6486, {s.secondary}, consumption, false},
        {6487, {}, {"SAE02", "SAE03", "SAE07"}, true},
        {6488, {1}, {"SAE02", "SAE03", "SAE06", "SAE07", "ABBRP", "ABBRW"}, true},
        {6489, {1}, {"BBY01", "BBY05", "SAF05", "SAF04", "AMoney"}, true},
        {6493, {}, {"SAD01", "SAA04", "SAB04", "SAC04", "SAD05", "SAD06", "SAD07"}, true},
        {6497, {1},
         {"SAD01", "SAA01", "SAA04", "SAB01", "SAB04", "SAC01", "SAC04", "SAC07", "SAC08", "SAD05", "SAD06", "SAD07"},
         true},
        {6498, {}, {"SAM01", "SAA04", "NSAM03", "NACF01", "BCH02", "BBY05", "SAM07", "SAM08"}, true},
        {6499, {1}, {"SAM01", "SAA01", "SAA04", "SAM03", "ACF01", "BCH01", "BCH02", "BBY01", "BBY05", "SAM07", "SAM08"},
         true},
        {6504, {s.storedBatch}, plus(cards, {"VBU14", "VBU15", "VBU01"}), true},
        {6505, {s.patientOnline, quoteSql("09")},
         {"VBL01", "VBL11", "VBL13", "OVBL13", "RefundMoney", "Status", "VBU01", "VBU14", "VBU15", "VBU07"}, true},
        {6506, {}, {"SAD01"}, false},
        {6507, {s.secondary}, {"RefundMoney"}, true},
        {10189, {1, 100, 116001, 100, 300}, {"ParamNo", "Name", "Value"}, true},
    };

    std::set<int> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE("script " + std::to_string(c.no));
        covered.insert(c.no);
        std::string sql = format(scriptText(c.no), std::span<const Value>(c.args)) + c.where;
        auto src = conn_->execute(sql, nullptr, true);
        MemTable table;
        ASSERT_NO_THROW(table.loadFrom(*src));
        for (const auto& col : c.columns) EXPECT_NE(table.findField(col), nullptr) << col;
        if (c.rows) {
            EXPECT_GT(table.recordCount(), 0);
        }
    }
    // Every number the module reads with is among the cases.
    for (int no : {86, 87, 505, 1485, 2251, 4203, 6473, 6503, 6445, 6466, 6446, 6447, 6448, 6450, 6459, 6460, 6462,
                   6463, 6464, 6468, 6469, 6470, 6472, 6476, 6477, 6479, 6481, 6483, 6484, 6485, 6486, 6487, 6488, 6489,
                   6493, 6497, 6498, 6499, 6504, 6505, 6506, 6507, 10189})
        EXPECT_TRUE(covered.count(no)) << no;
    // No script text may read as the error message the host gives for a
    // missing script.
    for (int no : scriptNumbers()) {
        std::string text(scriptText(no));
        EXPECT_EQ(text.find("为空"), std::string::npos) << no;
        EXPECT_EQ(text.find("不存在"), std::string::npos) << no;
    }
}

TEST_F(RefdbScripts, ColumnsCarryTheTypesTheScreensEdit) {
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

TEST_F(RefdbScripts, MemberListTakesTheWhereTextOfTheMemberScreen) {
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

TEST_F(RefdbScripts, QuickSearchFindsAnAccountByEachOfItsKeys) {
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

// Plans of the list and search scripts on their usual inputs: VBU1 is reached
// through an index, never read whole.
TEST_F(RefdbScripts, ListAndSearchUseIndexes) {
    // The member list runs these on the view (member_list_table.h).
    const std::vector<std::pair<std::string, std::string>> statements = {
        {"member list, default filter",
         "SELECT * FROM vMemberList WHERE \"VBU23\" >= '2024-03-15' AND \"VBU23\" <= '2024-03-16' LIMIT 50"},
        {"member list, status and salesman",
         "SELECT * FROM vMemberList WHERE \"VBU23\" >= '2024-03-15' AND \"VBU23\" <= '2024-03-16'"
         " AND \"VBU21\" IN (0, 1) AND \"VBU11\" = 'x' LIMIT 50"},
        {"member list, one account", "SELECT * FROM vMemberList WHERE \"VBU01\" = 5 LIMIT 1"},
        {"quick search, card number", format(scriptText(6466), {quoteSql(s_.cardNo)})},
        {"quick search, mobile", format(scriptText(6466), {quoteSql(s_.mobile)})},
    };
    const std::regex fullScan(R"(^SCAN (a|i|VBU1|p|ip|VAA1|c|x|VCB1)( |$))");
    for (const auto& [what, sql] : statements) {
        RowSet plan = conn_->select("EXPLAIN QUERY PLAN " + sql);
        ASSERT_FALSE(plan.empty()) << what;
        for (const auto& row : plan.rows) {
            std::string detail = row.back().asString();
            EXPECT_FALSE(std::regex_search(detail, fullScan)) << what << ": " << detail;
        }
    }
}

TEST_F(RefdbScripts, PendingChargesSummaryAddsUpThePendingBills) {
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

TEST_F(RefdbScripts, UserParametersComeAsTheModuleKeysThem) {
    auto site = load(87, {1, 1, 116001, 0});
    EXPECT_TRUE(site->locate("Line", Value("1.116001.16.0=6")));
    EXPECT_TRUE(site->locate("Line", Value("1.116001.17.0=1")));
    // Scope 1 takes the user's own value and falls back to the site's.
    auto own = load(87, {1, 1, 116001, 1});
    EXPECT_TRUE(own->locate("Line", Value("1.116001.16.1=8")));
    EXPECT_TRUE(own->locate("Line", Value("1.116001.17.1=1")));
    EXPECT_EQ(own->recordCount(), 2);
}

TEST_F(RefdbScripts, PickListsTakeTheirParametersAndTheTypedText) {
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
        {4203, {"05"}, "", {"AAO01", "BBP02"}, true},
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
}

TEST_F(RefdbScripts, NamedQueriesAnswerTheirCallers) {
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

}  // namespace
}  // namespace ks::refdb
