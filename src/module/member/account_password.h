#pragma once
// The member account password (VBU09): its encryption through the host, the
// check at the card dialog, the checks of the editor's password rows and the
// reset of mode 5.
//
// A clear password lives only as long as a check needs it: the buffers that
// held it are wiped, and it is never shown, logged or written into a document.
// The encrypted value goes into documents but not into the statement log.
//
// Wrong passwords are counted in the database per account id (procedure
// Customer_Password_Attempt), whether or not an account of that id exists, so
// that every desk sees the same count: five in a row within ten minutes lock
// further checks of that account for ten minutes; a right password starts the
// count again.
#include <string>
#include <string_view>

namespace ksc {

class IAccountEditorPort;

inline constexpr const char* kPasswordSuffix = "zqp";
// The longest clear password when no length is required.
inline constexpr int kDefaultPasswordLength = 12;
// The numbered script that saves the account document (reset: State 5).
inline constexpr int kAccountSaveScript = 6449;

inline constexpr const char* kPasswordCancelledText = "请输入会员帐号密码。";
inline constexpr const char* kPasswordWrongText = "会员帐号密码错误。";
inline constexpr const char* kPasswordLockedText = "该会员帐号密码已连续输错5次，已锁定10分钟，请稍后再试。";
inline constexpr const char* kConfirmTypingText = "确认密码不正确，请重新输入。";
inline constexpr const char* kOldPasswordWrongText = "原始密码不正确，请重新输入.";
inline constexpr const char* kConfirmWrongText = "确认密码不正确，请重新输入.";
inline constexpr const char* kPasswordRequiredText = "请客户输入密码。";

// EncryptText(key, clear + "zqp") of the host.
std::string EncryptPassword(std::string_view key, std::string_view clear);

// The stored value is the encryption of clear with the key or with the empty
// key, letters compared without regard to case.
bool PasswordMatches(std::string_view key, std::string_view clear, std::string_view stored);

// The card dialog's check: asks for the password (masked input "验证会员密码",
// "请输入密码:") and compares it with the stored value under the account id and
// the empty key. Fails "请输入会员帐号密码。" on cancel, "会员帐号密码错误。" when
// wrong, and with the lock text while the account is locked (then without
// asking).
void CheckAccountPassword(int accountId, std::string_view stored);

// The key of the account row's password: VBU01 in decimal, or for a new account
// the number formed by the last 8 characters of VBU03 (0 when not a number).
std::string PasswordKey(IAccountEditorPort& port);

// The "确认密码" row refuses a typed value that differs from "新密码" (both
// filled): fails "确认密码不正确，请重新输入。".
void CheckConfirmTyping(std::string_view newPassword, std::string_view confirm);

// The password rules at confirmation while the password section is shown: the
// old password when it must be verified (locked out like the card dialog), the
// new password equal to its confirmation (case counting), and a new password
// required in modes 0 and 5 when a length is required. A failure focuses its
// row and fails with its text.
void CheckEditorPasswords(IAccountEditorPort& port);

// VBU09 of the operation document: EncryptPassword(PasswordKey, "新密码").
std::string NewPasswordValue(IAccountEditorPort& port);

// "重置密码": asks for the new password (masked "重置密码", "请输入新的密码:"), puts
// its encryption as VBU09 on the account row of a new document and runs script
// 6449 with Ver, Xml and State 5. True when reset (the screen then closes as
// cancelled); false when cancelled or failed (the failure was shown).
bool ResetPassword(IAccountEditorPort& port);

}  // namespace ksc
