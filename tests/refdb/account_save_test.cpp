// The account editor's saves on both engines, called with the texts the editor
// sends: script 6449 in each mode, the recharge and refund procedure, the
// settlement of pending charges and the site check before a save. Every
// booking is proved by the ledger check; every refusal leaves nothing behind;
// a repeated request key books nothing.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "db/dialect.h"
#include "refdb/check.h"
#include "refdb/ledger.h"
#include "refdb/sql_files.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::EngineDb;

constexpr const char* kCharge =
    "Exec Customer_VBU1_Charge :Xml , :VBU01 , :VAA01 , :VBU07 ,:State , :VBL01 out , :VBL02 out , :PayBills";
// Run through test::run when its result row is wanted, and through call() with no outputs when
// only a refusal is expected.
constexpr const char* kAutoCharge = "Exec Customer_Balance_AutoCharge :VAA01 , :EmpId , :EmpNo , :EmpName , :DeptId";
constexpr const char* kBefore = "Exec KSInterface_MemberEvents_Before :VBU01 , :Xml , :State , :DoStyle out , :MsgInfo out ";

// Expected amounts go through Currency::parse so they compare exactly with values read back by
// asCurrency.
Currency money(const char* text) { return Currency::parse(text); }

// The pieces of an editor document; each is the attribute text of its row
// (empty: the section is left out).
struct Doc {
    // When empty, no RequestKey attribute is written, so the call carries no request key and no
    // repeat can be recognised.
    std::string key;       // Root/@RequestKey
    std::string vbu;       // VBU/Ie
    std::string vcb;       // VCB/Ie
    std::string vbl;       // VBL/Ie
    std::string sak;       // SAK1/Ie
    // Pasted verbatim into the Root tag after RequestKey, as Mode="2" is in the loss report test.
    std::string rootMore;  // more attributes of Root

    // Sections appear in a fixed order, each as one Ie row with RecordID 1, and OperInfo is always
    // appended; the attribute text is pasted as it stands, so it must already be a valid attribute
    // list. Example: key "k" and vbu VBU01="10" give <Root RequestKey="k"><VBU><Ie RecordID="1"
    // VBU01="10"/></VBU><OperInfo .../></Root>.
    std::string text() const {
        std::string x = "<Root";
        if (!key.empty()) x += " RequestKey=\"" + key + "\"";
        x += rootMore.empty() ? ">" : " " + rootMore + ">";
        if (!vbu.empty()) x += "<VBU><Ie RecordID=\"1\" " + vbu + "/></VBU>";
        if (!vcb.empty()) x += "<VCB><Ie RecordID=\"1\" " + vcb + "/></VCB>";
        if (!vbl.empty()) x += "<VBL><Ie RecordID=\"1\" " + vbl + "/></VBL>";
        if (!sak.empty()) x += "<SAK1><Ie RecordID=\"1\" " + sak + "/></SAK1>";
        // The operator here carries the same 5, 1004 and name as the BCE01, BCE02 and BCE03 of the
        // bill rows built below.
        return x + "<OperInfo UserId=\"1\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\" FileVer=\"0002.0008.0000.0001\"/></Root>";
    }
};

// A call's refusal, or the output parameters it was asked for, in order (a
// save: VBU01, VAA01, VBL01; a charge: VBL01, VBL02 in the first two).
struct Answer {
    // Holds DbError::what() so tests can compare the exact refusal text.
    std::string refusal;  // "" when it went through
    // Filled by position from the outputs list, and only when the call succeeds; no shown call
    // asks for more than three outputs, so number is never filled.
    Value account, patient, bill, number;
};

// A new member, a card from stock, a first payment with deposit and gift.
Doc issueDoc() {
    Doc d;
    // The retry in the issue test sends this key again; a different key turns the same document
    // into a second issue.
    d.key = "issue-1";
    // VBU01 and VAA01 of 0 ask for a new account and a new patient; the last eight digits of VBU03
    // become the account key, so 202412345678 yields account 12345678.
    d.vbu = "VBU01=\"0\" VAA01=\"0\" VBU03=\"202412345678\" VBU07=\"1\" VBU08=\"1\" VBU09=\"C0FFEE\" VBU16=\"0\" "
            "VBU22=\"2030-12-31 00:00:00:000\" VAA05=\"孙八\" ABW01=\"1\" VAA10=\"35\" VAA35=\"13900000008\" ClearVAA1=\"\"";
    // Card 104 is the stock card SetUp inserts with VCB12 1 and no account; VCB02 and VCB04 must
    // match that row or the card counts as read differently.
    d.vcb = "VCB01=\"104\" VCB02=\"ID104\" VCB03=\"5D41402ABC4B2A76B9719D911017C592\" VCB04=\"K104\" VCB05=\"\" "
            "DeviceId=\"0\" BCE01=\"5\" BCE03=\"刘洋\" VCB12=\"2\" VCB15=\"2024-03-15 00:00:00:000\" "
            "VCB16=\"2024-03-15 10:20:30:000\" VCB17=\"2030-12-31 00:00:00:000\"";
    // VBL13 100, VBL13A 10 and VBL13C 50 come back as VBU14 100, VBU15 10 and VBU16 50 of the new
    // account.
    d.vbl = "NO=\"\" VBL15=\"01\" VBL14=\"现金\" BCE01=\"5\" BCE02=\"1004\" BCE03=\"刘洋\" FAF01=\"0\" VBL11=\"\" "
            "VBL13C=\"50\" VBL12C=\"押金:50.00\" VBL04=\"5\" VBL12=\"开卡\" VBL05=\"0\" VBL13=\"100\" VBL13A=\"10\" VBL13B=\"0\"";
    // SAK03 2 is an accepted introducer role; the refusal cases show that 9 is not.
    d.sak = "SAK03=\"2\" BCE01=\"7\" BCE03=\"王医生\" SAK06=\"0.05\" SAK08=\"\"";
    return d;
}

// The bill row of a charge of account 10: basic, gift, points.
std::string chargeBill(const char* basic, const char* gift = "0", const char* points = "0") {
    // The deposit attributes are left out; callers append VBL13C, VBL04 or VBL05 after it.
    // Example: chargeBill("-200", "-30", "-15") writes VBL13="-200" VBL13A="-30" VBL13B="-15".
    return std::string("NO=\"\" VBL15=\"01\" VBL14=\"现金\" BCE01=\"5\" BCE02=\"1004\" BCE03=\"刘洋\" FAF01=\"0\" "
                       "VBL12=\"\" VBL13=\"") +
           basic + "\" VBL13A=\"" + gift + "\" VBL13B=\"" + points + "\"";
}

// Parameterised by Engine, so each test below runs once per engine listed in the instantiation at
// the end.
class RefdbAccountSave : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // An engine with no database available skips the test instead of failing it.
        if (!db_.ok()) GTEST_SKIP() << db_.reason();
        createDatabase(db_.target());
        conn_ = db_.open();
        // The server clock is pinned here, so any time the scripts write does not depend on the
        // wall clock.
        clock_.set(DateTime::parse("2024-03-15 10:20:30"));
        conn_->setServerClock(&clock_);
        // Patient 3 owns account 10; patient 4 serves the mismatch cases: a charge naming it for
        // account 10 is refused, and refund number R002 belongs to it.
        conn_->exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10) VALUES (3, '赵六', '1', 40), (4, '钱七', '2', 30)");
        // Account 10 is in use with VBU21 1; account 12 has VBU21 2, and every mode refuses it as
        // no longer valid.
        conn_->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU09, VBU19, VBU21, VBU22) VALUES"
                    " (10, 3, '202400000010', 1, 'OLD', 1, 1, '2030-12-31'),"
                    " (12, 3, '202400000012', 1, NULL, 1, 2, NULL)");
        // Card 100 is issued to account 10 with VCB12 2; card 104 below is in stock with VCB12 1
        // and no account.
        conn_->exec("INSERT INTO VCB1 (VCB01, VBU01, VCB02, VCB04, VCB12) VALUES (100, 10, 'ID100', 'K100', 2)");
        conn_->exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12) VALUES (104, 'ID104', 'K104', 1)");
        // R001 belongs to patient 3 with FHN07 2; R002 has the same FHN07 but belongs to patient
        // 4; P003 has FHN07 1 and is refused as having no refund record.
        conn_->exec("INSERT INTO FHN1 (FHN01, VAA01, FHN06, FHN07, FHN14) VALUES"
                    " (1, 3, 'R001', 2, -50), (2, 4, 'R002', 2, -20), (3, 3, 'P003', 1, 80)");
        // Account 10: 200 paid in with a deposit of 20 on card 100, 30 given, 15 points.
        BillEntry b;
        b.account = 10;
        b.card = 100;
        b.basic = money("200");
        b.gift = money("30");
        b.points = money("15");
        b.deposit = money("20");
        // The id of this first bill is kept because the return test finds its deposit refund
        // through VBL01A.
        deposit_ = postBill(*conn_, b).id;
        db::syncKeySequences(*conn_);  // the rows above took their keys by hand
    }

    // Binds every value by name, runs on the given connection or on conn_, and turns a DbError
    // into a refusal without reading any output.
    Answer call(const std::string& sql, std::vector<std::pair<std::string, Value>> values,
                std::vector<std::string> outputs, Connection* on = nullptr) {
        Parameters params;
        for (const auto& [name, v] : values) params.add(name).setValue(v);
        Answer a;
        try {
            (on ? *on : *conn_).execute(sql, &params, false);
        } catch (const DbError& e) {
            a.refusal = e.what();
            return a;
        }
        // The i-th output name fills the i-th slot: a save's VBU01, VAA01 and VBL01 fill account,
        // patient and bill.
        Value* slots[] = {&a.account, &a.patient, &a.bill, &a.number};
        for (std::size_t i = 0; i < outputs.size(); ++i) *slots[i] = params.find(outputs[i])->value();
        return a;
    }
    // Script 6449 as the editor runs it.
    Answer save(int state, const Doc& d) {
        // Script 6449 is fetched in the text of the engine under test; VBU01, VAA01 and VBL01
        // start at 0 and are read back.
        return call(std::string(scriptText(6449, GetParam())),
                    {{"Ver", "2.8.0.1"}, {"Xml", d.text()}, {"State", state}, {"VBU01", 0}, {"VAA01", 0}, {"VBL01", 0}},
                    {"VBU01", "VAA01", "VBL01"});
    }
    // Defaults to account 10 owned by patient 3; the concurrent test passes its own connection
    // through on.
    Answer charge(int state, const Doc& d, const std::string& payBills = "", std::int64_t account = 10,
                  std::int64_t patient = 3, Connection* on = nullptr) {
        return call(kCharge,
                    {{"Xml", d.text()}, {"VBU01", account}, {"VAA01", patient}, {"VBU07", 1}, {"State", state},
                     {"VBL01", 0}, {"VBL02", ""}, {"PayBills", payBills}},
                    {"VBL01", "VBL02"}, on);
    }
    Value value(const std::string& sql) { return conn_->scalar(sql); }
    long long count(const std::string& sql) { return conn_->scalar(sql).asInt(); }
    Currency amount(const std::string& sql) { return conn_->scalar(sql).asCurrency(); }
    // What a refusal must leave as it was.
    std::string footprint() {
        std::string s;
        for (const char* t : {"VAA1", "VBU1", "VBL1", "VCA1", "SAK1", "KSRequest", "VBR1"})
            s += std::string(t) + "=" + std::to_string(count(std::string("SELECT COUNT(*) FROM ") + t)) + " ";
        RowSet r = conn_->select("SELECT VCB01, VCB12, VBU01 FROM VCB1 ORDER BY VCB01");
        for (const auto& row : r.rows) s += row[0].asString() + ":" + row[1].asString() + ":" + row[2].asString() + " ";
        // rows[0] relies on account 10, which SetUp always creates.
        r = conn_->select("SELECT VBU21, VBU14, VBU15, VBU16, VBU30, VBU09, VAA01 FROM VBU1 WHERE VBU01 = 10");
        for (const auto& v : r.rows[0]) s += v.asString() + ",";
        return s;
    }
    std::string violations() {
        std::string out;
        // An empty string means checkDatabase reported no violation.
        for (const auto& v : checkDatabase(*conn_)) out += v.line() + "\n";
        return out;
    }

    // Built from GetParam in the member initialiser, so every instance opens the engine it runs
    // for.
    EngineDb db_{GetParam()};
    FixedClock clock_;
    std::unique_ptr<Connection> conn_;
    std::int64_t deposit_ = 0;
};

TEST_P(RefdbAccountSave, IssueCreatesPatientAccountUnderThePasswordKeyCardBillAndIntroducer) {
    const Answer a = save(0, issueDoc());
    ASSERT_EQ(a.refusal, "");
    // Taken from the last eight digits of VBU03 rather than from the key sequence.
    EXPECT_EQ(a.account.asInt(), 12345678);
    const std::string id = "12345678";
    EXPECT_EQ(value("SELECT VAA01 FROM VBU1 WHERE VBU01 = " + id).asInt(), a.patient.asInt());
    EXPECT_EQ(value("SELECT VAA05 FROM VAA1 WHERE VAA01 = " + a.patient.asString()).asString(), "孙八");
    RowSet acc = conn_->select("SELECT VBU03, VBU09, VBU21, VBU19, VBU14, VBU15, VBU16, VBU22, BCE03A FROM VBU1 WHERE VBU01 = " + id);
    EXPECT_EQ(acc.at(0, "VBU03").asString(), "202412345678");
    EXPECT_EQ(acc.at(0, "VBU09").asString(), "C0FFEE");
    EXPECT_EQ(acc.at(0, "VBU21").asInt(), 1);
    EXPECT_EQ(acc.at(0, "VBU19").asInt(), 1);
    EXPECT_EQ(acc.at(0, "VBU14").asCurrency(), money("100"));
    EXPECT_EQ(acc.at(0, "VBU15").asCurrency(), money("10"));
    EXPECT_EQ(acc.at(0, "VBU16").asCurrency(), money("50"));
    EXPECT_EQ(acc.at(0, "BCE03A").asString(), "刘洋");
    EXPECT_EQ(value("SELECT VBU01 FROM VCB1 WHERE VCB01 = 104").asInt(), 12345678);
    // The stock card moves from VCB12 1 to 2 and is linked to the new account.
    EXPECT_EQ(value("SELECT VCB12 FROM VCB1 WHERE VCB01 = 104").asInt(), 2);
    EXPECT_EQ(value("SELECT VCB01 FROM VBL1 WHERE VBL01 = " + a.bill.asString()).asInt(), 104);
    EXPECT_EQ(value("SELECT BCE03 FROM SAK1 WHERE VBU01 = " + id).asString(), "王医生");
    EXPECT_EQ(violations(), "");
    // The next key of the table lies above the account taken by its number.
    EXPECT_GT(db::nextKey(*conn_, "VBU1", "VBU01"), 12345678);

    // A retry after a lost answer: the first results, nothing booked again.
    const std::string before = footprint();
    // The repeat must return the first call's outputs and leave the footprint unchanged.
    const Answer again = save(0, issueDoc());
    ASSERT_EQ(again.refusal, "");
    EXPECT_EQ(again.account.asInt(), a.account.asInt());
    EXPECT_EQ(again.patient.asInt(), a.patient.asInt());
    EXPECT_EQ(again.bill.asInt(), a.bill.asInt());
    EXPECT_EQ(footprint(), before);
    // The same operation under a new key is a second issue: refused whole,
    // the new patient it began with included.
    Doc second = issueDoc();
    second.key = "issue-2";
    // The new patient row this save would have created must be rolled back together with the
    // refusal.
    EXPECT_EQ(save(0, second).refusal, "帐户ID[12345678]已被使用，请重新发卡。");
    EXPECT_EQ(footprint(), before);
}

TEST_P(RefdbAccountSave, IssueOfAKnownPatientCreatesTheCardWhenNotInStock) {
    Doc d = issueDoc();
    // VAA01 3 names the existing patient; VBU03 ending in 00000077 yields account 77.
    d.vbu = "VBU01=\"0\" VAA01=\"3\" VBU03=\"202400000077\" VBU08=\"1\" VBU22=\"2030-12-31\"";
    // VCB01 0 means the card is not in stock, so a new VCB1 row is created for chip NEWCHIP.
    d.vcb = "VCB01=\"0\" VCB02=\"NEWCHIP\" VCB03=\"ABC\" VCB04=\"K777\" VCB17=\"9999-12-31 00:00:00:000\"";
    d.vbl.clear();
    d.sak.clear();
    const long long patients = count("SELECT COUNT(*) FROM VAA1");
    const Answer a = save(0, d);
    ASSERT_EQ(a.refusal, "");
    EXPECT_EQ(a.account.asInt(), 77);
    EXPECT_EQ(a.patient.asInt(), 3);
    // No VBL section was sent, so no bill is booked and the VBL01 output comes back null.
    EXPECT_TRUE(a.bill.isNull());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VAA1"), patients);
    RowSet card = conn_->select("SELECT VBU01, FAH01, VCB03, VCB04, VCB12 FROM VCB1 WHERE VCB02 = 'NEWCHIP'");
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(card.at(0, "VBU01").asInt(), 77);
    EXPECT_EQ(card.at(0, "FAH01").asInt(), 0);
    EXPECT_EQ(card.at(0, "VCB03").asString(), "ABC");
    EXPECT_EQ(card.at(0, "VCB12").asInt(), 2);
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountSave, RefusedIssuesLeaveNothingBehind) {
    // Each change is a capture-free lambda, so it converts to the plain function pointer stored
    // here.
    struct Case {
        const char* what;
        void (*change)(Doc&);
        const char* refusal;
    } cases[] = {
        {"card issued already", [](Doc& d) { d.vcb = "VCB01=\"100\" VCB02=\"ID100\" VCB04=\"K100\" VCB17=\"2030-12-31\""; },
         "会员卡[K100]当前状态为[发卡]，不能重复发卡。"},
        {"chip of an issued card", [](Doc& d) { d.vcb = "VCB01=\"0\" VCB02=\"ID100\" VCB04=\"K100\" VCB17=\"2030-12-31\""; },
         "会员卡[K100]当前状态为[发卡]，不能重复发卡。"},
        {"unknown card", [](Doc& d) { d.vcb = "VCB01=\"999\" VCB02=\"X\" VCB04=\"K999\" VCB17=\"2030-12-31\""; },
         "会员卡[K999]已被删除，请重新刷卡。"},
        {"card read again differs", [](Doc& d) { d.vcb = "VCB01=\"104\" VCB02=\"OTHER\" VCB04=\"K104\" VCB17=\"2030-12-31\""; },
         "会员卡信息已变化，请重新刷卡。"},
        {"no card number", [](Doc& d) { d.vcb = "VCB01=\"104\" VCB02=\"ID104\" VCB17=\"2030-12-31\""; },
         "发卡时，卡面号码不能为空。"},
        {"no card", [](Doc& d) { d.vcb.clear(); }, "会员卡识别码为空，请在发卡信息栏中刷卡，读取会员卡信息。"},
        {"no name", [](Doc& d) { d.vbu += " VAA05=\"\""; }, "会员-[姓名]不能为空."},
        {"age 0", [](Doc& d) { d.vbu += " VAA10=\"0\""; }, "会员-[年龄]不能为空."},
        {"unknown patient", [](Doc& d) { d.vbu += " VAA01=\"77\""; }, "病人77已被删除或从未建立。"},
        {"number of a taken id", [](Doc& d) { d.vbu += " VBU03=\"202400000010\""; }, "帐户ID[10]已被使用，请重新发卡。"},
        {"number without a key", [](Doc& d) { d.vbu += " VBU03=\"2024ABCDEFGH\""; }, "帐号[2024ABCDEFGH]的后8位不是数字。"},
        {"no member type", [](Doc& d) { d.vbu += " VBU08=\"\""; }, "会员类型不能为空。"},
        {"no valid-until", [](Doc& d) { d.vbu += " VBU22=\"\""; }, "会员帐号有效期不能为空，请重新输入."},
        {"negative deposit", [](Doc& d) { d.vbl += " VBL13C=\"-50\""; }, "押金不能为负."},
        {"negative gift", [](Doc& d) { d.vbl += " VBL13A=\"-1\""; }, "赠送金额不能为负."},
        {"amount not a number", [](Doc& d) { d.vbl += " VBL13=\"abc\""; }, "基本账户不是有效的金额：abc"},
        {"amount out of range", [](Doc& d) { d.vbl += " VBL13=\"1e30\""; }, "基本账户不是有效的金额：1e30"},
        {"all amounts 0", [](Doc& d) { d.vbl += " VBL13=\"0\" VBL13A=\"0\" VBL13C=\"0\""; }, "收费金额不能全为0。"},
        {"no pay method", [](Doc& d) { d.vbl += " VBL14=\"\""; }, "支付方式不能为空，请输入."},
        {"introducer role", [](Doc& d) { d.sak += " SAK03=\"9\""; }, "介绍人身份无效。"},
    };
    // Taken once: every case, refused in turn, must leave the database exactly as it was.
    const std::string before = footprint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d = issueDoc();
        c.change(d);
        // A later attribute of the same name would make the XML invalid: put
        // the changed ones in place of the first.
        for (std::string* part : {&d.vbu, &d.vcb, &d.vbl, &d.sak}) {
            std::map<std::string, std::string> last;
            std::string out;
            std::size_t i = 0;
            std::vector<std::string> order;
            while (i < part->size()) {
                // Names run from the current position up to =", leading spaces trimmed; values run
                // up to the next quote.
                const std::size_t eq = part->find("=\"", i);
                if (eq == std::string::npos) break;
                const std::size_t end = part->find('"', eq + 2);
                std::string name = part->substr(i, eq - i);
                name.erase(0, name.find_first_not_of(' '));
                if (!last.count(name)) order.push_back(name);
                last[name] = part->substr(eq + 2, end - eq - 2);
                i = end + 1;
            }
            for (const auto& n : order) out += n + "=\"" + last[n] + "\" ";
            *part = out;
        }
        EXPECT_EQ(save(0, d).refusal, c.refusal);
        EXPECT_EQ(footprint(), before);
    }
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountSave, ReplacementVoidsTheOldCardIssuesTheNewAndTakesTheFee) {
    Doc d;
    d.key = "replace-1";
    d.vbu = "VBU01=\"10\" VAA01=\"3\" VBU03=\"202400000010\" VBU16=\"0\"";
    d.vcb = "VCB01=\"104\" VCB02=\"ID104\" VCB04=\"K104\" VCB17=\"2030-12-31\"";
    // A fee bill of 15 with VBL04 6; a gift on top of it is refused below.
    d.vbl = chargeBill("15") + " VBL04=\"6\" VBL05=\"0\"";
    const Answer a = save(1, d);
    ASSERT_EQ(a.refusal, "");
    // Card 100 goes from 2 to 5 while card 104 is issued, and VBU19 of the account goes from 1 to
    // 2.
    EXPECT_EQ(value("SELECT VCB12 FROM VCB1 WHERE VCB01 = 100").asInt(), 5);
    EXPECT_EQ(value("SELECT VCB12 FROM VCB1 WHERE VCB01 = 104").asInt(), 2);
    EXPECT_EQ(value("SELECT VBU01 FROM VCB1 WHERE VCB01 = 104").asInt(), 10);
    EXPECT_EQ(value("SELECT VBU19 FROM VBU1 WHERE VBU01 = 10").asInt(), 2);
    EXPECT_EQ(value("SELECT VBL04 FROM VBL1 WHERE VBL01 = " + a.bill.asString()).asInt(), 6);
    EXPECT_EQ(amount("SELECT VBL13 FROM VBL1 WHERE VBL01 = " + a.bill.asString()), money("15"));
    EXPECT_EQ(amount("SELECT VCA10 FROM VCA1 WHERE VBU01 = 10 AND VCA19 = '工本费'"), money("15"));
    // VBU14 stays at SetUp's 200: the fee is booked as a bill and a VCA1 row, not taken from the
    // balance.
    EXPECT_EQ(amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10"), money("200"));
    EXPECT_EQ(violations(), "");

    // The copy keeps d's fee bill, so the account 12 refusal is about the account alone.
    Doc gone = d;
    gone.key = "replace-2";
    gone.vbu = "VBU01=\"12\"";
    gone.vcb = "VCB01=\"0\" VCB02=\"NEW\" VCB04=\"K9\" VCB17=\"2030-12-31\"";
    EXPECT_EQ(save(1, gone).refusal, "该帐户已失效，不能补卡。");
    gone.vbu = "VBU01=\"10\"";
    gone.vbl = chargeBill("15", "5");
    EXPECT_EQ(save(1, gone).refusal, "补卡只能收取工本费。");
}

TEST_P(RefdbAccountSave, LossReportMarksTheIssuedCardOnceAndKeepsItsFeeWithState4) {
    Doc d;
    d.vbu = "VBU01=\"10\"";
    EXPECT_EQ(save(2, d).refusal, "");
    // With no bill row, OperInfo is the only part of the document that carries this name.
    EXPECT_EQ(value("SELECT VCB12 FROM VCB1 WHERE VCB01 = 100").asInt(), 3);
    EXPECT_EQ(value("SELECT BCE03A FROM VCB1 WHERE VCB01 = 100").asString(), "刘洋");
    // Card 100 is no longer at VCB12 2 after the first report, so a second report is refused.
    EXPECT_EQ(save(2, d).refusal, "该帐户没有在用的会员卡，不能挂失。");

    // Puts the card back in use, so the refusals below come from the bill and the state, not from
    // the card.
    conn_->exec("UPDATE VCB1 SET VCB12 = 2 WHERE VCB01 = 100");
    d.vbl = chargeBill("5");
    EXPECT_EQ(save(2, d).refusal, "收费保存的操作类型(State)应为4。");
    EXPECT_EQ(save(4, d).refusal, "收费保存只用于挂失和修改密码，数据中缺少操作类型(Mode)。");
    // With Mode 2 on Root, state 4 marks the card again and books the 5 charged.
    d.rootMore = "Mode=\"2\"";
    const Answer a = save(4, d);
    ASSERT_EQ(a.refusal, "");
    EXPECT_EQ(value("SELECT VCB12 FROM VCB1 WHERE VCB01 = 100").asInt(), 3);
    EXPECT_EQ(amount("SELECT VBL13 FROM VBL1 WHERE VBL01 = " + a.bill.asString()), money("5"));
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountSave, ReturnPaysEverythingBackCancelsCardsAndUnlinksThePatient) {
    Doc d;
    d.key = "return-1";
    // VBU14, VBU15 and VBU16 must equal the stored 200, 30 and 20; the case with VBU14 150 is
    // refused as changed by another operator.
    d.vbu = "VBU01=\"10\" VAA01=\"3\" VBU14=\"200\" VBU15=\"30\" VBU16=\"20\" ClearVAA1=\"1\"";
    // Every amount is negated: -200, -30 gift, -15 points and the whole deposit of -20.
    d.vbl = chargeBill("-200", "-30", "-15") + " VBL04=\"5\" VBL05=\"4\" VBL13C=\"-20\" VBL12C=\"退押金:-20.00\"";
    const Answer a = save(3, d);
    ASSERT_EQ(a.refusal, "");
    EXPECT_EQ(a.patient.asInt(), 3);
    RowSet acc = conn_->select("SELECT VBU14, VBU15, VBU16, VBU30, VBU21, VBU27, VAA01 FROM VBU1 WHERE VBU01 = 10");
    for (const char* col : {"VBU14", "VBU15", "VBU16", "VBU30"}) EXPECT_TRUE(acc.at(0, col).asCurrency().isZero()) << col;
    EXPECT_EQ(acc.at(0, "VBU21").asInt(), 2);
    EXPECT_TRUE(acc.at(0, "VAA01").isNull());
    EXPECT_EQ(value("SELECT VCB12 FROM VCB1 WHERE VCB01 = 100").asInt(), 4);
    EXPECT_EQ(value("SELECT VBL05 FROM VBL1 WHERE VBL01 = " + a.bill.asString()).asInt(), 4);
    // The deposit went back against the bill that took it.
    EXPECT_EQ(amount("SELECT VBL13C FROM VBL1 WHERE VBL01A = " + std::to_string(deposit_)), money("-20"));
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountSave, RefusedReturnsLeaveNothingBehind) {
    const struct {
        const char* vbu;
        std::string vbl;
        const char* refusal;
    } cases[] = {
        {"VBU01=\"10\"", chargeBill("-250"), "请输入在 0 和 200 之间的金额"},
        {"VBU01=\"10\"", chargeBill("5"), "请输入在 0 和 200 之间的金额"},
        {"VBU01=\"10\"", chargeBill("0", "-31"), "请输入在 0 和 30 之间的金额"},
        {"VBU01=\"10\"", chargeBill("-200") + " VBL13C=\"-10\"", "退押金金额必须等于押金余额20。"},
        {"VBU01=\"10\" VBU14=\"150\"", chargeBill("-150"), "资料已被其他操作员修改，请重新打开。"},
        {"VBU01=\"12\"", chargeBill("-1"), "该帐户已失效，不能退卡。"},
        {"VBU01=\"999\"", chargeBill("-1"), "会员帐户999已被删除或从未建立。"},
        {"VBU01=\"0\"", chargeBill("-1"), "没有选择要操作的会员帐户。"},
    };
    const std::string before = footprint();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vbl);
        Doc d;
        d.vbu = c.vbu;
        d.vbl = c.vbl;
        EXPECT_EQ(save(3, d).refusal, c.refusal);
        EXPECT_EQ(footprint(), before);
    }
}

// The document also carries VBU14, VBU21 and VAA01; the footprint shows that only VBU09 changes.
TEST_P(RefdbAccountSave, PasswordChangeStoresOnlyTheDigest) {
    const std::string before = footprint();
    Doc d;
    d.vbu = "VBU01=\"10\" VBU09=\"NEWDIGEST\" VBU14=\"999\" VBU21=\"0\" VAA01=\"4\"";
    ASSERT_EQ(save(5, d).refusal, "");
    std::string expected = before;
    // VBU09 sits between commas in account 10's part of the footprint, so ",OLD," (5 characters)
    // is swapped for ",NEWDIGEST,".
    expected.replace(expected.find(",OLD,"), 5, ",NEWDIGEST,");
    EXPECT_EQ(footprint(), expected);
    d.vbu = "VBU01=\"10\" VBU09=\"\"";
    EXPECT_EQ(save(5, d).refusal, "没有需要保存的密码。");
    d.vbu = "VBU01=\"12\" VBU09=\"X\"";
    EXPECT_EQ(save(5, d).refusal, "该帐户已失效，不能修改密码。");
    EXPECT_EQ(save(7, d).refusal, "会员操作类型无效：7");
}

TEST_P(RefdbAccountSave, RechargeAndRefundBookOneBillAndRefuseBadAmounts) {
    struct Case {
        int state;
        std::string vbl, payBills;
        const char* refusal;
        // nullptr in every refused case, where the balance is not checked.
        const char* basicAfter;  // VBU14 after a booking
    } cases[] = {
        {0, chargeBill("100", "10", "5"), "", "", "300"},
        {0, "VBL13=\"0\" VBL13A=\"0\" VBL13B=\"5\"", "", "", "300"},
        {0, "VBL13=\"5\" VBL13B=\"5\"", "", "支付方式不能为空，请输入.", nullptr},
        {0, chargeBill("0", "0", "0"), "", "充值 - 基本账户:金额不能为0.", nullptr},
        {2, chargeBill("0", "0", "0"), "", "退费 - 基本账户:金额不能为0.", nullptr},
        {0, chargeBill("-301"), "", "基本金额不能为负.", nullptr},
        {0, chargeBill("0", "-41"), "", "赠送金额不能为负.", nullptr},
        {0, chargeBill("10") + " VBL13C=\"5\"", "", "充值不能收取或退还押金。", nullptr},
        {0, chargeBill("10"), "R001,", "充值不能登记退费单号。", nullptr},
        {2, chargeBill("-301"), "", "请输入在 0 和 300 之间的金额", nullptr},
        {2, chargeBill("20"), "", "请输入在 0 和 300 之间的金额", nullptr},
        {2, chargeBill("-50"), "R404,", "退费单号[R404]没有对应的退费记录，不能登记。", nullptr},
        {2, chargeBill("-50"), "P003,", "退费单号[P003]没有对应的退费记录，不能登记。", nullptr},
        {2, chargeBill("-50"), "R002,", "退费单号[R002]不是该会员的退费记录。", nullptr},
        {2, chargeBill("-50"), "R001,R001,", "", "250"},
        {2, chargeBill("-10"), "R001,", "退费单号[R001]已登记在退费单[", nullptr},
        {3, chargeBill("10"), "", "充值类型无效：3", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vbl + " " + c.payBills);
        Doc d;
        // Each case gets a fresh key so no booking is taken for a repeat; cases run in order on
        // the same account, so balances carry over: +100 gives 300, the points-only case leaves
        // 300, and the R001 refund of -50 gives 250.
        d.key = "charge-" + std::to_string(++n);
        d.vbl = c.vbl;
        const std::string before = footprint();
        const Answer a = charge(c.state, d, c.payBills);
        if (*c.refusal) {
            // Refusals are compared by prefix because the R001 refusal ends with the number of the
            // bill that took it.
            EXPECT_EQ(a.refusal.substr(0, std::string(c.refusal).size()), c.refusal);
            EXPECT_EQ(footprint(), before);
            continue;
        }
        ASSERT_EQ(a.refusal, "");
        EXPECT_EQ(amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10"), money(c.basicAfter));
        // For a charge a.account holds the VBL01 output and a.patient the VBL02 output, which must
        // equal the VBL02 stored on that bill.
        EXPECT_EQ(value("SELECT VBL02 FROM VBL1 WHERE VBL01 = " + a.account.asString()).asString(), a.patient.asString());
        EXPECT_EQ(value("SELECT VBL05 FROM VBL1 WHERE VBL01 = " + a.account.asString()).asInt(), c.state == 2 ? 4 : 0);
    }
    // The refund number is linked to its transaction record and its bill.
    RowSet link = conn_->select("SELECT r.FHN01, b.VBL13 FROM VBR1 r JOIN VBL1 b ON b.VBL01 = r.VBL01 WHERE r.VBR02 = 'R001'");
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(link.at(0, "FHN01").asInt(), 1);
    EXPECT_EQ(link.at(0, "VBL13").asCurrency(), money("-50"));
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountSave, ChargeRefusesUnusableAccountsAndARepeatedKeyBooksOnce) {
    Doc d;
    d.key = "recharge-7";
    d.vbl = chargeBill("100");
    const std::string before = footprint();
    // None of these refusals records the key, so the same key books normally afterwards.
    EXPECT_EQ(charge(0, d, "", 12).refusal, "该帐户已失效，不能充值。");
    EXPECT_EQ(charge(0, d, "", 999).refusal, "会员帐户999已被删除或从未建立。");
    EXPECT_EQ(charge(0, d, "", 10, 4).refusal, "资料已被其他操作员修改，请重新打开。");
    EXPECT_EQ(footprint(), before);

    const Answer first = charge(0, d);
    ASSERT_EQ(first.refusal, "");
    const std::string after = footprint();
    const Answer again = charge(0, d);
    ASSERT_EQ(again.refusal, "");
    EXPECT_EQ(again.account.asInt(), first.account.asInt());
    EXPECT_EQ(again.patient.asString(), first.patient.asString());
    EXPECT_EQ(footprint(), after);
    // 200 from SetUp plus a single 100, though the charge was sent twice.
    EXPECT_EQ(amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10"), money("300"));
    // A key is one operation: the save may not reuse the charge's.
    Doc password;
    password.key = "recharge-7";
    password.vbu = "VBU01=\"10\" VBU09=\"X\"";
    // A key already bound to a charge is refused for a save.
    EXPECT_EQ(save(5, password).refusal, "请求标识[recharge-7]已用于其他操作。");
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountSave, TheSameRequestSentFromSeveralDesksAtOnceBooksOnce) {
    constexpr int kDesks = 4;
    Doc d;
    d.key = "recharge-at-once";
    d.vbl = chargeBill("100");
    std::vector<Answer> answers(kDesks);
    std::vector<std::thread> desks;
    // Each desk opens its own Connection and passes it through on, so conn_ is not used by the
    // threads; each thread writes only its own slot of answers.
    for (int t = 0; t < kDesks; ++t)
        desks.emplace_back([&, t] {
            Connection c(db_.connectionString());
            c.open();
            answers[static_cast<std::size_t>(t)] = charge(0, d, "", 10, 3, &c);
        });
    // All threads are joined before any answer is read.
    for (auto& desk : desks) desk.join();
    for (const Answer& a : answers) {
        EXPECT_EQ(a.refusal, "");
        EXPECT_EQ(a.account.asString(), answers[0].account.asString());
    }
    // SetUp's bill plus one booking, so three of the four desks received the first booking's
    // answer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBU01 = 10"), 2);  // the first payment and this one
    EXPECT_EQ(amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10"), money("300"));
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbAccountSave, AutoChargeSettlesWhatTheBalanceCoversOldestFirst) {
    // Patient 3 has unsettled charges of 50, 500 and 30 (VAI22 0); row 4 is already settled and
    // must be ignored.
    conn_->exec("INSERT INTO VAI1 (VAI01, VAA01, ACF01, VAI04, VAI13, VAI22, VAI31) VALUES"
                " (1, 3, 1, '门诊药费', 50, 0, '2024-03-14 09:00:00'),"
                " (2, 3, 2, '住院费', 500, 0, '2024-03-14 10:00:00'),"
                " (3, 3, 0, '挂号费', 30, 0, '2024-03-15 08:00:00'),"
                " (4, 3, 1, '已结', 10, 1, '2024-03-13 08:00:00')");
    std::vector<std::pair<std::string, Value>> args = {
        {"VAA01", 3}, {"EmpId", 5}, {"EmpNo", "1004"}, {"EmpName", "刘洋"}, {"DeptId", 2}};
    Parameters params;
    for (const auto& [name, v] : args) params.add(name).setValue(v);
    // Taken in VAI31 order against account 10's 200: 50 leaves 150, 500 is not covered and stays
    // pending, 30 leaves 120; so 2 settled, 80 in all, 1 pending.
    RowSet r = test::run(*conn_, kAutoCharge, &params);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.at(0, "Settled").asInt(), 2);
    EXPECT_EQ(r.at(0, "Amount").asCurrency(), money("80"));
    EXPECT_EQ(r.at(0, "Pending").asInt(), 1);
    EXPECT_EQ(amount("SELECT VBU14 FROM VBU1 WHERE VBU01 = 10"), money("120"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VAI1 WHERE VAI22 = 0"), 1);
    // 5 is the same value as the EmpId passed in.
    EXPECT_EQ(value("SELECT VCA07 FROM VCA1 WHERE VAI01 = 3").asInt(), 5);
    EXPECT_EQ(amount("SELECT VCA10 FROM VCA1 WHERE VAI01 = 1"), money("50"));
    EXPECT_EQ(violations(), "");

    // Only the charge the balance cannot cover is left: refused, nothing moves.
    const std::string before = footprint();
    // Only the 500 is left against a balance of 120.
    EXPECT_EQ(call(kAutoCharge, args, {}).refusal, "会员帐户余额不足，待结单据未能扣费。");
    // Patient 4 owns no account, so the procedure refuses before looking at any charge.
    args[0].second = 4;
    EXPECT_EQ(call(kAutoCharge, args, {}).refusal, "该病人没有在用的会员帐户，不能自动扣费。");
    EXPECT_EQ(footprint(), before);
}

TEST_P(RefdbAccountSave, CheckBeforeSaveAnswersTheStrictestMatchingSiteRule) {
    auto ask = [&](int state, const Doc& d) {
        Parameters params;
        params.add("VBU01").setValue(10);
        params.add("Xml").setValue(d.text());
        params.add("State").setValue(state);
        // Starting at -1 shows that the 0 in the first answer was written by the procedure.
        params.add("DoStyle").setValue(-1);
        params.add("MsgInfo").setValue("");
        conn_->execute(kBefore, &params, false);
        return std::to_string(params.find("DoStyle")->value().asInt()) + ":" + params.find("MsgInfo")->value().asString();
    };
    Doc d;
    d.vbu = "VBU01=\"10\"";
    d.vbl = chargeBill("2000");
    EXPECT_EQ(ask(4, d), "0:");  // no rules: go ahead
    // Rule 1 matches state 3, rule 2 state 4 from 1000, rule 3 any state with SAA01 1; rule 4 is
    // disabled and would otherwise match every call with DoStyle 3.
    conn_->exec("INSERT INTO KSMemberEventRule (RuleId, EventState, SAA01, MinMoney, DoStyle, MsgInfo, Enabled) VALUES"
                " (1, 3, NULL, NULL, 2, '确认退卡吗？', 1),"
                " (2, 4, NULL, 1000, 3, '单笔充值超过1000元需审批。', 1),"
                " (3, NULL, 1, NULL, 1, '会员类型1的操作将通知客服。', 1),"
                " (4, NULL, NULL, NULL, 3, '停用的规则', 0)");
    // 2000 matches rules 2 and 3; the larger DoStyle, 3, is the answer.
    EXPECT_EQ(ask(4, d), "3:单笔充值超过1000元需审批。");
    d.vbl = chargeBill("20");
    // At 20 rule 2 no longer applies, leaving rule 3.
    EXPECT_EQ(ask(4, d), "1:会员类型1的操作将通知客服。");
    // State 3 matches rules 1 and 3; DoStyle 2 beats 1.
    EXPECT_EQ(ask(3, d), "2:确认退卡吗？");
    d.vbu = "VBU01=\"10\" VBU08=\"2\"";
    // Account 10 is stored with VBU08 1, yet with VBU08 2 in the document rule 3 no longer
    // applies; the 0 also shows the disabled rule 4 is ignored.
    EXPECT_EQ(ask(4, d), "0:");
}

// test::engineName names each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, RefdbAccountSave, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
