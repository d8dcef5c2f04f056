/*
 * Routes both ways into the account editor to one modal show. OpenAccountEditor starts from the
 * member list's current row or, with no row, from a card read at the card dialog.
 * ExecuteAccountService turns a host service command and its key=value text into editor arguments.
 * Both end in ShowAccountEditor. InstallAccountEditor registers both entry points with the host
 * and UninstallAccountEditor clears them, so they are reachable only between those calls.
 */
#include "module/member/account_editor_open.h"

#include "base/error.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "module/devices/card_dialog.h"
#include "memtable/mem_table.h"
#include "module/frame/case_package.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/privileges.h"
#include "module/member/account_editor_state.h"
#include "module/member/account_password.h"
#include "module/member/mem_main.h"

namespace ksc {

namespace {

constexpr const char* kLogSource = "会员发卡";

// A whole number the card dialog gives (0 when it gives none or another text).
int CardNumber(const TCardReader& card, const char* name) {
    // Only 1..INT32_MAX passes; e.g. "12" gives 12, while "-3", "abc" or 3000000000 give 0.
    const std::int64_t n = ks::KeyValueText().add("v", card.Value(name)).intValue("v", 0);
    return n > 0 && n <= INT32_MAX ? static_cast<int>(n) : 0;
}

std::string MaskedRequest(const std::string& text) {
    ks::KeyValueText request = ks::KeyValueText::parse(text);
    // The stored password is replaced by *** before the text reaches the log; other keys keep
    // their values.
    if (request.contains("VBU09")) request.set("VBU09", "***");
    return request.text();
}

}  // namespace

TAccountEditorArgs RequestArgs(const std::string& text, TAccountRequest& request) {
    // Parsing can throw on a number key that is not an integer, before any editor is made.
    request = ParseAccountRequest(text);
    TAccountEditorArgs args;
    args.PatientId = request.PatientId;
    args.SecondArg = request.SecondArg;
    args.Request = text;
    args.Recharge = request.Recharge;
    args.CardId = request.CardId;
    args.AccountId = request.AccountId;
    return args;
}

int ShowAccountEditor(TAccountEditorArgs& args, EditorMode mode) {
    auto editor = NewForm<Tfrm_KSRate_VBU1_Edit>(mode);
    editor->Prepare(args);
    const int result = editor->showModal();
    // The id is copied back only on OK, so a cancelled editor leaves the caller's id unchanged.
    if (result == ks::ui::mrOk) args.AccountId = editor->AccountId();
    return result;
}

int OpenAccountEditor(ks::MemTable* members, int mode, bool checkPassword, bool recharge) {
    const auto editorMode = static_cast<EditorMode>(mode);
    TAccountEditorArgs args;
    args.Recharge = recharge;
    // A positioned row of an open, non-empty table wins over any card read; its VBU01 (0 when
    // null) selects the account.
    if (members && members->active() && !members->isEmpty() && !members->eof()) {
        const ks::Value account = members->fieldValue("VBU01");
        args.AccountId = account.isNull() ? 0 : static_cast<int>(account.asInt());
        return ShowAccountEditor(args, editorMode);
    }
    // Modes 1 and 2 and any value outside 0..6 open the editor with AccountId 0 and no card.
    if (mode == 1 || mode == 2 || mode > 6 || mode < 0) return ShowAccountEditor(args, editorMode);

    TCardRequest request;
    if (mode == 0) {
        request.Lines = {".Caption=发卡 ->请刷卡读取发卡信息", ".State=Send", ".MemberAccount="};
    } else {
        request.Lines = {std::string(".Caption=") + EditorModeName(editorMode) + " ->请刷卡检索会员信息"};
        // Modes 3 to 6 caption the dialog with the mode's name; only modes 3 and 6 add
        // State=Refund.
        if (mode == 3 || mode == 6) request.Lines.push_back(".State=Refund");
    }
    const std::optional<TCardReader> card = ReadCard(request);
    // A dialog closed without a card answers 0 and no editor opens.
    if (!card) return 0;
    args.AccountId = CardNumber(*card, "VBU01");
    // The check throws on a lock, a cancelled prompt or a wrong password, so no editor opens then.
    if (checkPassword) CheckAccountPassword(args.AccountId, card->Value("VBU09"));
    if (mode == 0) args.CardId = CardNumber(*card, "VCB01");
    // At issue, a card already bound to an account ends here with 1. args.Reader points into the
    // local optional, which lives only until this function returns.
    if (mode != 0 || args.AccountId < 1) {
        args.Reader = &*card;
        return ShowAccountEditor(args, editorMode);
    }
    return 1;
}

int ExecuteAccountService(int command, std::string& text) {
    // Commands 10 to 15 map to modes 0 to 5; e.g. 13 gives Return. Any other command answers 0
    // before logging.
    if (command < 10 || command > 15) return 0;
    const auto mode = static_cast<EditorMode>(command - 10);
    KsApp().WriteLog(0, kLogSource, MaskedRequest(text), "Plugin");
    TAccountRequest request;
    TAccountEditorArgs args = RequestArgs(text, request);
    // Cleared first so the reply's VAA01 stays 0 unless the editor's save sets it.
    AccountEditorState().LastSavedPatient = 0;
    if (mode == EditorMode::Return && RequirePrivileges().HasPrivilege("Act_ReChgChkPass", true))
        CheckAccountPassword(request.AccountId, request.Password);
    if (ShowAccountEditor(args, mode) != ks::ui::mrOk) return 2;
    text = AccountReply(args.AccountId, request.CardId, AccountEditorState().LastSavedPatient);
    return 1;
}

void InstallAccountEditor() {
    SetAccountServiceHandler(&ExecuteAccountService);
    SetAccountEditorOpener([](const TAccountEditorCall& call) {
        // Only result 1 counts as success, which includes the issue shortcut for a bound card.
        return OpenAccountEditor(call.Target, call.Mode, call.CheckPassword, call.RechargeSwitch) == 1;
    });
}

void UninstallAccountEditor() {
    SetAccountServiceHandler(nullptr);
    SetAccountEditorOpener({});
}

}  // namespace ksc
