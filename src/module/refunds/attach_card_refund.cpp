/*
 * Dialog for an attached card's refund (kRefund) and, through Tfrm_AttachCard_AfterPay, its
 * after-payment (kAfterPay). A one-row in-memory table holds every value the property grid shows.
 * Load fills it from the account script and, for a refund, takes the amount from the fixed-refund
 * script or the host's back-account query. The gift share is recomputed by the host's gift query
 * as the refund amount changes. Confirm runs Save, which validates the row, turns it into a bill
 * XML document and executes kStatement with the account and the mode.
 */
#include "module/refunds/attach_card_refund.h"

#include <cstdio>
#include <utility>

#include "base/error.h"
#include "base/sql_text.h"
#include "module/data/core_dm.h"
#include "module/data/data_picker.h"
#include "module/data/row_document.h"
#include "module/frame/host_call.h"
#include "module/frame/host_xml.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/rules/member_settings.h"
#include "module/rules/settings_editor.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {

// Null, or text that does not parse as money, gives zero, so a malformed column never throws here.
ks::Currency AsMoney(const ks::Value& v) {
    if (v.isNull()) return {};
    ks::Currency c;
    if (v.kind() == ks::Value::Kind::Text) return ks::Currency::tryParse(v.asString(), c) ? c : ks::Currency();
    return v.asCurrency();
}

// The first row's column of a loaded table, or null.
ks::Value Column(ks::MemTable& t, const char* name) {
    // Moves the table's cursor to its first row, so callers read that row only, even when the
    // script returns several.
    if (!t.active() || t.isEmpty() || !t.findField(name)) return ks::Value();
    t.first();
    return t.fieldValue(name);
}

}  // namespace

Tfrm_AttachCard_Refund::Tfrm_AttachCard_Refund(long long account, int mode, std::string name)
    : TEditorDialog(std::move(name), mode, static_cast<int>(account)), account_(account) {
    setCaption("副卡退费");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::MainFormCenter);

    for (const char* money : {"VEB09", "VBU12", "VBU14", "VBU13", "VBU15", "VBL13", "VBL13B"})
        data_.addField(money, ks::FieldType::Currency);
    data_.addField("VAA05", ks::FieldType::String, 64);
    data_.addField("VCB04", ks::FieldType::String, 64);
    data_.addField("BBP02", ks::FieldType::String, 64);
    data_.addField("AMemo", ks::FieldType::String, 256);
    // The single row is appended and posted before the grid is bound, so SetValue always finds a
    // row to edit.
    data_.open();
    data_.append();
    data_.post();

    grid_ = CreateEditorGrid("vgrdAttachCard", data_);
    BuildRows();
    Load();
    // 24 + 280 + 45 = 349 pixels; the OK and Cancel buttons are placed at 316, 33 pixels above the
    // bottom edge.
    const int height = 24 + 20 * 14 + 45;
    setClientSize(360, height);
    CreateOkCancel(190, height - 33, [this] { Confirm(); });
}

// data_ is a member, freed after this body runs, so the grid is unbound first and is not left
// pointing at a freed table.
Tfrm_AttachCard_Refund::~Tfrm_AttachCard_Refund() { grid_->setTable(nullptr); }

Tfrm_AttachCard_AfterPay::Tfrm_AttachCard_AfterPay(long long account)
    : Tfrm_AttachCard_Refund(account, kAfterPay, "frm_AttachCard_AfterPay") {
    setCaption("副卡补交");
    // Renames the refund category and the amount row for after-payment and shows the contract,
    // basic account, gift account and gift amount rows that BuildRows hides.
    Grid().anyRow("cat_Pay").setCaption("补交信息");
    Row("VBL13").setCaption("基本账户");
    for (const char* shown : {"VEB09", "VBU12", "VBU13", "VBL13B"}) Row(shown).setVisible(true);
}

bool Tfrm_AttachCard_Refund::Execute(long long account, int mode) {
    // Runs the chosen dialog modally; the answer is true only for OK, which Confirm sets after a
    // successful save.
    if (mode == kAfterPay) return ExecuteDialog<Tfrm_AttachCard_AfterPay>(account) == ks::ui::mrOk;
    return ExecuteDialog<Tfrm_AttachCard_Refund>(account) == ks::ui::mrOk;
}

ks::ui::EditorRow& Tfrm_AttachCard_Refund::Row(const char* field) const {
    return grid_->row(std::string("row_") + field);
}

void Tfrm_AttachCard_Refund::BuildRows() {
    using ks::ui::EditorKind;
    ks::ui::PropertyGrid& g = *grid_;
    auto row = [&](ks::ui::CategoryRow* cat, const char* field, const char* caption, EditorKind kind, bool editable) {
        // Each row is named "row_" plus its field, the same scheme Row uses to find it again.
        ks::ui::EditorRow* r = g.addBoundRow(std::string("row_") + field, caption, field, kind, cat);
        r->setReadOnly(!editable);
        if (kind == EditorKind::Currency) r->setContentStyle(ks::ui::ContentStyle::Money);
        return r;
    };
    ks::ui::CategoryRow* card = g.addCategory("cat_Card", "副卡信息");
    row(card, "VAA05", "姓名", EditorKind::Text, false);
    row(card, "VCB04", "卡号", EditorKind::Text, false);
    row(card, "VEB09", "应收金额", EditorKind::Currency, false)->setVisible(false);
    row(card, "VBU12", "基本账户", EditorKind::Currency, false)->setVisible(false);
    row(card, "VBU14", "基本余额", EditorKind::Currency, false);
    row(card, "VBU13", "赠送账户", EditorKind::Currency, false)->setVisible(false);
    row(card, "VBU15", "赠送余额", EditorKind::Currency, true);

    ks::ui::CategoryRow* pay = g.addCategory("cat_Pay", "退费信息");
    ks::ui::EditorRow* method = row(pay, "BBP02", "支付方式", EditorKind::ButtonEdit, true);
    method->setButtons({ks::ui::EditorButton{}});
    method->onButtonClick = [this](ks::ui::EditorRow&, int) { RunReported([this] { PickPayMethod(); }, grid_); };
    ks::ui::EditorRow* amount = row(pay, "VBL13", "退费金额", EditorKind::Currency, true);
    // A refused amount is shown and the row keeps its old value.
    amount->onValidate = [this](ks::ui::EditorRow&, ks::Value& v) {
        try {
            CheckAmount(v);
        } catch (const ks::Error& e) {
            MsgBox(e.what(), "提示", kMbIconError);
            throw;
        }
    };
    amount->onChange = [this](ks::ui::EditorRow&) {
        // The gift share follows only the operator's edits of a refund's amount, and only with
        // automatic gift and no fixed refund. loading_ blocks it while Load sets the amount, since
        // LoadRefundAmount computes the share itself.
        if (loading_ || mode_ != kRefund || !autoGift_ || fixedRefund_) return;
        RunReported([this] { SetValue("VBU15", ks::Value(GiftShare(Money("VBL13")))); }, grid_);
    };
    row(pay, "VBL13B", "赠送金额", EditorKind::Currency, true)->setVisible(false);
    ks::ui::EditorRow* memo = row(pay, "AMemo", "备注", EditorKind::Memo, true);
    ks::ui::EditorProperties lines = memo->editor();
    lines.maxLength = 256;
    memo->setEditor(lines);
}

void Tfrm_AttachCard_Refund::SetValue(const char* field, const ks::Value& v) {
    // SetValue starts an edit only from browse state and posts at once, so the row is back in
    // browse state after every write.
    if (data_.state() == ks::TableState::Browse) data_.edit();
    data_.fieldByName(field).setValue(v);
    data_.post();
}

ks::Currency Tfrm_AttachCard_Refund::Money(const char* field) {
    return AsMoney(data_.fieldValue(field));
}

void Tfrm_AttachCard_Refund::Load() {
    struct Flag {
        bool& f;
        explicit Flag(bool& b) : f(b) { f = true; }
        ~Flag() { f = false; }
    } loading(loading_);
    TKsApplication& app = KsApp();
    // Automatic gift is on only when the parameter reads exactly "1"; the gift balance row is then
    // read-only, because the host query fills it.
    autoGift_ = app.ReadParameter(kMemberParamSystem, kMemberParamProgram, kAutoGiftParam, 0) == "1";
    Row("VBU15").setReadOnly(autoGift_);
    TCoreDM& dm = SettingsDM();
    if (mode_ == kRefund) {
        ks::MemTable on("Cds_6506");
        dm.LoadScript(on, kFixedRefundSwitch);
        // Any row returned by the switch script turns fixed refunds on; an inactive or empty
        // result leaves them off.
        fixedRefund_ = on.active() && !on.isEmpty();
    }
    ks::MemTable account("Cds_6485");
    dm.LoadScript(account, kAccountScript, {ks::Value(account_)});
    if (account.active() && !account.isEmpty()) {
        account.first();
        for (const char* f : {"VAA05", "VCB04", "VBU14", "VBU15", "VEB09", "VBU12", "VBU13"})
            if (account.findField(f)) SetValue(f, account.fieldValue(f));
    }
    if (mode_ == kRefund) {
        LoadRefundAmount();
        return;
    }
    // After-payment proposes what the contract still lacks. For example, a contract of 1000 with
    // 600 in the basic account proposes 400, and an overpaid account proposes 0 rather than a
    // negative amount.
    ks::Currency outstanding = Money("VEB09") - Money("VBU12");
    if (outstanding < ks::Currency()) outstanding = {};
    SetValue("VBL13", ks::Value(outstanding));
}

void Tfrm_AttachCard_Refund::LoadRefundAmount() {
    TCoreDM& dm = SettingsDM();
    if (fixedRefund_) {
        // With fixed refunds the amount comes from the script and cannot be edited; a missing
        // RefundMoney column or an empty result gives zero.
        Row("VBL13").setReadOnly(true);
        ks::MemTable fixed("Cds_6507");
        dm.LoadScript(fixed, kFixedRefundScript, {ks::Value(account_)});
        SetValue("VBL13", ks::Value(AsMoney(Column(fixed, "RefundMoney"))));
        return;
    }
    ks::MemTable back("Cds_BackAccount");
    // With no result or no rows from the host, the amount stays as the account script left it.
    dm.RunHostQuery(&back, "KS.Auto.Attach.BackAccount", true, "VBU01=" + std::to_string(account_));
    if (!back.active() || back.isEmpty()) return;
    back.first();
    if (back.findField("VBU14")) {
        const ks::Currency amount = AsMoney(back.fieldValue("VBU14"));
        SetValue("VBL13", ks::Value(amount));
        if (autoGift_) SetValue("VBU15", ks::Value(GiftShare(amount)));
    }
    if (back.findField("CanModify")) {
        const ks::Value can = back.fieldValue("CanModify");
        // A null CanModify leaves the amount editable. A zero, or text that AsMoney cannot parse,
        // makes it read-only.
        Row("VBL13").setReadOnly(!can.isNull() && AsMoney(can).isZero());
    }
}

ks::Currency Tfrm_AttachCard_Refund::GiftShare(const ks::Currency& amount) {
    char params[96];
    // The host takes its parameters as CR LF separated key=value lines, with the amount written to
    // two decimals.
    std::snprintf(params, sizeof params, "VBU01=%lld\r\nVBU14=%s\r\nAType=2", account_, amount.format(2).c_str());
    ks::MemTable gift("Cds_GiftAccount");
    SettingsDM().RunHostQuery(&gift, "KS.Auto.Attach.GiftAccount", true, params);
    if (!gift.active() || gift.isEmpty()) return {};
    gift.first();
    if (gift.findField("Memo")) {
        const std::string memo = gift.fieldValue("Memo").isNull() ? std::string() : gift.fieldValue("Memo").asString();
        // Appended once: a recomputed share does not repeat the same note.
        const ks::Value old = data_.fieldValue("AMemo");
        const std::string text = old.isNull() ? std::string() : old.asString();
        if (!memo.empty() && text.find(memo) == std::string::npos) SetValue("AMemo", ks::Value(text + memo));
    }
    // No result, no rows or no VBU15 column gives a share of zero, though a Memo may already have
    // been appended.
    return gift.findField("VBU15") ? AsMoney(gift.fieldValue("VBU15")) : ks::Currency();
}

void Tfrm_AttachCard_Refund::CheckAmount(ks::Value& entered) {
    // The entry is rounded to cents before any comparison, and the balance it is compared with is
    // rounded likewise.
    const ks::Currency amount = AsMoney(entered).round(2);
    if (mode_ == kRefund) {
        if (amount <= ks::Currency()) throw ks::Error("退费金额不能小于等于0。");
        if (amount > Money("VBU14").round(2)) throw ks::Error("退费金额不能大于基本余额。");
        return;
    }
    if (amount < ks::Currency()) throw ks::Error("补交金额不能小于等于0.");
    // Example: with 600 in the basic account and a contract of 1000, at most 400 passes.
    if ((amount + Money("VBU12")).round(2) > Money("VEB09").round(2))
        throw ks::Error("补交金额+基本账户不能大于合同金额。");
}

void Tfrm_AttachCard_Refund::PickPayMethod() {
    // A pending grid edit is posted first, so the picker sees the current text and SetValue starts
    // from browse state.
    if (data_.state() != ks::TableState::Browse) data_.post();
    TKSDataPicker& picker = DataPicker();
    const std::string text = Row("BBP02").text();
    if (!picker.PickEx(grid_, kPayMethods, {}, ks::Value(), {}, {ks::Value(ks::quoteSql("05"))}, {}, kSettingsPickMode,
                       text))
        return;
    // Save requires payClass_, so a method typed into the row without the picker is refused.
    payClass_ = picker.PickedValue("AAO01").asString();
    SetValue("BBP02", picker.PickedValue("BBP02"));
}

void Tfrm_AttachCard_Refund::Save() {
    if (data_.state() != ks::TableState::Browse) data_.post();
    const auto shown = [this](const char* field) {
        const std::string text = Row(field).displayText();
        return text.empty() ? std::string("0") : text;
    };
    if (mode_ == kRefund) {
        // A refund needs a nonzero amount; an after-payment passes when either the basic or the
        // gift amount is nonzero. TRowError carries the row to report against.
        if (Money("VBL13").isZero()) throw TRowError(&Row("VBL13"), "退费金额不能为零。");
    } else if (Money("VBL13").isZero() && Money("VBL13B").isZero()) {
        throw TRowError(&Row("VBL13"), "基本账户与赠送账户不能同时为零。");
    }
    const ks::Value method = data_.fieldValue("BBP02");
    if (payClass_.empty() || method.isNull() || ks::trim(method.asString()).empty())
        throw TRowError(&Row("BBP02"), "请输入支付方式。");

    TKsApplication& app = KsApp();
    const ks::Value memo = data_.fieldValue("AMemo");
    const std::pair<const char*, std::string> attributes[] = {
        {"VBL01", "0"},
        {"VBL13", shown("VBL13")},
        {"VBL14", method.asString()},
        {"VBL13B", shown("VBL13B")},
        {"VBL15", payClass_},
        {"VBU15", shown("VBU15")},
        {"EmpId", std::to_string(app.GetEmpId())},
        {"EmpNo", app.GetEmpNo()},
        {"EmpName", app.GetEmpName()},
        {"AMemo", memo.isNull() ? std::string() : memo.asString()},
    };
    // The bill row: every value as the dialog shows it.
    ks::MemTable bill("Cds_VBL1");
    // Every bill column is a string of 256 characters, so each attribute travels exactly as the
    // dialog displays it.
    for (const auto& [name, text] : attributes) bill.addField(name, ks::FieldType::String, 256);
    bill.open();
    bill.append();
    for (const auto& [name, text] : attributes) bill.fieldByName(name).setValue(ks::Value(text));
    bill.post();
    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
    AppendRows(bill, document.get(), "/Root/VBL1");
    AppendOperInfo(document.get());
    std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
    query->setSql(kStatement);
    query->paramByName("Xml").setAsWideString(RootXml(document.get()));
    query->paramByName("VBU01").setAsInteger(account_);
    // Atype is 2 for a refund and 1 for an after-payment; the bill XML and the account are the
    // statement's other parameters.
    query->paramByName("Atype").setAsInteger(mode_ == kRefund ? 2 : 1);
    SettingsDM().ExecQuery(*query, false);
}

void Tfrm_AttachCard_Refund::Confirm() {
    // RunReported reports a failed save and answers false, and the dialog then stays open with its
    // values.
    if (!RunReported([this] { Save(); }, grid_)) return;
    MsgBox("保存成功。", "提示", kMbIconInformation);
    setModalResult(ks::ui::mrOk);
}

}  // namespace ksc
