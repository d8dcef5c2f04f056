// What the account editor shows on the customer display: a Send element with
// the patient and account (PatientInfo) and the amounts of this operation
// (Rate), sent whole to the display adapter and kept as "MemberLed.xml" in the
// host's working folder.
#include "module/data/row_document.h"
#include "module/devices/common_led.h"
#include "module/frame/host_call.h"
#include "module/frame/host_xml.h"
#include "module/member/vbu1_edit.h"
#include "ui/property_grid.h"

namespace ksc {

namespace rows = editor_rows;

namespace {

// The caller number this screen passes when it fetches the shared display adapter.
constexpr int kDisplayCaller = 1;

// A host failure throws through HostCheck, and a call that reports success but yields no node
// throws the same text, so callers always get a usable node.
ks::ComPtr<ks::TKSXMLNode> AddNode(ks::IKSXMLDocument& doc, ks::TKSXMLNode* parent, const char* name) {
    ks::ComPtr<ks::TKSXMLNode> node;
    HostCheck(&doc, doc.AddChild(parent, ToHost(name).c_str(), node.put()), "AddChild");
    if (!node) throw ks::Error("创建XML文档管理接口失败.");
    return node;
}

// An empty text is written as "0", so a blank row or a null column shows 0 on the display instead
// of an empty element.
void AddText(ks::IKSXMLDocument& doc, ks::TKSXMLNode* parent, const char* name, const std::string& text) {
    ks::ComPtr<ks::TKSXMLNode> node = AddNode(doc, parent, name);
    HostCheck(node.get(), node->SetText(ToHost(text.empty() ? "0" : text).c_str()), "SetText");
}

// The integer is written as its decimal text, e.g. status 2 becomes "2".
void SetAttribute(ks::TKSXMLNode& node, const char* name, int value) {
    HostCheck(&node, node.SetAttributeText(ToHost(name).c_str(), ToHost(std::to_string(value)).c_str()),
              "SetAttributeText");
}

}  // namespace

// The root element carries the command and the numbers: Event, a fixed AppMode of 2, Status, and
// the selector as ShowQRCode.
std::string Tfrm_KSRate_VBU1_Edit::BuildDisplayMessage(int event, int status, int selector) {
    ks::ComPtr<ks::IKSXMLDocument> doc = NewRowDocument("Send");
    ks::ComPtr<ks::TKSXMLNode> send;
    HostCheck(doc.get(), doc->GetDocumentElement(send.put()), "GetDocumentElement");
    if (!send) throw ks::Error("创建XML文档管理接口失败.");
    HostCheck(send.get(), send->SetAttributeText(u"Command", u"Display"), "SetAttributeText");
    SetAttribute(*send, "Event", event);
    SetAttribute(*send, "AppMode", 2);
    SetAttribute(*send, "Status", status);
    SetAttribute(*send, "ShowQRCode", selector);

    // A column is read only while the account row's table is active; a missing field or a null
    // value gives "", which AddText then writes as "0".
    const auto column = [this](const char* field) {
        const ks::Field* f = cdsVBU1_.active() ? cdsVBU1_.findField(field) : nullptr;
        return f && !f->isNull() ? f->asString() : std::string();
    };
    // Row throws ks::Error when neither grid has the name, so one unknown row name makes the whole
    // message fail.
    const auto shown = [this](const char* row) { return Row(row).displayText(); };
    ks::IKSXMLDocument& d = *doc;
    ks::ComPtr<ks::TKSXMLNode> patient = AddNode(d, send.get(), "PatientInfo");
    // The elements follow this array's order; 合计, 应付 and 实收 all carry the basic amount row's
    // displayed text.
    const std::pair<const char*, std::string> info[] = {
        {"门诊号", column("VAA03")},
        {"姓名", column("VAA05")},
        {"拼音码", column("ABBRP")},
        {"五笔码", column("ABBRW")},
        {"年龄", column("VAA10")},
        {"年龄单位", column("AAU01")},
        {"费别", column("ABC02")},
        {"会员账号", shown("cg_VBU1DBEditorRow1")},
        {"会员卡号", shown(rows::kOldCardNo)},
        {"基本账户", shown("cg_VBU1DBEditorRow7")},
        {"押金", shown(rows::kDeposit)},
        {"合计", shown(rows::kBasicAmount)},
        {"应付", shown(rows::kBasicAmount)},
        {"实收", shown(rows::kBasicAmount)},
        {"赠送账户", shown("cg_VBU1DBEditorRow8")},
        {"积分账户", shown("cg_VBU1DBEditorRow2")},
    };
    for (const auto& [name, text] : info) AddText(d, patient.get(), name, text);
    ks::ComPtr<ks::TKSXMLNode> rate = AddNode(d, send.get(), "Rate");
    AddText(d, rate.get(), "基本账户", shown(rows::kBasicAmount));
    AddText(d, rate.get(), "押金", shown(rows::kDeposit));
    AddText(d, rate.get(), "赠送账户", shown(rows::kGiftAmount));
    AddText(d, rate.get(), "积分账户", shown(rows::kPointsAmount));
    // The copy is rewritten on every build, so the file holds the last message built.
    SaveDocumentCopy(doc.get(), "MemberLed.xml");
    return RootXml(doc.get());
}

// Every refusal returns silently, so the caller cannot tell whether anything was sent.
void Tfrm_KSRate_VBU1_Edit::SendDisplay(int event, int status, int selector) {
    if (!useCustomerDisplay_ || !CommonLEDExists()) return;
    TCommonLED& led = CommonLED(kDisplayCaller);
    if (!led.Active()) return;
    // The account-loaded message needs only an available display; the others
    // one that this screen has made active.
    if (event != 1 && !displayActive_) return;
    // The message is built only after all checks pass, so no copy is written when nothing is sent.
    led.SendRaw(BuildDisplayMessage(event, status, selector));
}

}  // namespace ksc
