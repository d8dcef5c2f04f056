/*
 * Sends one refund request to the online refund service and turns its reply into a TRefundResult.
 * Each format builds its request address with Query. It signs the raw, unencoded values with the
 * host's MD5 digest, using a fresh nonce and the sign key parameter. It logs the masked address,
 * then sends the unmasked one with the timeout parameter. A reply is checked in order: HTTP
 * status, then readable XML, then the service's own codes, and each failure throws ks::Error. A
 * confirmed refund goes through RecordRefund, which writes the FHN1 record or, failing that, the
 * journal, and reports either failure only in RecordProblem.
 */
#include "module/refunds/refund_service.h"

#include <random>

#include "base/error.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "module/devices/http_client.h"
#include "module/devices/net_pay_record.h"
#include "module/frame/ks_application.h"
#include "module/refunds/refund_journal.h"
#include "module/refunds/service_replies.h"

namespace ksc {

namespace {

constexpr int kModuleSystem = 1;
constexpr int kModuleProgram = 116001;
constexpr const char* kLogSource = "会员退费";
constexpr const char* kMask = "***";
constexpr int kRecordKindRefund = 2;
constexpr int kRecordFlag = 1;

// A fresh random number from 1 to 65534 for each request; the engine is seeded once, on the first
// call, and every later call shares it.
std::string Nonce() {
    static std::mt19937 engine{std::random_device{}()};
    return std::to_string(std::uniform_int_distribution<int>(1, 65534)(engine));
}

// Strips spaces and tabs at the front, and spaces, tabs, CR and LF at the back, so a parameter or
// address that ends in a line break still reads correctly.
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// The key=value text of the refund's FHN1 record.
std::string RecordText(const TRefundOrder& order) {
    // The bill number goes in twice, as VBL01 and as BillNo; the amount is stored as the negative
    // of Order.Amount, and the paid order number is kept as AOldBillNo.
    ks::KeyValueText text;
    text.add("VBL01", order.BillNo)
        .add("BillNo", order.BillNo)
        .add("ACF01", "1")
        .add("APlace", "3")
        .add("Amount", (-order.Amount).toString())
        .add("AOldBillNo", order.OrderNo);
    return text.text();
}

// Records a refund the service made. A record that cannot be written goes to
// the journal; the refund counts as done either way.
void RecordRefund(const TRefundOrder& order, int channel, const std::string& title, const std::string& number,
                  const std::string& remark, TRefundResult& result) {
    // The entry is built before the save, so the journal gets exactly the text the failed save was
    // given.
    TJournaledRefund entry{RecordText(order), channel, title, number, remark};
    // Only std::exception is caught. Either failure path leaves Refunded as the caller set it and
    // puts the operator's text in RecordProblem, so a refund the service has made is never
    // reported as failed.
    try {
        int recordId = 0;
        SaveNetPayRecord(recordId, entry.ReplyText, channel, title, kRecordKindRefund, number, remark, kRecordFlag);
        return;
    } catch (const std::exception& e) {
        const std::string why = e.what();
        const std::string what = "支付单号" + order.OrderNo + "已退费" + order.Amount.format(2) + "元，";
        // When the journal cannot be written either, the text asks the operator to note the refund
        // by hand, since nothing will record it later.
        try {
            AddToRefundJournal(entry);
        } catch (const std::exception& j) {
            result.RecordProblem = what + "但退费记录保存失败（" + why + "），暂存也失败（" + j.what() +
                                   "）。请记下此笔退费并通知管理员补记。";
            return;
        }
        result.RecordProblem =
            what + "但退费记录保存失败（" + why + "）。记录已暂存，下次启动会员模块时将自动补记。";
    }
}

// One "name=value" of a query, the value encoded; a masked value shows as "***".
std::string Query(std::string_view name, std::string_view value, bool first = false, bool masked = false) {
    // With first set, the leading '&' is dropped. A masked value is written as the mask without
    // encoding, so the logged address never carries the secret in any form.
    std::string out(first ? "" : "&");
    out += name;
    out += '=';
    out += masked ? std::string(kMask) : ks::urlEncodeComponent(value);
    return out;
}

}  // namespace

std::string RefundSignKey() {
    // An empty parameter counts as unset and gives the built-in default.
    const std::string key = KsApp().ReadParameter(kModuleSystem, kModuleProgram, kRefundSignKeyItem, 0);
    return key.empty() ? kDefaultRefundSignKey : key;
}

long RefundTimeoutMs() {
    ks::Currency seconds;
    const std::string text = Trim(KsApp().ReadParameter(kModuleSystem, kModuleProgram, kRefundTimeoutItem, 0));
    // A blank, unreadable, zero or negative value falls back to 30000 ms; "2.5" is read as 2.5
    // seconds and multiplied by 1000.
    if (!ks::Currency::tryParse(text, seconds) || seconds <= ks::Currency()) return kDefaultRefundTimeoutMs;
    const ks::Currency ms = seconds * 1000;
    // When the product's units are not positive, the answer is 1, so the limit never reaches zero.
    return ms.units() > 0 ? static_cast<long>(ms.units()) : 1;
}

std::string RefundChannelTitle(int Channel) {
    // Channel 2 gets the card-swipe title; every other channel, 0 included, gets the scan-code
    // title.
    return Channel == 2 ? "微信刷卡支付退费" : "微信扫码退费";
}

std::string FormatARequestUrl(std::string_view Url, std::string_view ApiKey, std::string_view AppId,
                              std::string_view MchId, const TRefundOrder& Order, std::string_view Nonce,
                              std::string_view SignKey, std::string_view Sign, bool Masked) {
    std::string url(Url);
    url += '?';
    url += Query("apiKey", ApiKey, true, Masked);
    url += Query("appid", AppId);
    url += Query("mchid", MchId);
    url += Query("outRefundNo", Order.BillNo);
    url += Query("outTradeNo", Order.OrderNo);
    // Both fees go in hundredths of a yuan: a refund of 12.5 yuan sends the value 1250, the same
    // value RefundFormatA puts into the sign.
    url += Query("refundFee", (Order.Amount * 100).toString());
    url += Query("totalFee", (Order.OrderTotal * 100).toString());
    url += Query("nonStr", Nonce);
    url += Query("signKey", SignKey, false, Masked);
    url += Query("sign", Sign);
    return url;
}

std::string FormatBRequestUrl(std::string_view Url, const TRefundOrder& Order, std::string_view Nonce,
                              std::string_view SignKey, std::string_view Sign, bool Masked) {
    // The configured address is used as given after trimming, so it must already end with its '?';
    // that is why the first query part has no '&'.
    std::string url = Trim(Url);
    url += Query("amount", Order.Amount.toString(), true);
    url += Query("billNo", Order.BillNo);
    url += Query("wxBillNo", Order.OrderNo);
    url += Query("nonStr", Nonce);
    url += Query("signKey", SignKey, false, Masked);
    url += Query("sign", Sign);
    return url;
}

TRefundResult RefundFormatA(int Channel, std::string_view Config, const TRefundOrder& Order) {
    TKsApplication& app = KsApp();
    // A key missing from the config reads as an empty value, and that empty value is both sent and
    // signed.
    const ks::KeyValueText config = ks::KeyValueText::parse(Config);
    const std::string title = RefundChannelTitle(Channel);
    const std::string apiKey = config.value("ApiKey"), appId = config.value("AppID"), mchId = config.value("MchID");
    const std::string nonce = Nonce();
    const std::string signKey = RefundSignKey();
    const std::string refundFee = (Order.Amount * 100).toString(), totalFee = (Order.OrderTotal * 100).toString();
    // The values are concatenated unencoded, in exactly this order, with each fee as the same
    // hundredths text that is sent.
    const std::string sign = app.GetMD5Text(apiKey + appId + mchId + Order.BillNo + Order.OrderNo + refundFee +
                                            totalFee + nonce + signKey);
    const std::string url = config.value("Url");
    // The same nonce and sign serve both addresses, so the logged one differs from the sent one
    // only in the masked API key and sign key.
    app.WriteLog(0, kLogSource, FormatARequestUrl(url, apiKey, appId, mchId, Order, nonce, signKey, sign, true), title);
    const THttpReply reply =
        HttpGet(FormatARequestUrl(url, apiKey, appId, mchId, Order, nonce, signKey, sign, false), RefundTimeoutMs());

    // Checks run in order: HTTP status, readable XML, return_code, then result_code. The reply
    // body is logged only once it parses.
    if (reply.Status != 200) throw ks::Error(title + "地址失败：" + reply.StatusText);
    const std::optional<TRefundReplyA> answer = ReadRefundReplyA(reply.Body);
    if (!answer) throw ks::Error(title + "失败。" + reply.Body);
    app.WriteLog(0, kLogSource, reply.Body, title + "返回");
    if (!answer->ReturnSuccess) throw ks::Error(title + "失败原因。" + reply.Body);
    // A readable reply whose result_code is not SUCCESS is a refused refund, not an error: the
    // empty result has Refunded false and no number.
    if (!answer->ResultSuccess) return {};

    TRefundResult result;
    result.Refunded = true;
    // Without a refund_id, the payment's order number is handed back instead.
    result.RefundNo = answer->RefundId.value_or(Order.OrderNo);
    RecordRefund(Order, Channel + 1, "微信扫码退费", result.RefundNo,
                 answer->ResultCode + " 原微信支付单号：" + Order.OrderNo, result);
    return result;
}

TRefundResult RefundFormatB(std::string_view Url, const TRefundOrder& Order) {
    TKsApplication& app = KsApp();
    const std::string nonce = Nonce();
    const std::string signKey = RefundSignKey();
    // Format B signs the amount in yuan, not hundredths, followed by the bill number, order
    // number, nonce and sign key.
    const std::string sign = app.GetMD5Text(Order.Amount.toString() + Order.BillNo + Order.OrderNo + nonce + signKey);
    app.WriteLog(0, kLogSource, FormatBRequestUrl(Url, Order, nonce, signKey, sign, true), "微信退费");
    const THttpReply reply = HttpGet(FormatBRequestUrl(Url, Order, nonce, signKey, sign, false), RefundTimeoutMs());

    if (reply.Status != 200) throw ks::Error("连接微信退费地址失败：" + reply.StatusText);
    const std::optional<std::optional<std::string>> answer = ReadRefundReplyB(reply.Body);
    if (!answer) throw ks::Error("微信退费失败。" + reply.Body);
    app.WriteLog(0, kLogSource, reply.Body, "微信退费返回");
    // Any Errmsg element, even an empty one, counts as a failure, because ReadRefundReplyB answers
    // its text whenever the node exists.
    if (*answer) throw ks::Error("微信退费失败原因。" + **answer);

    TRefundResult result;
    result.Refunded = true;
    // Format B's reply carries no refund number, so the order number is both handed back and
    // recorded.
    result.RefundNo = Order.OrderNo;
    RecordRefund(Order, 5, "微信线上支付退费", Order.OrderNo, " 原微信支付单号：" + Order.OrderNo, result);
    return result;
}

}  // namespace ksc
