// The member screen's actions that reach a device, a host component or an
// outside service: the patient editor, the message push to the site's HTTP
// service, the telephone call-back and the receipt reprints on the member-card
// printer.
#include <string>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/devices/net_services.h"
#include "module/devices/receipt_print.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/member/mem_main.h"
#include "module/rules/settings_editor.h"
#include "ui/pages.h"

namespace ksc {

namespace {

// These are the log source and action texts written with each push to the HTTP service.
constexpr const char* kModuleLogSource = "会员管理";
constexpr const char* kPushLogAction = "西安银行消息推送";
// The member-card device's mode for the reprints, as for every swipe of the screen.
constexpr int kCardAppMode = 8;

int IntOf(ks::MemTable& t, const char* field) { return static_cast<int>(t.fieldValue(field).asInt()); }
// A null cell becomes an empty string, so a missing card number or id number still yields a
// well-formed push line.
std::string TextOf(ks::MemTable& t, const char* field) {
    const ks::Value v = t.fieldValue(field);
    return v.isNull() ? std::string() : v.asString();
}

}  // namespace

// Builds CRLF-separated key=value lines from the current member row. Status 1 gives aMode=3 with
// CardState=0, and status 2 gives aMode=2 with CardState=3. Any other status, and no member at
// all, gives an empty text.
std::string Tfrm_KSMem_Main::PushText() {
    if (!HasMember()) return {};
    const std::string vaa15 = TextOf(cdsVBU1_, "VAA15"), vcb04 = TextOf(cdsVBU1_, "VCB04");
    const std::string vaa01 = std::to_string(IntOf(cdsVBU1_, "VAA01"));
    switch (CurrentStatus()) {
    case 1: return "aMode=3\r\nVAA15=" + vaa15 + "\r\nACF01=1\r\nVCB04=" + vcb04 + "\r\nVAA01=" + vaa01 + "\r\nCardState=0";
    case 2: return "aMode=2\r\nACF01=1\r\nVCB04=" + vcb04 + "\r\nVAA15=" + vaa15 + "\r\nVAA01=" + vaa01 + "\r\nCardState=3";
    default: return {};
    }
}

// Nothing is sent when no HTTP command object is configured. Otherwise the text is logged first
// and then sent as command 200008, even when it is empty because the status is neither 1 nor 2.
void Tfrm_KSMem_Main::PushMessage() {
    if (!HasMember()) return;
    TCommonHttpCmd* cmd = GetHttpCmd();
    if (!cmd) return;
    std::string text = PushText();
    KsApp().WriteLog(0, kModuleLogSource, text, kPushLogAction);
    HttpCmdExecute(cmd, 200008, text);
}

// Runs command 309 of the KS.Patient component for the member's patient. HostCheck handles a
// failed call, and only an answer of 1 (the patient was changed) goes on to push ATYPE=8 as
// command 200009.
void Tfrm_KSMem_Main::ModifyPatient() {
    if (!HasMember()) return;
    const int patient = IntOf(cdsVBU1_, "VAA01");
    ks::ComPtr<ks::IKSExtention> editor = KsApp().LoadComponent("KS.Patient");
    ks::KsString text(ToHost("VAA01= " + std::to_string(patient) + "\r\n"));
    std::int32_t answer = 0;
    HostCheck(editor.get(), editor->Execute(309, 0, text.inout(), &answer), "KS.Patient 309");
    if (answer != 1) return;
    TCommonHttpCmd* cmd = GetHttpCmd();
    if (!cmd) return;
    std::string push = "ATYPE=8\r\nVAA01=" + std::to_string(patient);
    KsApp().WriteLog(0, kModuleLogSource, "命令ID：200009" + push, kPushLogAction);
    HttpCmdExecute(cmd, 200009, push);
}

void Tfrm_KSMem_Main::CallBack() {
    if (!HasMember()) return;
    // Passes the member's VAA01 with fixed arguments 0 and 1 and an empty text.
    SendCTIMessage(IntOf(cdsVBU1_, "VAA01"), 0, 1, "");
}

// The receipt depends on the lower page shown. Page 0 is a recharge by the main bill's VBL01, and
// page 1 is an itemised consumption by VAI01 with VCA01. Page 2 is an attached recharge printed
// under the attached row's own VAA01. Page 3 and any other index throw, and an empty table prints
// nothing.
void Tfrm_KSMem_Main::ReprintBill(int printType) {
    const int member = HasMember() ? IntOf(cdsVBU1_, "VAA01") : 0;
    auto current = [](ks::MemTable& t) { return t.active() && !t.isEmpty(); };
    switch (pgcLower_->activePageIndex()) {
    case 0:
        if (current(cdsVBL1_))
            PrintReceipt(nullptr, kReceiptRecharge, member, TextOf(cdsVBL1_, "VBL01"), kCardAppMode, printType, 0);
        return;
    case 1:
        if (current(cdsVCA1_))
            PrintReceipt(nullptr, kReceiptItemised, member, TextOf(cdsVCA1_, "VAI01"), kCardAppMode, printType,
                         IntOf(cdsVCA1_, "VCA01"));
        return;
    case 2:
        if (current(cdsAttachVBL1_))
            PrintReceipt(nullptr, kReceiptRecharge, IntOf(cdsAttachVBL1_, "VAA01"), TextOf(cdsAttachVBL1_, "VBL01"),
                         kCardAppMode, printType, 0);
        return;
    default: throw ks::Error("无效的打印命令");
    }
}

// The attached card's bill is looked up by script 6481 with the attached account's VBU01. Nothing
// prints when no row comes back or its VBL01 is 0, and the receipt goes under the main member's
// VAA01 (0 without a member).
void Tfrm_KSMem_Main::ReprintAttached(int printType) {
    if (!cdsAttach_.active() || cdsAttach_.isEmpty()) return;
    ks::MemTable bill("Cds_AttachBill");
    SettingsDM().LoadScript(bill, 6481, {ks::Value(cdsAttach_.fieldValue("VBU01").asInt())});
    if (bill.isEmpty() || bill.fieldValue("VBL01").asInt() == 0) return;
    PrintReceipt(nullptr, kReceiptRecharge, HasMember() ? IntOf(cdsVBU1_, "VAA01") : 0, TextOf(bill, "VBL01"),
                 kCardAppMode, printType, 0);
}

}  // namespace ksc
