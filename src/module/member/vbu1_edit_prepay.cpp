// 预充值: a member may have paid ahead at an outside service of the site (a
// sales desk, an online shop). The recharge screen asks that service for the
// member's pre-charged amounts, lets the operator take one into the recharge
// section and, once the recharge is booked, tells the service which one it was,
// so it is not offered again.
//
// The service's addresses are module parameters 38 (fetch) and 39 (confirm);
// every value added to them is percent-encoded. A request that gets no answer
// in the module's time limit for outside services, an HTTP status other than
// 200 or an answer that is no XML document fails with a text that says so; the
// section is changed only by a record the operator took.
#include <pugixml.hpp>

#include <map>
#include <string>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/devices/http_client.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/member/vbu1_edit.h"
#include "module/refunds/prepay_select.h"
#include "module/refunds/refund_service.h"
#include "ui/property_grid.h"

namespace ksc {

namespace rows = editor_rows;

namespace {

constexpr const char* kLogSource = "会员充值";

// The address with one more query value: after "&" when it has a query already
// (as sites configure it), else after "?".
std::string WithQuery(const std::string& address, std::string_view name, std::string_view value) {
    std::string url = address;
    url += address.find('?') == std::string::npos ? '?' : '&';
    url += name;
    url += '=';
    url += ks::urlEncodeComponent(value);
    return url;
}

bool IsXml(const std::string& text) {
    pugi::xml_document doc;
    return !text.empty() && doc.load_string(text.c_str()) && doc.document_element();
}

// The dialog's record: lines "name=value"; a line without a known name
// continues the value before it (a memo may hold line breaks).
std::map<std::string, std::string> RecordValues(const std::string& record) {
    static constexpr const char* kNames[] = {"Money", "GiftMoney", "BCE01", "BCE03", "Memo", "PrePayId"};
    std::map<std::string, std::string> values;
    std::string* last = nullptr;
    std::size_t start = 0;
    while (start <= record.size()) {
        std::size_t end = record.find("\r\n", start);
        if (end == std::string::npos) end = record.size();
        const std::string line = record.substr(start, end - start);
        start = end + 2;
        const std::size_t eq = line.find('=');
        const std::string name = eq == std::string::npos ? std::string() : line.substr(0, eq);
        bool known = false;
        for (const char* n : kNames) known = known || name == n;
        if (known) {
            last = &values[name];
            *last = line.substr(eq + 1);
        } else if (last && !line.empty()) {
            *last += "\r\n" + line;
        }
    }
    return values;
}

ks::Currency MoneyOf(const std::string& text) {
    ks::Currency c;
    return ks::Currency::tryParse(ks::trim(text), c) ? c : ks::Currency();
}

long long WholeOf(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long v = std::stoll(ks::trim(text), &used);
        return used == ks::trim(text).size() ? v : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

void Tfrm_KSRate_VBU1_Edit::FetchPrepay() {
    if (mode_ != EditorMode::Recharge || prepayUrl_.empty()) return;
    const ks::Field* patientField = cdsVBU1_.active() && !cdsVBU1_.isEmpty() ? cdsVBU1_.findField("VAA01") : nullptr;
    const long long patient = patientField && !patientField->isNull() ? patientField->asInt() : 0;
    if (patient <= 0) throw ks::Error("未选择或增加要操作的会员信息.");
    TKsApplication& app = KsApp();
    const std::string url = WithQuery(prepayUrl_, "original_id", std::to_string(patient));
    app.WriteLog(0, kLogSource, url, "预充值获取");
    const THttpReply reply = HttpPost(url, std::string_view(""), RefundTimeoutMs());
    if (reply.Status != 200) throw ks::Error("连接预充值地址失败：" + reply.StatusText);
    pugi::xml_document doc;
    if (reply.Body.empty() || !doc.load_string(reply.Body.c_str()) || !doc.document_element())
        throw ks::Error("获取预充值失败。" + reply.Body);
    app.WriteLog(0, kLogSource, reply.Body, "预充值记录返回");
    if (!doc.select_node("/Root/Data/Ie")) {
        MsgBox("没有可用的预充值记录。", "提示", kMbIconInformation);
        return;
    }
    std::string record;
    if (Tfrm_PrePay::Execute(reply.Body, record)) TakePrepayRecord(record);
}

void Tfrm_KSRate_VBU1_Edit::TakePrepayRecord(const std::string& record) {
    const std::map<std::string, std::string> values = RecordValues(record);
    const auto value = [&values](const char* name) {
        const auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
    // The amount first: with the gift by rule it sets the gift, which the record's own gift replaces.
    const ks::Currency money = MoneyOf(value("Money"));
    ks::ui::EditorRow& basic = Row(rows::kBasicAmount);
    basic.setValue(ks::Value(money));
    basic.setReadOnly(money > ks::Currency());
    ks::ui::EditorRow& gift = Row(rows::kGiftAmount);
    if (gift.shown()) {
        const ks::Currency giftMoney = MoneyOf(value("GiftMoney"));
        gift.setValue(ks::Value(giftMoney));
        gift.setReadOnly(giftMoney > ks::Currency());
    }
    SetRowText(rows::kMemo, value("Memo"));
    prepayId_ = value("PrePayId");
    const long long introducer = WholeOf(value("BCE01"));
    if (introducer > 0 && cdsSAK1_.active() && cdsSAK1_.findField("BCE01")) {
        if (cdsSAK1_.state() == ks::TableState::Edit || cdsSAK1_.state() == ks::TableState::Insert) cdsSAK1_.post();
        cdsSAK1_.append();
        cdsSAK1_.setFieldValue("BCE01", ks::Value(introducer));
        if (cdsSAK1_.findField("BCE03")) cdsSAK1_.setFieldValue("BCE03", ks::Value(value("BCE03")));
        cdsSAK1_.post();
    }
}

void Tfrm_KSRate_VBU1_Edit::ConfirmPrepay() {
    if (mode_ != EditorMode::Recharge || prepayConfirmUrl_.empty() || prepayId_.empty()) return;
    TKsApplication& app = KsApp();
    const std::string url = WithQuery(prepayConfirmUrl_, "id", prepayId_);
    app.WriteLog(0, kLogSource, url, "预充值确认");
    const THttpReply reply = HttpGet(url, RefundTimeoutMs());
    if (reply.Status != 200) throw ks::Error("连接预充值确认地址失败：" + reply.StatusText);
    if (!IsXml(reply.Body)) throw ks::Error("获取预充值确认失败。" + reply.Body);
    app.WriteLog(0, kLogSource, reply.Body, "预充值确认记录返回");
    // Told once: a later confirmation of this screen books no pre-charge again.
    prepayId_.clear();
}

}  // namespace ksc
