// The account editor's payment step against the reference host's simulated
// terminal, online pay channels, HTTP pay command and refund service: each pay
// method class moves its money in the modes it serves and the bill carries what
// the outside party answered; declines and other amounts stop the save; a
// confirmation retried after the save failed never charges or pays back twice;
// the ledger stays sound throughout.
#include <gtest/gtest.h>

#include <functional>

#include "db/procedure.h"
#include "host/device_sims.h"
#include "host/refund_service_sim.h"
#include "module/member/vbu1_edit.h"
#include "module/refunds/netpay_refund.h"
#include "module/refunds/refund_service.h"
#include "account_editor_fixture.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace member_test {
using namespace ks::test;
namespace {

using Editor = ksc::Tfrm_KSRate_VBU1_Edit;
using ksc::EditorMode;
namespace rows = ksc::editor_rows;
namespace sims = ks::host;

// Pay methods of the reference database: BBP01 and what serves them.
constexpr const char* kCash = "1";
constexpr const char* kBankCard = "2";      // "02", served by the terminal
constexpr const char* kWeChatScan = "6";    // "09"
constexpr const char* kAlipayScan = "7";    // "10"
constexpr const char* kPayCommand = "8";    // "11" 医院支付接口
constexpr const char* kWeChatSwipe = "9";   // "12"
constexpr const char* kAlipaySwipe = "10";  // "13"

ks::Currency money(const char* text) { return ks::Currency::parse(text); }

class AccountPay : public AccountEditorFixture {
protected:
    void SetUp() override {
        AccountEditorFixture::SetUp();
        // A member in use whose patient has no terminal sales nor WeChat payments yet.
        const auto r = rows(
            "SELECT u.VBU01, u.VAA01 FROM VBU1 u WHERE u.VBU21 = 1 AND u.VBU14 > 50 AND u.VAA01 > 0 AND"
            " EXISTS (SELECT 1 FROM VCB1 c WHERE c.VBU01 = u.VBU01 AND c.VCB12 = 2) AND"
            " NOT EXISTS (SELECT 1 FROM FAF1 f WHERE f.VAA01 = u.VAA01) AND"
            " NOT EXISTS (SELECT 1 FROM VBL1 b WHERE b.VAA01 = u.VAA01 AND b.VBL15 IN ('08', '09', '12'))"
            " ORDER BY u.VBU01 LIMIT 1");
        ASSERT_EQ(r.size(), 1u);
        account_ = static_cast<int>(r[0][0].asInt());
        patient_ = r[0][1].asInt();
        parameter(100, 103010, 312, "其他接口,7;医院支付接口,5001;");
    }
    void parameter(int system, int program, int item, const std::string& value) {
        exec("DELETE FROM KsParameter WHERE SystemNo = " + std::to_string(system) + " AND ProgramNo = " +
             std::to_string(program) + " AND ParamNo = " + std::to_string(item));
        exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (" +
             std::to_string(system) + ", " + std::to_string(program) + ", " + std::to_string(item) + ", 0, 'p', '" +
             value + "')");
    }
    void terminalOnRecharge(bool on) { parameter(1, 116001, 29, on ? "1" : "0"); }
    void simulator(const sims::SimulatorSetting& s, const std::string& value) {
        sims::saveSimulatorSetting(host->core(), s, value);
    }

    std::unique_ptr<Editor> prepared(EditorMode mode) { return AccountEditorFixture::prepared(mode, account_); }
    // An editor of the mode with the method and basic amount entered.
    std::unique_ptr<Editor> entered(EditorMode mode, const char* method, const char* amount) {
        auto e = prepared(mode);
        e->SetRowText(rows::kPayMethod, method);
        e->Row(rows::kBasicAmount).enterText(amount);
        if (mode == EditorMode::Refund) e->Row(rows::kGiftAmount).enterText("0");
        return e;
    }
    long long count(const std::string& sql) { return scalar(sql).asInt(); }
    ks::Currency basic() { return scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + std::to_string(account_)).asCurrency(); }
    long long bills() { return count("SELECT COUNT(*) FROM VBL1 WHERE VBU01 = " + std::to_string(account_)); }
    // Terminal transactions, and orders of a channel (an online channel or the pay command).
    long long terminal(int kind) { return count("SELECT COUNT(*) FROM KsPosTransaction WHERE Kind = " + std::to_string(kind)); }
    long long orders(const std::string& channel) {
        return count("SELECT COUNT(*) FROM KsNetPayOrder WHERE Channel = '" + channel + "'");
    }
    long long allOrders() { return count("SELECT COUNT(*) FROM KsNetPayOrder"); }
    std::string lastOrder(const std::string& channel) {
        return scalar("SELECT OrderNo FROM KsNetPayOrder WHERE Channel = '" + channel + "' ORDER BY OrderId DESC LIMIT 1")
            .asString();
    }
    std::vector<ks::Value> bill(int id) {
        const auto r = rows("SELECT VBL15, VBL11, FAF01, VBL13 FROM VBL1 WHERE VBL01 = " + std::to_string(id));
        return r.empty() ? std::vector<ks::Value>(4) : r[0];
    }
    std::vector<std::string> commandRequests() {
        std::vector<std::string> out;
        for (const auto& r : rows("SELECT Text FROM KsLog WHERE Module = 'IKSCommonHttpCmd' ORDER BY LogId"))
            out.push_back(r[0].asString());
        return out;
    }
    // The save's procedure fails once with Text before it stores anything.
    void failNextCharge(const std::string& text) {
        if (!original_) original_ = ks::ProcedureRegistry::instance().find("Customer_VBU1_Charge");
        auto fail = std::make_shared<bool>(true);
        ks::ProcedureRegistry::instance().add("Customer_VBU1_Charge",
                                              [original = original_, fail, text](ks::ProcedureCall& call) {
                                                  if (*fail) {
                                                      *fail = false;
                                                      throw ks::Error(text);
                                                  }
                                                  original(call);
                                              });
    }
    void TearDown() override {
        if (original_) ks::ProcedureRegistry::instance().add("Customer_VBU1_Charge", original_);
        AccountEditorFixture::TearDown();
    }

    int account_ = 0;
    long long patient_ = 0;
    ks::Procedure original_;
};

// Each class in the modes it serves: the outside party asked once, the bill
// carrying its answer, the balance moved by the amount.
TEST_F(AccountPay, EachPayMethodClassMovesItsMoneyWhereItServes) {
    terminalOnRecharge(true);
    struct Case {
        EditorMode mode;
        const char* method;
        const char* cls;
        const char* channel;  // KsNetPayOrder channel asked; "" none
        bool atTerminal;
    };
    const Case cases[] = {
        {EditorMode::Recharge, kCash, "01", "", false},
        {EditorMode::Recharge, kBankCard, "02", "", true},
        {EditorMode::Recharge, kWeChatScan, "09", "IKSNetPOSWeChat", false},
        {EditorMode::Recharge, kAlipayScan, "10", "IKSNetPOSWeChat", false},
        {EditorMode::Recharge, kWeChatSwipe, "12", "IKSNetPOSWechatMPay", false},
        {EditorMode::Recharge, kAlipaySwipe, "13", "IKSNetPOSAlipayMPay", false},
        {EditorMode::Recharge, kPayCommand, "11", "IKSCommonHttpCmd", false},
        {EditorMode::Refund, kAlipayScan, "10", "", false},  // no refund routine: only recorded
        {EditorMode::Refund, kPayCommand, "11", "IKSCommonHttpCmd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ksc::EditorModeName(c.mode)) + " " + c.cls);
        const bool refund = c.mode == EditorMode::Refund;
        const ks::Currency before = basic();
        const long long sales = terminal(1), paid = allOrders(), asked = *c.channel ? orders(c.channel) : 0;
        auto e = entered(c.mode, c.method, refund ? "5" : "50");
        ASSERT_EQ(confirm(*e), "");
        EXPECT_EQ(basic(), refund ? before - money("5") : before + money("50"));
        const auto b = bill(e->BillId());
        EXPECT_EQ(b[0].asString(), c.cls);
        EXPECT_EQ(terminal(1), sales + (c.atTerminal ? 1 : 0));
        EXPECT_EQ(allOrders(), paid + (*c.channel ? 1 : 0));
        if (*c.channel) {
            EXPECT_EQ(orders(c.channel), asked + 1);
            EXPECT_EQ(b[1].asString(), lastOrder(c.channel)) << "the order number goes into the bill";
        } else {
            EXPECT_EQ(b[1].isNull() ? std::string() : b[1].asString(), "");
        }
        if (c.atTerminal) {
            EXPECT_EQ(b[2].asInt(), count("SELECT MAX(TransId) FROM KsPosTransaction")) << "the terminal's record";
        }
        EXPECT_EQ(violations(), "");
    }
    const auto sent = commandRequests();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_NE(sent[sent.size() - 2].find("command=5001\r\nrequest=HWND="), std::string::npos) << sent[sent.size() - 2];
    EXPECT_NE(sent[sent.size() - 2].find("ATYPE=1\r\nTKM=\r\nVAK01=0\r\nPayStyle=医院支付接口"), std::string::npos);
    EXPECT_NE(sent.back().find("BillAmount=5\r\n"), std::string::npos) << sent.back();
    EXPECT_NE(sent.back().find("ATYPE=2"), std::string::npos) << "a refund is command type 2";
}

// The terminal declines, then takes another amount than asked: nothing is
// stored either time; the amount it took is what the next confirmation books,
// without a second sale.
TEST_F(AccountPay, TheTerminalDeclinesOrTakesAnotherAmount) {
    terminalOnRecharge(true);
    const ks::Currency before = basic();
    const long long stored = bills();
    auto e = entered(EditorMode::Recharge, kBankCard, "50");

    simulator(sims::pos_setting::Result, "0");
    simulator(sims::pos_setting::DeclineText, "交易被拒绝：余额不足.");
    EXPECT_EQ(confirm(*e), "银联充值失败，请选择其他支付方式。\n交易被拒绝：余额不足.");
    EXPECT_EQ(e->PaidAtTerminal(), ks::Currency());

    simulator(sims::pos_setting::Result, "1");
    simulator(sims::pos_setting::Amount, "30");
    EXPECT_EQ(confirm(*e), "银联充值异常，请联系系统管理员.");
    EXPECT_EQ(e->PaidAtTerminal(), money("30"));
    EXPECT_EQ(e->Row(rows::kBasicAmount).value().asCurrency(), money("30"));
    EXPECT_EQ(bills(), stored);
    EXPECT_EQ(terminal(1), 1);

    simulator(sims::pos_setting::Amount, "");
    ASSERT_EQ(confirm(*e), "");
    EXPECT_EQ(terminal(1), 1) << "the card is not charged again";
    EXPECT_EQ(basic(), before + money("30"));
    EXPECT_EQ(bill(e->BillId())[2].asInt(), count("SELECT MAX(TransId) FROM KsPosTransaction"));
    EXPECT_EQ(violations(), "");
}

// 银联刷卡 charges before the confirmation; 确定 then stores it without a second sale.
TEST_F(AccountPay, TheBankCardButtonChargesOnceBeforeTheConfirmation) {
    terminalOnRecharge(false);
    const ks::Currency before = basic();
    auto e = entered(EditorMode::Recharge, kBankCard, "40");
    ks::ui::BarItem& button = e->find<ks::ui::BarItem>("btn_Bank");
    ASSERT_TRUE(button.visible());
    userEvent([&] { button.click(); });
    EXPECT_EQ(terminal(1), 1);
    EXPECT_EQ(e->PaidAtTerminal(), money("40"));
    ASSERT_EQ(confirm(*e), "");
    EXPECT_EQ(terminal(1), 1);
    EXPECT_EQ(basic(), before + money("40"));
    EXPECT_GT(bill(e->BillId())[2].asInt(), 0);
    EXPECT_EQ(violations(), "");
}

// The save fails after the money moved: the operator is told the money was
// taken; the retry stores the operation with the first payment's answer and
// asks no outside party again.
TEST_F(AccountPay, ARetryAfterTheSaveFailedMovesTheMoneyOnce) {
    terminalOnRecharge(true);
    struct Case {
        const char* method;
        std::function<long long()> calls;
    };
    const Case cases[] = {
        {kBankCard, [&] { return terminal(1); }},
        {kWeChatScan, [&] { return orders("IKSNetPOSWeChat"); }},
        {kWeChatSwipe, [&] { return orders("IKSNetPOSWechatMPay"); }},
        {kPayCommand, [&] { return orders("IKSCommonHttpCmd"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const ks::Currency before = basic();
        const long long calls = c.calls();
        auto e = entered(EditorMode::Recharge, c.method, "50");
        failNextCharge("数据库连接中断。");
        const std::string told = confirm(*e);
        EXPECT_NE(told.find("数据库连接中断。"), std::string::npos) << told;
        EXPECT_NE(told.find("50.00元，再次确定不会重复收款。"), std::string::npos) << told;
        EXPECT_FALSE(e->Saved());
        EXPECT_EQ(c.calls(), calls + 1);
        const std::string order = e->ExternalPayNo();
        const int record = e->TerminalRecordId();
        ASSERT_EQ(confirm(*e), "");
        EXPECT_EQ(c.calls(), calls + 1) << "no second payment";
        EXPECT_EQ(basic(), before + money("50"));
        const auto b = bill(e->BillId());
        EXPECT_EQ(b[1].isNull() ? std::string() : b[1].asString(), order);
        EXPECT_EQ(b[2].asInt(), record);
        EXPECT_EQ(violations(), "");
    }
}

// A new amount after a failed save is another payment.
TEST_F(AccountPay, AnotherAmountAfterAFailedSaveIsPaidAgain) {
    auto e = entered(EditorMode::Recharge, kWeChatScan, "50");
    failNextCharge("数据库连接中断。");
    EXPECT_NE(confirm(*e), "");
    e->Row(rows::kBasicAmount).enterText("60");
    ASSERT_EQ(confirm(*e), "");
    EXPECT_EQ(orders("IKSNetPOSWeChat"), 2);
    EXPECT_EQ(bill(e->BillId())[3].asCurrency(), money("60"));
}

// Online channels and the pay command that fail: the class's text, nothing stored.
TEST_F(AccountPay, FailingChannelsAndCommandsStoreNothing) {
    const long long stored = bills();
    const auto& wechat = sims::kNetPayChannels[0];
    const auto& swipe = sims::kNetPayChannels[2];
    struct Case {
        const char* method;
        const char* amount;
        const char* points;
        std::function<void()> arrange;
        const char* told;
    };
    const Case cases[] = {
        {kWeChatScan, "50", "", [&] { simulator(wechat.Available, "0"); }, "微信扫码支付充值失败。"},
        {kAlipayScan, "50", "", [] {}, "支付宝扫码支付充值失败。"},  // its channel is still unavailable
        {kWeChatSwipe, "50", "", [&] { simulator(swipe.Result, "0"); }, "微信刷卡支付充值失败。"},
        {kWeChatScan, "0", "10", [&] { simulator(wechat.Available, "1"); }, "微信扫码支付充值失败。"},
        {kPayCommand, "0", "10", [] {}, "医院支付接口支付异常，金额为0"},
        {kPayCommand, "50", "", [&] { simulator(sims::http_setting::Result, "0"); }, "支付失败."},
        {kPayCommand, "50", "",
         [&] {
             simulator(sims::http_setting::Result, "1");
             parameter(100, 103010, 312, "其他接口,7;医院支付接口,x;");
         },
         "接口命令ID设置错误，请联系医院管理员重新设置。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        c.arrange();
        auto e = entered(EditorMode::Recharge, c.method, c.amount);
        if (*c.points) e->Row(rows::kPointsAmount).enterText(c.points);
        EXPECT_EQ(confirm(*e), c.told);
        EXPECT_FALSE(e->Saved());
    }
    EXPECT_EQ(bills(), stored);
    EXPECT_EQ(allOrders(), 0);
}

// A recharge through the terminal, then a refund of part of it: the terminal
// pays back from the patient's refundable sale (script 6470) and the refund
// bill carries the terminal's record.
TEST_F(AccountPay, ATerminalRefundPaysBackFromTheRefundableSale) {
    terminalOnRecharge(true);
    auto charge = entered(EditorMode::Recharge, kBankCard, "50");
    ASSERT_EQ(confirm(*charge), "");
    const long long sale = count("SELECT MAX(TransId) FROM KsPosTransaction");
    const ks::Currency before = basic();
    auto e = entered(EditorMode::Refund, kBankCard, "20");
    ASSERT_EQ(confirm(*e), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM KsPosTransaction WHERE Kind = 2 AND RefundOf = " + std::to_string(sale)), 1);
    // The hospital's terminal record holds the sale and its refund.
    EXPECT_EQ(scalar("SELECT SUM(FAF04) FROM FAF1 WHERE VAA01 = " + std::to_string(patient_)).asCurrency(), money("30"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM FAF1 r JOIN FAF1 s ON s.FAF01 = r.FAF01A WHERE r.FAF05 = 2 AND s.FAF03 = '" +
                    std::to_string(sale) + "'"),
              1);
    EXPECT_EQ(bill(e->BillId())[2].asInt(), e->TerminalRecordId());
    EXPECT_GT(e->TerminalRecordId(), sale);
    EXPECT_EQ(basic(), before - money("20"));
    EXPECT_EQ(violations(), "");

    // Nothing left to pay back at the terminal for another patient's account.
    exec("UPDATE FAF1 SET VAA01 = 0 WHERE VAA01 = " + std::to_string(patient_));
    auto none = entered(EditorMode::Refund, kBankCard, "5");
    EXPECT_EQ(confirm(*none), "没有POS可退的交易记录");
}

// A WeChat payment paid back through the online refund dialog: the refunded
// amount and the refund numbers reach the charge; a retry after a failed save
// does not open the dialog (nor refund) again.
TEST_F(AccountPay, AnOnlineRefundGoesThroughTheRefundDialogOnce) {
    ks::host::RefundServiceSim service(ksc::kDefaultRefundSignKey);
    parameter(7100, 7101001, 9, service.formatAUrl());
    parameter(7100, 7101001, 1, "app");
    parameter(7100, 7101001, 2, "mch");
    parameter(7100, 7101001, 3, "key");
    auto pay = entered(EditorMode::Recharge, kWeChatScan, "50");
    ASSERT_EQ(confirm(*pay), "");
    const std::string order = lastOrder("IKSNetPOSWeChat");
    const ks::Currency before = basic();

    auto e = entered(EditorMode::Refund, kWeChatScan, "30");
    int dialogs = 0;
    drive("Tfrm_NetPay_Refund", {On<ksc::Tfrm_NetPay_Refund>([&](ksc::Tfrm_NetPay_Refund& d) {
              ++dialogs;
              EXPECT_EQ(d.Channel(), ksc::Tfrm_NetPay_Refund::kScanCode);
              ASSERT_EQ(d.Grid().recordCount(), 1);
              EXPECT_EQ(d.Grid().value(0, "VBL11").asString(), order);
              Click(d, "btnConfirm");
          })});
    failNextCharge("数据库连接中断。");
    const std::string told = confirm(*e);
    EXPECT_NE(told.find("已退款30.00元，再次确定不会重复退款。"), std::string::npos) << told;
    EXPECT_EQ(e->RefundBills(), "RF1,");
    ASSERT_EQ(confirm(*e), "");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(basic(), before - money("30"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBR1 WHERE VBR02 = 'RF1' AND VBL01 = " + std::to_string(e->BillId())), 1);
    EXPECT_EQ(violations(), "");
}

// The dialog refunds nothing (the service declines): the refund fails with the
// class's text and nothing is booked.
TEST_F(AccountPay, AnOnlineRefundOfNothingStoresNothing) {
    ks::host::RefundServiceSim service(ksc::kDefaultRefundSignKey);
    parameter(7100, 7101001, 9, service.formatAUrl());
    auto pay = entered(EditorMode::Recharge, kWeChatScan, "50");
    ASSERT_EQ(confirm(*pay), "");
    const long long stored = bills();
    service.script({ks::host::RefundServiceSim::Answer::Decline});
    auto e = entered(EditorMode::Refund, kWeChatScan, "30");
    drive("Tfrm_NetPay_Refund", {On<ksc::Tfrm_NetPay_Refund>([&](ksc::Tfrm_NetPay_Refund& d) {
              Click(d, "btnConfirm");
              d.setModalResult(ks::ui::mrOk);
          })});
    EXPECT_EQ(confirm(*e), "微信扫码退费金额异常，返回金额为0。");
    EXPECT_EQ(bills(), stored);
}

}  // namespace
}  // namespace member_test
