#pragma once
// Records exchanged with the host application (IKsApplication). Fields keep the
// order of the host's tables; with 64-bit pointers every field sits at its natural
// offset (the static_asserts below fix them). Fields named ReservedN are kept for
// position: senders write 0 (or null), receivers ignore them.
//
// Records the host fills (GetSystemInfo ... GetFontInfo): the caller passes a record
// it zeroed; the host fills every field. String fields are KsStr (strings.h)
// allocated by the host and owned by the caller from then on, who frees them with
// clearRecord (or freeString on each). Records the module sends (NotifyForm,
// ShowMessage) are passed by const pointer; their strings stay the sender's.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "kestrel/strings.h"
#include "kestrel/types.h"

namespace ks {

struct IKsSystemInfo {
    KsStr Title;              // the host's title (message captions)
    KsHandle Application;     // the host's application window
    KsHandle Icon;            // the host's icon
    KsHandle MainWindow;      // the host's main window
    KsHandle Container;       // where embedded screens are placed
};

struct IKsConfigInfo {
    std::int32_t Reserved0;
    std::int32_t Reserved1;
    KsBool ShowBorder;        // embedded screens keep a sizeable border when nonzero
    KsBool UseColorScheme;
    std::int16_t Reserved2;
    KsStr ImeName;            // input-method name given to editors
    KsStr Reserved3;
    KsStr Reserved4;
    std::int32_t DisplayMode; // 2 = screens are independent windows; else embedded
    std::int32_t LookStyle;   // 0 flat, 1 Office 2003, 2 native, 3 ultra-flat
    std::int32_t Reserved5;
    std::int32_t Reserved6;
    std::int32_t Reserved7;
    std::int32_t Reserved8;
    std::int32_t ColorScheme; // 0..4, with LookStyle 1
};

struct IKsUserInfo {
    std::int32_t UserId;
    std::int16_t Reserved0;
    double LoginDate;         // days since 1899-12-30
    KsStr UserCode;
    KsStr UserName;
    KsStr Reserved1;
};

struct IKsPathInfo {
    KsStr ProgramFolder;      // where the host's program files are
    KsStr WorkFolder;         // the working folder, ending with '/'
    KsStr TempFolder;
    KsStr ConfigFolder;
};

struct IKSFontInfo {
    KsStr FontName;
    KsBool UseHostFont;
    std::int32_t Size;
    std::int32_t StyleCode;   // 0 regular, 1 italic, 2 bold, 3 bold italic
};

// Sent with NotifyForm.
struct IKSFormInfo {
    std::int32_t Kind;        // 0 shown, 1 activated, 2 closed
    KsHandle Handle;          // the screen's window handle
    std::int32_t Value;       // the screen's icon handle when Kind is 0, else 0
    KsStr Caption;            // empty except for Kind 0
};

// Sent with ShowMessage.
struct IKSMsgInfo {
    KsHandle Owner;           // owner window; 0 = the active screen
    std::int32_t Reserved0;   // 0
    std::int32_t Flags;       // message-box flags: 0 information+OK, 16 error, 48 warning, 4 Yes/No
    std::int32_t Reserved1;   // 0
    KsStr Caption;
    KsStr Text;
    KsStr Reserved2;
    KsStr Reserved3;
    KsStr Reserved4;
};

// Standard message-box flags and answers.
inline constexpr std::int32_t kMbOk = 0x00;
inline constexpr std::int32_t kMbOkCancel = 0x01;
inline constexpr std::int32_t kMbYesNoCancel = 0x03;
inline constexpr std::int32_t kMbYesNo = 0x04;
inline constexpr std::int32_t kMbIconError = 0x10;
inline constexpr std::int32_t kMbIconQuestion = 0x20;
inline constexpr std::int32_t kMbIconWarning = 0x30;
inline constexpr std::int32_t kMbIconInformation = 0x40;
inline constexpr std::int32_t kIdOk = 1;
inline constexpr std::int32_t kIdCancel = 2;
inline constexpr std::int32_t kIdYes = 6;
inline constexpr std::int32_t kIdNo = 7;

// Frees the strings a host filled in and zeroes them.
inline void clearRecord(IKsSystemInfo& r) noexcept { freeString(r.Title); r.Title = nullptr; }
inline void clearRecord(IKsConfigInfo& r) noexcept {
    for (KsStr* s : {&r.ImeName, &r.Reserved3, &r.Reserved4}) { freeString(*s); *s = nullptr; }
}
inline void clearRecord(IKsUserInfo& r) noexcept {
    for (KsStr* s : {&r.UserCode, &r.UserName, &r.Reserved1}) { freeString(*s); *s = nullptr; }
}
inline void clearRecord(IKsPathInfo& r) noexcept {
    for (KsStr* s : {&r.ProgramFolder, &r.WorkFolder, &r.TempFolder, &r.ConfigFolder}) {
        freeString(*s);
        *s = nullptr;
    }
}
inline void clearRecord(IKSFontInfo& r) noexcept { freeString(r.FontName); r.FontName = nullptr; }

// A record the host filled, freed when it goes out of scope:
//   HostRecord<IKsUserInfo> user;  app->GetUserInfo(user.put());  user->UserName ...
template <class R>
class HostRecord {
public:
    HostRecord() noexcept : r_{} {}
    HostRecord(const HostRecord&) = delete;
    HostRecord& operator=(const HostRecord&) = delete;
    ~HostRecord() { clearRecord(r_); }
    R* put() noexcept {
        clearRecord(r_);
        r_ = R{};
        return &r_;
    }
    const R* operator->() const noexcept { return &r_; }
    const R& get() const noexcept { return r_; }

private:
    R r_;
};

// The layout contract, 64-bit.
static_assert(sizeof(void*) == 8, "the Kestrel host ABI is defined for 64-bit targets");
static_assert(offsetof(IKsSystemInfo, Title) == 0 && offsetof(IKsSystemInfo, Application) == 8 &&
              offsetof(IKsSystemInfo, Icon) == 16 && offsetof(IKsSystemInfo, MainWindow) == 24 &&
              offsetof(IKsSystemInfo, Container) == 32 && sizeof(IKsSystemInfo) == 40);
static_assert(offsetof(IKsConfigInfo, ShowBorder) == 8 && offsetof(IKsConfigInfo, UseColorScheme) == 10 &&
              offsetof(IKsConfigInfo, Reserved2) == 12 && offsetof(IKsConfigInfo, ImeName) == 16 &&
              offsetof(IKsConfigInfo, Reserved3) == 24 && offsetof(IKsConfigInfo, Reserved4) == 32 &&
              offsetof(IKsConfigInfo, DisplayMode) == 40 && offsetof(IKsConfigInfo, LookStyle) == 44 &&
              offsetof(IKsConfigInfo, ColorScheme) == 64 && sizeof(IKsConfigInfo) == 72);
static_assert(offsetof(IKsUserInfo, UserId) == 0 && offsetof(IKsUserInfo, LoginDate) == 8 &&
              offsetof(IKsUserInfo, UserCode) == 16 && offsetof(IKsUserInfo, UserName) == 24 &&
              offsetof(IKsUserInfo, Reserved1) == 32 && sizeof(IKsUserInfo) == 40);
static_assert(offsetof(IKsPathInfo, WorkFolder) == 8 && sizeof(IKsPathInfo) == 32);
static_assert(offsetof(IKSFontInfo, UseHostFont) == 8 && offsetof(IKSFontInfo, Size) == 12 &&
              offsetof(IKSFontInfo, StyleCode) == 16 && sizeof(IKSFontInfo) == 24);
static_assert(offsetof(IKSFormInfo, Handle) == 8 && offsetof(IKSFormInfo, Value) == 16 &&
              offsetof(IKSFormInfo, Caption) == 24 && sizeof(IKSFormInfo) == 32);
static_assert(offsetof(IKSMsgInfo, Reserved0) == 8 && offsetof(IKSMsgInfo, Flags) == 12 &&
              offsetof(IKSMsgInfo, Caption) == 24 && offsetof(IKSMsgInfo, Text) == 32 &&
              offsetof(IKSMsgInfo, Reserved4) == 56 && sizeof(IKSMsgInfo) == 64);

}  // namespace ks
