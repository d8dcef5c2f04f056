// The member screen's direct actions on the selected account, its cards and its
// main card: each asks, calls its procedure with the current row's keys and the
// signed-in operator, and reloads what changed. The procedures decide on the
// stored state, so a row another desk changed meanwhile is refused with the
// procedure's text rather than overwritten.
#include <cstdio>

#include "base/error.h"
#include "base/text_codec.h"
#include "kestrel/devices.h"
#include "module/data/core_dm.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/frame/screen_guards.h"
#include "module/devices/card_dialog.h"
#include "module/member/mem_main.h"
#include "module/member/vbu1_update.h"
#include "module/refunds/attach_card_refund.h"
#include "module/refunds/deposit_select.h"
#include "module/rules/settings_editor.h"
#include "ui/backend.h"

namespace ksc {

namespace {

// The source name under which this screen writes its log entries.
constexpr const char* kModuleLogSource = "会员管理";

// Only a Yes answer confirms; any other result cancels.
bool Confirmed(const std::string& question) { return MsgBox(question, "提示", kMbQuestionYesNo) == ks::ui::mrYes; }

// A procedure of the account actions with the values bound by name.
void RunProcedure(const std::string& statement, std::initializer_list<std::pair<const char*, ks::Value>> values) {
    // Each call gets its own query from the settings data module. Integer values are bound as
    // integers; every other value, null included, is bound as wide text, and null becomes an empty
    // string.
    std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
    query->setSql(statement);
    for (const auto& [name, v] : values) {
        ks::Parameter& p = query->paramByName(name);
        if (v.kind() == ks::Value::Kind::Int) p.setAsInteger(v.asInt());
        else p.setAsWideString(v.isNull() ? std::string() : v.asString());
    }
    // Errors from the procedure reach the caller; only ChangeCardStatus, through RunReported, and
    // ClearPoints catch them.
    SettingsDM().ExecQuery(*query, false);
}

// The signed-in operator's id and name, passed to the procedures as BCE01 and BCE03 or as EmpId
// and EmpName.
ks::Value Operator() { return ks::Value(static_cast<long long>(KsApp().GetEmpId())); }
ks::Value OperatorName() { return ks::Value(KsApp().GetEmpName()); }

}  // namespace

// Reads a card through the card dialog and returns its VBU01 value as text in account; readMode is
// passed through unchanged.
bool Tfrm_KSMem_Main::SwipeCard(bool appMode, int readMode, bool knownOnly, std::string& account) {
    TCardRequest request;
    if (appMode) request.BeforeOpen.emplace_back(".AppMode=8");
    request.Lines.emplace_back(".Caption=请刷卡->根据刷卡结果检索会员");
    request.ReadMode = readMode;
    request.ReportFailure = false;  // a reader that fails reads no card here
    std::optional<TCardReader> card = ksc::ReadCard(request);
    // When the read yields no card, the answer is false and account is left unchanged.
    if (!card) return false;
    // With knownOnly, a card whose GetKnownPatient is 0 or less is refused.
    if (knownOnly && (*card)->GetKnownPatient() <= 0) return false;
    account = card->Value("VBU01");
    return true;
}

// ---- card status and the deposit check ------------------------------------------------

bool Tfrm_KSMem_Main::DepositCheckAllows(long long account, long long card) {
    // Without the deposit check setting, every status change is allowed.
    if (!depositCheck_) return true;
    ks::MemTable answer("Cds_BackDeposit");
    // The account and card go to the host query as name=value lines separated by CR LF, e.g.
    // VBU01=12 and VCB01=34.
    SettingsDM().RunHostQuery(&answer, "Mem_Back_Deposit", true,
                              "VBU01=" + std::to_string(account) + "\r\nVCB01=" + std::to_string(card));
    if (!answer.active() || answer.isEmpty()) return true;
    answer.first();
    // DoStyle 0 or null allows the change. Style 1 shows Msg and then lets the deposit selection
    // decide. Any other style shows Msg and allows.
    const long long style = answer.fieldValue("DoStyle").isNull() ? 0 : answer.fieldValue("DoStyle").asInt();
    if (style == 0) return true;
    const std::string message = answer.findField("Msg") ? answer.fieldValue("Msg").asString() : std::string();
    if (!message.empty()) MsgBox(message, "提示", kMbIconInformation);
    if (style == 1) return Ttfrm_Deposit_Select::Execute(account, card);
    return true;
}

void Tfrm_KSMem_Main::ChangeCardStatus(int status, const std::string& caption) {
    if (!HasMember() || !cdsVCB1_.active() || cdsVCB1_.isEmpty()) return;
    // The keys are read before the question, so the confirmed change applies to the rows shown
    // when asking.
    const long long account = cdsVBU1_.fieldValue("VBU01").asInt();
    const long long card = cdsVCB1_.fieldValue("VCB01").asInt();
    if (!Confirmed("确定要更改当前卡状态为[" + caption + "]吗？")) return;
    RunReported([&] {
        // A refused deposit check ends the work quietly, without running the procedure.
        if (!DepositCheckAllows(account, card)) return;
        RunProcedure("Exec Customer_VCB1_Status :VCB01 , :Status ",
                     {{"VCB01", ks::Value(card)}, {"Status", ks::Value(static_cast<long long>(status))}});
        // The local card row is patched to the new status in VCB12; if the card is no longer in
        // the table, nothing is patched, and the member row is reloaded either way.
        if (cdsVCB1_.locate("VCB01", ks::Value(card))) {
            cdsVCB1_.edit();
            cdsVCB1_.fieldByName("VCB12").setValue(ks::Value(static_cast<long long>(status)));
            cdsVCB1_.post();
        }
        ReloadMemberRow();
    });
}

// ---- main card ------------------------------------------------------------------------

void Tfrm_KSMem_Main::BindMainCard() {
    if (!HasMember()) return;
    const long long account = cdsVBU1_.fieldValue("VBU01").asInt();
    std::string text;
    if (!SwipeCard(true, -1, true, text)) return;
    long long main = 0;
    // The swiped text counts as an account only when it parses and prints back the same after
    // trimming: "12" gives 12, while "0012" or "12x" gives 0.
    if (std::sscanf(text.c_str(), "%lld", &main) != 1 || std::to_string(main) != ks::trim(text)) main = 0;
    if (!Confirmed("确定要绑定当前卡号为主卡吗？")) return;
    RunProcedure("Exec Customer_Main_Card :VBU01 , :VBU01A , :BCE01 , :BCE03 , :Status , :Memo",
                 {{"VBU01", ks::Value(account)}, {"VBU01A", ks::Value(main)}, {"BCE01", Operator()},
                  {"BCE03", OperatorName()}, {"Status", ks::Value(0LL)}, {"Memo", ks::Value(std::string())}});
}

void Tfrm_KSMem_Main::ReleaseMainCard() {
    // Only an account with a main card, i.e. VBU01A above 0, can be released.
    if (!HasMember() || cdsVBU1_.fieldValue("VBU01A").asInt() <= 0) return;
    const long long account = cdsVBU1_.fieldValue("VBU01").asInt();
    if (!Confirmed("确定要解除当前账户绑定的主卡吗？")) return;
    std::string reason;
    // Cancelling the reason prompt ends without calling the procedure.
    if (!KsApp().InputText("解除主卡绑定", "请输入解除原因:", false, reason)) return;
    // The procedure releases the binding in force when it runs (a row another
    // desk released meanwhile is refused) and keeps which main card it was.
    RunProcedure("Exec Customer_Main_Card :VBU01 , :VBU01A , :BCE01 , :BCE03 , :Status , :Memo",
                 {{"VBU01", ks::Value(account)}, {"VBU01A", ks::Value(0LL)}, {"BCE01", Operator()},
                  {"BCE03", OperatorName()}, {"Status", ks::Value(1LL)}, {"Memo", ks::Value(reason)}});
}

// ---- points and deposit -----------------------------------------------------------------

void Tfrm_KSMem_Main::ClearPoints() {
    if (!HasMember()) return;
    if (!Confirmed("确定要清空当前会员账户的积分吗？")) return;
    const long long account = cdsVBU1_.fieldValue("VBU01").asInt();
    std::string failure;
    {
        TFlagRaised held(loading_);  // scroll reactions wait for the one event below
        try {
            RunProcedure("Exec Customer_Accout_Change :VBU01 , :EmpId , :EmpName , :Style ",
                         {{"VBU01", ks::Value(account)}, {"EmpId", Operator()}, {"EmpName", OperatorName()},
                          {"Style", ks::Value(1LL)}});
            // The points field may be read-only on the screen; it is opened just for the local
            // reset to zero, and its flag is then restored.
            ks::Field& points = cdsVBU1_.fieldByName("VBU30");
            const bool readOnly = points.readOnly();
            points.setReadOnly(false);
            cdsVBU1_.edit();
            points.setValue(ks::Value(ks::Currency()));
            cdsVBU1_.post();
            points.setReadOnly(readOnly);
        } catch (const std::exception& e) {
            // The failure is held until the flag guard has ended and the details have reloaded, so
            // the message appears over a refreshed screen.
            failure = e.what();
        }
    }
    // The details reload whether or not the procedure succeeded.
    RunReported([this] { LoadDetails(); });
    if (!failure.empty()) MsgBoxTitle(failure, kMbIconError);
}

void Tfrm_KSMem_Main::DepositToBalance() {
    if (!HasMember()) return;
    const std::string account = cdsVBU1_.fieldValue("VBU01").asString();
    std::string swiped;
    if (!SwipeCard(false, 0, false, swiped)) return;
    // A different card throws to the caller before anything is changed.
    if (swiped != account) throw ks::Error("刷卡与当前记录不符，请放入正确卡。");
    // With partial deposit, the selection dialog performs the change with card 0; the list reloads
    // only when the dialog reports success and target_ is set.
    if (partialDeposit_) {
        if (Ttfrm_Deposit_Select::Execute(cdsVBU1_.fieldValue("VBU01").asInt(), 0) && target_) LoadMembers();
        return;
    }
    TKsApplication& app = KsApp();
    // The Xml parameter is bound as an empty string.
    RunProcedure("Exec Customer_PrePay_Change :Xml ,:VBU01 , :EmpId , :EmpNo , :EmpName ",
                 {{"Xml", ks::Value(std::string())}, {"VBU01", cdsVBU1_.fieldValue("VBU01")}, {"EmpId", Operator()},
                  {"EmpNo", ks::Value(app.GetEmpNo())}, {"EmpName", OperatorName()}});
    if (target_) LoadMembers();
    MsgBox("操作成功.", "提示", kMbIconInformation);
}

// ---- secondary card page and member info --------------------------------------------------

std::string Tfrm_KSMem_Main::AttachCardAddress() {
    // Every value is encoded, so a name cannot end its parameter or add another.
    return "http://" + attachHost_ + ":9999/combo/consumerCard?vaa01=" +
           ks::urlEncodeComponent(std::to_string(cdsVBU1_.fieldValue("VAA01").asInt())) +
           "&bce01=" + ks::urlEncodeComponent(std::to_string(KsApp().GetEmpId())) +
           "&bce03=" + ks::urlEncodeComponent(KsApp().GetEmpName()) + "&acf01=3";
}

void Tfrm_KSMem_Main::OpenAttachCardPage() {
    if (attachHost_.empty() || !HasMember()) return;
    const std::string address = AttachCardAddress();
    // The address is logged before it is opened, so a failed open still leaves it in the log.
    KsApp().WriteLog(0, kModuleLogSource, address, "副卡");
    if (!ks::ui::Backend::current().openUrl(address)) throw ks::Error("无法打开网址：" + address);
}

void Tfrm_KSMem_Main::ChargeAttachedCard(int mode) {
    if (!HasMember() || !cdsAttach_.active() || cdsAttach_.isEmpty()) return;
    // The attached account key is kept so that the same row can be located again after the reload.
    const ks::Value attached(cdsAttach_.fieldValue("VBU01").asInt());
    if (!Tfrm_AttachCard_Refund::Execute(attached.asInt(), mode)) return;
    {
        TFlagRaised held(loading_);
        // Both guards end before LoadAttachedDetails runs, so it sees loading_ false and
        // repainting enabled.
        THeldUpdates repaint(cdsAttach_);
        // Script 6479 reloads cdsAttach_ for the current member's VBU01.
        SettingsDM().LoadScript(cdsAttach_, 6479, {ks::Value(cdsVBU1_.fieldValue("VBU01").asInt())});
        cdsAttach_.locate("VBU01", attached);
    }
    LoadAttachedDetails();
}

void Tfrm_KSMem_Main::EditMemberInfo() {
    if (!HasMember()) return;
    TfrmKSMem_VBU1_Updata::Execute(cdsVBU1_);
}

}  // namespace ksc
