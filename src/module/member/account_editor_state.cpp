#include "module/member/account_editor_state.h"

#include <charconv>
#include <cstdio>

#include "base/error.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "module/data/core_dm.h"
#include "module/member/mem_main.h"
#include "module/member/vbu1_edit.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {

int WholeNumber(const ks::KeyValueText& request, const char* key) {
    const std::string* text = request.find(key);
    if (!text) return 0;
    const std::string value = ks::trim(*text);
    if (value.empty()) return 0;
    int n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size())
        throw ks::Error("会员发卡请求的[" + std::string(key) + "]不是整数: " + value);
    return n;
}

}  // namespace

TAccountEditorState& AccountEditorState() {
    static TAccountEditorState state;
    return state;
}

void AccountEditorCallback(int event) {
    (void)event;
    AccountEditorState() = TAccountEditorState{};
    // The privilege flags belong to the signed-in user of one module life.
    MemberModuleFlags() = TMemberModuleFlags{};
}

TAccountRequest ParseAccountRequest(std::string_view text) {
    const ks::KeyValueText request = ks::KeyValueText::parse(text);
    TAccountRequest r;
    r.AccountId = WholeNumber(request, "VBU01");
    r.CardId = WholeNumber(request, "VCB01");
    r.Password = request.value("VBU09");
    const std::string recharge = ks::trim(request.value("Recharge"));
    r.Recharge = recharge == "1" || ks::equalsIgnoreCase(recharge, "true");
    r.PatientId = WholeNumber(request, "VAA01");
    r.SecondArg = WholeNumber(request, "SCA01");
    return r;
}

std::string AccountReply(int accountId, int cardId, int patientId) {
    char text[96];
    std::snprintf(text, sizeof text, "VBU01=%d\r\nVCB01=%d\r\nVAA01=%d", accountId, cardId, patientId);
    return text;
}

void LoadIssueCard(Tfrm_KSRate_VBU1_Edit& editor, int cardId) {
    if (cardId <= 0) return;
    ks::MemTable card("Cds_NewCard");
    CoreDM->LoadScript(card, Tfrm_KSRate_VBU1_Edit::kCardScript,
                       {ks::Value(static_cast<long long>(cardId)), ks::Value(1LL)});
    if (!card.active() || card.isEmpty()) return;
    card.first();
    namespace rows = editor_rows;
    editor.Row(rows::kNewCardId).setValue(card.fieldValue("VCB01"));
    editor.Row(rows::kNewCardInner).setValue(card.fieldValue("VCB02"));
    editor.Row(rows::kNewCardNo).setValue(card.fieldValue("VCB04"));
    editor.Row(rows::kNewCardCreated).setValue(card.fieldValue("VCB15"));
    editor.Row(rows::kNewCardValid).setValue(card.fieldValue("VCB17"));
}

void ReadIssueCard(Tfrm_KSRate_VBU1_Edit& editor) { (void)editor; }

void TakeIssueHolderData(Tfrm_KSRate_VBU1_Edit& editor, ks::IKSIDCard* reader, const std::string& request) {
    (void)editor;
    (void)reader;
    (void)request;
}

void CheckEditorPasswords(Tfrm_KSRate_VBU1_Edit& editor) { (void)editor; }

void CheckCardPassword(int accountId, const std::string& stored) {
    (void)accountId;
    (void)stored;
    throw ks::Error("会员密码验证在此版本中不可用。");
}

}  // namespace ksc
