/*
 * Checks and sets member account passwords. Values are encrypted with a key from the account id
 * or, for an unsaved account, from the tail of its VBU03. Counted checks go through a stored
 * procedure that records the attempt and reports a lock. CheckAccountPassword prompts outside the
 * editor, CheckEditorPasswords validates the old, new and confirm rows before a save, and
 * NewPasswordValue gives the value to store. ResetPassword prompts for a new password and writes
 * it through the numbered save script. Failures are thrown as ks::Error, and row failures focus
 * the row first.
 */
#include "module/member/account_password.h"

#include <charconv>
#include <memory>

#include "base/currency.h"
#include "base/error.h"
#include "base/secret_text.h"
#include "base/text_codec.h"
#include "db/query.h"
#include "memtable/mem_table.h"
#include "module/data/core_dm.h"
#include "module/data/row_document.h"
#include "module/frame/host_call.h"
#include "module/frame/host_xml.h"
#include "module/frame/ks_application.h"
#include "module/frame/procedure_run.h"
#include "module/member/account_editor_port.h"

namespace ksc {

namespace {

using namespace editor_rows;

// What a check tells the database about a password typed for an account.
enum class TAttempt : int { Ask = -1, Wrong = 0, Right = 1 };

TCoreDM& DataModule() {
    if (!CoreDM) throw ks::Error("核心数据模块未创建.");
    return *CoreDM;
}

// Counts the attempt (Ask counts nothing); true while the account is locked.
bool RecordAttempt(long long accountId, TAttempt attempt) {
    TCoreDM& dm = DataModule();
    std::unique_ptr<ks::Query> query = dm.NewQuery(true);
    // Locked is an output parameter: it is seeded with 0 and read after execution, and a nonzero
    // value reports the lock.
    query->setSql("Exec Customer_Password_Attempt :VBU01 , :Passed , :Locked out");
    query->paramByName("VBU01").setAsInteger(accountId);
    query->paramByName("Passed").setAsInteger(static_cast<int>(attempt));
    query->paramByName("Locked").setAsInteger(0);
    dm.ExecQuery(*query, false, 0, {}, true, true);
    return query->paramByName("Locked").asInteger() != 0;
}

// Compares and counts; fails with the lock text or wrongText.
void VerifyCounted(long long accountId, std::string_view key, std::string_view clear, std::string_view stored,
                   const char* wrongText) {
    const bool right = PasswordMatches(key, clear, stored);
    // The attempt is recorded before the wrong-text error, so a locked account fails with the lock
    // text even for a right password.
    if (RecordAttempt(accountId, right ? TAttempt::Right : TAttempt::Wrong)) throw ks::Error(kPasswordLockedText);
    if (!right) throw ks::Error(wrongText);
}

long long AccountId(ks::MemTable& account) {
    // A closed or empty table, or one without VBU01, gives 0, which callers treat as no saved
    // account.
    if (!account.active() || account.isEmpty() || !account.findField("VBU01")) return 0;
    const ks::Value v = account.fieldValue("VBU01");
    return v.isNull() ? 0 : v.asInt();
}

std::string StoredPassword(ks::MemTable& account) {
    if (!account.active() || account.isEmpty() || !account.findField("VBU09")) return {};
    const ks::Value v = account.fieldValue("VBU09");
    return v.isNull() ? std::string() : v.asString();
}

// Characters (not bytes) of a UTF-8 text.
std::size_t CharCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

[[noreturn]] void FailOn(IAccountEditorPort& port, const char* row, const std::string& text) {
    // Focus moves before the throw so the operator lands on the row to correct.
    port.FocusRow(row);
    throw ks::Error(text);
}

// The numbered script's text; a script the host does not have fails with the host's text.
std::string SaveScriptText() {
    const std::string script = KsApp().GetScript(kAccountSaveScript);
    // A blank script fails with a message naming kAccountSaveScript.
    if (ks::trim(script).empty())
        throw ks::Error("脚本(" + std::to_string(kAccountSaveScript) + ")不存在，无法保存会员帐号.");
    if (script.find("为空") != std::string::npos || script.find("不存在") != std::string::npos)
        throw ks::Error(script);
    return script;
}

void RunReset(IAccountEditorPort& port, std::string_view clear) {
    const int required = port.RequiredPasswordLength();
    // The limit is the required length when one is set, otherwise kDefaultPasswordLength; e.g.
    // required 6 rejects a 7-character password and also an empty one.
    const std::size_t longest = static_cast<std::size_t>(required > 0 ? required : kDefaultPasswordLength);
    if (CharCount(clear) > longest) throw ks::Error("密码不能超过" + std::to_string(longest) + "个字符。");
    if (required > 0 && clear.empty()) throw ks::Error(kPasswordRequiredText);
    ks::MemTable& account = port.Account();
    const long long id = AccountId(account);
    // Only a saved account (VBU01 above 0) can be reset, and its id is the encryption key.
    if (id <= 0) throw ks::Error("没有需要重置密码的会员帐号。");
    const std::string script = SaveScriptText();

    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
    // The account row becomes one VBU element under Root. Its Ie node then receives the newly
    // encrypted VBU09 for the save script.
    AppendRows(account, document.get(), "/Root/VBU", false, false, 1);
    ks::ComPtr<ks::TKSXMLNode> node;
    HostCheck(document.get(), document->SelectNode(ToHost("/Root/VBU/Ie").c_str(), node.put()), "SelectNode");
    if (!node) throw ks::Error("XML节点赋值失败.");
    HostCheck(node.get(),
              node->SetAttributeText(ToHost("VBU09").c_str(),
                                     ToHost(EncryptPassword(std::to_string(id), clear)).c_str()),
              "SetAttributeText");

    TCoreDM& dm = DataModule();
    std::unique_ptr<ks::Query> query = dm.NewQuery(true);
    query->setSql(script);
    query->paramByName("Ver").setAsWideString(TKsApplication::GetVersionText(false));
    query->paramByName("Xml").setAsWideString(RootXml(document.get()));
    // State passes the editor's mode number to the script.
    query->paramByName("State").setAsInteger(static_cast<int>(port.Mode()));
    // The document carries the password (encrypted): it stays out of the
    // statement log, also when the statement fails.
    dm.ExecQuietly(*query);
}

}  // namespace

std::string EncryptPassword(std::string_view key, std::string_view clear) {
    ks::SecretText text;
    text.str().reserve(clear.size() + 3);
    // The clear text plus kPasswordSuffix is held in a SecretText and encrypted with key.
    text.str().append(clear).append(kPasswordSuffix);
    return KsApp().EncryptText(key, text.view());
}

bool PasswordMatches(std::string_view key, std::string_view clear, std::string_view stored) {
    if (ks::equalsIgnoreCase(EncryptPassword(key, clear), stored)) return true;
    // A value stored under an empty key also matches; the comparison ignores the case of the
    // encrypted text.
    return ks::equalsIgnoreCase(EncryptPassword("", clear), stored);
}

void CheckAccountPassword(int accountId, std::string_view stored) {
    // Asking first makes a locked account fail before the prompt; a cancelled prompt throws
    // without counting an attempt.
    if (RecordAttempt(accountId, TAttempt::Ask)) throw ks::Error(kPasswordLockedText);
    ks::SecretText input;
    if (!KsApp().InputText("验证会员密码", "请输入密码:", true, input.str())) throw ks::Error(kPasswordCancelledText);
    VerifyCounted(accountId, std::to_string(accountId), input.view(), stored, kPasswordWrongText);
}

std::string PasswordKey(IAccountEditorPort& port) {
    ks::MemTable& account = port.Account();
    // A saved account's key is its id in decimal; e.g. id 1503 gives "1503".
    if (const long long id = AccountId(account); id > 0) return std::to_string(id);
    std::string number;
    if (account.active() && !account.isEmpty() && account.findField("VBU03")) {
        const ks::Value v = account.fieldValue("VBU03");
        if (!v.isNull()) number = ks::trim(v.asString());
    }
    // Without an id, the key is the last eight characters of the trimmed VBU03 as a number. E.g.
    // "CARD0012345678" gives "12345678" and "00001234" gives "1234", while a tail with a non-digit
    // or an empty VBU03 gives "0".
    const std::string tail = number.size() > 8 ? number.substr(number.size() - 8) : number;
    long long key = 0;
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), key);
    if (tail.empty() || ec != std::errc() || end != tail.data() + tail.size() || key < 0) key = 0;
    return std::to_string(key);
}

void CheckConfirmTyping(std::string_view newPassword, std::string_view confirm) {
    // Only differing non-empty texts fail; while either is still empty the typing is accepted.
    if (!newPassword.empty() && !confirm.empty() && newPassword != confirm) throw ks::Error(kConfirmTypingText);
}

void CheckEditorPasswords(IAccountEditorPort& port) {
    if (!port.RowShown(kPasswordSection)) return;
    const int required = port.RequiredPasswordLength();
    const EditorMode mode = port.Mode();

    bool verifyOld = false;
    if (port.RowShown(kOldPassword)) {
        if (!port.RowShown(kRechargeSection)) {
            verifyOld = true;
        } else {
            ks::Currency basic;
            verifyOld = ks::Currency::tryParse(ks::trim(port.RowText(kBasicAmount)), basic) && basic < ks::Currency();
        }
    }
    // A required password length forces the old-password check in every mode but Issue, even with
    // the row hidden.
    if (required > 0 && mode != EditorMode::Issue) verifyOld = true;
    if (verifyOld) {
        const ks::SecretText old(port.RowText(kOldPassword));
        const std::string stored = StoredPassword(port.Account());
        const std::string key = PasswordKey(port);
        const long long id = AccountId(port.Account());
        try {
            // A saved account counts the attempt and can lock; an unsaved one only compares, with
            // nothing recorded.
            if (id > 0) {
                if (RecordAttempt(id, TAttempt::Ask)) throw ks::Error(kPasswordLockedText);
                VerifyCounted(id, key, old.view(), stored, kOldPasswordWrongText);
            } else if (!PasswordMatches(key, old.view(), stored)) {
                throw ks::Error(kOldPasswordWrongText);
            }
        } catch (const ks::Error& e) {
            // Every failure here, lock text included, is re-raised from the old-password row with
            // focus moved there.
            FailOn(port, kOldPassword, e.what());
        }
    }

    const ks::SecretText typed(port.RowText(kNewPassword));
    const ks::SecretText confirm(port.RowText(kConfirmPassword));
    // The new and confirm rows must match exactly; two empty rows match.
    if (typed.str() != confirm.str()) FailOn(port, kConfirmPassword, kConfirmWrongText);
    // An empty new password is rejected only in Issue and Password modes under a required length;
    // elsewhere empty rows pass.
    if (required > 0 && typed.empty() && (mode == EditorMode::Issue || mode == EditorMode::Password))
        FailOn(port, kNewPassword, kPasswordRequiredText);
}

std::string NewPasswordValue(IAccountEditorPort& port) {
    const ks::SecretText typed(port.RowText(editor_rows::kNewPassword));
    // An empty new-password row still yields the encryption of the suffix alone.
    return EncryptPassword(PasswordKey(port), typed.view());
}

bool ResetPassword(IAccountEditorPort& port) {
    ks::SecretText clear;
    if (!KsApp().InputText("重置密码", "请输入新的密码:", true, clear.str())) return false;
    // A cancelled prompt returns false without touching the account; otherwise RunReported's
    // result is returned.
    return RunReported([&] { RunReset(port, clear.view()); });
}

}  // namespace ksc
