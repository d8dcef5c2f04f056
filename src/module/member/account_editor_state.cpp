/*
 * Holds the editor's process-wide state in one function-local static and resets it on application
 * events. It also converts the service request text into TAccountRequest, and the saved ids into
 * the reply text. Number keys are read through WholeNumber, which throws on malformed values.
 */
#include "module/member/account_editor_state.h"

#include <charconv>
#include <cstdio>

#include "base/error.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "module/member/mem_main.h"

namespace ksc {

namespace {

int WholeNumber(const ks::KeyValueText& request, const char* key) {
    const std::string* text = request.find(key);
    if (!text) return 0;
    // An absent key or blank value counts as 0. Spaces are trimmed, so " 42 " reads 42, while
    // "42x", "+42", "4.2" or a value beyond int range throws with the key's name.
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
    // Every event, whatever its value, resets both the editor state and the member module flags.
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
    // Only "1" or "true" in any case, after trimming, turns Recharge on.
    r.Recharge = recharge == "1" || ks::equalsIgnoreCase(recharge, "true");
    r.PatientId = WholeNumber(request, "VAA01");
    r.SecondArg = WholeNumber(request, "SCA01");
    return r;
}

std::string AccountReply(int accountId, int cardId, int patientId) {
    char text[96];
    // The longest reply, with three 11-character ints, is 55 characters, so 96 bytes never cut it.
    std::snprintf(text, sizeof text, "VBU01=%d\r\nVCB01=%d\r\nVAA01=%d", accountId, cardId, patientId);
    return text;
}

}  // namespace ksc
