// The account editor's confirmation: the checks in their order, the operation
// document, the site's before-save rule, the save (script 6449) or the charge
// (recharge and refund), and the notifications that follow a stored operation.
// The payment step before the save or charge is vbu1_edit_pay.cpp.
#include <cstdio>
#include <random>

#include "base/error.h"
#include "base/sql_text.h"
#include "base/text_codec.h"
#include "module/data/core_dm.h"
#include "module/data/data_picker.h"
#include "module/data/row_document.h"
#include "module/devices/net_services.h"
#include "module/devices/receipt_print.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/ks_base_form.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/member/account_editor_state.h"
#include "module/member/account_password.h"
#include "module/member/mem_main.h"
#include "module/member/personal_data.h"
#include "module/member/vbu1_edit.h"
#include "module/rules/define_interface.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace ksc {
namespace rows = editor_rows;

namespace {

constexpr int kDuplicatePickList = 6491;
// Event ids that ChargeAccount passes to SendBusinessEvent: one for Issue, one for Return, and one
// for Recharge or Refund.
constexpr int kIssueEvent = 10000058;
constexpr int kReturnEvent = 10000059;
constexpr int kChargeEvent = 10000060;
// Command id that PushBankMessage hands to HttpCmdExecute. The two texts below are the source and
// action of the log line written before each push.
constexpr int kBankPushCommand = 200008;
constexpr const char* kLogSource = "会员管理";
constexpr const char* kPushAction = "西安银行消息推送";
// Thrown by CheckAmounts whenever a negative amount is typed and
// MemberModuleFlags().NegativeRecharge is not set.
constexpr const char* kNegativeRefusedText = "您不能充值负金额，原因：没有授权。";
// The member-card printer's mode and the receipt's print type.
constexpr int kReceiptAppMode = 8;
constexpr int kReceiptPrintType = 0;

// The enum's integer is what goes into the document's Mode attribute and into the State parameter
// of the save script and the hook.
int ModeNo(EditorMode m) { return static_cast<int>(m); }

// Return and Refund both count as refunds: BuildAccountDocument negates their amounts and writes
// VBL05 as "4".
bool IsRefund(EditorMode m) { return m == EditorMode::Return || m == EditorMode::Refund; }

// Integer value of a column of the current row; 0 when missing or null.
long long IntOf(ks::MemTable& t, std::string_view field) {
    if (!t.active() || t.isEmpty() || !t.findField(field)) return 0;
    const ks::Value v = t.fieldValue(field);
    return v.isNull() ? 0 : v.asInt();
}

// Same rule as IntOf: a default (zero) Currency when the table is closed or empty, the column is
// missing, or the value is null.
ks::Currency MoneyOf(ks::MemTable& t, std::string_view field) {
    if (!t.active() || t.isEmpty() || !t.findField(field)) return {};
    const ks::Value v = t.fieldValue(field);
    return v.isNull() ? ks::Currency() : v.asCurrency();
}

// Both texts go through ToHost, and HostCheck receives the call's result.
void SetAttr(ks::TKSXMLNode* node, std::string_view name, std::string_view text) {
    HostCheck(node, node->SetAttributeText(ToHost(name).c_str(), ToHost(text).c_str()), "SetAttributeText");
}

// ForceNode gives back the node at path, and a null node throws, so callers never write attributes
// to nothing.
ks::ComPtr<ks::TKSXMLNode> Force(ks::IKSXMLDocument* document, std::string_view path) {
    ks::ComPtr<ks::TKSXMLNode> node;
    HostCheck(document, document->ForceNode(ToHost(path).c_str(), node.put()), "ForceNode");
    if (!node) throw ks::Error("XML节点赋值失败.");
    return node;
}

std::string Money(const ks::Currency& c) { return c.format(2); }

// The shown date of a row as the documents' date-time text ("" when empty).
std::string DateTimeOf(const std::string& shown) {
    // Text that does not parse, once trimmed, also yields "", not only empty text.
    ks::DateTime t;
    return ks::DateTime::tryParse(ks::trim(shown), t) ? t.toMsText() : std::string();
}

// A key no other operation takes: the time and 64 random bits.
std::string NewRequestKey() {
    // The device is created once and kept; each call seeds a fresh mt19937_64 from two device
    // draws (one shifted up 32 bits) and takes a single 64-bit draw. The result reads
    // "VBU1-<ms>-<16 hex digits>", about 42 characters at most, so it fits the 64-byte buffer.
    static std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device());
    char text[64];
    std::snprintf(text, sizeof text, "VBU1-%lld-%016llx", static_cast<long long>(WorkstationNow().ms()),
                  static_cast<unsigned long long>(random()));
    return text;
}

// A failure shown with caption 提示 and the error icon.
void ShowFailure(const std::exception& e) { MsgBox(e.what(), "提示", kMbIconError); }

}  // namespace

// ---- amounts --------------------------------------------------------------------------------

ks::Currency Tfrm_KSRate_VBU1_Edit::PaidAmount() const {
    // The pay-amount row counts only while it is shown; otherwise the basic amount is what is
    // paid.
    return Row(rows::kPayAmount).shown() ? Amount(rows::kPayAmount) : Amount(rows::kBasicAmount);
}

// Returns whether the operation carries a payment, or throws. The checks run in this order: a zero
// recharge or refund, then nothing to pay at all, then a missing pay method, then balances that
// would go negative, then authorization for negative amounts.
bool Tfrm_KSRate_VBU1_Edit::CheckAmounts() {
    const ks::Currency a = PaidAmount();
    const ks::Currency g = Row(rows::kGiftAmount).shown() ? Amount(rows::kGiftAmount) : ks::Currency();
    const ks::Currency d = Row(rows::kDeposit).shown() ? Amount(rows::kDeposit) : ks::Currency();
    const ks::Currency p = Amount(rows::kPointsAmount);
    // Negative amounts (taking money off an account) need Act_ExitRec.
    const bool negativeAllowed = MemberModuleFlags().NegativeRecharge;
    // The deposit is left out of this test, so a recharge or refund holding only a deposit still
    // throws.
    if ((mode_ == EditorMode::Recharge || mode_ == EditorMode::Refund) && a.isZero() && g.isZero() && p.isZero())
        throw ks::Error(rightGrid_->anyRow(rows::kRechargeSection).caption() + " - 基本账户:金额不能为0.");
    // All four amounts are zero: there is no payment, and ConfirmOperation saves without a payment
    // step.
    if (a.isZero() && g.isZero() && d.isZero() && p.isZero()) return false;
    if (!a.isZero() || !g.isZero() || !d.isZero()) {
        // A pay method is required only for basic, gift or deposit money; points alone skip this
        // check. The message depends on whether cdsBBP1_ holds any pay methods.
        if (RowText(rows::kPayMethod).empty())
            throw ks::Error(cdsBBP1_.active() && !cdsBBP1_.isEmpty() ? "支付方式不能为空，请输入."
                                                                    : "您没有设置会员充值支付方式，请管理员协助维护支付方式.");
        // Amount plus current balance must not drop below zero. For example, a gift of -30 against
        // VBU15 = 20 gives -10 and throws.
        if (g + MoneyOf(cdsVBU1_, "VBU15") < ks::Currency()) throw ks::Error("赠送金额不能为负.");
        if (a + MoneyOf(cdsVBU1_, "VBU14") < ks::Currency()) throw ks::Error("基本金额不能为负.");
        if (p + MoneyOf(cdsVBU1_, "VBU30") < ks::Currency()) throw ks::Error("积分金额不能为负.");
        // Authorization is checked here only for basic and gift amounts. Negative points are
        // refused below in every case, and a negative deposit is not checked.
        if (!negativeAllowed && (a < ks::Currency() || g < ks::Currency())) throw ks::Error(kNegativeRefusedText);
    }
    if (!negativeAllowed && p < ks::Currency()) throw ks::Error(kNegativeRefusedText);
    return true;
}

// ---- the document ------------------------------------------------------------------------------

std::string Tfrm_KSRate_VBU1_Edit::BuildAccountDocument(bool withPayment) {
    // Returns the root XML text. ConfirmOperation may build it twice, once for the hook and once
    // for the save; each call posts pending edits and carries the same request key.
    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
    ks::ComPtr<ks::TKSXMLNode> root;
    HostCheck(document.get(), document->SelectNode(ToHost("/Root").c_str(), root.put()), "SelectNode");
    if (!root) throw ks::Error("XML节点赋值失败.");
    if (!requestKey_.empty()) SetAttr(root.get(), "RequestKey", requestKey_);
    // The Mode attribute is written only for Lost or Password with a payment, matching State 4 in
    // ChargeAccount.
    if (withPayment && (mode_ == EditorMode::Lost || mode_ == EditorMode::Password))
        SetAttr(root.get(), "Mode", std::to_string(ModeNo(mode_)));

    // Pending grid edits are posted first so that AppendRows sees what was typed.
    if (cdsVBU1_.state() == ks::TableState::Edit || cdsVBU1_.state() == ks::TableState::Insert) cdsVBU1_.post();
    AppendRows(cdsVBU1_, document.get(), "/Root/VBU", false, false, 1);
    ks::ComPtr<ks::TKSXMLNode> account = Force(document.get(), "/Root/VBU/Ie");
    // Only Return carries the unlink row's text; every other mode sends an empty ClearVAA1.
    SetAttr(account.get(), "ClearVAA1", mode_ == EditorMode::Return ? RowText(rows::kUnlinkPatient) : "");
    // A new password's value goes in only while the password section is shown.
    if (rightGrid_->anyRow(rows::kPasswordSection).shown())
        SetAttr(account.get(), "VBU09", NewPasswordValue(*this));
    // Issue and Replace force VBU16 to "0" and add a card node built from the new-card rows. An
    // empty card id is sent as "0", and VCB03 is GetMD5Text of the inner code.
    if (mode_ == EditorMode::Issue || mode_ == EditorMode::Replace) {
        SetAttr(account.get(), "VBU16", "0");
        ks::ComPtr<ks::TKSXMLNode> card = Force(document.get(), "/Root/VCB/Ie");
        const std::string inner = RowText(rows::kNewCardInner);
        const std::string id = RowText(rows::kNewCardId);
        SetAttr(card.get(), "VCB01", id.empty() ? "0" : id);
        SetAttr(card.get(), "VCB02", inner);
        SetAttr(card.get(), "VCB03", KsApp().GetMD5Text(inner));
        SetAttr(card.get(), "VCB04", RowText(rows::kNewCardNo));
        SetAttr(card.get(), "VCB05", RowText(rows::kNewCardCheck));
        SetAttr(card.get(), "DeviceId", "0");
        SetAttr(card.get(), "BCE01", std::to_string(KsApp().GetEmpId()));
        SetAttr(card.get(), "BCE03", KsApp().GetEmpName());
        SetAttr(card.get(), "VCB12", "2");
        // An unparsable creation date gives ""; VCB16 is the workstation's current time.
        SetAttr(card.get(), "VCB15", DateTimeOf(RowText(rows::kNewCardCreated)));
        SetAttr(card.get(), "VCB16", WorkstationNow().toMsText());
        SetAttr(card.get(), "VCB17", Row(rows::kNewCardValid).isNull() ? "" : Row(rows::kNewCardValid).displayText());
    }
    if (withPayment) {
        ks::ComPtr<ks::TKSXMLNode> bill = Force(document.get(), "/Root/VBL/Ie");
        const bool refund = IsRefund(mode_);
        SetAttr(bill.get(), "NO", RowText(kBillNoRow));
        const std::string method = RowText(rows::kPayMethod);
        // VBL15 is written only when the method is found in cdsBBP1_ by BBP01 and its AAO01 is not
        // null; otherwise the attribute is absent.
        if (!method.empty() && cdsBBP1_.active() && cdsBBP1_.locate("BBP01", ks::Value(method)) &&
            cdsBBP1_.findField("AAO01") && !cdsBBP1_.fieldValue("AAO01").isNull())
            SetAttr(bill.get(), "VBL15", cdsBBP1_.fieldValue("AAO01").asString());
        SetAttr(bill.get(), "VBL14", Row(rows::kPayMethod).isNull() ? "" : Row(rows::kPayMethod).displayText());
        SetAttr(bill.get(), "BCE01", std::to_string(KsApp().GetEmpId()));
        SetAttr(bill.get(), "BCE02", KsApp().GetEmpNo());
        SetAttr(bill.get(), "BCE03", KsApp().GetEmpName());
        SetAttr(bill.get(), "FAF01", std::to_string(terminalRecordId_));
        SetAttr(bill.get(), "VBL11", externalPayNo_);
        // The deposit goes in only while its row is shown, and it is negated only on Return
        // (refund && Return reduces to Return). A Return deposit of 50 gives the negated amount in
        // VBL13C and a label starting "退押金:-".
        if (Row(rows::kDeposit).shown()) {
            const ks::Currency deposit = Amount(rows::kDeposit);
            const std::string shown = Money(deposit);
            SetAttr(bill.get(), "VBL13C", Money(refund && mode_ == EditorMode::Return ? -deposit : deposit));
            SetAttr(bill.get(), "VBL12C", mode_ == EditorMode::Return ? "退押金:-" + shown : "押金:" + shown);
        }
        SetAttr(bill.get(), "VBL04", mode_ == EditorMode::Replace ? "6" : "5");
        SetAttr(bill.get(), "VBL12", mode_ == EditorMode::Replace ? "工本费:" + RowText(rows::kMemo) : RowText(rows::kMemo));
        SetAttr(bill.get(), "VBL05", refund ? "4" : "0");
        // Replace sends zero gift and points, so only the basic amount goes through. Refunds
        // negate all three amounts, so a basic 100 on Refund is sent as the negated sum.
        const bool replace = mode_ == EditorMode::Replace;
        const ks::Currency basic = Amount(rows::kBasicAmount);
        const ks::Currency gift = replace ? ks::Currency() : Amount(rows::kGiftAmount);
        const ks::Currency points = replace ? ks::Currency() : Amount(rows::kPointsAmount);
        SetAttr(bill.get(), "VBL13", Money(refund ? -basic : basic));
        SetAttr(bill.get(), "VBL13A", Money(refund ? -gift : gift));
        SetAttr(bill.get(), "VBL13B", Money(refund ? -points : points));
    }
    // Introducer rows are included only while that panel is visible and has rows.
    if (introducers_->visible() && cdsSAK1_.active() && !cdsSAK1_.isEmpty()) {
        if (cdsSAK1_.state() == ks::TableState::Edit || cdsSAK1_.state() == ks::TableState::Insert) cdsSAK1_.post();
        AppendRows(cdsSAK1_, document.get(), "/Root/SAK1");
    }
    AppendOperInfo(document.get());
    return RootXml(document.get());
}

// ---- the site's rule before the save -------------------------------------------------------------

bool Tfrm_KSRate_VBU1_Edit::RunBeforeSaveHook(const std::string& document) {
    TCoreDM& dm = *CoreDM;
    std::unique_ptr<ks::Query> query = dm.NewQuery(true);
    query->setSql(kHookScript);
    query->paramByName("VBU01").setAsInteger(accountId_);
    query->paramByName("Xml").setAsWideString(document);
    query->paramByName("State").setAsInteger(ModeNo(mode_));
    query->paramByName("DoStyle").setAsInteger(0);
    query->paramByName("MsgInfo").setAsWideString("");
    // The document may carry the new password's digest: never in the log, also not on failure.
    dm.ExecQuietly(*query);
    const std::string message =
        query->paramByName("MsgInfo").isNull() ? std::string() : query->paramByName("MsgInfo").asString();
    // Empty MsgInfo means go on, whatever DoStyle holds.
    if (message.empty()) return true;
    const long long style = query->paramByName("DoStyle").isNull() ? 0 : query->paramByName("DoStyle").asInteger();
    // Style 1 informs and goes on; style 2 asks, and any answer other than No goes on; style 3
    // informs and stops; any other style goes on silently.
    switch (style) {
        case 1: MsgBox(message, "提示", kMbIconInformation); return true;
        case 2: return MsgBox(message, "提示", kMbQuestionYesNo) != ks::ui::mrNo;
        case 3: MsgBox(message, "提示", kMbIconInformation); return false;
        default: return true;
    }
}

// ---- duplicate patients ---------------------------------------------------------------------------

void Tfrm_KSRate_VBU1_Edit::FindDuplicatePatient() {
    // Skipped when a patient is already known, from patientId_ or the row's VAA01, or when no
    // check fields are set.
    if (patientId_ > 0 || checkFields_.empty() || IntOf(cdsVBU1_, "VAA01") > 0) return;
    // Only names closed by ";" count: the text after the last ";" is not one.
    std::string conditions;
    bool first = true;
    std::size_t start = 0;
    // For checkFields_ "VAA05;ABW01;VAA10" only VAA05 and ABW01 are used, giving "VAA05=<quoted>
    // and ABW01=<quoted>".
    for (std::size_t end = checkFields_.find(';'); end != std::string::npos;
         start = end + 1, end = checkFields_.find(';', start)) {
        const std::string name = ks::trim(checkFields_.substr(start, end - start));
        const ks::Field* field = name.empty() ? nullptr : cdsVBU1_.findField(name);
        if (field) {
            const ks::Value v = cdsVBU1_.fieldValue(name);
            if (!first) conditions += " and ";
            conditions += name + "=" + ks::quoteSql(v.isNull() ? std::string() : v.asString());
        } else if (!first) {
            conditions += " and ";
        }
        first = false;
    }
    // Nothing to search with: the picker is not opened.
    if (ks::trim(conditions).empty() || ks::trim(conditions) == "and") return;
    FocusRow(rows::kSearch);
    // The conditions are the list's argument (its where clause), not a search text.
    if (DataPicker().PickEx(this, kDuplicatePickList, {}, ks::Value(), {}, {ks::Value(conditions)}, {},
                            kEditorPickMode, {}))
        TakePickedPatient(*this);
}

// ---- the save -------------------------------------------------------------------------------------

void Tfrm_KSRate_VBU1_Edit::ChargeAccount(bool withPayment) {
    TCoreDM& dm = *CoreDM;
    std::unique_ptr<ks::Query> query = dm.NewQuery(true);
    const bool charge = mode_ == EditorMode::Recharge || mode_ == EditorMode::Refund;
    if (charge) {
        query->setSql(kChargeScript);
        query->paramByName("Xml").setAsWideString(BuildAccountDocument(true));
        query->paramByName("VBU01").setAsInteger(accountId_);
        query->paramByName("VAA01").setAsInteger(IntOf(cdsVBU1_, "VAA01"));
        query->paramByName("VBU07").setAsInteger(1);
        // State is 2 for a refund and 0 for a recharge; refundBills_ goes along as PayBills.
        query->paramByName("State").setAsInteger(mode_ == EditorMode::Refund ? 2 : 0);
        query->paramByName("VBL01").setAsInteger(0);
        query->paramByName("VBL02").setAsWideString("");
        query->paramByName("PayBills").setAsWideString(refundBills_);
    } else {
        const std::string script = KsApp().GetScript(kAccountSaveScript);
        // An empty script throws before anything is sent.
        if (ks::trim(script).empty())
            throw ks::Error("脚本(" + std::to_string(kAccountSaveScript) + ")不存在，无法保存会员帐号.");
        query->setSql(script);
        query->paramByName("Ver").setAsWideString(TKsApplication::GetVersionText(false));
        query->paramByName("Xml").setAsWideString(BuildAccountDocument(withPayment));
        // Must agree with the Mode attribute that BuildAccountDocument writes: State 4 in place of
        // the mode number.
        const bool asBill = withPayment && (mode_ == EditorMode::Lost || mode_ == EditorMode::Password);
        query->paramByName("State").setAsInteger(asBill ? 4 : ModeNo(mode_));
    }
    // The document carries the password digest: it stays out of the statement log.
    dm.ExecQuietly(*query);
    const ks::Parameter& bill = query->paramByName("VBL01");
    // Read back on both paths; null becomes 0, and PrintRechargeReceipt then skips printing.
    billId_ = bill.isNull() ? 0 : static_cast<int>(bill.asInteger());
    // Only the save path returns ids. They are written into the row and into LastSavedPatient,
    // which SendBusinessEvent uses for modes other than Recharge and Refund.
    if (!charge) {
        accountId_ = static_cast<int>(query->paramByName("VBU01").asInteger());
        AccountEditorState().LastSavedPatient = static_cast<int>(query->paramByName("VAA01").asInteger());
        cdsVBU1_.edit();
        cdsVBU1_.setFieldValue("VBU01", ks::Value(static_cast<long long>(accountId_)));
        cdsVBU1_.setFieldValue("VAA01", ks::Value(static_cast<long long>(AccountEditorState().LastSavedPatient)));
        cdsVBU1_.post();
    }
    // Set only after execution and the readback succeed. SaveOperation uses it to tell a failure
    // before the booking from one after it.
    saved_ = true;
    // Issue and Return send a zero amount when there is no payment; the other modes send no event.
    if (charge) SendBusinessEvent(kChargeEvent, PaidAmount());
    else if (mode_ == EditorMode::Issue) SendBusinessEvent(kIssueEvent, withPayment ? PaidAmount() : ks::Currency());
    else if (mode_ == EditorMode::Return) SendBusinessEvent(kReturnEvent, withPayment ? PaidAmount() : ks::Currency());
}

void Tfrm_KSRate_VBU1_Edit::SendBusinessEvent(int event, const ks::Currency& amount) {
    TKSBusinessProcessesQualityControl* bpqc = GetBPQC();
    // Without a quality-control object no event is sent.
    if (!bpqc) return;
    const int patient = mode_ == EditorMode::Recharge || mode_ == EditorMode::Refund
                            ? static_cast<int>(IntOf(cdsVBU1_, "VAA01"))
                            : AccountEditorState().LastSavedPatient;
    // One key=value per CRLF line, with amode always 2. Account 12, patient 34 and 100.00 give
    // "VBU01=12\r\nVAA01=34\r\nMoney=100.000000\r\namode=2\r\nVBL01=<billId_>".
    char text[256];
    std::snprintf(text, sizeof text, "VBU01=%d\r\nVAA01=%d\r\nMoney=%f\r\namode=%d\r\nVBL01=%d", accountId_, patient,
                  amount.toDouble(), 2, billId_);
    BPQCExecute(bpqc, event, text, 0);
}

void Tfrm_KSRate_VBU1_Edit::AfterPayment() {
    if (mode_ == EditorMode::Recharge) KsApp().ShowMessage("充值成功.", 0);
    else if (IsRefund(mode_)) KsApp().ShowMessage("退费成功.", 0);
    const int patient = static_cast<int>(IntOf(cdsVBU1_, "VAA01"));
    // Asks about settling automatically only for a recharge with autoSettle_ on, a known patient,
    // and a pending amount above zero that is not over VBU14 plus the basic amount just charged.
    // With VBU14 20 and basic 50, a pending 60 asks and a pending 80 does not.
    if (mode_ == EditorMode::Recharge && autoSettle_ && patient > 0 && pendingAmount_ > ks::Currency() &&
        !(pendingAmount_ > MoneyOf(cdsVBU1_, "VBU14") + Amount(rows::kBasicAmount)) &&
        MsgBox("当前病人有待结单据，是否自动扣费？", "提示", kMbQuestionYesNo) == ks::ui::mrYes) {
        // A failed automatic charge is shown, but the recharge stays booked and the steps below
        // still run.
        try {
            TCoreDM& dm = *CoreDM;
            std::unique_ptr<ks::Query> query = dm.NewQuery(true);
            query->setSql("Exec Customer_Balance_AutoCharge :VAA01 , :EmpId , :EmpNo , :EmpName , :DeptId");
            query->paramByName("VAA01").setAsInteger(patient);
            query->paramByName("EmpId").setAsInteger(KsApp().GetEmpId());
            query->paramByName("EmpNo").setAsWideString(KsApp().GetEmpNo());
            query->paramByName("EmpName").setAsWideString(KsApp().GetEmpName());
            query->paramByName("DeptId").setAsInteger(KsApp().GetDeptId());
            dm.ExecQuery(*query, true);
        } catch (const std::exception& e) {
            ShowFailure(e);
        }
    }
    if (mode_ == EditorMode::Recharge) ConfirmPrepay();
    // The amount and method rows are cleared so the next operation starts empty.
    for (const char* row : {rows::kPayAmount, rows::kBasicAmount, rows::kDeposit}) SetRowText(row, "0");
    SetRowText(rows::kPayMethod, "");
    cgVBU1_->setFocus();
    PrintRechargeReceipt();
}

// The recharge receipt of the bill just booked, on the member-card printer.
// A printer that fails is not the operator's concern here: the bill is booked
// and its receipt can be printed again from the member screen.
void Tfrm_KSRate_VBU1_Edit::PrintRechargeReceipt() {
    // Printing needs a booked bill id from ChargeAccount.
    if (billId_ <= 0) return;
    try {
        PrintReceipt(nullptr, kReceiptRecharge, static_cast<int>(IntOf(cdsVBU1_, "VAA01")), std::to_string(billId_),
                     kReceiptAppMode, kReceiptPrintType, 0);
    } catch (const std::exception&) {
        // Silent, as above.
    }
}

// Order: pay first, then book, then (only with a payment) the after-payment steps. finished_ is
// set only when all of them return.
void Tfrm_KSRate_VBU1_Edit::SaveOperation(bool withPayment) {
    if (withPayment) PayStep();
    try {
        ChargeAccount(withPayment);
    } catch (const std::exception& e) {
        // Money already moved stays moved: the operator learns it with the reason.
        if (saved_ || movedText_.empty()) throw;
        throw ks::Error(PaymentKeptText(e.what()));
    }
    // Errors raised here are not wrapped, since saved_ is already true.
    if (withPayment) AfterPayment();
    finished_ = true;
}

// Kind 0, used for Issue and Replace, sends aMode=3 with CardState=0. Any other kind sends aMode=2
// with CardState set to the kind: 2 for Lost, 3 for Return.
void Tfrm_KSRate_VBU1_Edit::PushBankMessage(int kind) {
    TCommonHttpCmd* cmd = GetHttpCmd();
    // Without a command object nothing is logged or sent.
    if (!cmd) return;
    const std::string idNumber = cdsVBU1_.findField("VAA15") && !cdsVBU1_.fieldValue("VAA15").isNull()
                                     ? cdsVBU1_.fieldValue("VAA15").asString()
                                     : std::string();
    const std::string patient = std::to_string(IntOf(cdsVBU1_, "VAA01"));
    const std::string cardNo = RowText(rows::kNewCardNo);
    std::string text =
        kind == 0 ? "aMode=3\r\nVAA15=" + idNumber + "\r\nACF01=1\r\nVCB04=" + cardNo + "\r\nVAA01=" + patient +
                        "\r\nCardState=0"
                  : "aMode=2\r\nACF01=1\r\nVCB04=" + cardNo + "\r\nVAA15=" + idNumber + "\r\nVAA01=" + patient +
                        "\r\nCardState=" + std::to_string(kind);
    KsApp().WriteLog(0, kLogSource, text, kPushAction);
    HttpCmdExecute(cmd, kBankPushCommand, text);
}

// ---- the confirmation ------------------------------------------------------------------------------

bool Tfrm_KSRate_VBU1_Edit::ConfirmOperation() {
    // The grids hold what was typed; the account row is posted here.
    if (cdsVBU1_.state() == ks::TableState::Edit || cdsVBU1_.state() == ks::TableState::Insert) cdsVBU1_.post();
    // On Return with unlink "1", any answer other than Yes cancels without an error.
    if (mode_ == EditorMode::Return && RowText(rows::kUnlinkPatient) == "1" &&
        MsgBox("确认要取消会员帐号和病人之间的关联吗？ 取消后交易日志将清空！", "提示", kMbQuestionYesNo) != ks::ui::mrYes)
        return false;
    if (!cdsVBU1_.active() || cdsVBU1_.isEmpty()) throw ks::Error("未选择或增加要操作的会员信息.");
    if (!cdsVBU1_.findField("VBU22") || cdsVBU1_.fieldValue("VBU22").isNull() ||
        ks::trim(cdsVBU1_.fieldValue("VBU22").asString()).empty())
        throw ks::Error("会员帐号有效期不能为空，请重新输入.");
    // The spell codes are recomputed from the name on each confirmation, only for columns that
    // exist.
    cdsVBU1_.edit();
    const std::string name = cdsVBU1_.findField("VAA05") && !cdsVBU1_.fieldValue("VAA05").isNull()
                                 ? cdsVBU1_.fieldValue("VAA05").asString()
                                 : std::string();
    if (cdsVBU1_.findField("ABBRP")) cdsVBU1_.setFieldValue("ABBRP", ks::Value(KsApp().GetSpellCode(name, 1)));
    if (cdsVBU1_.findField("ABBRW")) cdsVBU1_.setFieldValue("ABBRW", ks::Value(KsApp().GetSpellCode(name, 2)));
    cdsVBU1_.post();
    if (rightGrid_->anyRow(rows::kPasswordSection).shown()) CheckEditorPasswords(*this);
    // Issue checks: required inputs, then the patient's own fields only when no VAA01 is linked,
    // then the duplicate search, then balances.
    if (mode_ == EditorMode::Issue) {
        if (!interface_->CheckMustInput()) throw ks::Error(kMustInputText);
        if (IntOf(cdsVBU1_, "VAA01") == 0) {
            if (ks::trim(name).empty()) throw ks::Error("会员-[姓名]不能为空.");
            if (!cdsVBU1_.findField("ABW01") || cdsVBU1_.fieldValue("ABW01").isNull() ||
                cdsVBU1_.fieldValue("ABW01").asString().empty())
                throw ks::Error("会员-[性别]不能为空.");
            // A null age reads as 0 and throws, like any age below 1.
            if (IntOf(cdsVBU1_, "VAA10") < 1) throw ks::Error("会员-[年龄]不能为空.");
        }
        FindDuplicatePatient();
        if (Row(rows::kGiftAmount).shown() && Amount(rows::kGiftAmount) + MoneyOf(cdsVBU1_, "VBU15") < ks::Currency())
            throw ks::Error("赠送金额不能为负.");
        if (Amount(rows::kBasicAmount) + MoneyOf(cdsVBU1_, "VBU14") < ks::Currency())
            throw ks::Error("基本金额不能为负.");
    }
    if (mode_ == EditorMode::Issue || mode_ == EditorMode::Replace) {
        if (RowText(rows::kNewCardInner).empty())
            throw ks::Error("会员卡识别码为空，请在发卡信息栏中刷卡，读取会员卡信息。");
        if (RowText(rows::kNewCardNo).empty()) throw ks::Error("发卡时，卡面号码不能为空。");
        if (RowText(rows::kNewCardValid).empty()) throw ks::Error("发卡时，有效日期不能为空。");
    }
    // The button is disabled for the whole operation; Enable's destructor turns it back on at
    // every exit, including exceptions.
    ks::ui::BarItem& save = find<ks::ui::BarItem>("btnSave");
    save.setEnabled(false);
    struct Enable {
        ks::ui::BarItem& item;
        ~Enable() { item.setEnabled(true); }
    } enableAgain{save};
    saved_ = finished_ = false;
    // One key per operation: a retry after a failed or lost answer sends the same.
    if (requestKey_.empty()) requestKey_ = NewRequestKey();

    // Exceptions from the checks above and from CheckAmounts or the hook leave this method
    // unshown.
    const bool withPayment = CheckAmounts();
    if (beforeSaveHook_ && !RunBeforeSaveHook(BuildAccountDocument(withPayment))) return false;
    // Issue saves and pushes in one try. On failure the key is kept, so a retry sends the same
    // one.
    if (mode_ == EditorMode::Issue) {
        try {
            SaveOperation(withPayment);
            PushBankMessage(0);
        } catch (const std::exception& e) {
            ShowFailure(e);
            return false;
        }
        requestKey_.clear();
        return true;
    }
    // Only the payment path shows its failure here. A failure without a payment leaves this
    // method, and the success message is not shown.
    if (withPayment) {
        try {
            SaveOperation(true);
        } catch (const std::exception& e) {
            ShowFailure(e);
            return false;
        }
        // Recharge and refund messages come from AfterPayment, so only Replace gets its own here.
        if (mode_ == EditorMode::Replace) KsApp().ShowMessage("换卡成功.", 0);
    } else {
        SaveOperation(false);
        KsApp().ShowMessage("操作成功.", 0);
    }
    // Other modes push nothing.
    if (mode_ == EditorMode::Lost) PushBankMessage(2);
    else if (mode_ == EditorMode::Return) PushBankMessage(3);
    else if (mode_ == EditorMode::Replace) PushBankMessage(0);
    // Done: the next confirmation is another operation. Until here a retry
    // (after a lost answer or a failure after the save) sends the same key and
    // the procedures answer the first result instead of booking again.
    requestKey_.clear();
    return true;
}

}  // namespace ksc
