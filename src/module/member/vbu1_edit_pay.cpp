// The account editor's payment step: the money of the chosen pay method moves
// through the bank-card terminal, an online pay channel, the online refund
// dialog or the site's pay command before the operation is stored, and the
// bill carries what the outside party answered (terminal record, order number,
// refund numbers).
//
// Money moves once per operation. The terminal's last amount is kept
// (PaidAtTerminal): a confirmation retried with that amount does not charge the
// card again. An online payment, pay command or online refund is kept with the
// operation's request key: a retry of the same operation with the same method
// and amount takes the kept answer instead of paying (or paying back) again.
// When the terminal or a service answers another amount than asked, the
// operation's amount becomes what really moved, so a retry books that.
#include <cstdio>

#include "base/error.h"
#include "base/format.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "module/data/core_dm.h"
#include "module/devices/common_pos.h"
#include "module/devices/device_reply.h"
#include "module/devices/net_services.h"
#include "module/frame/ks_application.h"
#include "module/frame/ks_base_form.h"
#include "module/member/vbu1_edit.h"
#include "module/refunds/netpay_refund.h"
#include "module/rules/member_settings.h"
#include "ui/property_grid.h"

namespace ksc {
namespace rows = editor_rows;

namespace {

constexpr int kTerminalRefundScript = 6470;
constexpr int kPayCommandPay = 1;
constexpr int kPayCommandRefund = 2;
constexpr int kTerminalItem = 1;  // ACF01 of the member desk

bool IsRefund(EditorMode m) { return m == EditorMode::Return || m == EditorMode::Refund; }

std::string FieldText(ks::MemTable& t, std::string_view field) {
    const ks::Field* f = t.findField(field);
    return f && !f->isNull() ? ks::trim(f->asString()) : std::string();
}

// A reply's amount; Fallback when the line is missing or is not an amount.
ks::Currency ReplyMoney(const ks::KeyValueText& reply, std::string_view name, ks::Currency fallback) {
    const std::string* text = reply.find(name);
    ks::Currency c;
    return text && ks::Currency::tryParse(ks::trim(*text), c) ? c.round(4) : fallback;
}

std::string ReplyText(const ks::KeyValueText& reply, std::string_view name) {
    const std::string* text = reply.find(name);
    return text ? *text : std::string();
}

// The online channel, pay flag and failure text of an online payment class.
struct OnlineClass {
    const char* cls;
    int channel;
    int flag;
    const char* failure;
};
constexpr OnlineClass kOnlineClasses[] = {
    {"09", kNetPosWeChat, 10, "微信扫码支付充值失败。"},
    {"10", kNetPosWeChat, 10, "支付宝扫码支付充值失败。"},
    {"12", kNetPosWechatMPay, 12, "微信刷卡支付充值失败。"},
    {"13", kNetPosAlipayMPay, 13, "支付宝刷卡支付充值失败。"},
};

// The refund channel of the online refund dialog and its failure text.
struct RefundClass {
    const char* cls;
    int channel;
    const char* failure;
};
constexpr RefundClass kRefundClasses[] = {
    {"08", Tfrm_NetPay_Refund::kOnline, "微信扫码退费金额异常，返回金额为0。"},
    {"09", Tfrm_NetPay_Refund::kScanCode, "微信扫码退费金额异常，返回金额为0。"},
    {"12", Tfrm_NetPay_Refund::kCardSwipe, "微信刷卡支付退费金额异常，返回金额为0。"},
};

// The command id of a pay method in the site's list "name,id;name,id;": the
// last entry of the name among those closed by ";"; 0 when none.
int PayCommandId(const std::string& commands, const std::string& name) {
    int id = 0;
    std::size_t start = 0;
    for (std::size_t end = commands.find(';'); end != std::string::npos;
         start = end + 1, end = commands.find(';', start)) {
        const std::string entry = commands.substr(start, end - start);
        const std::size_t comma = entry.find(',');
        if (comma == std::string::npos || entry.substr(0, comma) != name) continue;
        std::string field = entry.substr(comma + 1);
        if (const std::size_t next = field.find(','); next != std::string::npos) field.resize(next);
        id = static_cast<int>(ParamInt(ks::trim(field)).value_or(0));
    }
    return id;
}

}  // namespace

// ---- shared pieces --------------------------------------------------------------------------------

std::string Tfrm_KSRate_VBU1_Edit::PayBillNo() const {
    return "No" + std::to_string(accountId_) + WorkstationNow().format("yyyymmddhhnnss");
}

void Tfrm_KSRate_VBU1_Edit::TakeOutsideAmount(const ks::Currency& total) {
    if (Row(rows::kPayAmount).shown()) {
        Row(rows::kPayAmount).setValue(ks::Value(total));
        Row(rows::kBasicAmount).setValue(ks::Value(total - Amount(rows::kDeposit)));
    } else {
        Row(rows::kBasicAmount).setValue(ks::Value(total));
    }
}

bool Tfrm_KSRate_VBU1_Edit::FindOutside(const std::string& method, const ks::Currency& amount) const {
    return !requestKey_.empty() && outside_.key == requestKey_ && outside_.method == method &&
           (amount == outside_.asked || amount == outside_.paid);
}

std::string Tfrm_KSRate_VBU1_Edit::PaymentKeptText(const std::string& reason) const {
    return reason + "\n" + movedText_;
}

// ---- the bank-card terminal -----------------------------------------------------------------------

void Tfrm_KSRate_VBU1_Edit::TerminalSale(const ks::Currency& amount) {
    const int patient = static_cast<int>(cdsVBU1_.findField("VAA01") && !cdsVBU1_.fieldValue("VAA01").isNull()
                                             ? cdsVBU1_.fieldValue("VAA01").asInt()
                                             : 0);
    ks::Currency charged = amount;
    int record = terminalRecordId_;
    std::string text;
    if (!CommonPOS().Sale(patient, 0, kTerminalItem, charged, "会员充值", "", record, text, amount, ks::Currency())) {
        std::string why = "银联充值失败，请选择其他支付方式。";
        if (!ks::trim(text).empty()) why += "\n" + ks::trim(text);
        throw ks::Error(why);
    }
    terminalRecordId_ = record;
    // What the terminal took is what the operation books; a retry with it does
    // not charge the card again.
    paidAtTerminal_ = charged;
    TakeOutsideAmount(charged);
    movedText_ = "银联已收款" + charged.format(2) + "元，再次确定不会重复收款。";
    if (charged != amount) throw ks::Error("银联充值异常，请联系系统管理员.");
}

void Tfrm_KSRate_VBU1_Edit::TerminalRefund(const ks::Currency& amount) {
    const long long patient = cdsVBU1_.findField("VAA01") && !cdsVBU1_.fieldValue("VAA01").isNull()
                                  ? cdsVBU1_.fieldValue("VAA01").asInt()
                                  : 0;
    std::string list;
    CoreDM->SQLValue(KsApp().FormatScript(kTerminalRefundScript, {ks::Value(patient)}), {}, list, ",", true);
    if (ks::trim(list).empty()) throw ks::Error("没有POS可退的交易记录");
    std::string rest;
    std::string first = list;
    if (const std::size_t comma = list.find(','); comma != std::string::npos) {
        first = list.substr(0, comma);
        rest = list.substr(comma + 1);
    }
    const int sale = static_cast<int>(ParamInt(ks::trim(first)).value_or(0));
    ks::Currency refunded = amount;
    int record = sale;
    std::string text = rest;
    const char* memo = mode_ == EditorMode::Return ? "退押金,退费" : "退费";
    if (!CommonPOS().Refund(static_cast<int>(patient), 0, kTerminalItem, sale, refunded, memo, record, text)) {
        std::string why = "银联退费失败，请选择其他支付方式, 进行退费。";
        if (!ks::trim(text).empty()) why += "\n" + ks::trim(text);
        throw ks::Error(why);
    }
    terminalRecordId_ = record;
    // The rows show what was paid back, so a retry asks for that amount and is
    // not paid back again.
    TakeOutsideAmount(refunded);
    paidAtTerminal_ = refunded;
    movedText_ = "银联已退款" + refunded.format(2) + "元，再次确定不会重复退款。";
}

void Tfrm_KSRate_VBU1_Edit::ChargeAtTerminal() {
    const std::string method = RowText(rows::kPayMethod);
    if (method.empty() || !cdsBBP1_.active() || !cdsBBP1_.locate("BBP01", ks::Value(method))) return;
    if (FieldText(cdsBBP1_, "AAO01") != "02" || FieldText(cdsBBP1_, "BBP09") != "1") return;
    FocusRow(rows::kPayMethod);
    TerminalSale(PaidAmount());
}

// ---- online payment, online refund, pay command ----------------------------------------------------

void Tfrm_KSRate_VBU1_Edit::OnlinePay(const std::string& cls, const std::string& name, const ks::Currency& amount) {
    const OnlineClass* online = nullptr;
    for (const OnlineClass& o : kOnlineClasses)
        if (cls == o.cls) online = &o;
    if (!online) return;
    const std::string method = RowText(rows::kPayMethod);
    if (FindOutside(method, amount)) {
        externalPayNo_ = outside_.orderNo;
        if (online->channel == kNetPosWeChat) TakeOutsideAmount(outside_.paid);
        movedText_ = name + "已收款" + outside_.paid.format(2) + "元，再次确定不会重复收款。";
        return;
    }
    bool paid = false;
    std::string text;
    if (amount > ks::Currency() && !name.empty()) {
        if (TCommonNetPos* channel = GetNetPos(online->channel)) {
            const long long patient = cdsVBU1_.findField("VAA01") && !cdsVBU1_.fieldValue("VAA01").isNull()
                                          ? cdsVBU1_.fieldValue("VAA01").asInt()
                                          : 0;
            text = "HWND=" + std::to_string(id()) + "\r\nBillNo=" + PayBillNo() + "\r\nVAA01=" +
                   std::to_string(patient) + "\r\nVAA07=0\r\nACF01=1\r\nAPlace=3\r\nPayFlag=" +
                   std::to_string(online->flag) + "\r\nAmount=" + amount.toString();
            paid = NetPosExecute(channel, kNetPayCommandPay, text);
        }
    }
    if (!paid) throw ks::Error(online->failure);
    const ks::KeyValueText reply = ReadDeviceReply(text);
    ks::Currency taken = amount;
    externalPayNo_ = ReplyText(reply, "WXPayID");
    // The scan-code channel tells what it took; an answer without a readable
    // amount keeps the amount asked, which is what the channel approved.
    if (online->channel == kNetPosWeChat) {
        taken = ReplyMoney(reply, "PayAmount", amount);
        TakeOutsideAmount(taken);
    }
    outside_ = {requestKey_, method, amount, taken, externalPayNo_, {}};
    movedText_ = name + "已收款" + taken.format(2) + "元，再次确定不会重复收款。";
}

void Tfrm_KSRate_VBU1_Edit::OnlineRefund(const std::string& cls, const ks::Currency& amount) {
    const RefundClass* refund = nullptr;
    for (const RefundClass& r : kRefundClasses)
        if (cls == r.cls) refund = &r;
    if (!refund) return;
    const std::string method = RowText(rows::kPayMethod);
    if (FindOutside(method, amount)) {
        refundBills_ = outside_.bills;
        TakeOutsideAmount(outside_.paid);
        movedText_ = "已退款" + outside_.paid.format(2) + "元，再次确定不会重复退款。";
        return;
    }
    const long long patient = cdsVBU1_.findField("VAA01") && !cdsVBU1_.fieldValue("VAA01").isNull()
                                  ? cdsVBU1_.fieldValue("VAA01").asInt()
                                  : 0;
    ks::Currency refunded = amount;
    std::string bills;
    Tfrm_NetPay_Refund::Execute(patient, accountId_, refund->channel, method, refunded, bills);
    if (refunded <= ks::Currency()) throw ks::Error(refund->failure);
    refundBills_ = bills;
    // The account pays back what the service refunded, also when that is less
    // than asked: a retry with that amount takes this refund.
    TakeOutsideAmount(refunded);
    outside_ = {requestKey_, method, amount, refunded, {}, bills};
    movedText_ = "已退款" + refunded.format(2) + "元，再次确定不会重复退款。";
}

void Tfrm_KSRate_VBU1_Edit::RunPayCommand(const std::string& name, const ks::Currency& asked) {
    const bool refund = IsRefund(mode_);
    const int type = refund ? kPayCommandRefund : kPayCommandPay;
    const std::string method = RowText(rows::kPayMethod);
    ks::Currency amount = asked;
    bool moved = false;
    if (FindOutside(method, asked)) {
        externalPayNo_ = outside_.orderNo;
        amount = outside_.paid;
        TakeOutsideAmount(amount);
        moved = true;
    } else if (!asked.isZero() && !payStyleCommands_.empty()) {
        if (TCommonHttpCmd* cmd = GetHttpCmd()) {
            const int id = PayCommandId(payStyleCommands_, name);
            if (id <= 0) throw ks::Error("接口命令ID设置错误，请联系医院管理员重新设置。");
            const long long patient = cdsVBU1_.findField("VAA01") && !cdsVBU1_.fieldValue("VAA01").isNull()
                                          ? cdsVBU1_.fieldValue("VAA01").asInt()
                                          : 0;
            std::string text = ks::format(
                "HWND=%d\r\nVAA01=%d\r\nVAA07=%d\r\nAPlace=%d\r\nBillAmount=%s\r\nBillID=%s\r\nATYPE=%d\r\nTKM=%s\r\n"
                "VAK01=%d\r\nPayStyle=%s",
                {ks::Value(static_cast<long long>(this->id())), ks::Value(patient), ks::Value(0LL), ks::Value(4LL),
                 ks::Value(asked.toString()), ks::Value(PayBillNo()), ks::Value(static_cast<long long>(type)),
                 ks::Value(std::string()), ks::Value(0LL), ks::Value(name)});
            KsApp().WriteLog(0, "支付方式接口调用", "命令ID:" + std::to_string(id) + ",Data:" + text, name);
            const int result = HttpCmdExecute(cmd, id, text);
            KsApp().WriteLog(0, "支付方式接口调用返回", "返回值:Result=" + std::to_string(result) + " " + text, name);
            const ks::KeyValueText reply = ReadDeviceReply(text);
            if (result <= 0) {
                const std::string why = ReplyText(reply, "ErrMsg");
                throw ks::Error(!why.empty() ? why : name + (refund ? "退费失败。" : "支付失败。"));
            }
            externalPayNo_ = ReplyText(reply, "PayBillNo");
            amount = ReplyMoney(reply, "Money", ks::Currency());
            // The operation books what the command took or paid back.
            if (!amount.isZero()) {
                TakeOutsideAmount(amount);
                outside_ = {requestKey_, method, asked, amount, externalPayNo_, {}};
                moved = true;
            }
        }
    }
    if (amount.isZero()) throw ks::Error(name + (refund ? "退费异常，金额为0" : "支付异常，金额为0"));
    if (moved)
        movedText_ = name + (refund ? "已退款" : "已收款") + amount.format(2) + "元，再次确定不会重复" +
                     (refund ? "退款。" : "收款。");
}

// ---- the step -------------------------------------------------------------------------------------

void Tfrm_KSRate_VBU1_Edit::PayStep() {
    SendDisplay(106, 0, 0);
    const std::string method = RowText(rows::kPayMethod);
    KsApp().WriteLog(0, caption(), "判断是否有银联支付:" + method, "POS支付");
    externalPayNo_.clear();
    movedText_.clear();
    if (method.empty() || !cdsBBP1_.active() || !cdsBBP1_.locate("BBP01", ks::Value(method))) return;
    const std::string cls = FieldText(cdsBBP1_, "AAO01");
    const std::string name = FieldText(cdsBBP1_, "BBP02");
    const bool terminal = cls == "02" && FieldText(cdsBBP1_, "BBP09") == "1";
    const ks::Currency amount = PaidAmount();

    if (terminal) {
        if (amount == paidAtTerminal_) {
            if (!amount.isZero())
                movedText_ = std::string("银联已") + (IsRefund(mode_) ? "退款" : "收款") + amount.format(2) +
                             "元，再次确定不会重复" + (IsRefund(mode_) ? "退款。" : "收款。");
            return;
        }
        if (IsRefund(mode_)) TerminalRefund(amount);
        else if (terminalOnRecharge_) TerminalSale(amount);
        return;
    }
    const bool payMode = mode_ == EditorMode::Issue || mode_ == EditorMode::Recharge;
    if (payMode) OnlinePay(cls, name, amount);
    if (IsRefund(mode_)) OnlineRefund(cls, amount);
    if (cls == "11" && mode_ != EditorMode::Lost && mode_ != EditorMode::Password) RunPayCommand(name, amount);
}

}  // namespace ksc
