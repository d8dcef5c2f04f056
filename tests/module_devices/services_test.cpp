// The online pay channels, HTTP commands, process-quality events and telephony
// adapters against the host's simulated services.
#include <gtest/gtest.h>

#include <string>

#include "base/keyvalue.h"
#include "module/devices/net_services.h"
#include "module_devices/devices_fixture.h"

namespace ksc::test {
namespace {

namespace http = ks::host::http_setting;
namespace bpqc = ks::host::bpqc_setting;
namespace cti = ks::host::cti_setting;
using ks::host::kNetPayChannels;

// Shared pay request. HWND is sent but never echoed in the reply.
constexpr const char* kPayRequest =
    "HWND=0\r\nBillNo=No720240506070809\r\nVAA01=7\r\nVAA07=0\r\nACF01=1\r\nAPlace=3\r\nPayFlag=10\r\nAmount=100.5";

using ServicesTest = DevicesFixture;

// Channels 0..3 each pay once. Order ids carry a channel prefix and a number that keeps counting
// across channels (1 to 4). The reply replaces the request text.
TEST_F(ServicesTest, EachChannelPaysWithAnOrderIdAndTheAmount) {
    const char* orders[] = {"WX00000001", "ZFB00000002", "WXM00000003", "ZFBM00000004"};
    for (int channel = 0; channel < 4; ++channel) {
        TCommonNetPos* pay = GetNetPos(channel);
        ASSERT_NE(pay, nullptr) << channel;
        // GetNetPos keeps one adapter per channel and hands out the same pointer again.
        EXPECT_EQ(GetNetPos(channel), pay) << "a channel's adapter is kept";
        std::string text = kPayRequest;
        ASSERT_TRUE(NetPosExecute(pay, kNetPayCommandPay, text)) << text;
        const ks::KeyValueText reply = ks::KeyValueText::parse(text);
        EXPECT_EQ(reply.value("WXPayID"), orders[channel]);
        EXPECT_EQ(reply.value("Amount"), "100.5");
        EXPECT_EQ(reply.value("BillNo"), "No720240506070809");
        EXPECT_EQ(reply.value("APlace"), "3");
        EXPECT_FALSE(reply.contains("HWND"));
        EXPECT_EQ(records(kNetPayChannels[channel].name).size(), 1u);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM KsNetPayOrder WHERE Amount = '100.5000' AND VAA01 = 7"), 4);
    // Channels outside 0..3 have no adapter. A null adapter answers false and leaves the text
    // untouched.
    for (int none : {-1, 4, 99}) EXPECT_EQ(GetNetPos(none), nullptr) << none;
    std::string untouched = kPayRequest;
    EXPECT_FALSE(NetPosExecute(nullptr, kNetPayCommandPay, untouched));
    EXPECT_EQ(untouched, kPayRequest);
}

// Each case changes one WeChat simulator setting by name and restores it to 1 afterwards. Every
// failure replaces the text with an ErrMsg reply and stores no order.
TEST_F(ServicesTest, DeclinedBadAndUnavailablePaymentsFailWithoutAnOrder) {
    const ks::host::NetPaySettings& wx = kNetPayChannels[0];
    TCommonNetPos* pay = GetNetPos(0);
    ASSERT_NE(pay, nullptr);
    struct Case {
        const char* setting;
        const char* value;
        const char* request;
        const char* reply;
    } cases[] = {
        {"Result", "0", kPayRequest, "ErrMsg=用户取消了支付."},
        {"Result", "1", "BillNo=No1\r\nAmount=abc", "ErrMsg=支付金额[abc]无效."},
        {"Result", "1", "BillNo=No1\r\nAmount=-5", "ErrMsg=支付金额[-5]无效."},
        {"Result", "1", "BillNo=No1\r\nVAA01=x\r\nAmount=5", "ErrMsg="},
        {"Result", "1", "BillNo=No1\r\nAmount", "ErrMsg=请求格式错误"},
        {"Available", "0", kPayRequest, "ErrMsg=IKSNetPOSWeChat 支付通道不可用."},
        {"Enabled", "0", kPayRequest, "ErrMsg=IKSNetPOSWeChat 已关闭."},  // vanished between calls
    };
    for (const Case& c : cases) {
        setting(*ks::host::findSimulatorSetting(wx.name, c.setting), c.value);
        std::string text = c.request;
        EXPECT_FALSE(NetPosExecute(pay, kNetPayCommandPay, text)) << c.request;
        // rfind(prefix, 0) == 0 is a starts-with test, since some replies carry more after the
        // expected part.
        EXPECT_EQ(text.rfind(c.reply, 0), 0u) << text;
        setting(*ks::host::findSimulatorSetting(wx.name, c.setting), "1");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM KsNetPayOrder"), 0);
}

// A switched-off channel (1) fails to be made and is logged once under KSNetPay. An unavailable
// one (2) is also null but logs nothing. Both answers stick for the module's life: three calls log
// once, and switching them back on changes nothing until a new module starts.
TEST_F(ServicesTest, AChannelThatCannotBeMadeIsLoggedOnceAndAnUnavailableOneIsNone) {
    setting(kNetPayChannels[1].Enabled, "0");
    setting(kNetPayChannels[2].Available, "0");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetNetPos(1), nullptr);
        EXPECT_EQ(GetNetPos(2), nullptr);
    }
    const auto logged = moduleLogs("KSNetPay");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(has(logged[0], "IKSNetPOSAliPay")) << logged[0];
    // Switched on again, the channels stay absent for this module life ...
    setting(kNetPayChannels[1].Enabled, "1");
    setting(kNetPayChannels[2].Available, "1");
    EXPECT_EQ(GetNetPos(1), nullptr);
    EXPECT_EQ(GetNetPos(2), nullptr);
    // ... and are made anew for the next.
    ksc::DestroyKsApp();
    startModule();
    EXPECT_NE(GetNetPos(1), nullptr);
    EXPECT_NE(GetNetPos(2), nullptr);
}

// Bank push and account messages answer 1. For pay command 300001 the reply replaces the text.
// Money defaults to BillAmount and takes the Money setting when set. A Reply setting is returned
// verbatim, even with an unparsable Money, and does not use up an order number (HTTP00000003
// follows 00000002).
TEST_F(ServicesTest, HttpCommandsPushMessagesAndRunPayCommands) {
    TCommonHttpCmd* cmd = GetHttpCmd();
    ASSERT_NE(cmd, nullptr);
    std::string text = "aMode=3\r\nVAA15=110105194912310021\r\nACF01=1\r\nVCB04=HY01\r\nVAA01=7\r\nCardState=0";
    EXPECT_EQ(HttpCmdExecute(cmd, kHttpCmdBankPush, text), 1);
    text = "ATYPE=8\r\nVAA01=7";
    EXPECT_EQ(HttpCmdExecute(cmd, kHttpCmdAccountMessage, text), 1);
    EXPECT_TRUE(has(records("IKSCommonHttpCmd").back(), "command=200009\r\nrequest=ATYPE=8\r\nVAA01=7\r\nanswer=1"));

    const std::string payRequest = "HWND=0\r\nVAA01=7\r\nVAA07=0\r\nAPlace=4\r\nBillAmount=88.8\r\nBillID=No7\r\n"
                                   "ATYPE=1\r\nTKM=\r\nVAK01=0\r\nPayStyle=医保卡";
    struct Case {
        const char* setting;
        const char* value;
        int result;
        const char* reply;
    } cases[] = {
        {"Money", "", 1, "PayBillNo=HTTP00000001\r\nMoney=88.8\r\nBillID=No7"},
        {"Money", "80", 1, "PayBillNo=HTTP00000002\r\nMoney=80\r\nBillID=No7"},
        {"Reply", "PayBillNo=X\r\nMoney=abc", 1, "PayBillNo=X\r\nMoney=abc"},
        {"Reply", "", 1, "PayBillNo=HTTP00000003\r\nMoney=80\r\nBillID=No7"},
        {"Result", "0", 0, "ErrMsg=支付失败."},
        {"Result", "-3", 0, "ErrMsg=支付失败."},
    };
    for (const Case& c : cases) {
        setting(*ks::host::findSimulatorSetting("IKSCommonHttpCmd", c.setting), c.value);
        text = payRequest;
        EXPECT_EQ(HttpCmdExecute(cmd, 300001, text), c.result) << c.setting << "=" << c.value;
        EXPECT_EQ(text, c.reply);
    }
    setting(http::Result, "1");
    text = "VAA01=7";
    // Any other command fails with an unsupported-command text.
    EXPECT_EQ(HttpCmdExecute(cmd, 300002, text), 0);
    EXPECT_EQ(text, "ErrMsg=不支持的命令 300002.");

    // Not available: nothing is sent.
    const std::size_t before = records("IKSCommonHttpCmd").size();
    // An unavailable service returns 0, leaves the text as sent and logs nothing. A null command
    // object also returns 0.
    setting(http::Available, "0");
    text = "ATYPE=8\r\nVAA01=7";
    EXPECT_EQ(HttpCmdExecute(cmd, kHttpCmdAccountMessage, text), 0);
    EXPECT_EQ(text, "ATYPE=8\r\nVAA01=7");
    EXPECT_EQ(records("IKSCommonHttpCmd").size(), before);
    EXPECT_EQ(HttpCmdExecute(nullptr, kHttpCmdBankPush, text), 0);
}

// Switched-off services are null on every call, but each is logged only once under its source.
// BPQCExecute with no object answers 0.
TEST_F(ServicesTest, ServicesTheHostDoesNotOfferAreAbsentAndLoggedOnce) {
    setting(http::Enabled, "0");
    setting(bpqc::Enabled, "0");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(GetHttpCmd(), nullptr);
        EXPECT_EQ(GetBPQC(), nullptr);
    }
    EXPECT_EQ(moduleLogs("KSCommHttpCMD").size(), 1u);
    EXPECT_EQ(moduleLogs("KSBPQCInfoCmd").size(), 1u);
    EXPECT_EQ(BPQCExecute(nullptr, 10000058, "VAA01=7", 0), 0);
}

// BPQCExecute returns the simulator's Result (2 here) and answers 0 once the service is
// unavailable. CTI messages are logged as key=value lines.
TEST_F(ServicesTest, ProcessEventsAndTelephonyMessagesReachTheirServices) {
    TKSBusinessProcessesQualityControl* q = GetBPQC();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(BPQCExecute(q, 10000058, "VAA01=7\r\nVBU01=3", 0), 1);
    EXPECT_EQ(records("IKSBPQCInfoClient").back(),
              "command=10000058\r\nparam=0\r\ntext=VAA01=7\r\nVBU01=3\r\nanswer=1");
    setting(bpqc::Result, "2");
    EXPECT_EQ(BPQCExecute(q, 10000060, "", 0), 2);
    setting(bpqc::Available, "0");
    EXPECT_EQ(BPQCExecute(q, 10000060, "", 0), 0);

    SendCTIMessage(7, 0, 1, "");
    SendCTIMessage(8, 2, 3, "回访");
    const auto calls = records("IKSCTIClient");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "VAA01=7\r\nValue=0\r\nKind=1\r\nText=\r\nanswer=1");
    EXPECT_EQ(calls[1], "VAA01=8\r\nValue=2\r\nKind=3\r\nText=回访\r\nanswer=1");
    setting(cti::Enabled, "0");
    // Without telephony, SendCTIMessage neither throws nor logs.
    SendCTIMessage(7, 0, 1, "");  // no telephony: nothing happens
    EXPECT_EQ(records("IKSCTIClient").size(), 2u);
}

}  // namespace
}  // namespace ksc::test
