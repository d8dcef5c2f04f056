// The account editor's 确定 against the reference database (SQLite): each mode
// stores its operation once, the ledger stays sound, refusals write nothing, and
// a retry of the same confirmation books nothing twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/error.h"
#include "db/connection.h"
#include "db/procedure.h"

#include <filesystem>

#include "module/data/row_document.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/member/account_editor_open.h"
#include "module/member/account_password.h"
#include "module/member/new_card.h"
#include "module/member/vbu1_edit.h"
#include "account_editor_fixture.h"
#include "ui/property_grid.h"

namespace member_test {
using namespace ks::test;
namespace {

using Editor = ksc::Tfrm_KSRate_VBU1_Edit;
using ksc::EditorMode;
namespace rows = ksc::editor_rows;

// Adds helpers over AccountEditorFixture and keeps no state of its own, so each case reads
// accounts, balances and bills afresh from the database.
class AccountConfirm : public AccountEditorFixture {
protected:
    // Gives the account a default of 0, so issue() can open a new issue without naming an account.
    std::unique_ptr<Editor> prepared(EditorMode mode, int account = 0) {
        return AccountEditorFixture::prepared(mode, account);
    }
    // Inserts a parameter of system 1, program 116001 for user 0 without deleting an earlier row,
    // so each test sets a given item at most once.
    void setParam(int item, const std::string& value) {
        exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (1, 116001, " +
             std::to_string(item) + ", 0, 'p', '" + value + "')");
    }
    // Reads the first column of the first row as an integer; used for COUNT(*) and for single
    // codes such as VCB12 or VBU21.
    long long count(const std::string& sql) { return scalar(sql).asInt(); }
    // An account in use with a card issued and some basic balance.
    int accountInUse() {
        // MIN picks the lowest-numbered account with VBU21 = 1, a positive basic balance and a
        // card in state 2; callers assert the result is positive before using it.
        return static_cast<int>(scalar("SELECT MIN(u.VBU01) FROM VBU1 u WHERE u.VBU21 = 1 AND u.VBU14 > 0 AND"
                                       " EXISTS (SELECT 1 FROM VCB1 c WHERE c.VBU01 = u.VBU01 AND c.VCB12 = 2)")
                                    .asInt());
    }
    std::string id(int account) { return std::to_string(account); }
    // A new patient's issue with a stock card, a cash payment of 100.
    std::unique_ptr<Editor> issue() {
        // Adds a stock card in state 1; after the issue the test expects it in state 2 and linked
        // to the new account.
        exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12, VCB15, VCB17) VALUES"
             " (990001, 'CHIP990001', 'HY99000087654321', 1, '2024-05-01', '9999-12-31')");
        auto e = prepared(EditorMode::Issue);
        e->Row(rows::kName).enterText("王小明");
        e->Row("cg_VBU1DBEditorRow13").enterText("13800000000");
        e->Row("col_ABW01").enterText("女");
        // VAA10 is written straight into the account dataset rather than through an editor row.
        e->Account().setFieldValue("VAA10", ks::Value(30LL));
        e->SetRowText(rows::kPayMethod, "1");
        e->Row(rows::kBasicAmount).enterText("100");
        // The card as read (reading one also presses 保存, which the cases do themselves).
        e->SetRowText(rows::kNewCardId, "990001");
        e->SetRowText(rows::kNewCardInner, "CHIP990001");
        e->SetRowText(rows::kNewCardNo, "HY99000087654321");
        ksc::FillAccountNumber(*e);
        return e;
    }
};

// Counts patients first, so the issue can be shown to add exactly one patient alongside its
// account, card and single bill.
TEST_F(AccountConfirm, IssueOfANewPatientStoresAccountCardAndBill) {
    const long long patients = count("SELECT COUNT(*) FROM VAA1");
    auto e = issue();
    ASSERT_EQ(confirm(*e), "");
    const int account = e->AccountId();
    ASSERT_GT(account, 0);
    EXPECT_TRUE(e->Saved() && e->Finished());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VAA1"), patients + 1);
    // The patient stored on the new account must be the one the editor's dataset holds after the
    // save.
    EXPECT_EQ(count("SELECT VAA01 FROM VBU1 WHERE VBU01 = " + id(account)), e->Account().fieldValue("VAA01").asInt());
    EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(account)).asCurrency(), ks::Currency::parse("100"));
    // The stock card inserted by issue() must now be in state 2 and linked to the new account.
    EXPECT_EQ(count("SELECT VCB12 FROM VCB1 WHERE VCB04 = 'HY99000087654321' AND VBU01 = " + id(account)), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBU01 = " + id(account)), 1);
    EXPECT_GT(e->BillId(), 0);
    EXPECT_EQ(violations(), "");
}

// Every mode on an account in use: what 確定 stores, what the operator is told.
TEST_F(AccountConfirm, EachModeStoresItsOperationOnce) {
    // The replace case below relies on these two: it expects the basic amount row to be prefilled
    // with 10 as the card fee.
    setParam(13, "1");  // a replacement charges the card fee
    setParam(12, "10");
    struct Case {
        EditorMode mode;
        std::function<void(Editor&, int)> fill;
        std::function<void(int, const std::string&)> check;
        const char* told;
    };
    // Each case fills the editor after it is opened, checks the database given the account and its
    // VBU14 text from before, and names one message the operator must be shown.
    const Case cases[] = {
        {EditorMode::Replace,
         [&](Editor& e, int) {
             exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12, VCB15, VCB17) VALUES"
                  " (990002, 'CHIP990002', 'HY99000011111111', 1, '2024-05-01', '9999-12-31')");
             e.SetRowText(rows::kNewCardId, "990002");
             e.SetRowText(rows::kNewCardInner, "CHIP990002");
             e.SetRowText(rows::kNewCardNo, "HY99000011111111");
             e.SetRowText(rows::kNewCardValid, "9999-12-31");
             e.SetRowText(rows::kPayMethod, "1");
             EXPECT_EQ(e.Row(rows::kBasicAmount).value().asCurrency(), ks::Currency::parse("10")) << "the card fee";
         },
         [&](int a, const std::string& before) {
             EXPECT_EQ(count("SELECT VCB12 FROM VCB1 WHERE VCB01 = 990002 AND VBU01 = " + id(a)), 2);
             // Exactly one card left in state 2 means the old card was taken out of that state
             // when the new one was issued.
             EXPECT_EQ(count("SELECT COUNT(*) FROM VCB1 WHERE VCB12 = 2 AND VBU01 = " + id(a)), 1);
             EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBL04 = 6 AND VBU01 = " + id(a)), 1);
             // The fee booked on the replace is taken back, so the stored basic balance reads the
             // same text as before the case.
             EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(a)).asString(), before) << "fee taken back";
         },
         "换卡成功."},
        {EditorMode::Lost, [&](Editor&, int) {},
         [&](int a, const std::string&) {
             EXPECT_EQ(count("SELECT COUNT(*) FROM VCB1 WHERE VCB12 = 2 AND VBU01 = " + id(a)), 0);
             // GE rather than EQ allows for cards that were already in state 3 before this case
             // ran.
             EXPECT_GE(count("SELECT COUNT(*) FROM VCB1 WHERE VCB12 = 3 AND VBU01 = " + id(a)), 1);
         },
         "操作成功."},
        {EditorMode::Return, [&](Editor&, int) {},
         [&](int a, const std::string&) {
             // A return closes the account (VBU21 = 2), empties both basic and gift balances and
             // leaves no card in state 2.
             EXPECT_EQ(count("SELECT VBU21 FROM VBU1 WHERE VBU01 = " + id(a)), 2);
             EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(a)).asCurrency(), ks::Currency());
             EXPECT_EQ(scalar("SELECT VBU15 FROM VBU1 WHERE VBU01 = " + id(a)).asCurrency(), ks::Currency());
             EXPECT_EQ(count("SELECT COUNT(*) FROM VCB1 WHERE VCB12 = 2 AND VBU01 = " + id(a)), 0);
         },
         "退费成功."},
        {EditorMode::Recharge,
         [&](Editor& e, int) {
             e.SetRowText(rows::kPayMethod, "1");
             e.Row(rows::kBasicAmount).enterText("50");
         },
         [&](int a, const std::string& before) {
             EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(a)).asCurrency(),
                       ks::Currency::parse(before) + ks::Currency::parse("50"));
         },
         "充值成功."},
        {EditorMode::Refund,
         [&](Editor& e, int) {
             e.SetRowText(rows::kPayMethod, "1");
             e.Row(rows::kBasicAmount).enterText("1");
             e.Row(rows::kGiftAmount).enterText("0");
         },
         [&](int a, const std::string& before) {
             // A refund of 1 from the basic account lowers VBU14 by exactly that amount.
             EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(a)).asCurrency(),
                       ks::Currency::parse(before) - ks::Currency::parse("1"));
         },
         "退费成功."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ksc::EditorModeName(c.mode));
        // Lost leaves no card in state 2 and Return sets VBU21 to 2, so after those cases this
        // call picks a different account than before.
        const int account = accountInUse();
        ASSERT_GT(account, 0);
        // Read before the password is rewritten and before the editor opens, so the checks compare
        // against the balance as the case found it.
        const std::string before = scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(account)).asString();
        // The digest is keyed by the account id, so the old-password row accepts "1111" in every
        // mode that shows it.
        exec("UPDATE VBU1 SET VBU09 = '" + ksc::EncryptPassword(id(account), "1111") + "' WHERE VBU01 = " +
             id(account));
        auto e = prepared(c.mode, account);
        // Only modes that show the old-password row get it filled; the others would not read it.
        if (e->RowShown(rows::kOldPassword)) e->SetRowText(rows::kOldPassword, "1111");
        c.fill(*e, account);
        // Remembering the message count confines the search below to messages this confirmation
        // produced.
        const std::size_t shown = ui->messages.size();
        ASSERT_EQ(confirm(*e), "");
        EXPECT_TRUE(e->Saved() && e->Finished());
        c.check(account, before);
        std::vector<std::string> told;
        for (std::size_t i = shown; i < ui->messages.size(); ++i) told.push_back(ui->messages[i].text);
        // The expected text may appear anywhere among this case's messages, not only last.
        EXPECT_NE(std::find(told.begin(), told.end(), c.told), told.end()) << ::testing::PrintToString(told);
        EXPECT_EQ(violations(), "");
    }
}

// A new password is stored as the digest the editor's own check accepts.
TEST_F(AccountConfirm, APasswordChangeStoresTheDigestTheCheckAccepts) {
    const int account = accountInUse();
    exec("UPDATE VBU1 SET VBU09 = '" + ksc::EncryptPassword(id(account), "1111") + "' WHERE VBU01 = " + id(account));
    auto e = prepared(EditorMode::Password, account);
    e->SetRowText(rows::kOldPassword, "1111");
    e->SetRowText(rows::kNewPassword, "2468");
    e->SetRowText(rows::kConfirmPassword, "2468");
    ASSERT_EQ(confirm(*e), "");
    const std::string stored = scalar("SELECT VBU09 FROM VBU1 WHERE VBU01 = " + id(account)).asString();
    // The stored digest must verify for the new password and must no longer verify for the old
    // one.
    EXPECT_TRUE(ksc::PasswordMatches(id(account), "2468", stored));
    EXPECT_FALSE(ksc::PasswordMatches(id(account), "1111", stored));
}

// The site's rule fails on a document that carries the new password's digest:
// the failure is shown, nothing is stored, and no log record holds the digest.
TEST_F(AccountConfirm, AFailingRuleKeepsThePasswordDigestOutOfTheLog) {
    // Item 45 is set in both rule tests before they assert that the editor has a before-save hook.
    setParam(45, "1");
    const int account = accountInUse();
    exec("UPDATE VBU1 SET VBU09 = '" + ksc::EncryptPassword(id(account), "1111") + "' WHERE VBU01 = " + id(account));
    // Kept so it can be put back; asserted present so the restore below has something to restore.
    const auto original = ks::ProcedureRegistry::instance().find("KSInterface_MemberEvents_Before");
    ASSERT_TRUE(original);
    ks::ProcedureRegistry::instance().add("KSInterface_MemberEvents_Before",
                                          [](ks::ProcedureCall&) { throw ks::Error("规则服务不可用。"); });
    auto e = prepared(EditorMode::Password, account);
    ASSERT_TRUE(e->BeforeSaveHook());
    e->SetRowText(rows::kOldPassword, "1111");
    e->SetRowText(rows::kNewPassword, "2468");
    e->SetRowText(rows::kConfirmPassword, "2468");
    const std::string shown = confirm(*e);
    // Restored right after the one call that needs the substitute, since the registry is shared by
    // every later statement and test.
    ks::ProcedureRegistry::instance().add("KSInterface_MemberEvents_Before", original);
    EXPECT_NE(shown.find("规则服务不可用"), std::string::npos) << shown;
    EXPECT_FALSE(e->Saved());
    // Computed with the same function that stores digests, so the log search looks for exactly the
    // string a save would write.
    const std::string digest = ksc::EncryptPassword(id(account), "2468");
    // The old password still verifies, so the new digest was never stored.
    EXPECT_TRUE(ksc::PasswordMatches(id(account), "1111",
                                     scalar("SELECT VBU09 FROM VBU1 WHERE VBU01 = " + id(account)).asString()));
    for (const auto& r : rows("SELECT Text FROM KsLog"))
        EXPECT_EQ(r[0].asString().find(digest), std::string::npos) << r[0].asString();
}

// The save's answer is lost after the database stored it: the operator
// confirms again and the same operation is answered, not booked twice.
TEST_F(AccountConfirm, ARetryAfterALostAnswerBooksOnce) {
    const int account = accountInUse();
    const ks::Currency before = scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(account)).asCurrency();
    auto original = ks::ProcedureRegistry::instance().find("Customer_VBU1_Charge");
    int calls = 0;
    // The substitute runs the real procedure each time but fails only the first call, after making
    // its work durable.
    ks::ProcedureRegistry::instance().add("Customer_VBU1_Charge", [&](ks::ProcedureCall& call) {
        original(call);
        if (++calls > 1) return;
        // Stored, then the connection drops before the answer arrives.
        call.connection().exec("COMMIT");
        call.connection().exec("BEGIN");
        throw ks::Error("网络连接中断。");
    });
    auto e = prepared(EditorMode::Recharge, account);
    e->SetRowText(rows::kPayMethod, "1");
    e->Row(rows::kBasicAmount).enterText("50");
    const std::string first = confirm(*e);
    EXPECT_NE(first.find("网络连接中断"), std::string::npos) << first;
    EXPECT_FALSE(e->Saved());
    // The second confirm calls the procedure again; the balance check below expects the 50 to be
    // booked once, so this call must answer the operation already stored.
    EXPECT_EQ(confirm(*e), "");
    // Restored only after both confirmations, since the retry also goes through the substitute.
    ks::ProcedureRegistry::instance().add("Customer_VBU1_Charge", original);
    // Two calls prove the retry reached the procedure rather than being answered by the editor
    // alone.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(account)).asCurrency(),
              before + ks::Currency::parse("50"));
    EXPECT_EQ(violations(), "");
}

// The site's rule refuses (DoStyle 3): its text is shown and nothing is written.
TEST_F(AccountConfirm, ARefusingRuleWritesNothing) {
    setParam(45, "1");
    // The rule's MsgInfo is the exact text confirm is expected to return.
    exec("INSERT INTO KSMemberEventRule (RuleId, EventState, DoStyle, MsgInfo) VALUES (1, 4, 3, '今日停止充值')");
    const int account = accountInUse();
    const long long bills = count("SELECT COUNT(*) FROM VBL1");
    auto e = prepared(EditorMode::Recharge, account);
    // Asserting the hook is present ties the refusal to the rule rather than to another check.
    ASSERT_TRUE(e->BeforeSaveHook());
    e->SetRowText(rows::kPayMethod, "1");
    e->Row(rows::kBasicAmount).enterText("50");
    EXPECT_EQ(confirm(*e), "今日停止充值");
    EXPECT_FALSE(e->Saved());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1"), bills);
}

// A missing pay method or amount is refused before anything is written.
TEST_F(AccountConfirm, RefusalsWriteNothing) {
    const int account = accountInUse();
    const long long bills = count("SELECT COUNT(*) FROM VBL1");
    auto e = prepared(EditorMode::Recharge, account);
    // The pay method is emptied while an amount is entered, so only the missing pay method can be
    // refused.
    e->SetRowText(rows::kPayMethod, "");
    e->Row(rows::kBasicAmount).enterText("50");
    EXPECT_EQ(confirm(*e), "支付方式不能为空，请输入.");
    // Opened afresh with nothing entered; the refusal it gets concerns the zero basic amount.
    auto r = prepared(EditorMode::Recharge, account);
    EXPECT_EQ(confirm(*r), "充值 - 基本账户:金额不能为0.");
    // Neither refusal may add a bill.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1"), bills);
}

}  // namespace
}  // namespace member_test

namespace member_test {
namespace {

// A document that carries a password digest never reaches the disk.
TEST_F(AccountConfirm, NoDiskCopyOfADocumentWithAPassword) {
    // SaveDocumentCopy writes into the application's work folder, so existence is checked there.
    const std::filesystem::path folder = ksc::KsApp().GetPathInfo().WorkFolder;
    for (const bool withPassword : {true, false}) {
        // Builds a Root document whose /Root/VBU/Ie node carries VBU01, and VBU09 only in the
        // password case; ForceNode creates the path and hands back that node.
        ks::ComPtr<ks::IKSXMLDocument> doc = ksc::NewRowDocument("Root");
        ks::ComPtr<ks::TKSXMLNode> row;
        ASSERT_EQ(doc->ForceNode(ksc::ToHost("/Root/VBU/Ie").c_str(), row.put()), ks::kOk);
        row->SetAttributeText(ksc::ToHost("VBU01").c_str(), ksc::ToHost("7").c_str());
        if (withPassword) row->SetAttributeText(ksc::ToHost("VBU09").c_str(), ksc::ToHost("0D71").c_str());
        const std::string name = withPassword ? "WithPassword.xml" : "Plain.xml";
        // The copy is written, and reported written, only for the document without VBU09.
        EXPECT_EQ(ksc::SaveDocumentCopy(doc.get(), name), !withPassword);
        EXPECT_EQ(std::filesystem::exists(folder / name), !withPassword) << name;
    }
}

}  // namespace
}  // namespace member_test
