// The member screen's account actions on demo members, driven as a person uses
// them: card status with the deposit check, main-card binding and release,
// clearing points, moving and returning deposits, the secondary-card page and
// the member info editor; the database is checked after every write.
#include <gtest/gtest.h>

#include <filesystem>

#include "module/member/mem_main.h"
#include "module/member/vbu1_update.h"
#include "module/refunds/deposit_select.h"
#include "module/refunds/prepay_select.h"
#include "refdb/check.h"
#include "demo_members.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace member_actions_test {
using namespace ks::test;
namespace {

using Strings = std::vector<std::string>;
using Screen = ksc::Tfrm_KSMem_Main;
using DepositDialog = ksc::Ttfrm_Deposit_Select;
using InfoEditor = ksc::TfrmKSMem_VBU1_Updata;

// Helpers on top of the demo members fixture. They write program parameters, open the member
// screen on one account, click its bar items, and find a deposit that has not been paid back.
class AccountActions : public DemoMembersFixture {
protected:
    // Inserts a KsParameter row for system 1, program 116001 and user 0. The tests call it before
    // opening the screen. For example, parameter 4 brings in the deposit check on a card status
    // change.
    void parameter(int no, const char* name, const char* value) {
        exec(std::string("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (1, 116001, ") +
             std::to_string(no) + ", 0, '" + name + "', '" + value + "')");
    }
    // The screen showing one account.
    Screen& openOn(long long account) {
        // Opens command 1 as the member screen and loads only the given account inside a user
        // event, then expects exactly one member row.
        Screen& s = openCommand<Screen>(1, "Tfrm_KSMem_Main");
        userEvent([&] { s.LoadMembers({}, account); });
        EXPECT_EQ(s.Members().recordCount(), 1);
        return s;
    }
    void click(Screen& s, const char* name) {
        userEvent([&] { s.find<ks::ui::BarItem>(name).click(); });
    }
    // Reads the query's single value as an integer.
    long long count(const std::string& sql) { return scalar(sql).asInt(); }
    // A held deposit on an issued card of an account in use: account, card, bill.
    std::vector<ks::Value> heldDeposit() {
        // Picks a bill with a positive VBL13C on a card whose VCB12 is 2, belonging to an account
        // with VBU21 = 1. The bill must have no reversing bill, meaning a VBL1 row whose VBL01A
        // points back at it with a negative VBL13C. The lowest account comes first.
        const auto r = rows(
            "SELECT b.VBU01, b.VCB01, b.VBL01 FROM VBL1 b JOIN VCB1 c ON c.VCB01 = b.VCB01 JOIN VBU1 a ON a.VBU01 = b.VBU01"
            " WHERE b.VBL13C > 0 AND c.VCB12 = 2 AND a.VBU21 = 1"
            " AND NOT EXISTS (SELECT 1 FROM VBL1 r WHERE r.VBL01A = b.VBL01 AND r.VBL13C < 0) ORDER BY b.VBU01 LIMIT 1");
        EXPECT_EQ(r.size(), 1u) << "the demo issues some cards with a deposit";
        // If no row is found, three zeros are returned, so the caller's checks fail instead of
        // indexing an empty result.
        return r.empty() ? std::vector<ks::Value>{0, 0, 0} : r[0];
    }
};

TEST_F(AccountActions, VoidingACardWithADepositFirstOffersItsDepositsAndCancellingChangesNothing) {
    parameter(4, "退卡时", "1");
    const auto held = heldDeposit();
    const std::string card = held[1].asString();
    Screen& s = openOn(held[0].asInt());
    ASSERT_TRUE(s.Cards().locate("VCB01", held[1]));

    // Cancelled in the deposit choice: the card stays issued.
    drive("Ttfrm_Deposit_Select", {On<DepositDialog>([&](DepositDialog& d) {
              // This handler runs when the deposit choice opens during the click below, and it
              // only cancels.
              EXPECT_EQ(d.caption(), "押金选择");
              EXPECT_GE(d.Deposits().recordCount(), 1);
              Click(d, "btnCancel");
          })});
    click(s, "pmCardVoid");
    // After the cancel, the stored card status is still 2.
    EXPECT_EQ(count("SELECT VCB12 FROM VCB1 WHERE VCB01 = " + card), 2);
    // Two messages appear: first the confirmation question, then the information message saying
    // the card has unreturned deposits.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "确定要更改当前卡状态为[失效]吗？");
    EXPECT_EQ(boxes[1].text.rfind("该卡有未退押金", 0), 0u) << boxes[1].text;
    EXPECT_EQ(boxes[1].icon, ksc::TMsgIcon::Information);

    // Nothing ticked is refused; ticked, the deposit is paid back and the card voided.
    boxes.clear();
    // The handlers run in turn. The first presses OK with nothing ticked, which is refused with a
    // message. The second finds the held bill, ticks it and confirms.
    drive("Ttfrm_Deposit_Select", {On<DepositDialog>([&](DepositDialog& d) { Click(d, "btnOK"); }),
                                   On<DepositDialog>([&](DepositDialog& d) {
                                       ASSERT_TRUE(d.Deposits().locate("VBL01", held[2]));
                                       d.Deposits().edit();
                                       d.Deposits().fieldByName("selected").setValue(ks::Value(1));
                                       d.Deposits().post();
                                       Click(d, "btnOK");
                                   })});
    click(s, "pmCardVoid");
    // Indexes 0 and 1 are again the question and the deposit information, so the refusal is at 2
    // and the success message at 3.
    EXPECT_EQ(boxTexts()[2], "请选择需要退押金的记录。");
    EXPECT_EQ(boxTexts()[3], "保存成功！");
    // The card is now stored with status 5. Exactly one negative VBL13C bill points back at the
    // held bill through VBL01A.
    EXPECT_EQ(count("SELECT VCB12 FROM VCB1 WHERE VCB01 = " + card), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBL01A = " + held[2].asString() + " AND VBL13C < 0"), 1);
    // The deposit choice leaves its DepositSel.xml in the test folder.
    EXPECT_TRUE(std::filesystem::exists(dir / "DepositSel.xml"));
    ASSERT_TRUE(s.Cards().locate("VCB01", held[1]));
    EXPECT_EQ(s.Cards().fieldValue("VCB12").asInt(), 5) << "the card list follows the reloaded row";
    // An empty violations() result means the reference database checks found nothing after the
    // writes.
    EXPECT_EQ(violations(), "");
}

// A site's deposit check may only inform (DoStyle other than 0 and 1): its
// message shows and the change goes on without the deposit choice.
TEST_F(AccountActions, ADepositCheckThatOnlyInformsLetsTheChangeGoOn) {
    parameter(4, "退卡时", "1");
    // The named query Mem_Back_Deposit is replaced so that it answers DoStyle 2 with a message of
    // its own.
    exec("UPDATE KSQuery SET SQLText = 'SELECT 2 AS DoStyle, ''押金将在月底结算。'' AS Msg' WHERE Name = 'Mem_Back_Deposit'");
    const auto held = heldDeposit();
    Screen& s = openOn(held[0].asInt());
    ASSERT_TRUE(s.Cards().locate("VCB01", held[1]));
    click(s, "pmCardVoid");
    // Only the question and the query's message show; no deposit choice is driven, and the card is
    // still voided (status 5).
    EXPECT_EQ(boxTexts(), (Strings{"确定要更改当前卡状态为[失效]吗？", "押金将在月底结算。"}));
    EXPECT_EQ(count("SELECT VCB12 FROM VCB1 WHERE VCB01 = " + held[1].asString()), 5);
    EXPECT_EQ(violations(), "");
}

TEST_F(AccountActions, CardStatusWithoutTheDepositCheckFollowsTheStoredStatus) {
    const auto held = heldDeposit();
    const std::string card = held[1].asString();
    // The card is stored with status 3 before the screen loads it, so the popup offers 启用.
    exec("UPDATE VCB1 SET VCB12 = 3 WHERE VCB01 = " + card);
    Screen& s = openOn(held[0].asInt());
    ASSERT_TRUE(s.Cards().locate("VCB01", held[1]));
    s.CardPopup().popup();
    EXPECT_TRUE(s.find<ks::ui::BarItem>("pmCardEnable").enabled());

    // 启用 on a lost card puts it back to issued; the named query is not asked.
    click(s, "pmCardEnable");
    EXPECT_EQ(count("SELECT VCB12 FROM VCB1 WHERE VCB01 = " + card), 2);
    // No statement containing VBL13C > 0 was run, because without parameter 4 the deposit query is
    // not asked.
    EXPECT_TRUE(statements("VBL13C > 0").empty());

    // The screen still offers 启用 on a card another desk re-enabled meanwhile:
    // the procedure's text, and the card stays as stored.
    ASSERT_TRUE(s.Cards().locate("VCB01", held[1]));
    // This edits only the screen's row, setting it to 5, while the table keeps 2. So the menu
    // still offers 启用, and the stored procedure refuses, naming the real status.
    s.Cards().edit();
    s.Cards().fieldByName("VCB12").setValue(ks::Value(5));
    s.Cards().post();
    s.CardPopup().popup();
    boxes.clear();
    click(s, "pmCardEnable");
    EXPECT_EQ(boxTexts(), (Strings{"确定要更改当前卡状态为[启用]吗？", "只有挂失或作废的卡才能启用，该卡当前状态为[发卡]。"}));
    EXPECT_EQ(boxes[1].icon, ksc::TMsgIcon::Error);
    // "No" to the question changes nothing.
    boxAnswers.push_back(ks::ui::mrNo);
    // The queued "No" answers the void question, so the stored status stays 2.
    click(s, "pmCardVoid");
    EXPECT_EQ(count("SELECT VCB12 FROM VCB1 WHERE VCB01 = " + card), 2);
    EXPECT_EQ(violations(), "");
}

TEST_F(AccountActions, MainCardIsBoundBySwipeAndReleasedWithTheReasonKept) {
    // Pairs account a, which has no main card and is no one's main card, with another account m
    // that owns an issued card. c.VCB04 is the number to swipe.
    const auto pair = rows(
        "SELECT a.VBU01, m.VBU01, c.VCB04 FROM VBU1 a, VBU1 m JOIN VCB1 c ON c.VBU01 = m.VBU01 AND c.VCB12 = 2"
        " WHERE a.VBU21 = 1 AND m.VBU21 = 1 AND a.VBU01 <> m.VBU01 AND a.VBU01A = 0 AND m.VBU01A = 0"
        " AND NOT EXISTS (SELECT 1 FROM VBU1 x WHERE x.VBU01A = a.VBU01) ORDER BY a.VBU01, m.VBU01 LIMIT 1");
    ASSERT_EQ(pair.size(), 1u);
    const std::string account = pair[0][0].asString();
    Screen& s = openOn(pair[0][0].asInt());
    // The next swipe reads m's card number, so the binding sets a's VBU01A to m's account.
    cards.push_back({pair[0][2].asString()});
    click(s, "pmBindMain");
    EXPECT_EQ(boxTexts(), (Strings{"确定要绑定当前卡号为主卡吗？"}));
    EXPECT_EQ(scalar("SELECT VBU01A FROM VBU1 WHERE VBU01 = " + account), pair[0][1]);
    // A swipe that is cancelled asks nothing.
    cards.push_back({{}, true});
    // {{}, true} is a cancelled swipe. No new message appears, so the box count stays at 1.
    click(s, "pmBindMain");
    EXPECT_EQ(boxes.size(), 1u);

    // The list shows the binding after a refresh; then it can be released.
    userEvent([&] { s.LoadMembers({}, pair[0][0].asInt()); });
    EXPECT_TRUE(s.find<ks::ui::BarItem>("pmUnbindMain").enabled());
    // The reason holds quotes and SQL text, and it must come back from VBM1 exactly as typed.
    const std::string reason = "客户'要求'解除; DROP TABLE VBU1;--";
    // The queued input answer accepts the prompt with this reason.
    ui->inputAnswers.push_back({true, reason});
    click(s, "pmUnbindMain");
    EXPECT_EQ(count("SELECT VBU01A FROM VBU1 WHERE VBU01 = " + account), 0);
    // The release is kept as a VBM1 row with VBM04 = 1, holding the reason and the operator's
    // name.
    EXPECT_EQ(scalar("SELECT VBM05 FROM VBM1 WHERE VBU01 = " + account + " AND VBM04 = 1").asString(), reason);
    EXPECT_EQ(scalar("SELECT BCE03 FROM VBM1 WHERE VBU01 = " + account + " AND VBM04 = 1").asString(), "系统管理员");
    // Released again from the stale row: the procedure says so.
    boxes.clear();
    ui->inputAnswers.push_back({true, ""});
    // The row is stale but still offers the release, so the procedure answers that no main card is
    // bound.
    click(s, "pmUnbindMain");
    EXPECT_EQ(boxTexts(), (Strings{"确定要解除当前账户绑定的主卡吗？", "该帐户没有绑定主卡。"}));
    EXPECT_EQ(violations(), "");
}

TEST_F(AccountActions, ClearingPointsPostsALedgerBillAndReloadsTheDetails) {
    // The account chosen has points (VBU30 > 0) and is in use.
    const long long account = scalar("SELECT VBU01 FROM VBU1 WHERE VBU30 > 0 AND VBU21 = 1 ORDER BY VBU01 LIMIT 1").asInt();
    ASSERT_GT(account, 0);
    const std::string id = std::to_string(account);
    Screen& s = openOn(account);
    const int bills = s.Bills().recordCount();
    click(s, "btnClearBonusPoint");
    EXPECT_EQ(boxTexts(), (Strings{"确定要清空当前会员账户的积分吗？"}));
    EXPECT_TRUE(scalar("SELECT VBU30 FROM VBU1 WHERE VBU01 = " + id).asCurrency().isZero());
    EXPECT_TRUE(s.Members().fieldValue("VBU30").asCurrency().isZero());
    // Clearing posts one ledger bill, and the details reload shows it as one more row than before.
    EXPECT_EQ(s.Bills().recordCount(), bills + 1) << "the details reloaded once more";
    EXPECT_EQ(violations(), "");
}

TEST_F(AccountActions, DepositToBalanceNeedsTheAccountsOwnCard) {
    const auto held = heldDeposit();
    const std::string id = held[0].asString();
    // VBU16 holds the deposit and VBU14 the basic balance. own is this account's card and other is
    // an issued card of a different account.
    const ks::Currency deposit = scalar("SELECT VBU16 FROM VBU1 WHERE VBU01 = " + id).asCurrency();
    const ks::Currency basic = scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id).asCurrency();
    const std::string own = scalar("SELECT VCB04 FROM VCB1 WHERE VCB01 = " + held[1].asString()).asString();
    const std::string other = scalar("SELECT VCB04 FROM VCB1 WHERE VCB12 = 2 AND VBU01 <> " + id + " LIMIT 1").asString();
    Screen& s = openOn(held[0].asInt());

    // A swipe of another account's card is refused with a message, and the deposit is left as it
    // was.
    cards.push_back({other});
    click(s, "pmPrepayChange");
    EXPECT_EQ(boxTexts(), (Strings{"刷卡与当前记录不符，请放入正确卡。"}));
    EXPECT_EQ(scalar("SELECT VBU16 FROM VBU1 WHERE VBU01 = " + id).asCurrency(), deposit);

    boxes.clear();
    cards.push_back({own});
    click(s, "pmPrepayChange");
    EXPECT_EQ(boxTexts(), (Strings{"操作成功."}));
    EXPECT_TRUE(scalar("SELECT VBU16 FROM VBU1 WHERE VBU01 = " + id).asCurrency().isZero());
    // The whole deposit moves into the basic balance. For example, a deposit of 50 and a balance
    // of 100 become 0 and 150.
    EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id).asCurrency(), basic + deposit);
    EXPECT_TRUE(s.Members().fieldValue("VBU16").asCurrency().isZero()) << "the row was reloaded";

    // Nothing left: the procedure's refusal.
    boxes.clear();
    // A third swipe of the same card finds no deposit left, and the procedure refuses.
    cards.push_back({own});
    click(s, "pmPrepayChange");
    EXPECT_EQ(boxTexts(), (Strings{"该帐户没有可以转入余额的押金。"}));
    EXPECT_EQ(violations(), "");
}

TEST_F(AccountActions, WithPartialDepositsTheChosenOnesArePaidBack) {
    // Parameter 34 brings in a choice of which deposits to move, through the deposit dialog.
    parameter(34, "部分押金转余额", "1");
    const auto held = heldDeposit();
    const std::string id = held[0].asString();
    const ks::Currency basic = scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id).asCurrency();
    Screen& s = openOn(held[0].asInt());
    drive("Ttfrm_Deposit_Select", {On<DepositDialog>([&](DepositDialog& d) {
              // Every shown deposit row is ticked before confirming.
              for (d.Deposits().first(); !d.Deposits().eof(); d.Deposits().next()) {
                  d.Deposits().edit();
                  d.Deposits().fieldByName("selected").setValue(ks::Value(1));
                  d.Deposits().post();
              }
              Click(d, "btnOK");
          })});
    cards.push_back({scalar("SELECT VCB04 FROM VCB1 WHERE VCB01 = " + held[1].asString()).asString()});
    click(s, "pmPrepayChange");
    EXPECT_EQ(boxTexts(), (Strings{"保存成功！"}));
    EXPECT_TRUE(scalar("SELECT VBU16 FROM VBU1 WHERE VBU01 = " + id).asCurrency().isZero());
    // VBU16 becomes zero while VBU14 stays as before: the chosen deposits are paid back, not added
    // to the balance.
    EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id).asCurrency(), basic);
    EXPECT_EQ(violations(), "");

    // Nothing left to choose: 确定 says so and the dialog stays until cancelled.
    boxes.clear();
    // The value -1 shows whether the handler ran at all, as opposed to running and seeing zero
    // rows.
    int rowsShown = -1;
    // With nothing left, OK on the empty list gives a message and the dialog stays open, so the
    // second handler has to cancel it.
    drive("Ttfrm_Deposit_Select", {On<DepositDialog>([&](DepositDialog& d) {
                                       rowsShown = d.Deposits().recordCount();
                                       Click(d, "btnOK");
                                   }),
                                   On<DepositDialog>([&](DepositDialog& d) { Click(d, "btnCancel"); })});
    cards.push_back({scalar("SELECT VCB04 FROM VCB1 WHERE VCB01 = " + held[1].asString()).asString()});
    click(s, "pmPrepayChange");
    EXPECT_EQ(rowsShown, 0);
    EXPECT_EQ(boxTexts(), (Strings{"没有需要退费的押金。"}));
}

TEST_F(AccountActions, SecondaryCardPageGetsEveryValueEncoded) {
    // Parameter 33 gives the host that the secondary card page is opened on.
    parameter(33, "副卡发放调用地址", "cards.local");
    // An operator whose name holds the characters of a query string.
    exec("UPDATE KsUser SET EmpName = '王 &五=1' WHERE UserCode = 'admin'");
    // The name is changed directly in KsUser, so the session is restarted as admin to pick it up.
    // The name holds a space, an ampersand and an equals sign.
    restartAs("admin");
    const long long account = scalar("SELECT MIN(VBU01) FROM VBU1 WHERE VBU21 = 1 AND VAA01 IS NOT NULL").asInt();
    Screen& s = openOn(account);
    click(s, "btnAttachCard");
    // Exactly one URL must be opened. If none is, the first message box's text is shown to explain
    // why.
    ASSERT_EQ(backend.openedUrls().size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
    const std::string patient = scalar("SELECT VAA01 FROM VBU1 WHERE VBU01 = " + std::to_string(account)).asString();
    // The URL starts with the fixed port and path and carries the account's patient number as
    // vaa01.
    EXPECT_EQ(backend.openedUrls()[0].rfind("http://cards.local:9999/combo/consumerCard?vaa01=" + patient + "&bce01=", 0), 0u)
        << backend.openedUrls()[0];
    // The operator name arrives percent-encoded as UTF-8: 王 is %E7%8E%8B, the space %20, & is %26,
    // 五 is %E4%BA%94 and = is %3D. So none of them split the query string.
    EXPECT_NE(backend.openedUrls()[0].find("&bce01=1&bce03=%E7%8E%8B%20%26%E4%BA%94%3D1&acf01=3"), std::string::npos)
        << backend.openedUrls()[0];
}

TEST_F(AccountActions, MemberInfoEditorSavesAndRefusesWhatAnotherDeskChanged) {
    // The patient chosen has both VAA03 and VAA04 empty, so the personal rows such as row_VAA05
    // stay editable.
    const long long account = scalar("SELECT MIN(a.VBU01) FROM VBU1 a JOIN VAA1 p ON p.VAA01 = a.VAA01"
                                     " WHERE a.VBU21 = 1 AND COALESCE(p.VAA03, '') = '' AND COALESCE(p.VAA04, '') = ''")
                                  .asInt();
    ASSERT_GT(account, 0);
    const std::string id = std::to_string(account);
    Screen& s = openOn(account);
    // The memo mixes single and double quotes, markup, a colon parameter and a format specifier,
    // and it must be stored exactly as typed.
    const std::string memo = "备注 'O''Brien' \"引号\" <b>:Name %s";
    drive("TfrmKSMem_VBU1_Updata", {On<InfoEditor>([&](InfoEditor& e) {
              EXPECT_EQ(e.caption(), "会员卡信息 - 修改");
              EXPECT_FALSE(e.Grid().row("row_VAA05").readOnly());
              EXPECT_TRUE(e.Grid().row("row_VBU03").readOnly());
              e.Grid().row("row_VBU28").setValue(ks::Value(memo));
              e.Grid().row("row_VAA33").setValue(ks::Value("新地址"));
              // Button 1 clears the value, which is stored as VBU01B = 0.
              e.Grid().row("row_VBU01BEx").pressButton(1);  // 清空
              Click(e, "btnOK");
          })});
    click(s, "pmChInfo");
    // A successful save shows no message box.
    EXPECT_TRUE(boxes.empty()) << boxTexts()[0];
    EXPECT_EQ(scalar("SELECT VBU28 FROM VBU1 WHERE VBU01 = " + id).asString(), memo);
    EXPECT_EQ(scalar("SELECT p.VAA33 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01 WHERE a.VBU01 = " + id).asString(),
              "新地址");
    EXPECT_EQ(count("SELECT VBU01B FROM VBU1 WHERE VBU01 = " + id), 0);
    EXPECT_EQ(s.Members().fieldValue("VBU28").asString(), memo) << "the list row holds the saved values";

    // Another desk changes the memo while the editor is open: the save is refused
    // and the editor stays open.
    int results = -1;
    // The UPDATE runs while the editor is open, so the stored memo no longer matches what was
    // loaded. The save is refused, modalResult stays 0, and the second handler cancels the editor.
    drive("TfrmKSMem_VBU1_Updata", {On<InfoEditor>([&](InfoEditor& e) {
                                        exec("UPDATE VBU1 SET VBU28 = '别处改的' WHERE VBU01 = " + id);
                                        e.Grid().row("row_VBU28").setValue(ks::Value("我的"));
                                        Click(e, "btnOK");
                                        results = e.modalResult();
                                    }),
                                    On<InfoEditor>([&](InfoEditor& e) { Click(e, "btnCancel"); })});
    click(s, "pmChInfo");
    EXPECT_EQ(boxTexts(), (Strings{"资料已被其他操作员修改，请重新打开。"}));
    EXPECT_EQ(results, 0);
    // The other desk's value is kept.
    EXPECT_EQ(scalar("SELECT VBU28 FROM VBU1 WHERE VBU01 = " + id).asString(), "别处改的");
}

TEST_F(AccountActions, AVisitedPatientsPersonalRowsAreReadOnly) {
    // The account must belong to a patient with VAA04 set and VAA03 empty. If none exists, the
    // lowest patient of an account in use is given VAA04 and has VAA03 cleared.
    const long long account = scalar("SELECT MIN(a.VBU01) FROM VBU1 a JOIN VAA1 p ON p.VAA01 = a.VAA01"
                                     " WHERE COALESCE(p.VAA04, '') <> '' AND COALESCE(p.VAA03, '') = ''")
                                  .asInt();
    if (account == 0) {
        exec("UPDATE VAA1 SET VAA04 = 'ZY0001', VAA03 = NULL WHERE VAA01 = (SELECT MIN(VAA01) FROM VBU1 WHERE VBU21 = 1)");
    }
    const long long chosen = account ? account
                                     : scalar("SELECT MIN(VBU01) FROM VBU1 WHERE VAA01 = (SELECT MIN(VAA01) FROM VBU1 "
                                              "WHERE VBU21 = 1)").asInt();
    Screen& s = openOn(chosen);
    Strings readOnly;
    drive("TfrmKSMem_VBU1_Updata", {On<InfoEditor>([&](InfoEditor& e) {
              EXPECT_TRUE(e.Visited());
              for (const char* r : {"row_VAA05", "row_ABW01", "row_VAA10", "row_VAA12", "row_VAA33", "row_VAA35"})
                  if (e.Grid().row(r).readOnly()) readOnly.push_back(r);
              Click(e, "btnCancel");
          })});
    click(s, "pmChInfo");
    // Every listed personal row is read-only except row_VAA33, which stays editable.
    EXPECT_EQ(readOnly, (Strings{"row_VAA05", "row_ABW01", "row_VAA10", "row_VAA12", "row_VAA35"}));
}

TEST_F(AccountActions, PreChargeChoiceHandsBackTheRecordDoubleClicked) {
    openCommand<Screen>(1, "Tfrm_KSMem_Main");
    // In the first record, sent_balance "x" gives zero gift money and created_by 1 is shown as the
    // operator's name. The second has an empty creator and a memo that holds "=".
    const std::string answer =
        "<Root><Data><Ie base_balance=\"100\" sent_balance=\"x\" remark=\"首充\" id=\"P1\" created_by=\"1\"/>"
        "<Ie base_balance=\"200.5\" sent_balance=\"20\" remark=\"a=b\" id=\"P2\" created_by=\"\"/></Data></Root>";
    drive("Tfrm_PrePay", {On<ksc::Tfrm_PrePay>([&](ksc::Tfrm_PrePay& d) {
              EXPECT_EQ(d.caption(), "预充值记录");
              ASSERT_EQ(d.Records().recordCount(), 2);
              EXPECT_EQ(d.Grid().displayText(0, *d.Grid().columnByField("BCE03")), "系统管理员");
              EXPECT_TRUE(d.Records().fieldValue("GiftMoney").asCurrency().isZero());
              // Double-clicking record 1 chooses P2.
              d.Grid().dblClickRecord(1);
          })});
    std::string result;
    bool chosen = false;
    userEvent([&] { chosen = ksc::Tfrm_PrePay::Execute(answer, result); });
    EXPECT_TRUE(chosen);
    // The result is name=value lines joined by CRLF and starting with Money. The memo "a=b" is
    // kept whole, up to its line end.
    EXPECT_NE(result.find("GiftMoney=20"), std::string::npos) << result;
    EXPECT_NE(result.find("Memo=a=b\r\nPrePayId=P2\r\n"), std::string::npos) << result;
    EXPECT_EQ(result.rfind("Money=200.5", 0), 0u) << result;

    // No records, or a creator that is no number: an empty list.
    for (const char* text : {"<Root/>", "<Root><Data><Ie id=\"P3\" created_by=\"abc\"/></Data></Root>"}) {
        // An empty Root gives an empty list quietly. A non-numeric creator also gives an empty
        // list, but after the conversion message checked below.
        int shown = -1;
        drive("Tfrm_PrePay", {On<ksc::Tfrm_PrePay>([&](ksc::Tfrm_PrePay& d) {
                  shown = d.Records().recordCount();
                  d.close();
              })});
        userEvent([&] { chosen = ksc::Tfrm_PrePay::Execute(text, result); });
        EXPECT_FALSE(chosen);
        EXPECT_EQ(shown, 0) << text;
    }
    EXPECT_EQ(boxTexts(), (Strings{"'abc'不是有效的整数值。"}));
}

}  // namespace
}  // namespace member_actions_test
