// The secondary-card refund and after-pay, opened from the member screen's
// secondary-card list and driven as a person uses them: the default amounts
// from the site's scripts and named queries, the typed-amount checks, the pay
// method pick list and the bill booked through the procedure; the database is
// checked after every write.
#include <gtest/gtest.h>

#include "module/member/mem_main.h"
#include "module/refunds/attach_card_refund.h"
#include "refdb/check.h"
#include "refdb/ledger.h"
#include "demo_members.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/property_grid.h"

namespace attach_card_test {
using namespace ks::test;
namespace {

using Strings = std::vector<std::string>;
using Screen = ksc::Tfrm_KSMem_Main;
using Refund = ksc::Tfrm_AttachCard_Refund;
using AfterPay = ksc::Tfrm_AttachCard_AfterPay;

ks::Currency money(const char* text) { return ks::Currency::parse(text); }

class AttachCard : public DemoMembersFixture {
protected:
    void SetUp() override {
        DemoMembersFixture::SetUp();
        // Picks the first in-use card (VBU21 = 1) whose VBU01A points at an existing VBU1 row; the
        // join drops cards whose main account is gone, and ORDER BY with LIMIT 1 makes every test
        // start from the same card.
        const auto r = rows(
            "SELECT a.VBU01, a.VBU01A FROM VBU1 a JOIN VBU1 m ON m.VBU01 = a.VBU01A"
            " WHERE a.VBU01A > 0 AND a.VBU21 = 1 ORDER BY a.VBU01 LIMIT 1");
        ASSERT_EQ(r.size(), 1u) << "the demo gives some members secondary cards";
        attached_ = r[0][0].asInt();
        main_ = r[0][1].asInt();
        // Posts a bill of 500 basic and 100 gift through the reference ledger, so the card has
        // money to refund and the gift-share arithmetic in the tests has both balances to work
        // with.
        ks::refdb::BillEntry topUp;
        topUp.account = attached_;
        topUp.basic = money("500");
        topUp.gift = money("100");
        topUp.memo = "充值";
        ks::refdb::postBill(host->core().db().connection(), topUp);
        const std::string id = std::to_string(attached_);
        // A stored-value card with a contract of 5000 beside what was paid in.
        exec("UPDATE VBU1 SET VBU07 = 2 WHERE VBU01 = " + id);
        // Deleting first leaves exactly one VEB1 row for the card; VEB09 is set relative to VBU12,
        // and the tests later rewrite it as VBU12 + 10 or VBU12 + 300, so the amount the contract
        // still lacks is known.
        exec("DELETE FROM VEB1 WHERE VBU01 = " + id);
        exec("INSERT INTO VEB1 (VBU01, VEB09) SELECT VBU01, VBU12 + 5000 FROM VBU1 WHERE VBU01 = " + id);
    }
    // Inserts the parameter for system 1, program 116001 and user 0 without removing an earlier
    // row, so each test sets a number at most once; name and value go into the SQL inside quotes
    // and must not contain a single quote.
    void parameter(int no, const char* name, const char* value) {
        exec(std::string("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (1, 116001, ") +
             std::to_string(no) + ", 0, '" + name + "', '" + value + "')");
    }
    // Loads only the main member, expects exactly one row, then locates the secondary card in the
    // Attached list; the menu commands clicked afterwards act on that card.
    Screen& openOnMain() {
        Screen& s = openCommand<Screen>(1, "Tfrm_KSMem_Main");
        userEvent([&] { s.LoadMembers({}, main_); });
        EXPECT_EQ(s.Members().recordCount(), 1);
        EXPECT_TRUE(s.Attached().locate("VBU01", ks::Value(attached_)));
        return s;
    }
    // The click runs inside userEvent, so the dialogs queued with drive are handled as if a person
    // had clicked.
    void click(Screen& s, const char* name) {
        userEvent([&] { s.find<ks::ui::BarItem>(name).click(); });
    }
    // The column name is pasted into the SQL, so callers pass fixed VBU1 column names only.
    ks::Currency balance(const char* column) {
        return scalar(std::string("SELECT ") + column + " FROM VBU1 WHERE VBU01 = " + std::to_string(attached_))
            .asCurrency();
    }
    long long attached_ = 0;
    long long main_ = 0;
};

TEST_F(AttachCard, ARefundTakesTheTypedAmountWithItsGiftShareAndReloadsTheList) {
    // With parameter 36 at 1 the gift row is read-only and follows the typed refund amount.
    parameter(36, "赠送金额按规则自动生成", "1");
    const ks::Currency basic = balance("VBU14");
    const ks::Currency gift = balance("VBU15");
    const ks::Currency half = basic.div(2).round(2);
    Screen& s = openOnMain();
    picks.push_back({"BBP02", ks::Value("现金")});
    // The two handlers run in order: the first ends on an OK refused for the missing pay method,
    // so the dialog stays open and the second handler picks cash and saves.
    drive("Tfrm_AttachCard_Refund",
          {On<Refund>([&](Refund& d) {
              EXPECT_EQ(d.caption(), "副卡退费");
              EXPECT_EQ(ShownRowCaptions(d.Grid()),
                        (Strings{"姓名", "卡号", "基本余额", "赠送余额", "支付方式", "退费金额", "备注"}));
              EXPECT_EQ(d.Row("VBL13").value().asCurrency(), basic) << "the whole balance by default";
              EXPECT_FALSE(d.Row("VBL13").readOnly());
              EXPECT_TRUE(d.Row("VBU15").readOnly()) << "the gift share follows the rule";
              EXPECT_EQ(d.Row("VBU15").value().asCurrency(), gift.round(2));
              EXPECT_EQ(d.Row("AMemo").text(), "按退费比例退回赠送金额");

              // One cent over the balance, zero and a negative amount keep the old value.
              EXPECT_FALSE(d.Row("VBL13").enterValue(ks::Value(basic + money("0.01"))));
              EXPECT_FALSE(d.Row("VBL13").enterText("0"));
              EXPECT_FALSE(d.Row("VBL13").enterText("-3"));
              EXPECT_FALSE(d.Row("VBL13").enterText("abc"));
              EXPECT_EQ(d.Row("VBL13").value().asCurrency(), basic);
              EXPECT_TRUE(d.Row("VBL13").enterValue(ks::Value(half)));
              // The gift share is recomputed in proportion to the typed amount and rounded to
              // cents, and the note stays the same.
              EXPECT_EQ(d.Row("VBU15").value().asCurrency(), gift.mul(half).div(basic).round(2));
              EXPECT_EQ(d.Row("AMemo").text(), "按退费比例退回赠送金额") << "the note is not repeated";
              Click(d, "btnOK");  // no pay method yet
          }),
           On<Refund>([&](Refund& d) {
               EXPECT_TRUE(d.Row("BBP02").pressButton());
               EXPECT_EQ(d.Row("BBP02").text(), "现金");
               EXPECT_EQ(d.PayClass(), "01");
               Click(d, "btnOK");
           })});
    click(s, "pmAttachRefund");
    // One box for each refused entry, in the order the entries were typed, then the missing pay
    // method, then the save.
    EXPECT_EQ(boxTexts(), (Strings{"退费金额不能大于基本余额。", "退费金额不能小于等于0。", "退费金额不能小于等于0。",
                                   "请输入支付方式。", "保存成功。"}));
    ASSERT_EQ(pickParams.size(), 1u);
    // The pick list was opened once, with the single parameter passed exactly as written here,
    // quotes included.
    EXPECT_EQ(pickParams[0], (std::vector<ks::Value>{ks::Value("'05'")}));
    EXPECT_EQ(balance("VBU14"), basic - half);
    EXPECT_EQ(balance("VBU15"), gift - gift.mul(half).div(basic).round(2));
    // Takes the newest bill of the card by LedgerNo: its kind VBL05 must be 4, its amount VBL13
    // the negative refund, and its method name and class come from the pick.
    const auto bill = rows("SELECT VBL05, VBL13, VBL14, VBL15 FROM VBL1 WHERE VBU01 = " + std::to_string(attached_) +
                           " ORDER BY LedgerNo DESC LIMIT 1");
    ASSERT_EQ(bill.size(), 1u);
    EXPECT_EQ(bill[0][0].asInt(), 4);
    EXPECT_EQ(bill[0][1].asCurrency(), -half);
    EXPECT_EQ(bill[0][2].asString(), "现金");
    EXPECT_EQ(bill[0][3].asString(), "01");
    ASSERT_TRUE(s.Attached().locate("VBU01", ks::Value(attached_)));
    // The Attached list shows the new basic balance, which is only possible if the screen reloaded
    // it after the save.
    EXPECT_EQ(s.Attached().fieldValue("VBU14").asCurrency(), basic - half) << "the list was reloaded";
    EXPECT_EQ(violations(), "");
}

TEST_F(AttachCard, WithTheFixedRefundRuleTheAmountComesFromTheSiteAndCannotBeTyped) {
    parameter(36, "赠送金额按规则自动生成", "1");
    // Adds a rule of type 5 by copying an SAC01 that belongs to SAB01 = 5; the assert stops the
    // test if the reference data has no such SAC1 row.
    exec("INSERT INTO SAD1 (SAD01, SAA01, SAB01, SAC01) SELECT 9001, 1, 5, SAC01 FROM SAC1 WHERE SAB01 = 5 LIMIT 1");
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM SAD1 WHERE SAD01 = 9001").asInt(), 1) << "a rule of type 5 exists";
    // The contract still lacks 10: that much of the balance stays.
    const std::string id = std::to_string(attached_);
    // The contract now lacks 10, so the fixed refund is the basic balance minus 10: for example
    // 600 becomes 590.
    exec("UPDATE VEB1 SET VEB09 = (SELECT VBU12 + 10 FROM VBU1 WHERE VBU01 = " + id + ") WHERE VBU01 = " + id);
    const ks::Currency refundable = balance("VBU14") - money("10");
    const ks::Currency gift = balance("VBU15");
    Screen& s = openOnMain();
    drive("Tfrm_AttachCard_Refund", {On<Refund>([&](Refund& d) {
              EXPECT_TRUE(d.FixedRefund());
              EXPECT_TRUE(d.Row("VBL13").readOnly());
              EXPECT_EQ(d.Row("VBL13").value().asCurrency(), refundable);
              EXPECT_EQ(d.Row("VBU15").value().asCurrency(), gift.round(2)) << "no gift share is computed";
              EXPECT_EQ(d.Row("AMemo").text(), "");
              Click(d, "btnOK");
          }),
                                     On<Refund>([&](Refund& d) { Click(d, "btnCancel"); })});
    click(s, "pmAttachRefund");
    EXPECT_EQ(boxTexts(), (Strings{"请输入支付方式。"}));
    EXPECT_EQ(violations(), "");
}

TEST_F(AttachCard, AnAfterPayOfAConsumptionCardFillsItsContractAndNoMore) {
    const std::string id = std::to_string(attached_);
    // VBU07 = 3 turns the card into a consumption card, which enables the after-pay action;
    // setting the contract to VBU12 + 300 makes 300 the default amount.
    exec("UPDATE VBU1 SET VBU07 = 3 WHERE VBU01 = " + id);
    exec("UPDATE VEB1 SET VEB09 = (SELECT VBU12 + 300 FROM VBU1 WHERE VBU01 = " + id + ") WHERE VBU01 = " + id);
    const ks::Currency paid = balance("VBU12");
    const ks::Currency given = balance("VBU13");
    const ks::Currency gift = balance("VBU15");
    Screen& s = openOnMain();
    EXPECT_TRUE(s.find<ks::ui::Action>("Act_AfterPay").enabled()) << "a consumption card";
    picks.push_back({"BBP02", ks::Value("微信扫码")});
    drive("Tfrm_AttachCard_AfterPay", {On<AfterPay>([&](AfterPay& d) {
              EXPECT_EQ(d.caption(), "副卡补交");
              EXPECT_EQ(ShownRowCaptions(d.Grid()),
                        (Strings{"姓名", "卡号", "应收金额", "基本账户", "基本余额", "赠送账户", "赠送余额", "支付方式",
                                 "基本账户", "赠送金额", "备注"}));
              EXPECT_EQ(d.Grid().anyRow("cat_Pay").caption(), "补交信息");
              EXPECT_EQ(d.Row("VBL13").value().asCurrency(), money("300")) << "what the contract still lacks";
              // 300.01 is refused with the contract message and -1 with the "≤0" message; 0 is
              // accepted while typing but fails at OK because both accounts are then zero.
              EXPECT_FALSE(d.Row("VBL13").enterText("300.01"));
              EXPECT_FALSE(d.Row("VBL13").enterText("-1"));
              EXPECT_TRUE(d.Row("VBL13").enterText("0"));
              EXPECT_TRUE(d.Row("BBP02").pressButton());
              Click(d, "btnOK");  // nothing to pay in
          }),
                                       On<AfterPay>([&](AfterPay& d) {
                                           EXPECT_TRUE(d.Row("VBL13").enterText("300"));
                                           EXPECT_TRUE(d.Row("VBL13B").enterText("20"));
                                           EXPECT_TRUE(d.Row("AMemo").enterText("分期'第二期"));
                                           Click(d, "btnOK");
                                       })});
    click(s, "pmAttachAfterPay");
    EXPECT_EQ(boxTexts(), (Strings{"补交金额+基本账户不能大于合同金额。", "补交金额不能小于等于0.",
                                   "基本账户与赠送账户不能同时为零。", "保存成功。"}));
    // The basic payment raises VBU12 by 300, and the 20 entered in the second "基本账户" row raises
    // both VBU13 and VBU15.
    EXPECT_EQ(balance("VBU12"), paid + money("300"));
    EXPECT_EQ(balance("VBU13"), given + money("20"));
    EXPECT_EQ(balance("VBU15"), gift + money("20"));
    EXPECT_EQ(scalar("SELECT VBL12 FROM VBL1 WHERE VBU01 = " + id + " ORDER BY LedgerNo DESC LIMIT 1").asString(),
              "分期'第二期");
    EXPECT_EQ(violations(), "");

    // The contract is full now: the next after-pay of the basic account is refused.
    boxes.clear();
    drive("Tfrm_AttachCard_AfterPay", {On<AfterPay>([&](AfterPay& d) {
              // VEB09 now equals VBU12, so the default is 0 and even one cent exceeds the
              // contract.
              EXPECT_EQ(d.Row("VBL13").value().asCurrency(), money("0"));
              EXPECT_FALSE(d.Row("VBL13").enterText("0.01"));
              Click(d, "btnCancel");
          })});
    click(s, "pmAttachAfterPay");
    EXPECT_EQ(boxTexts(), (Strings{"补交金额+基本账户不能大于合同金额。"}));
}

// The site's named query fixes the refund of a consumption card (CanModify 0).
TEST_F(AttachCard, TheSiteCanFixTheRefundAmount) {
    exec("UPDATE VBU1 SET VBU07 = 3 WHERE VBU01 = " + std::to_string(attached_));
    const ks::Currency basic = balance("VBU14");
    Screen& s = openOnMain();
    drive("Tfrm_AttachCard_Refund", {On<Refund>([&](Refund& d) {
              // Without a type-5 rule FixedRefund is false, yet the amount row is still read-only
              // and not editable, and it holds the whole basic balance.
              EXPECT_FALSE(d.FixedRefund());
              EXPECT_TRUE(d.Row("VBL13").readOnly());
              EXPECT_EQ(d.Row("VBL13").value().asCurrency(), basic);
              EXPECT_FALSE(d.Row("VBL13").editable());
              Click(d, "btnCancel");
          })});
    click(s, "pmAttachRefund");
    // Cancelling the dialog shows no message box.
    EXPECT_TRUE(boxes.empty());
}

// A refusal of the procedure (another desk refunded meanwhile) keeps the dialog
// open with its text and writes nothing.
TEST_F(AttachCard, ARefusalOfTheProcedureKeepsTheDialogOpen) {
    Screen& s = openOnMain();
    const ks::Currency basic = balance("VBU14");
    picks.push_back({"BBP02", ks::Value("现金")});
    const long long bills = scalar("SELECT COUNT(*) FROM VBL1").asInt();
    drive("Tfrm_AttachCard_Refund", {On<Refund>([&](Refund& d) {
              // Without parameter 36 there is no automatic gift share; the gift row is typed, here
              // as 0.
              EXPECT_FALSE(d.AutoGift());
              EXPECT_FALSE(d.Row("VBU15").readOnly()) << "the gift share is typed without the rule";
              EXPECT_TRUE(d.Row("VBU15").enterText("0"));
              EXPECT_TRUE(d.Row("BBP02").pressButton());
              // While the dialog is still open, another bill takes 1 from the basic balance, so
              // the default amount, the old whole balance, is now over the balance and the save
              // procedure refuses it.
              ks::refdb::BillEntry other;
              other.account = attached_;
              other.basic = -money("1");
              other.memo = "另一收费处";
              ks::refdb::postBill(host->core().db().connection(), other);
              Click(d, "btnOK");
          }),
                                     On<Refund>([&](Refund& d) { Click(d, "btnCancel"); })});
    click(s, "pmAttachRefund");
    // The refusal is the only box, and its text includes the over-balance message; the second
    // handler then cancels the dialog, which is still open.
    EXPECT_EQ(boxTexts().size(), 1u);
    EXPECT_NE(boxTexts().at(0).find("退费金额不能大于基本余额。"), std::string::npos) << boxTexts().at(0);
    EXPECT_EQ(balance("VBU14"), basic - money("1"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VBL1").asInt(), bills + 1) << "only the other desk's bill";
    EXPECT_EQ(violations(), "");
}

}  // namespace
}  // namespace attach_card_test
