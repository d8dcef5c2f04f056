// The payment terminal and the customer display adapters against the host's
// simulated "UnionPayPOS" and "CustomerDisplay".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "module/devices/common_led.h"
#include "module/devices/common_pos.h"
#include "module_devices/devices_fixture.h"

namespace ksc::test {
namespace {

namespace pos = ks::host::pos_setting;
namespace led = ks::host::display_setting;
using ks::Currency;

// Wraps TCommonPOS so each case varies only the amount, memo and trans id. The first three Sale
// and Refund arguments (7, 0, 1) show up in the logged request as VAA01, VAA07 and ACF01, and also
// as the VAA01 = 7 in KsPosTransaction.
class PosTest : public DevicesFixture {
protected:
    // Sale and Refund write back into amount, transId and text, so these fields hold what the
    // terminal answered, not what was asked.
    struct Sold {
        bool ok;
        Currency amount;
        int transId;
        std::string text;
    };
    // The parsed amount goes in and is overwritten with the amount actually taken. transId starts
    // at 0 and receives the terminal's id. The bill number is fixed. The two zero Currency values
    // go out as MaxMoney=0.00 and YJK=0.00.
    Sold sale(TCommonPOS& terminal, const std::string& amount, const std::string& memo = "会员充值") {
        Sold s{false, Currency::parse(amount), 0, ""};
        s.ok = terminal.Sale(7, 0, 1, s.amount, memo, "No720240506", s.transId, s.text, Currency(), Currency());
        return s;
    }
    // transId carries the original sale's id in. A successful refund replaces it with the refund's
    // own id. The fourth argument goes out as FAF01=0.
    Sold refund(TCommonPOS& terminal, const std::string& amount, int transId) {
        Sold s{false, Currency::parse(amount), transId, ""};
        s.ok = terminal.Refund(7, 0, 1, 0, s.amount, "退费", s.transId, s.text);
        return s;
    }
};

// On a fresh host the first sale gets trans id 1 and voucher 000001. The request is logged as
// CRLF-separated key=value lines, with the amount formatted to two decimals (100 -> 100.00).
TEST_F(PosTest, ASaleSendsItsRequestAndReadsTheTerminalsReply) {
    TCommonPOS terminal;
    ASSERT_TRUE(terminal.Active()) << terminal.LastError();
    const Sold s = sale(terminal, "100");
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(s.amount, Currency::parse("100"));
    EXPECT_EQ(s.transId, 1);
    EXPECT_EQ(s.text, "银联消费 凭证号000001");
    const auto sent = records("UnionPayPOS");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(has(sent[0], "command=1\r\nrequest=VAA01=7\r\nVAA07=0\r\nACF01=1\r\nTransAmount=100.00\r\n"
                             "Memo=BBE1D4B1B3E4D6B5\r\nBillNo=No720240506\r\nTransId=0\r\nMaxMoney=0.00\r\nYJK=0.00\r\n"
                             "TransList=\r\nanswer=1"))
        << sent[0];
    // The stored amount is compared as text with four decimals ('100.0000'), and the memo is
    // stored as typed. Kind 1 is the sale kind; refunds are Kind 2 below.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KsPosTransaction WHERE Kind = 1 AND Amount = '100.0000' AND VAA01 = 7"
                    " AND Memo = '会员充值'"),
              1);
}

TEST_F(PosTest, RepliesAreReadLineByLineAndAnUnreadableValueFailsThePayment) {
    // Each case sets the simulator's reply and runs one sale. The expected amount and id are what
    // Sale wrote back.
    struct Case {
        const char* reply;
        bool ok;
        const char* amount;
        int transId;
        const char* text;  // the text after the sale (a part of it on failure)
    } cases[] = {
        {"TransAmountOk=100.005\r\nTransId=9", true, "100.005", 9, ""},
        {"TransAmountOk=100.00005", true, "100.0001", 0, ""},
        {"TransId=9", true, "0", 9, ""},  // no amount line: nothing taken
        {"TransAmountOk=\r\nTransId=", true, "0", 0, ""},
        {"TransAmountOk=50\r\nTransAmountOk=60\r\nTransId=3\r\nTransId=4", true, "50", 3, ""},
        {"银联终端 V2\r\n\r\ntransamountok=20.5\nTRANSHISNO=D6D0", true, "20.5", 0, "中"},
        {"TransAmountOk=abc\r\nTransId=5", false, "0", 0, "实收金额[abc]"},
        {"TransAmountOk=1e3", false, "0", 0, "实收金额[1e3]"},
        {"TransAmountOk=100\r\nTransId=x1", false, "0", 0, "交易流水号[x1]"},
        {"TransAmountOk=100\r\nTransId=99999999999", false, "0", 0, "交易流水号[99999999999]"},
        {"TransAmountOk=100\r\nTransHISNo=ZZ", false, "0", 0, "交易凭证号[ZZ]"},
    };
    // One adapter serves every case, because the Reply setting is read by the simulator at each
    // sale and the device needs no reopening. Traced rules: amounts keep four decimals (100.00005
    // -> 100.0001). A missing or empty value leaves the field at zero and still succeeds. The
    // first of duplicate keys wins (50 and 3, not 60 and 4). Keys match in any case, lines without
    // '=' are skipped, and a bare LF also ends a line.
    TCommonPOS terminal;
    for (const Case& c : cases) {
        setting(pos::Reply, c.reply);
        const Sold s = sale(terminal, "100");
        EXPECT_EQ(s.ok, c.ok) << c.reply;
        EXPECT_EQ(s.amount, Currency::parse(c.amount)) << c.reply;
        EXPECT_EQ(s.transId, c.transId) << c.reply;
        // A failure only has to contain the field's bracketed value and the advice to check the
        // transaction on the terminal. Amount and trans id come back as zero, even where the reply
        // held a good amount (100). An id beyond the int range (99999999999) fails like a
        // non-number.
        if (c.ok) EXPECT_EQ(s.text, c.text) << c.reply;
        else EXPECT_TRUE(has(s.text, c.text) && has(s.text, "请在POS上核对该笔交易")) << c.reply << " -> " << s.text;
    }
    // A terminal answering "no" keeps its reply as the text.
    setting(pos::Result, "0");
    setting(pos::Reply, "卡片过期");
    const Sold declined = sale(terminal, "100");
    EXPECT_FALSE(declined.ok);
    EXPECT_EQ(declined.text, "卡片过期");
    // The 100 passed in is zeroed on a decline, so callers cannot mistake the request for a taken
    // amount.
    EXPECT_TRUE(declined.amount.isZero());
}

// With Result 0 the text is the configured DeclineText. With an Amount setting the terminal
// approves 80 although 100 was asked, and Sale reports 80.
TEST_F(PosTest, TheTerminalDeclinesApprovesAnotherAmountAndRefundsRecordedSales) {
    TCommonPOS terminal;
    setting(pos::Result, "0");
    setting(pos::DeclineText, "交易被拒绝：卡已冻结.");
    Sold s = sale(terminal, "100");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.text, "交易被拒绝：卡已冻结.");
    EXPECT_TRUE(s.amount.isZero());

    setting(pos::Result, "1");
    setting(pos::Amount, "80");
    s = sale(terminal, "100");
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(s.amount, Currency::parse("80"));
    const int sold = s.transId;
    // Cleared so the refunds below are approved for exactly the amount asked.
    setting(pos::Amount, "");

    // The refundable rest of the 80 sale shrinks with each approved refund. 30 leaves 50, so 60 is
    // refused citing 50.00. 50 leaves 0.00, so even 0.01 is refused. Unknown ids, 999 and 0, are
    // refused by name.
    struct Case {
        const char* amount;
        int transId;
        bool ok;
        const char* text;
    } refunds[] = {
        {"30", sold, true, "银联退货 凭证号"},
        {"60", sold, false, "退货金额超过原交易可退金额[50.00]."},
        {"50", sold, true, "银联退货 凭证号"},
        {"0.01", sold, false, "退货金额超过原交易可退金额[0.00]."},
        {"10", 999, false, "原交易[999]不存在."},
        {"10", 0, false, "原交易[0]不存在."},
    };
    for (const Case& c : refunds) {
        const Sold r = refund(terminal, c.amount, c.transId);
        EXPECT_EQ(r.ok, c.ok) << c.amount << "/" << c.transId << " " << r.text;
        EXPECT_TRUE(has(r.text, c.text)) << r.text;
        if (c.ok) {
            EXPECT_EQ(r.amount, Currency::parse(c.amount));
            // An approved refund gets its own new id, after the sale's.
            EXPECT_GT(r.transId, sold);
        }
    }
    // Only the two approved refunds (30 and 50) are stored, each linked to the sale through
    // RefundOf.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KsPosTransaction WHERE Kind = 2 AND RefundOf = " + std::to_string(sold)), 2);
    const auto sent = records("UnionPayPOS");
    // The last case, 10 against id 0, still appears in the simulator log, so that refusal came
    // back from the terminal and was not decided before sending.
    EXPECT_TRUE(has(sent.back(), "command=2\r\nrequest=VAA01=7\r\nVAA07=0\r\nACF01=1\r\nFAF01=0\r\nTransAmount=10.00\r\n"
                                 "Memo=CDCBB7D1\r\nTransId=0\r\nTransList="))
        << sent.back();
}

// A terminal switched off before construction is inactive: Execute and Sale throw ks::Error
// instead of answering false. One switched off after opening answers false with the simulator's
// closed text, and works again once switched back on, without a new adapter.
TEST_F(PosTest, ATerminalSwitchedOffIsNotUsableAndOneThatVanishesRecordsNothing) {
    setting(pos::Enabled, "0");
    {
        TCommonPOS terminal;
        EXPECT_FALSE(terminal.Active());
        std::string text;
        try {
            terminal.Execute(kPOSCommandSale, text);
            ADD_FAILURE() << "an inactive terminal ran a command";
        } catch (const ks::Error& e) {
            EXPECT_STREQ(e.what(), "设备不可以，打开或初始化失败。");
        }
        // The sale helper lets the exception through, unlike the declined sales above, which
        // return false.
        EXPECT_THROW(sale(terminal, "10"), ks::Error);
    }
    setting(pos::Enabled, "1");
    TCommonPOS terminal;
    ASSERT_TRUE(terminal.Active());
    setting(pos::Enabled, "0");  // unplugged between two calls
    const Sold s = sale(terminal, "10");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.text, "UnionPayPOS 已关闭.");
    EXPECT_TRUE(s.amount.isZero());
    // Counts the whole table: this test had no earlier sale, so zero proves the failed sale stored
    // nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KsPosTransaction"), 0);
    setting(pos::Enabled, "1");  // plugged in again: the adapter's device works again
    EXPECT_TRUE(sale(terminal, "10").ok);
}

// CommonPOS() makes the shared adapter on first use and returns that same object afterwards.
// DestroyKsApp frees it, and startModule brings the module back up after the release.
TEST_F(PosTest, TheOneTerminalAdapterLivesUntilTheModulesRelease) {
    EXPECT_FALSE(CommonPOSExists());
    TCommonPOS& first = CommonPOS();
    EXPECT_EQ(&first, &CommonPOS());
    EXPECT_TRUE(CommonPOSExists());
    ksc::DestroyKsApp();
    EXPECT_FALSE(CommonPOSExists());
    startModule();
}

// Display tests read the CustomerDisplay simulator log. Each record holds the view, the text sent,
// the answer and what was shown.
class DisplayTest : public DevicesFixture {
protected:
    // The texts the display received, and how it showed them.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const std::string& r : records("CustomerDisplay")) out.push_back(r);
        return out;
    }
};

// Caller kinds 0 and 1 open RegistrationView, 2 ClinicalView and 3 DSView. Construction sends one
// OnLine command with Event 0. Its AppMode attribute is the caller kind, while AppMode() reports
// the AppMode setting (7).
TEST_F(DisplayTest, EachCallerKindOpensItsViewAndGreetsOnLine) {
    setting(led::AppMode, "7");
    const std::pair<int, const char*> views[] = {{0, "RegistrationView"}, {1, "RegistrationView"},
                                                 {2, "ClinicalView"},     {3, "DSView"}};
    for (const auto& [kind, view] : views) {
        const std::size_t before = sent().size();
        TCommonLED display(kind);
        EXPECT_TRUE(display.Active()) << kind << " " << display.LastError();
        EXPECT_EQ(display.AppMode(), 7);
        // Exactly one record per construction: the OnLine greeting.
        ASSERT_EQ(sent().size(), before + 1);
        EXPECT_EQ(sent().back(), std::string("view=") + view + "\r\ntext=<Send Command=\"OnLine\" Event=\"0\" AppMode=\"" +
                                     std::to_string(kind) + "\" Status=\"0\" ShowQRCode=\"0\"></Send>\r\nanswer=1\r\n"
                                     "shown=[" + view + "] 欢迎光临");
    }
}

TEST_F(DisplayTest, TextIsEscapedAndShownAsTyped) {
    TCommonLED display(0);
    ASSERT_TRUE(display.Active());
    // Display(event, text, status, qr): status and qr become the Status and ShowQRCode attributes.
    // In the sent text <, > and & are escaped but quotes are not. The shown text is unescaped, and
    // ShowQRCode 1 adds a QR mark.
    EXPECT_TRUE(display.Display(106, "应付<金额>: 100.00 & \"找零\"", 1, 1));
    EXPECT_EQ(sent().back(),
              "view=RegistrationView\r\ntext=<Send Command=\"Display\" Event=\"106\" AppMode=\"0\" Status=\"1\" "
              "ShowQRCode=\"1\">应付&lt;金额&gt;: 100.00 &amp; \"找零\"</Send>\r\nanswer=1\r\n"
              "shown=[RegistrationView] 应付<金额>: 100.00 & \"找零\" [二维码]");
    // A text that would close the element early stays text.
    EXPECT_TRUE(display.Display(1, "</Send><Send Command=\"Leave\">", 0, 0));
    // Because the markup is escaped, the display shows the would-be closing tag literally instead
    // of treating it as a Leave command.
    EXPECT_TRUE(has(sent().back(), "shown=[RegistrationView] </Send><Send Command=\"Leave\">"));
    // SendRaw sends the text with no Send element around it.
    EXPECT_TRUE(display.SendRaw("欢迎"));
    EXPECT_TRUE(has(sent().back(), "text=欢迎\r\nanswer=1\r\nshown=[RegistrationView] 欢迎"));

    // Switching to the pay caller kind makes the adapter pay-ready and changes the AppMode
    // attribute to 5.
    display.SetCallerKindPay();
    EXPECT_TRUE(display.IsPayReady());
    EXPECT_TRUE(display.Display(2, "请扫码", 0, 1));
    EXPECT_TRUE(has(sent().back(), "AppMode=\"5\""));
    // The display answering no turns Display into false.
    setting(led::Result, "0");
    EXPECT_FALSE(display.Display(2, "请扫码", 0, 1));
}

// Inactive cases: caller kinds outside 0..3, a switched-off device, and a Views setting that lacks
// ClinicalView for kind 2. Every call answers false, SetCallerKindPay does not make the display
// ready, and LastError explains.
TEST_F(DisplayTest, AnInactiveDisplaySendsNothing) {
    struct Case {
        int kind;
        const char* enabled;
        const char* views;
        const char* error;
    } cases[] = {
        {4, "1", "RegistrationView", "无效的调用者ID."},
        {-1, "1", "RegistrationView", "无效的调用者ID."},
        {0, "0", "RegistrationView", "IKSLEDClient"},
        {2, "1", "RegistrationView;DSView", "设备不可以"},
    };
    for (const Case& c : cases) {
        setting(led::Enabled, c.enabled);
        setting(led::Views, c.views);
        const std::size_t before = sent().size();
        {
            TCommonLED display(c.kind);
            EXPECT_FALSE(display.Active()) << c.kind;
            EXPECT_FALSE(display.IsPayReady());
            EXPECT_FALSE(display.Display(1, "x", 0, 0));
            EXPECT_FALSE(display.SendRaw("x"));
            display.SetCallerKindPay();
            EXPECT_FALSE(display.IsPayReady());
            EXPECT_FALSE(display.LastError().empty());
        }
        // Nothing reaches the simulator, including at destruction: an inactive display sends no
        // Leave.
        EXPECT_EQ(sent().size(), before) << c.kind << " sent while inactive";
    }
}

// A display that vanishes after opening answers no, and the simulator logs answer=0 with its
// closed text. The destructor sends Leave.
TEST_F(DisplayTest, DestructionLeavesAndClosesAndAVanishedDisplayAnswersNo) {
    {
        TCommonLED display(2);
        ASSERT_TRUE(display.Active());
        setting(led::Enabled, "0");
        EXPECT_FALSE(display.Display(1, "x", 0, 0));
        EXPECT_TRUE(has(sent().back(), "answer=0\r\nshown=CustomerDisplay 已关闭."));
        // Switched back on before the scope ends, so the destructor's Leave is logged.
        setting(led::Enabled, "1");
    }
    EXPECT_TRUE(has(sent().back(), "text=<Send Command=\"Leave\""));
    // The module's display is left on the release event.
    CommonLED(3).Display(1, "再见", 0, 0);
    // CommonLED(3) makes the module's own display with caller kind 3, which is why its Leave goes
    // to DSView.
    const std::size_t before = sent().size();
    ksc::DestroyKsApp();
    EXPECT_FALSE(CommonLEDExists());
    // The release sends exactly one record, the Leave, and frees the module's display.
    ASSERT_EQ(sent().size(), before + 1);
    EXPECT_TRUE(has(sent().back(), "view=DSView\r\ntext=<Send Command=\"Leave\""));
    startModule();
}

}  // namespace
}  // namespace ksc::test
