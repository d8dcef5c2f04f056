/*
 * Implements the bank-card terminal adapter. The constructor takes the host's terminal client,
 * selects "UnionPayPOS" and opens it. Sale and Refund format a request into Text and run it
 * through Execute, which passes Text to the device and replaces it with the reply. On the
 * terminal's 1, ReadReply turns that reply into Amount, TransId and Text. A request on an inactive
 * adapter throws from Execute instead of answering false.
 */
#include "module/devices/common_pos.h"

#include <memory>

#include "base/error.h"
#include "base/format.h"
#include "module/devices/device_instances.h"
#include "module/devices/device_reply.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

constexpr const char* kDeviceName = "UnionPayPOS";
constexpr const char* kNotUsable = "设备不可以，打开或初始化失败。";

constexpr const char* kSaleRequest =
    "VAA01=%d\r\nVAA07=%d\r\nACF01=%d\r\nTransAmount=%f\r\nMemo=%s\r\nBillNo=%s\r\nTransId=%d\r\nMaxMoney=%f\r\n"
    "YJK=%f\r\nTransList=%s";
constexpr const char* kRefundRequest =
    "VAA01=%d\r\nVAA07=%d\r\nACF01=%d\r\nFAF01=%d\r\nTransAmount=%f\r\nMemo=%s\r\nTransId=%d\r\nTransList=%s";

}  // namespace

TCommonPOS::TCommonPOS() {
    try {
        device_ = KsApp().GetHostObjectAs<ks::IKSPOSClient>("IKSPOSClient");
        if (!device_) throw ks::Error("IKSPOSClient 不是银联POS设备接口.");
        device_->SelectDevice(ToHost(kDeviceName).c_str());
        active_ = ks::fromKsBool(device_->IsEnabled()) && device_->OpenDevice() == 1;
        if (!active_) lastError_ = kNotUsable;
    } catch (const ks::Error& e) {
        active_ = false;
        lastError_ = e.what();
    }
}

bool TCommonPOS::Execute(int Command, std::string& Text) {
    // Sale and Refund reach the device only through here, so on an inactive adapter they throw
    // rather than answer false.
    if (!active_ || !device_) throw ks::Error(kNotUsable);
    ks::KsString text(ToHost(Text));
    const std::int32_t answer = device_->ExecuteCommand(Command, text.inout());
    Text = FromHost(text);
    return answer == 1;
}

bool TCommonPOS::ReadReply(const char* operation, ks::Currency& Amount, int& TransId, std::string& Text) {
    const ks::KeyValueText reply = ReadDeviceReply(Text);
    try {
        const ks::Currency taken = ReplyAmount(reply, "TransAmountOk", {}, "实收金额");
        const int trans = ReplyInteger(reply, "TransId", 0, "交易流水号");
        std::string hisNo;
        // TransHISNo is optional: without it Text comes back empty. Hex that cannot be decoded is
        // rethrown as a refusal, so the handler below reports it the same way as a bad amount.
        if (const std::string* hex = reply.find("TransHISNo")) {
            try {
                hisNo = GbkFromHex(*hex);
            } catch (const ks::Error&) {
                throw ks::Error("交易凭证号[" + *hex + "]");
            }
        }
        // The outputs are written only after every line has been read, so a refusal never leaves a
        // half-filled result.
        Amount = taken;
        TransId = trans;
        Text = hisNo;
        return true;
    } catch (const ks::Error& e) {
        const std::string why = std::string("POS返回的") + e.what() + "无法识别，" + operation +
                                "结果不明，请在POS上核对该笔交易。";
        // At this point Text still holds the raw reply, so the log gets it next to the reason. A
        // failing log call is swallowed so the false answer still reaches the caller. Amount is
        // then zeroed and Text replaced by the reason, while TransId keeps what it held.
        try {
            KsApp().WriteLog(0, "TCommonPOS", why + "\r\n" + Text, operation);
        } catch (const ks::Error&) {
        }
        Amount = ks::Currency();
        Text = why;
        return false;
    }
}

bool TCommonPOS::Sale(int PatientId, int VisitId, int ItemId, ks::Currency& Amount, std::string_view Memo,
                      std::string_view BillNo, int& TransId, std::string& Text, ks::Currency MaxMoney,
                      ks::Currency Deposit) {
    // Text is read into TransList before it is replaced by the request. Amount is zeroed only
    // after formatting, so a declined command leaves no amount behind, while TransId keeps its
    // incoming value.
    Text = ks::format(kSaleRequest, {PatientId, VisitId, ItemId, Amount, GbkHex(Memo), BillNo, TransId, MaxMoney,
                                     Deposit, Text});
    Amount = ks::Currency();
    if (!Execute(kPOSCommandSale, Text)) return false;
    return ReadReply("消费", Amount, TransId, Text);
}

bool TCommonPOS::Refund(int PatientId, int VisitId, int ItemId, int FeeId, ks::Currency& Amount,
                        std::string_view Memo, int& TransId, std::string& Text) {
    Text = ks::format(kRefundRequest, {PatientId, VisitId, ItemId, FeeId, Amount, GbkHex(Memo), TransId, Text});
    Amount = ks::Currency();
    if (!Execute(kPOSCommandRefund, Text)) return false;
    return ReadReply("退货", Amount, TransId, Text);
}

}  // namespace ksc
