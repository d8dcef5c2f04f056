// The procedures of the member screen's account actions, called with the texts
// the screen sends, on both engines: card status transitions, main-card binding
// with its history, clearing points and moving deposits through the ledger,
// and the member info editor's save (script 6461) refusing stale data.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/format.h"
#include "base/sql_text.h"
#include "db/dialect.h"
#include "refdb/check.h"
#include "refdb/ledger.h"
#include "refdb/sql_files.h"
#include "refdb_test_util.h"
#include "script_cases.h"

namespace ks::refdb {
namespace {

using test::EngineDb;

Currency money(const char* text) { return Currency::parse(text); }

// Named parameters (:Name) are bound by exec from a Values list. kWholeDeposit and kChosenDeposits
// call the same procedure; the second form also passes Atype.
constexpr const char* kStatus = "Exec Customer_VCB1_Status :VCB01 , :Status ";
constexpr const char* kMainCard = "Exec Customer_Main_Card :VBU01 , :VBU01A , :BCE01 , :BCE03 , :Status , :Memo";
constexpr const char* kClearPoints = "Exec Customer_Accout_Change :VBU01 , :EmpId , :EmpName , :Style ";
constexpr const char* kWholeDeposit = "Exec Customer_PrePay_Change :Xml ,:VBU01 , :EmpId , :EmpNo , :EmpName ";
constexpr const char* kChosenDeposits =
    "Exec Customer_PrePay_Change :Xml , :VBU01 , :EmpId , :EmpNo , :EmpName , :Atype";

using Values = std::vector<std::pair<std::string, Value>>;

// Each test gets a fresh database on the engine given as parameter, a fixed server clock, patients
// 3 and 4, accounts 10 to 13, cards 100 to 104 and a few bills posted on account 10.
class RefdbAccountProcedures : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // GTEST_SKIP only returns from this SetUp, which is why RefdbAttachCharge::SetUp checks
        // IsSkipped before using conn_.
        if (!db_.ok()) GTEST_SKIP() << db_.reason();
        createDatabase(db_.target());
        conn_ = db_.open();
        // With the fixed clock, time stamps written by the procedures are predictable; the binding
        // history checks VBM08 against exactly this time.
        clock_.set(DateTime::parse("2024-03-15 10:20:30"));
        conn_->setServerClock(&clock_);
        conn_->exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10, VAA33, VAA35) VALUES"
                    " (3, '赵六', '1', 40, '东街1号', '13800000003')");
        conn_->exec("INSERT INTO VAA1 (VAA01, VAA03, VAA05, ABW01, VAA10, VAA35) VALUES"
                    " (4, 'MZ0004', '钱七', '2', 30, '13800000004')");
        // Account 12 is the only one with VBU21 2, and account 11 belongs to patient 4; the
        // binding and info-save cases depend on these values.
        conn_->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, VBU22, VBU28) VALUES"
                    " (10, 3, '202400000010', 1, 1, '2025-12-31', '老客户'),"
                    " (11, 4, '202400000011', 1, 1, NULL, NULL),"
                    " (12, 3, '202400000012', 1, 2, NULL, NULL),"
                    " (13, 3, '202400000013', 1, 1, NULL, NULL)");
        conn_->exec("INSERT INTO VCB1 (VCB01, VBU01, VCB02, VCB04, VCB12) VALUES"
                    " (100, 10, 'ID100', 'K100', 2), (101, 10, 'ID101', 'K101', 3), (102, 10, 'ID102', 'K102', 5),"
                    " (103, 10, 'ID103', 'K103', 4), (110, 11, 'ID110', 'K110', 2)");
        // Card 104 has no VBU01, so it belongs to no account; enabling it is expected to be
        // refused for that reason.
        conn_->exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12) VALUES (104, 'ID104', 'K104', 1)");
        // Account 10: 200 paid in, deposits of 20 (card 100) and 30 (card 101), 15 points.
        deposit100_ = post(10, 100, "200", "20").id;
        // The two deposit bill ids are kept for the deposit tests, which send them in XML
        // documents and look up return bills by VBL01A. After these posts, account 10 holds 50 in
        // deposits (20 + 30).
        deposit101_ = post(10, 101, "0", "30").id;
        ConsumptionEntry charge;
        charge.account = 10;
        charge.basic = money("40");
        charge.points = money("15");
        postConsumption(*conn_, charge);
    }

    // Books a bill on an account and card through postBill, with basic and deposit amounts given
    // as text, and answers the Posted record.
    Posted post(std::int64_t account, std::int64_t card, const char* basic, const char* deposit) {
        BillEntry b;
        b.account = account;
        b.card = card;
        b.basic = money(basic);
        b.deposit = money(deposit);
        b.memo = "发卡充值";
        return postBill(*conn_, b);
    }

    // Runs a statement as the core data module does; answers the refusal text
    // ("" when it went through).
    std::string exec(const std::string& sql, const Values& values, Connection* on = nullptr) {
        // Parameters are added in the order of values. A DbError's message becomes the answer, so
        // refusals are compared by their exact text; any other exception fails the test. Pass on
        // to run the statement on another connection, as the concurrent test does from its
        // threads.
        Parameters params;
        for (const auto& [name, v] : values) params.add(name).setValue(v);
        try {
            (on ? *on : *conn_).execute(sql, &params, false);
            return "";
        } catch (const DbError& e) {
            return e.what();
        }
    }
    std::string status(std::int64_t card, int to) { return exec(kStatus, {{"VCB01", card}, {"Status", to}}); }
    // Binds or releases with operator BCE01 5 and BCE03 as given; the history rows read these
    // values back.
    std::string mainCard(std::int64_t account, std::int64_t main, int status, const std::string& memo) {
        return exec(kMainCard, {{"VBU01", account}, {"VBU01A", main}, {"BCE01", 5}, {"BCE03", "刘洋"},
                                {"Status", status}, {"Memo", memo}});
    }
    Value value(const std::string& sql) { return conn_->scalar(sql); }
    // amount and count take the single value of a scalar query as Currency or as an integer.
    Currency amount(const std::string& sql) { return conn_->scalar(sql).asCurrency(); }
    long long count(const std::string& sql) { return conn_->scalar(sql).asInt(); }
    std::string violations() {
        // Joins the violations found by checkDatabase, one per line. Each test ends by expecting
        // an empty text, so a procedure that answers correctly but leaves the ledger inconsistent
        // still fails.
        std::string out;
        for (const auto& v : checkDatabase(*conn_)) out += v.line() + "\n";
        return out;
    }
    std::string depositDocument(std::initializer_list<std::tuple<std::int64_t, int, const char*>> rows) {
        // Builds the list the screen sends: one Ie per row, with RecordID counted from 1, the
        // selected flag, the bill id, VBL02 as YJ followed by the id, and the amount shown in
        // VBL13. For example, {deposit101_, 1, "30"} gives RecordID 1, selected 1 and VBL13 30.
        std::string xml = "<Root><VBL1>";
        int n = 0;
        for (auto [bill, selected, shown] : rows)
            xml += "<Ie RecordID=\"" + std::to_string(++n) + "\" selected=\"" + std::to_string(selected) +
                   "\" VBL01=\"" + std::to_string(bill) + "\" VBL02=\"YJ" + std::to_string(bill) + "\" VBL13=\"" +
                   shown + "\"/>";
        return xml + "</VBL1><OperInfo EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\"/></Root>";
    }
    std::string chosen(std::int64_t account, const std::string& xml) {
        // Calls the six-argument form with Atype 1 and the same operator as the document's
        // OperInfo.
        return exec(kChosenDeposits, {{"Xml", xml}, {"VBU01", account}, {"EmpId", 5}, {"EmpNo", "1004"},
                                      {"EmpName", "刘洋"}, {"Atype", 1}});
    }

    // Built from the engine parameter before SetUp runs; ok() and reason() decide whether the test
    // is skipped.
    EngineDb db_{GetParam()};
    FixedClock clock_;
    std::unique_ptr<Connection> conn_;
    std::int64_t deposit100_ = 0, deposit101_ = 0;
};

TEST_P(RefdbAccountProcedures, CardStatusMovesOnlyAlongTheAllowedTransitions) {
    struct Case {
        std::int64_t card;
        int from, to;
        const char* refusal;  // "" applies
    } cases[] = {
        {100, 2, 5, ""},
        {101, 3, 5, ""},
        {104, 1, 5, ""},  // a card in stock may be voided
        {102, 5, 5, "该卡已经作废。"},
        {101, 3, 2, ""},
        {102, 5, 2, ""},
        // The screen offered 启用 on a lost card another desk re-enabled meanwhile:
        // the current status decides.
        {100, 2, 2, "只有挂失或作废的卡才能启用，该卡当前状态为[发卡]。"},
        {103, 4, 2, "只有挂失或作废的卡才能启用，该卡当前状态为[注销]。"},
        {104, 5, 2, "该卡没有发给会员帐户，不能启用。"},
        {100, 2, 3, "卡状态只能改为发卡或作废。"},
        {999, 0, 5, "会员卡已被删除，请刷新后重试。"},
    };
    // Each case first forces the card to its from status, so the cases do not depend on their
    // order. Card 999 does not exist, so the UPDATE touches nothing and only its refusal is
    // checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.card) + ": " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        conn_->exec("UPDATE VCB1 SET VCB12 = ? WHERE VCB01 = ?", {c.from, c.card});
        EXPECT_EQ(status(c.card, c.to), c.refusal);
        if (c.card != 999) {
            // A refused change leaves the stored status at from, and an applied one stores to. For
            // example, {101, 3, 2} applies and reads back 2.
            EXPECT_EQ(value("SELECT VCB12 FROM VCB1 WHERE VCB01 = " + std::to_string(c.card)).asInt(),
                      *c.refusal ? c.from : c.to);
        }
    }
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountProcedures, MainCardBindingAndReleaseKeepTheirHistoryAndRefuseConflicts) {
    // Binding account 11 to main account 10 with status 0 makes the first history row. Every bind
    // case below runs with this binding in place.
    EXPECT_EQ(mainCard(11, 10, 0, ""), "");
    EXPECT_EQ(value("SELECT VBU01A FROM VBU1 WHERE VBU01 = 11").asInt(), 10);
    const struct {
        std::int64_t account, main;
        const char* refusal;
    } binds[] = {
        {11, 10, "该帐户已绑定此主卡。"},
        {11, 13, "该帐户已绑定其他主卡，请先解除绑定。"},
        {13, 11, "所刷的卡是副卡，不能作为主卡。"},
        {10, 13, "该帐户已有副卡，不能再绑定到主卡。"},
        {12, 10, "该帐户已失效，不能绑定主卡。"},
        {13, 12, "主卡帐户不在使用状态，不能绑定。"},
        {13, 13, "不能把帐户绑定到它自己的卡上。"},
        {13, 0, "所刷的卡没有发给会员帐户，不能作为主卡。"},
        {13, 999, "会员帐户999已被删除或从未建立。"},
    };
    // Refused binds add no history row; only the four accepted calls below are counted.
    for (const auto& b : binds) EXPECT_EQ(mainCard(b.account, b.main, 0, ""), b.refusal) << b.account << "->" << b.main;

    // The reason stays as typed, quotes and all; an over-long one writes nothing.
    const std::string reason = "客户要求'解除'; DROP TABLE VBU1;-- \"主卡\"";
    // 257 characters is one over the limit. The refusal leaves the binding in place, as the next
    // read shows.
    EXPECT_EQ(mainCard(11, 0, 1, std::string(257, 'x')), "解除原因不能超过256个字。");
    EXPECT_EQ(value("SELECT VBU01A FROM VBU1 WHERE VBU01 = 11").asInt(), 10);
    // The reason contains quotes and SQL text. It is passed as a parameter and read back unchanged
    // from VBM05.
    EXPECT_EQ(mainCard(11, 0, 1, reason), "");
    EXPECT_EQ(value("SELECT VBU01A FROM VBU1 WHERE VBU01 = 11").asInt(), 0);
    EXPECT_EQ(mainCard(11, 0, 1, ""), "该帐户没有绑定主卡。");
    // Bound again and released with an empty reason.
    EXPECT_EQ(mainCard(11, 13, 0, ""), "");
    EXPECT_EQ(mainCard(11, 0, 1, ""), "");
    // Status 2 is neither binding (0) nor release (1), so it is refused.
    EXPECT_EQ(mainCard(11, 0, 2, ""), "主卡绑定状态无效。");

    // In VBM01 order the four rows are: bound to 10, released from 10 with the reason, bound to
    // 13, and released from 13 with no reason, stored as NULL.
    RowSet history = conn_->select("SELECT VBU01A, VBM04, VBM05, BCE01, BCE03, VBM08 FROM VBM1 WHERE VBU01 = 11 ORDER BY VBM01");
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history.at(0, "VBU01A").asInt(), 10);
    EXPECT_EQ(history.at(0, "VBM04").asInt(), 0);
    EXPECT_EQ(history.at(1, "VBU01A").asInt(), 10);
    EXPECT_EQ(history.at(1, "VBM04").asInt(), 1);
    EXPECT_EQ(history.at(1, "VBM05").asString(), reason);
    EXPECT_EQ(history.at(1, "BCE03").asString(), "刘洋");
    EXPECT_EQ(history.at(1, "VBM08").asDateTime().toDateTimeText(), "2024-03-15 10:20:30");
    EXPECT_EQ(history.at(2, "VBU01A").asInt(), 13);
    EXPECT_TRUE(history.at(3, "VBM05").isNull());
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountProcedures, PointsAreClearedByALedgerBillOnce) {
    // Style 1 is the accepted kind; the same call with Style 2 is refused below.
    const Values call = {{"VBU01", 10}, {"EmpId", 5}, {"EmpName", "刘洋"}, {"Style", 1}};
    EXPECT_EQ(exec(kClearPoints, call), "");
    EXPECT_EQ(amount("SELECT VBU30 FROM VBU1 WHERE VBU01 = 10"), Currency());
    EXPECT_EQ(amount("SELECT VBU17 FROM VBU1 WHERE VBU01 = 10"), money("15")) << "points ever earned stay";
    // The newest bill by LedgerNo is the clearing bill. VBL13B of -15 takes back the 15 points,
    // and its basic amount VBL13 is zero.
    RowSet bill = conn_->select("SELECT VBL13, VBL13B, VBL12, BCE03, VBU30 FROM VBL1 WHERE VBU01 = 10 ORDER BY LedgerNo DESC");
    EXPECT_EQ(bill.at(0, "VBL13B").asCurrency(), money("-15"));
    EXPECT_EQ(bill.at(0, "VBL13").asCurrency(), Currency());
    EXPECT_EQ(bill.at(0, "VBL12").asString(), "清空积分");
    EXPECT_EQ(bill.at(0, "BCE03").asString(), "刘洋");
    // Cleared again (a second desk, a repeated click): nothing more is written.
    const long long bills = count("SELECT COUNT(*) FROM VBL1");
    EXPECT_EQ(exec(kClearPoints, call), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1"), bills);
    Values other = call;
    other[3].second = Value(2);
    EXPECT_EQ(exec(kClearPoints, other), "账户变动类型无效。");
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountProcedures, TheWholeDepositMovesIntoTheBasicBalance) {
    // The basic balance is read first, so the check adds the 50 held (20 + 30) to whatever the
    // ledger gave, without assuming a value.
    const Currency basic = amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10");
    const Values call = {{"Xml", ""}, {"VBU01", 10}, {"EmpId", 5}, {"EmpNo", "1004"}, {"EmpName", "刘洋"}};
    EXPECT_EQ(exec(kWholeDeposit, call), "");
    EXPECT_EQ(amount("SELECT VBU16 FROM VBU1 WHERE VBU01 = 10"), Currency());
    EXPECT_EQ(amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10"), basic + money("50"));
    // Each deposit bill is returned by its own bill, so nothing is held any more.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBL01A IN (" + std::to_string(deposit100_) + ", " +
                    std::to_string(deposit101_) + ") AND VBL13C < 0 AND VBL13 = -VBL13C"),
              2);
    // Script 6483 formatted for account 10 must answer no rows once both deposits have been
    // returned.
    EXPECT_EQ(conn_->select(format(scriptText(6483, GetParam()), {10})).size(), 0u);
    // A second move finds nothing left. Account 11 never had a deposit bill and gets the same
    // refusal.
    EXPECT_EQ(exec(kWholeDeposit, call), "该帐户没有可以转入余额的押金。");
    Values none = call;
    none[1].second = Value(11);
    EXPECT_EQ(exec(kWholeDeposit, none), "该帐户没有可以转入余额的押金。");
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountProcedures, ChosenDepositsArePaidBackAndStaleChoicesWriteNothing) {
    const Currency basic = amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10");
    const long long bills = count("SELECT COUNT(*) FROM VBL1");
    struct Refused {
        std::string xml;
        std::int64_t account;
        const char* refusal;
    } refused[] = {
        {depositDocument({{deposit100_, 0, "20"}, {deposit101_, 0, "30"}}), 10, "请选择需要退押金的记录。"},
        // The second choice is stale: the first is not paid back either.
        {depositDocument({{deposit100_, 1, "20"}, {deposit101_, 1, "35"}}), 10, "押金[YJ"},
        {depositDocument({{deposit100_, 1, "20"}}), 11, "押金[YJ"},
        {depositDocument({{deposit100_, 1, "20"}, {999999, 1, "5"}}), 10, "押金[YJ999999]已退还或不属于该帐户，请重新打开。"},
        {"<Root><VBL1>", 10, "押金数据不是有效的XML文档。"},
    };
    // Refusals are matched as prefixes (rfind at 0) because the stale-choice messages go on with
    // the bill number and more text.
    for (const Refused& r : refused) {
        const std::string text = chosen(r.account, r.xml);
        EXPECT_EQ(text.rfind(r.refusal, 0), 0u) << text;
    }
    // No refused document adds a bill, not even one that holds a valid choice next to a stale one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1"), bills);

    // Both rows sent, the second ticked: 30 is paid back, 20 stays held.
    const std::string doc = depositDocument({{deposit100_, 0, "20"}, {deposit101_, 1, "30.00"}});
    // The row is shown as 30.00 while the bill holds 30, and it is accepted; the 35 case above is
    // refused. So the staleness check compares amounts, not texts.
    EXPECT_EQ(chosen(10, doc), "");
    EXPECT_EQ(amount("SELECT VBU16 FROM VBU1 WHERE VBU01 = 10"), money("20"));
    EXPECT_EQ(amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10"), basic) << "paid back as money, not into the balance";
    // The return bill refers to the deposit through VBL01A and carries the deposit's card 101 and
    // the operator number 1004 from the call.
    RowSet back = conn_->select("SELECT VBL05, VBL13, VBL13C, VBL12C, VCB01, BCE02 FROM VBL1 WHERE VBL01A = ?", {deposit101_});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.at(0, "VBL05").asInt(), 1);
    EXPECT_EQ(back.at(0, "VBL13C").asCurrency(), money("-30"));
    EXPECT_EQ(back.at(0, "VBL12C").asString(), "退押金:-30.00");
    EXPECT_EQ(back.at(0, "VCB01").asInt(), 101);
    EXPECT_EQ(back.at(0, "BCE02").asString(), "1004");
    // The same choice sent again (a retried confirmation) pays nothing twice.
    EXPECT_EQ(chosen(10, doc).rfind("押金[YJ", 0), 0u);
    // VBU16 is still 20 after the retry, so the repeated confirmation paid nothing back.
    EXPECT_EQ(amount("SELECT VBU16 FROM VBU1 WHERE VBU01 = 10"), money("20"));
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountProcedures, DesksActingAtOnceOnOneAccountTakeTurnsOnItsCurrentState) {
    constexpr int kDesks = 4;
    std::vector<std::string> voided(kDesks), moved(kDesks);
    std::vector<std::thread> desks;
    for (int t = 0; t < kDesks; ++t)
        desks.emplace_back([&, t] {
            // Each desk opens its own connection from the connection string and hands it to exec
            // through on.
            Connection c(db_.connectionString());
            c.open();
            // All four desks void card 100 and then move account 10's deposit. Exactly one of each
            // call succeeds, and the rest are refused on the state the winner left.
            voided[static_cast<std::size_t>(t)] = exec(kStatus, {{"VCB01", 100}, {"Status", 5}}, &c);
            moved[static_cast<std::size_t>(t)] =
                exec(kWholeDeposit, {{"Xml", ""}, {"VBU01", 10}, {"EmpId", 5}, {"EmpNo", "1004"}, {"EmpName", "刘洋"}}, &c);
        });
    for (auto& d : desks) d.join();
    EXPECT_EQ(std::count(voided.begin(), voided.end(), ""), 1);
    EXPECT_EQ(std::count(voided.begin(), voided.end(), "该卡已经作废。"), kDesks - 1);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), ""), 1);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "该帐户没有可以转入余额的押金。"), kDesks - 1);
    // A deposit of zero afterwards shows that only one move was booked, even though four were
    // attempted.
    EXPECT_EQ(amount("SELECT VBU16 FROM VBU1 WHERE VBU01 = 10"), Currency());
    EXPECT_EQ(violations(), "");
}

// Script 6461 as the member info editor sends it: the version and the document,
// quoted into the text.
class RefdbInfoSave : public RefdbAccountProcedures {
protected:
    // Script 6461's text is formatted with the version and the document quoted by quoteSql, not
    // bound as parameters, so quotes in the document must survive that quoting. The answer is the
    // DbError message, or empty.
    std::string save(const std::string& attributes) {
        const std::string doc = "<Root><VBU1><Ie RecordID=\"1\" " + attributes +
                                "/></VBU1><OperInfo EmpId=\"5\" EmpName=\"刘洋\"/></Root>";
        const std::string sql = format(scriptText(6461, GetParam()), {quoteSql("2.8.0.1"), quoteSql(doc)});
        try {
            conn_->execute(sql, nullptr, false);
            return "";
        } catch (const DbError& e) {
            return e.what();
        }
    }
    // The row of account 10 as the editor loaded it, with the values changed.
    static std::string row10(const std::string& changed) {
        // Each current value appears twice: as the new value and as OldX, which the script
        // compares with the stored row. VBU22 carries milliseconds, while OldVBU22 does not.
        return "VBU01=\"10\" VAA01=\"3\" VAA05=\"赵六\" ABW01=\"1\" VAA10=\"40\" VAA12=\"\" VAA33=\"东街1号\" "
               "VAA35=\"13800000003\" VBU08=\"1\" VBU22=\"2025-12-31 00:00:00:000\" VBU28=\"老客户\" VBU01B=\"0\" " +
               changed +
               " OldVBU08=\"1\" OldVBU22=\"2025-12-31 00:00:00\" OldVBU27=\"\" OldVBU28=\"老客户\" OldVAA05=\"赵六\""
               " OldABW01=\"1\" OldVAA10=\"40\" OldVAA12=\"\" OldVAA33=\"东街1号\" OldVAA35=\"13800000003\""
               " OldVBU11=\"\" OldVBU01B=\"0\"";
    }
};

TEST_P(RefdbInfoSave, SavesAccountAndPatientAndRefusesWhatAnotherDeskChangedMeanwhile) {
    // Duplicate attributes are not XML; the changed values come first and win
    // by replacing the loaded ones.
    auto with = [](std::string row, const std::string& name, const std::string& v) {
        // Replaces the value of the first attribute with this name, found by its leading space, so
        // VAA05 never matches OldVAA05. For example, with(row, "VBU01B", "13") turns VBU01B="0"
        // into VBU01B="13".
        const std::string key = " " + name + "=\"";
        const std::size_t at = row.find(key);
        const std::size_t end = row.find('"', at + key.size());
        return row.replace(at + key.size(), end - at - key.size(), v);
    };
    // VBU11 and VBU27 are passed as extra changed values; &apos; in the document is stored as a
    // plain quote in VBU11.
    std::string row = row10("VBU11=\"王&apos;五\" VBU27=\"\"");
    row = with(row, "VAA05", "赵六六");
    // The remark mixes doubled quotes, XML entities and markup. The read-back shows the entities
    // decoded and the quotes stored as given.
    row = with(row, "VBU28", "备注 'O''Brien' &quot;引号&quot; &lt;b&gt;");
    row = with(row, "VBU01B", "13");
    EXPECT_EQ(save(row), "");
    EXPECT_EQ(value("SELECT VAA05 FROM VAA1 WHERE VAA01 = 3").asString(), "赵六六");
    EXPECT_EQ(value("SELECT VBU28 FROM VBU1 WHERE VBU01 = 10").asString(), "备注 'O''Brien' \"引号\" <b>");
    EXPECT_EQ(value("SELECT VBU11 FROM VBU1 WHERE VBU01 = 10").asString(), "王'五");
    EXPECT_EQ(value("SELECT VBU01B FROM VBU1 WHERE VBU01 = 10").asInt(), 13);

    // The same editor saves again: what it loaded is no longer stored.
    EXPECT_EQ(save(row10("")), "资料已被其他操作员修改，请重新打开。");
    // The name still holds the first save's value, so the refused save wrote nothing.
    EXPECT_EQ(value("SELECT VAA05 FROM VAA1 WHERE VAA01 = 3").asString(), "赵六六");

    // Refusals of the values themselves.
    conn_->exec("UPDATE VAA1 SET VAA05 = '赵六' WHERE VAA01 = 3");
    // Restores the values row10 describes, so each refusal below is about its own value and not
    // about stale data.
    conn_->exec("UPDATE VBU1 SET VBU28 = '老客户', VBU11 = NULL, VBU01B = 0 WHERE VBU01 = 10");
    // The last document has no VBU01 at all, so it is refused before any value is checked.
    const std::pair<std::string, const char*> refused[] = {
        {with(row10(""), "VAA05", ""), "姓名不能为空."},
        {with(row10(""), "VBU08", "999"), "会员类型无效。"},
        {with(row10(""), "VBU01B", "10"), "介绍人帐户无效。"},
        {with(row10(""), "VBU22", "明天"), "日期格式错误：VBU22=明天"},
        {with(row10(""), "VBU28", std::string(257, 'x')), "备注不能超过256个字。"},
        {"OldVBU08=\"1\"", "会员资料缺少帐户ID。"},
    };
    for (const auto& [attributes, refusal] : refused) EXPECT_EQ(save(attributes), refusal);
    // VBU08 is still 1 after the 999 case, so a refused value writes nothing.
    EXPECT_EQ(value("SELECT VBU08 FROM VBU1 WHERE VBU01 = 10").asInt(), 1);
}

TEST_P(RefdbInfoSave, AVisitedPatientKeepsNameSexAgeBirthAndMobileButTheAddressChanges) {
    // These old values match patient 4 and account 11 as SetUp stored them, so neither save is
    // refused as stale.
    const std::string loaded =
        " OldVBU08=\"1\" OldVBU22=\"\" OldVBU27=\"\" OldVBU28=\"\" OldVAA05=\"钱七\" OldABW01=\"2\" OldVAA10=\"30\""
        " OldVAA35=\"13800000004\"";
    const std::string base = "VBU01=\"11\" VBU08=\"1\" ABW01=\"2\" VAA10=\"30\" VAA35=\"13800000004\"";
    // Changing the name is refused. The next save keeps the name and changes only the address, and
    // it goes through.
    EXPECT_EQ(save(base + " VAA05=\"钱八\"" + loaded), "病人已就诊，不允许修改姓名、性别、年龄、出生日期和移动电话。");
    EXPECT_EQ(save(base + " VAA05=\"钱七\" VAA33=\"西街2号\"" + loaded), "");
    EXPECT_EQ(value("SELECT VAA33 FROM VAA1 WHERE VAA01 = 4").asString(), "西街2号");
    EXPECT_EQ(value("SELECT VAA05 FROM VAA1 WHERE VAA01 = 4").asString(), "钱七");
}

// ---- Customer_VBU3_Charge: secondary-card refund and after-pay ----------------------

constexpr const char* kAttachCharge = "Exec Customer_VBU3_Charge :Xml , :VBU01 , :Atype";

std::string attachDocument(const std::string& basic, const std::string& gift, const std::string& giftBack,
                           const std::string& payMethod = "现金", const std::string& memo = "") {
    // Escapes double quotes and ampersands so a value can sit inside a double-quoted attribute.
    // Single quotes pass unchanged, which the memo test relies on.
    const auto attr = [](const std::string& s) {
        std::string out;
        for (char ch : s) out += ch == '"' ? std::string("&quot;") : ch == '&' ? std::string("&amp;") : std::string(1, ch);
        return out;
    };
    return "<Root><VBL1><Ie RecordID=\"1\" VBL01=\"0\" VBL13=\"" + attr(basic) + "\" VBL14=\"" + attr(payMethod) +
           "\" VBL13B=\"" + attr(gift) + "\" VBL15=\"01\" VBU15=\"" + attr(giftBack) +
           "\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\" AMemo=\"" + attr(memo) +
           "\"/></VBL1><OperInfo EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\"/></Root>";
}

class RefdbAttachCharge : public RefdbAccountProcedures {
protected:
    void SetUp() override {
        RefdbAccountProcedures::SetUp();
        // When the base SetUp skipped, conn_ may never have been opened, so nothing more may run.
        if (IsSkipped()) return;
        // Account 13 becomes a secondary of main account 10 with VBU07 3 and a contract of 500 in
        // VEB1.
        conn_->exec("UPDATE VBU1 SET VBU01A = 10, VBU07 = 3 WHERE VBU01 = 13");
        conn_->exec("INSERT INTO VEB1 (VBU01, VEB09) VALUES (13, 500)");
        fill(13);
    }
    // A consumption card under main account 10, contract 500, 200 paid in with
    // 50 given.
    void fill(std::int64_t account) {
        BillEntry b;
        b.account = account;
        b.basic = money("200");
        b.gift = money("50");
        postBill(*conn_, b);
    }
    std::int64_t freshAttach() {
        // Accounts 20, 21 and onward are set up like 13, so every case starts from 200/50/200/50.
        // The number also ends the card text in VBU03.
        const std::int64_t account = next_++;
        conn_->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, VBU01A, VBU07) VALUES (?, 3, ?, 1, 1, 10, 3)",
                    {account, "2024000000" + std::to_string(account)});
        conn_->exec("INSERT INTO VEB1 (VBU01, VEB09) VALUES (?, 500)", {account});
        fill(account);
        return account;
    }
    std::string charge(std::int64_t account, int atype, const std::string& xml) {
        return exec(kAttachCharge, {{"Xml", xml}, {"VBU01", account}, {"Atype", atype}});
    }
    std::string balances(std::int64_t account = 13) {
        // Joins VBU12 to VBU15 with two decimals and slashes, e.g. 200.00/50.00/120.00/30.00 after
        // a refund of 80 with 20 of gift given back.
        RowSet r = conn_->select("SELECT VBU12, VBU13, VBU14, VBU15 FROM VBU1 WHERE VBU01 = ?", {account});
        std::string out;
        for (const Value& v : r.rows[0]) out += (out.empty() ? "" : "/") + v.asCurrency().format(2);
        return out;
    }
    // Starts above the accounts SetUp creates (10 to 13).
    std::int64_t next_ = 20;
};

TEST_P(RefdbAttachCharge, RefundsAndAfterPaysMoveOnlyWhatTheAccountAllows) {
    struct Case {
        const char* what;
        int atype;
        std::string basic, gift, giftBack;
        const char* refusal;   // "" accepted
        const char* after;     // VBU12/VBU13/VBU14/VBU15 afterwards
    };
    // In the first case, 200 basic and 50 gift less a refund of 80 with 20 gift back leaves 120
    // and 30, while VBU12 and VBU13 keep 200 and 50. An after-pay of 300 with 30 gift raises all
    // four to 500 and 80, which reaches the contract of 500.
    const Case cases[] = {
        {"refund within the balance with its gift share", 2, "80", "", "20", "", "200.00/50.00/120.00/30.00"},
        {"refund of the whole balance", 2, "200", "", "50", "", "200.00/50.00/0.00/0.00"},
        {"refund one cent over the balance", 2, "200.01", "", "0", "退费金额不能大于基本余额。", nullptr},
        {"refund of zero", 2, "0", "", "0", "退费金额不能小于等于0。", nullptr},
        {"negative refund", 2, "-5", "", "0", "退费金额不能小于等于0。", nullptr},
        {"blank refund", 2, "", "", "0", "退费金额不能小于等于0。", nullptr},
        {"refund that is no number", 2, "12abc", "", "0", "退费金额不是有效的金额：12abc", nullptr},
        {"gift share above the gift balance", 2, "10", "", "50.01", "退回赠送金额不能大于赠送余额。", nullptr},
        {"negative gift share", 2, "10", "", "-1", "退回赠送金额不能小于0。", nullptr},
        {"gift share that is no number", 2, "10", "", "1e5x", "退回赠送金额不是有效的金额：1e5x", nullptr},
        {"after-pay up to the contract", 1, "300", "30", "", "", "500.00/80.00/500.00/80.00"},
        {"after-pay one cent over the contract", 1, "300.01", "0", "", "补交金额+基本账户不能大于合同金额。", nullptr},
        {"after-pay of gift only", 1, "0", "15", "", "", "200.00/65.00/200.00/65.00"},
        {"after-pay of nothing", 1, "", "", "", "基本账户与赠送账户不能同时为零。", nullptr},
        {"negative after-pay", 1, "-1", "5", "", "补交金额不能小于等于0.", nullptr},
        {"after-pay that is no number", 1, "1,5", "0", "", "补交金额不是有效的金额：1,5", nullptr},
        {"bad kind", 3, "10", "0", "0", "副卡收费类型无效。", nullptr},
    };
    // Every case on an account of its own; the ledger proves them all at the end.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::int64_t account = freshAttach();
        const std::string refusal = charge(account, k.atype, attachDocument(k.basic, k.gift, k.giftBack));
        // find of an empty refusal always succeeds, so accepted cases must also answer an empty
        // text.
        EXPECT_NE(refusal.find(k.refusal), std::string::npos) << refusal;
        if (*k.refusal == '\0') {
            EXPECT_EQ(refusal, "");
        }
        // A refused case must leave the balances as the fill left them.
        EXPECT_EQ(balances(account), k.after ? k.after : "200.00/50.00/200.00/50.00");
    }
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAttachCharge, ABillIsBookedWithItsTextsLiteralAndOnlyForASecondaryCard) {
    const std::string memo = "O'Brien'); DELETE FROM VBL1; --";
    // A refund of 12.5 with 2.5 gift back; the pay method and the memo contain quotes and SQL text
    // that must be stored literally.
    ASSERT_EQ(charge(13, 2, attachDocument("12.5", "", "2.5", "微信'支付", memo)), "");
    RowSet bill = conn_->select("SELECT VBL05, VBL13, VBL13A, VBL14, VBL15, VBL12, BCE03 FROM VBL1 WHERE VBU01 = 13"
                                " ORDER BY LedgerNo DESC");
    // Two bills: the fill from SetUp and this refund, the newest first.
    ASSERT_EQ(bill.rows.size(), 2u);
    // The refund is booked as VBL05 4 with negative basic and gift amounts.
    EXPECT_EQ(bill.at(0, "VBL05").asInt(), 4);
    EXPECT_EQ(bill.at(0, "VBL13").asCurrency(), money("-12.5"));
    EXPECT_EQ(bill.at(0, "VBL13A").asCurrency(), money("-2.5"));
    EXPECT_EQ(bill.at(0, "VBL14").asString(), "微信'支付");
    EXPECT_EQ(bill.at(0, "VBL15").asString(), "01");
    EXPECT_EQ(bill.at(0, "VBL12").asString(), memo);
    EXPECT_EQ(bill.at(0, "BCE03").asString(), "刘洋");
    EXPECT_EQ(violations(), "");

    // A main account, an account no longer bound and a card that is no
    // consumption card are refused without a bill.
    const long long bills = count("SELECT COUNT(*) FROM VBL1");
    // Account 10 is a main account, not a secondary one.
    EXPECT_EQ(charge(10, 2, attachDocument("1", "", "0")), "该帐户不是副卡，请刷新后重试。");
    // With VBU07 set to 2, account 13 is no longer accepted for an after-pay.
    conn_->exec("UPDATE VBU1 SET VBU07 = 2 WHERE VBU01 = 13");
    EXPECT_EQ(charge(13, 1, attachDocument("1", "0", "")), "只有消费卡才能补交。");
    EXPECT_EQ(charge(99, 2, attachDocument("1", "", "0")), "会员帐户99已被删除或从未建立。");
    EXPECT_EQ(charge(13, 2, "<Root>"), "副卡收费数据不是有效的XML文档。");
    // The same refund with an empty pay method is refused.
    EXPECT_EQ(charge(13, 2, attachDocument("1", "", "0", "")), "请输入支付方式。");
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1"), bills);
    EXPECT_EQ(violations(), "");
}

// With the site's fixed-refund rule applied (script 6506 has a row) a refund
// takes at most what script 6507 gives on the account as it stands: the basic
// balance less what the contract still lacks.
TEST_P(RefdbAttachCharge, TheFixedRefundRuleKeepsWhatTheContractStillLacks) {
    EXPECT_EQ(charge(13, 2, attachDocument("190", "", "0")), "") << "no rule: the whole balance may go";
    // The SAD1 row turns the rule on for all later charges in this test.
    conn_->exec("INSERT INTO SAD1 (SAD01, SAA01, SAB01, SAC01) VALUES (9002, 2, 5, 8)");
    const std::int64_t account = freshAttach();  // 200 paid of 500
    // Contract 500, paid 200, balance 200: the contract lacks 300, and 200 less 300 leaves nothing
    // refundable, shown as 0.00.
    EXPECT_EQ(charge(account, 2, attachDocument("0.01", "", "0")), "退费金额不能大于可退金额0.00。");
    // A contract of 210 lacks only 10, so 200 less 10 gives 190 that may be refunded. 190.01 is
    // refused, and 190 leaves basic 10.
    conn_->exec("UPDATE VEB1 SET VEB09 = 210 WHERE VBU01 = ?", {account});
    EXPECT_EQ(charge(account, 2, attachDocument("190.01", "", "0")), "退费金额不能大于可退金额190.00。");
    EXPECT_EQ(charge(account, 2, attachDocument("190", "", "0")), "");
    EXPECT_EQ(balances(account), "200.00/50.00/10.00/50.00");
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAttachCharge, TwoRefundsOfTheSameBalanceCannotBothGoThrough) {
    // Each desk loaded 200; the second decides on what the first left.
    EXPECT_EQ(charge(13, 2, attachDocument("150", "", "0")), "");
    // The second refund sees only the 50 the first one left.
    EXPECT_EQ(charge(13, 2, attachDocument("150", "", "0")), "退费金额不能大于基本余额。");
    EXPECT_EQ(balances(), "200.00/50.00/50.00/50.00");
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAttachCharge, AChargeSentAgainUnderItsRequestKeyBooksOnce) {
    // The desk saw an error it cannot judge (a commit whose sync failed) and
    // sends the same charge again.
    const auto keyed = [](const std::string& key, const std::string& xml) {
        // Puts the RequestKey attribute into the Root tag; substr(6) drops the six characters of
        // "<Root>".
        return "<Root RequestKey=\"" + key + "\">" + xml.substr(6);
    };
    const std::string refund = keyed("attach-refund-1", attachDocument("50", "", "10"));
    EXPECT_EQ(charge(13, 2, refund), "");
    // Sent twice, booked once: basic 200 less 50 gives 150, and gift 50 less 10 gives 40.
    EXPECT_EQ(charge(13, 2, refund), "");
    EXPECT_EQ(balances(), "200.00/50.00/150.00/40.00");
    // A new key is a new charge; a key of another procedure is refused.
    EXPECT_EQ(charge(13, 2, keyed("attach-refund-2", attachDocument("50", "", "0"))), "");
    EXPECT_EQ(balances(), "200.00/50.00/100.00/40.00");
    // A key already recorded under another procedure name is refused, and no balance changes.
    conn_->exec("INSERT INTO KSRequest (RequestKey, ProcName, Created) VALUES ('desk-7', 'Customer_VBU1_Charge', '2024-03-15')");
    EXPECT_EQ(charge(13, 2, keyed("desk-7", attachDocument("50", "", "0"))), "请求标识[desk-7]已用于其他操作。");
    EXPECT_EQ(balances(), "200.00/50.00/100.00/40.00");
    EXPECT_EQ(violations(), "");
}

// Every suite runs once for each engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, RefdbAccountProcedures, test::kBothEngines, test::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, RefdbInfoSave, test::kBothEngines, test::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, RefdbAttachCharge, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
