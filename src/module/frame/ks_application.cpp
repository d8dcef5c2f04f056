/*
 * Implements the module's single gateway to the host application and its library. CreateKsApp
 * makes the one instance and installs the module services as callbacks. After SetHost, Start
 * attaches the library and broadcasts evStart, and Shutdown broadcasts evRelease before dropping
 * the library. Most accessors wrap one host call: text crosses as UTF-16, and HostCheck turns a
 * failure into ks::Error with the object's last error. Some library reads answer empty or zero
 * without a library, while others throw through RequireLibrary with their own text.
 */
#include "module/frame/ks_application.h"

#include <cstdio>
#include <memory>

#include "base/error.h"
#include "base/format.h"
#include "base/format_settings.h"
#include "base/secret_text.h"
#include "base/sql_text.h"
#include "base/text_codec.h"
#include "module/frame/host_call.h"
#include "module/frame/screen_handles.h"

#ifndef KSC_FILE_VERSION
// Without a build-supplied version, FormatVersionText sees blank text and the version stays
// kInitialVersionText.
#define KSC_FILE_VERSION ""
#endif

namespace ksc {

namespace {

// The version text before the constructor runs, and the result for a blank version string.
constexpr const char* kInitialVersionText = "0000.0000.0000.0000";

// Overwrites the text of a host string (a masked input) before it is freed.
void WipeHostString(ks::KsString& s) noexcept {
    const std::u16string_view v = s.view();
    // Writes through a volatile pointer so the zeroing stores are not dropped as dead writes
    // before the string is freed.
    auto* p = const_cast<volatile char16_t*>(v.data());
    for (std::size_t i = 0; i < v.size(); ++i) p[i] = 0;
}

std::string& versionText() {
    // Set by the constructor and read by GetVersionText, which is static and needs no instance.
    static std::string text = kInitialVersionText;
    return text;
}

// The whole trimmed text must parse as a base-10 integer. Example: "12" gives 12, but "12a" stops
// at position 2 of 3 and gives the fallback. Blank text or a stoll exception also gives the
// fallback.
int toIntOr(std::string_view text, int fallback) {
    const std::string t = ks::trim(text);
    if (t.empty()) return fallback;
    std::size_t pos = 0;
    try {
        const long long v = std::stoll(t, &pos, 10);
        if (pos != t.size()) return fallback;
        return static_cast<int>(v);
    } catch (const std::exception&) {
        return fallback;
    }
}

std::unique_ptr<TKsApplication>& appInstance() {
    // The one application object, read by KsApp and KsAppExists and set by CreateKsApp and
    // DestroyKsApp.
    static std::unique_ptr<TKsApplication> app;
    return app;
}

}  // namespace

// The host's own text wins. Otherwise, example: result 0x1234 for "Open" gives "Open failed
// (0x00001234).".
std::string FailureText(ks::KsResult result, std::string_view operation, const std::string& hostText) {
    if (!hostText.empty()) return hostText;
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result));
    return std::string(operation) + " failed (0x" + code + ").";
}

// Splits on dots and keeps up to four numeric parts, with missing or non-numeric ones as 0.
// Example: "1.2.x.4.5" gives parts 1, 2, 0, 4, and the fifth is ignored.
std::string FormatVersionText(std::string_view fileVersion) {
    const std::string trimmed = ks::trim(fileVersion);
    if (trimmed.empty()) return kInitialVersionText;
    int parts[4] = {0, 0, 0, 0};
    const auto pieces = ks::splitText(trimmed, ".");
    for (std::size_t i = 0; i < pieces.size() && i < 4; ++i) parts[i] = toIntOr(pieces[i], 0);
    return ks::format("%.4d.%.4d.%.4d.%.4d", {parts[0], parts[1], parts[2], parts[3]});
}

// --- lifecycle -------------------------------------------------------------

TKsApplication::TKsApplication() {
    // Installs the module's default format settings as soon as the application object exists.
    ks::setFormatSettings(ks::FormatSettings::moduleDefaults());
    versionText() = FormatVersionText(KSC_FILE_VERSION);
}

TKsApplication::~TKsApplication() {
    // After DestroyKsApp has already run Shutdown, the callback list is empty, so this call does
    // nothing. The host reference is released afterward.
    try {
        Shutdown();
    } catch (...) {
        // A service failing while it frees itself must not stop the unload.
    }
    SetHost(nullptr);
    callbacks_.clear();
}

void TKsApplication::SetHost(ks::IKsApplication* host) {
    try {
        // Passing nullptr drops the current host. A throw while wrapping is swallowed and leaves
        // the previous value.
        host_ = ks::ComPtr<ks::IKsApplication>(host);
    } catch (...) {
    }
}

void TKsApplication::Start() {
    // The library is attached before evStart, so callbacks handling it can already read connection
    // data and log.
    AttachLibrary();
    Broadcast(evStart);
}

void TKsApplication::AttachLibrary() {
    // Does nothing without a host or when a library is already held. A failed or empty
    // GetLibrary(0) leaves library_ null without error.
    if (!host_ || library_) return;
    ks::ComPtr<ks::IKsUnknown> lib;
    if (ks::failed(host_->GetLibrary(0, lib.put())) || !lib) return;
    library_ = lib.as<ks::IKSLibrary2>();
}

void TKsApplication::Shutdown() {
    // Every service frees itself even when an earlier one failed; the first
    // failure travels on afterwards.
    std::exception_ptr first;
    for (TKsAppCallback cb : std::vector<TKsAppCallback>(callbacks_)) {
        try {
            cb(evRelease);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    // The library is dropped only after every callback has seen evRelease, so they can still use
    // it on the way out. The cleared list makes a second Shutdown a no-op.
    library_ = nullptr;
    callbacks_.clear();
    if (first) std::rethrow_exception(first);
}

void TKsApplication::SetTerminated(bool value) {
    // Logs only on a real change, so repeating the same value writes nothing.
    if (value == terminated_) return;
    terminated_ = value;
    WriteLog(2, "KsApplication", "Terminated 终止应用程序接口", "Terminated");
}

void TKsApplication::RegisterCallback(TKsAppCallback proc) {
    // Ignores null and a pointer already registered. Broadcasts reach callbacks in registration
    // order.
    if (!proc) return;
    for (TKsAppCallback cb : callbacks_)
        if (cb == proc) return;
    callbacks_.push_back(proc);
}

void TKsApplication::NotifyMayClose() { Broadcast(evMayClose); }

void TKsApplication::Broadcast(int event) const {
    // A callback may register another one; walk a copy.
    for (TKsAppCallback cb : std::vector<TKsAppCallback>(callbacks_)) cb(event);
}

ks::IKSLibrary2& TKsApplication::RequireLibrary(const char* failureText) const {
    // The caller's text is the error, so each operation reports its own failure message.
    if (!library_) throw ks::Error(failureText);
    return *library_;
}

double TKsApplication::LibraryVersion() const {
    // Answers 0 without a library, which the GetSpellCode version check then treats as an old
    // library.
    if (!library_) return 0;
    double v = 0;
    HostCheck(library_.get(), library_->GetVersion(&v), "GetVersion");
    return v;
}

bool TKsApplication::DebugMode() const {
    if (!library_) return false;
    ks::KsBool debug = ks::kFalse;
    HostCheck(library_.get(), library_->GetDebugMode(&debug), "GetDebugMode");
    return ks::fromKsBool(debug);
}

// --- host records ----------------------------------------------------------

namespace {
ks::IKsApplication& requireHost(const ks::ComPtr<ks::IKsApplication>& host) {
    // Every host-record and host-call accessor throws this text when no host is set.
    if (!host) throw ks::Error("设置主应用程序接口失败.");
    return *host;
}

// Reads one record from the host through its getter and answers what `convert`
// makes of it; the host's strings in the record are freed afterwards.
template <class R, class Convert>
auto ReadHostRecord(const ks::ComPtr<ks::IKsApplication>& host, ks::KsResult (ks::IKsApplication::*getter)(R*),
                    const char* operation, Convert convert) {
    auto& app = requireHost(host);
    ks::HostRecord<R> r;
    HostCheck(&app, (app.*getter)(r.put()), operation);
    // The record frees its strings when this returns, so convert must copy them out, as
    // FromHostStr does in each converter.
    return convert(r.get());
}
}  // namespace

TSystemInfo TKsApplication::GetSystemInfo() const {
    return ReadHostRecord(host_, &ks::IKsApplication::GetSystemInfo, "GetSystemInfo", [](const ks::IKsSystemInfo& r) {
        TSystemInfo out;
        out.Title = FromHostStr(r.Title);
        out.Application = r.Application;
        out.Icon = r.Icon;
        out.MainWindow = r.MainWindow;
        out.Container = r.Container;
        return out;
    });
}

TConfigInfo TKsApplication::GetConfigInfo() const {
    return ReadHostRecord(host_, &ks::IKsApplication::GetConfigInfo, "GetConfigInfo", [](const ks::IKsConfigInfo& r) {
        TConfigInfo out;
        // Any nonzero flag counts as true.
        out.ShowBorder = r.ShowBorder != 0;
        out.UseColorScheme = r.UseColorScheme != 0;
        out.ImeName = FromHostStr(r.ImeName);
        out.DisplayMode = r.DisplayMode;
        out.LookStyle = r.LookStyle;
        out.ColorScheme = r.ColorScheme;
        return out;
    });
}

TUserInfo TKsApplication::GetUserInfo() const {
    return ReadHostRecord(host_, &ks::IKsApplication::GetUserInfo, "GetUserInfo", [](const ks::IKsUserInfo& r) {
        TUserInfo out;
        out.UserId = r.UserId;
        // The host gives the login date as a day count.
        out.LoginDate = ks::DateTime::fromDays(r.LoginDate);
        out.UserCode = FromHostStr(r.UserCode);
        out.UserName = FromHostStr(r.UserName);
        return out;
    });
}

TPathInfo TKsApplication::GetPathInfo() const {
    return ReadHostRecord(host_, &ks::IKsApplication::GetPathInfo, "GetPathInfo", [](const ks::IKsPathInfo& r) {
        TPathInfo out;
        out.ProgramFolder = FromHostStr(r.ProgramFolder);
        out.WorkFolder = FromHostStr(r.WorkFolder);
        out.TempFolder = FromHostStr(r.TempFolder);
        out.ConfigFolder = FromHostStr(r.ConfigFolder);
        return out;
    });
}

TFontInfo TKsApplication::GetFontInfo() const {
    return ReadHostRecord(host_, &ks::IKsApplication::GetFontInfo, "GetFontInfo", [](const ks::IKSFontInfo& r) {
        TFontInfo out;
        out.FontName = FromHostStr(r.FontName);
        out.UseHostFont = r.UseHostFont != 0;
        out.Size = r.Size;
        out.StyleCode = r.StyleCode;
        return out;
    });
}

std::string TKsApplication::GetHostName() const {
    auto& host = requireHost(host_);
    ks::KsString name;
    HostCheck(&host, host.GetName(name.put()), "GetName");
    return FromHost(name);
}

double TKsApplication::GetHostVersion() const {
    auto& host = requireHost(host_);
    double v = 0;
    HostCheck(&host, host.GetVersion(&v), "GetVersion");
    return v;
}

// --- library connection data -------------------------------------------------

ks::KsHandle TKsApplication::GetConnection() const {
    auto& lib = RequireLibrary("加载核心接口失败。");
    ks::KsHandle h = 0;
    HostCheck(&lib, lib.GetConnection(&h), "GetConnection");
    return h;
}

std::string TKsApplication::GetConnectionString() const {
    auto& lib = RequireLibrary("加载核心接口失败。");
    ks::KsString s;
    HostCheck(&lib, lib.GetConnectionString(s.put()), "GetConnectionString");
    return FromHost(s);
}

int TKsApplication::GetConnectionMode() const {
    auto& lib = RequireLibrary("加载核心接口失败。");
    std::int32_t mode = 0;
    HostCheck(&lib, lib.GetConnectionMode(&mode), "GetConnectionMode");
    return mode;
}

// --- scripts -----------------------------------------------------------------

std::string TKsApplication::GetScript(int no) const {
    // Without a library the script is empty, and FormatScript then formats empty text.
    if (!library_) return {};
    ks::KsString s;
    HostCheck(library_.get(), library_->GetScript(no, s.put()), "GetScript");
    return FromHost(s);
}

std::string TKsApplication::FormatScript(int no, std::span<const ks::Value> args) const {
    const std::string script = GetScript(no);
    try {
        return ks::format(script, args);
    } catch (const ks::Error&) {
        std::string source;
        try {
            source = host_ ? GetHostName() : std::string();
        } catch (const ks::Error&) {
        }
        WriteLog(5, source, script, "提取脚本");
        throw;
    }
}

int TKsApplication::LookupQueryId(std::string_view name) const {
    // The name is quoted for SQL before going into the script's arguments.
    const std::string sql = FormatScript(86, {ks::quoteSql(name)});
    auto query = CreateQuery();
    HostCheck(query.get(), query->SetSQL(ToHost(sql).c_str()), "SetSQL");
    HostCheck(query.get(), query->Open(), "Open");
    ks::KsBool eof = ks::kTrue;
    HostCheck(query.get(), query->GetEof(&eof), "GetEof");
    int id = 0;
    // Without a row the id stays 0. The first row's ID field decides the answer.
    if (!ks::fromKsBool(eof)) {
        ks::KsVariant v{};
        HostCheck(query.get(), query->GetFieldValue(u"ID", &v), "GetFieldValue");
        switch (v.Type) {
            case ks::kVtInt:
            case ks::kVtBool: id = static_cast<int>(v.Int); break;
            case ks::kVtFloat: id = static_cast<int>(v.Float); break;
            // Currency values are divided by 10000. Example: 250000 gives 25.
            case ks::kVtCurrency: id = static_cast<int>(v.Int / 10000); break;
            // Text is parsed whole, so "7 " gives 7 but "7x" gives 0. Any other type also gives 0.
            case ks::kVtString: id = toIntOr(FromHostStr(v.Str), 0); break;
            default: id = 0;
        }
        // The variant is cleared so host-owned data in it is freed before Close.
        ks::variantClear(v);
    }
    query->Close();
    return id;
}

// --- parameters ----------------------------------------------------------------

std::string TKsApplication::ReadParameter(int systemNo, int programNo, int paramNo, int scope) const {
    // Answers empty without a library instead of throwing.
    if (!library_) return {};
    ks::KsString s;
    HostCheck(library_.get(), library_->ReadParameter(systemNo, programNo, paramNo, scope, s.put()),
              "ReadParameter");
    return FromHost(s);
}

void TKsApplication::SaveParameter(int systemNo, int programNo, int paramNo, int scope, std::string_view name,
                                   std::string_view value, std::string_view description) const {
    auto& lib = RequireLibrary("配置信息操作失败.");
    ks::KsBool saved = ks::kFalse;
    HostCheck(&lib,
              lib.SaveParameter(systemNo, programNo, paramNo, scope, ToHost(name).c_str(), ToHost(value).c_str(),
                                ToHost(description).c_str(), &saved),
              "SaveParameter");
    // The call can succeed yet report nothing saved. That case throws with the library's last
    // error appended.
    if (!ks::fromKsBool(saved)) {
        ks::KsString last;
        lib.GetLastError(last.put());
        throw ks::Error("保存配置信息失败." + FromHost(last));
    }
}

int TKsApplication::QueryValue(std::string_view query, std::string& text) const {
    // Cleared first so the caller never sees stale text when the answer is 0 for lack of a
    // library.
    text.clear();
    if (!library_) return 0;
    ks::KsString s;
    std::int32_t answer = 0;
    HostCheck(library_.get(), library_->QueryValue(ToHost(query).c_str(), s.put(), &answer), "QueryValue");
    text = FromHost(s);
    return answer;
}

bool TKsApplication::GetProgramInfo(int command, int& programNo, int& iconNo) const {
    std::string text;
    // Asks ".Programs <module name>;<command>". Only an answer of 1 counts as found.
    const int answer = QueryValue(".Programs " + moduleName_ + ";" + std::to_string(command), text);
    if (answer == 1) {
        const auto pos = text.find(';');
        // Example: text "12;7" gives programNo 12 and iconNo 7. Without a ';' both outputs stay as
        // passed in, though the result is still true.
        if (pos != std::string::npos) {
            programNo = toIntOr(std::string_view(text).substr(0, pos), 0);
            iconNo = toIntOr(std::string_view(text).substr(pos + 1), 0);
        }
    }
    return answer == 1;
}

std::string TKsApplication::GetMD5Text(std::string_view text) const {
    std::string hash;
    // Any answer other than 1 is treated as an unsupported function.
    if (QueryValue(".MD5 " + std::string(text), hash) != 1)
        throw ks::Error("无效的函数。KSLibrary.dll 8.0.0.61 及以上版本支持。");
    return hash;
}

// --- login values ------------------------------------------------------------

std::string TKsApplication::GetLoginValue(std::string_view name) const {
    if (!library_) return {};
    ks::KsString s;
    HostCheck(library_.get(), library_->GetLoginValue(ToHost(name).c_str(), s.put()), "GetLoginValue");
    return FromHost(s);
}

// Login values are text, and non-numeric ones become 0.
int TKsApplication::GetDeptId() const { return toIntOr(GetLoginValue("DeptId"), 0); }
int TKsApplication::GetEmpId() const { return toIntOr(GetLoginValue("Empid"), 0); }
std::string TKsApplication::GetEmpNo() const { return GetLoginValue("EmpNo"); }
std::string TKsApplication::GetEmpName() const { return GetLoginValue("EmpName"); }
int TKsApplication::GetHostId() const { return toIntOr(GetLoginValue("HostId"), 0); }

// --- messages and prompts ----------------------------------------------------

int TKsApplication::ShowMessage(std::string_view text, int flags, int p1, int p2) const {
    // The caption is the host system title. Note that flags moves from second place here to last
    // in ShowMessageCaption.
    return ShowMessageCaption(text, GetSystemInfo().Title, p1, p2, flags);
}

int TKsApplication::ShowMessageCaption(std::string_view text, std::string_view caption, int p1, int p2,
                                       int flags) const {
    auto& host = requireHost(host_);
    const std::u16string captionW = ToHost(caption);
    const std::u16string textW = ToHost(text);
    ks::IKSMsgInfo info{};
    // The active screen owns the message box.
    info.Owner = ActiveScreenHandle();
    info.Reserved0 = p1;
    info.Flags = flags;
    info.Reserved1 = p2;
    // The UTF-16 copies are locals that outlive the host call, so the pointers stored in the
    // record stay valid during it.
    info.Caption = const_cast<char16_t*>(captionW.c_str());
    info.Text = const_cast<char16_t*>(textW.c_str());
    std::int32_t answer = 0;
    HostCheck(&host, host.ShowMessage(&info, &answer), "ShowMessage");
    return answer;
}

bool TKsApplication::InputText(std::string_view caption, std::string_view prompt, bool masked,
                               std::string& value) const {
    auto& host = requireHost(host_);
    // Option 16 follows the masked flag for this one prompt and is set back to 0 on both the
    // normal and the throwing path, before the result is checked.
    HostCheck(&host, host.SetOption(16, masked ? 1 : 0), "SetOption");
    ks::KsBool confirmed = ks::kFalse;
    // The current value goes in as the prompt's starting text and comes back through the same
    // string.
    ks::KsString v(ToHost(value));
    ks::KsResult r;
    try {
        r = host.InputText(ToHost(caption).c_str(), ToHost(prompt).c_str(), v.inout(), &confirmed);
    } catch (...) {
        host.SetOption(16, 0);
        throw;
    }
    host.SetOption(16, 0);
    HostCheck(&host, r, "InputText");
    value = FromHost(v);
    // The host's copy of a masked entry is zeroed before the string is freed. The returned value
    // is already a separate UTF-8 copy.
    if (masked) WipeHostString(v);
    return ks::fromKsBool(confirmed);
}

void TKsApplication::ShowWait(std::string_view text) const {
    auto& host = requireHost(host_);
    // ShowWait, HideWait and RefreshWait differ only in the code passed to WaitMessage.
    HostCheck(&host, host.WaitMessage(1, ToHost(text).c_str()), "WaitMessage");
}

void TKsApplication::HideWait() const {
    auto& host = requireHost(host_);
    HostCheck(&host, host.WaitMessage(2, u""), "WaitMessage");
}

void TKsApplication::RefreshWait() const {
    auto& host = requireHost(host_);
    HostCheck(&host, host.WaitMessage(4, u""), "WaitMessage");
}

void TKsApplication::NotifyForm(int kind, ks::KsHandle handle, std::string_view caption, int value) const {
    auto& host = requireHost(host_);
    const std::u16string captionW = ToHost(caption);
    ks::IKSFormInfo info{};
    info.Kind = kind;
    info.Handle = handle;
    info.Value = value;
    // An empty caption is sent as null, not as an empty string.
    info.Caption = captionW.empty() ? nullptr : const_cast<char16_t*>(captionW.c_str());
    HostCheck(&host, host.NotifyForm(&info), "NotifyForm");
}

// --- log -----------------------------------------------------------------------

void TKsApplication::WriteLog(int level, std::string_view source, std::string_view text,
                              std::string_view action) const {
    // Logging is silently skipped without a library. Each entry carries the module name ahead of
    // the source.
    if (!library_) return;
    HostCheck(library_.get(),
              library_->WriteLog(level, ToHost(moduleName_).c_str(), ToHost(source).c_str(), ToHost(text).c_str(),
                                 ToHost(action).c_str()),
              "WriteLog");
}

// --- host objects ----------------------------------------------------------------

ks::ComPtr<ks::IKsUnknown> TKsApplication::GetHostObject(std::string_view name, int param) const {
    auto& host = requireHost(host_);
    const std::u16string nameW = ToHost(name);
    ks::ComPtr<ks::IKSExtention> service;
    const ks::KsResult r = host.GetService(nameW.c_str(), service.put());
    // A call that succeeds but yields no service is reported as kFail, so a missing service always
    // throws.
    if (ks::failed(r) || !service) HostCheck(&host, ks::failed(r) ? r : ks::kFail, "GetService " + std::string(name));
    ks::ComPtr<ks::IKsUnknown> obj;
    std::int32_t answer = 0;
    // The service is asked with the same name and param. Its answer value is not used.
    HostCheck(service.get(), service->CreateObject(obj.put(), param, nameW.c_str(), &answer), "CreateObject");
    return obj;
}

ks::ComPtr<ks::IKsUnknown> TKsApplication::GetHostObjectAs(std::string_view name, const ks::KsGuid& iid,
                                                          int param) const {
    auto obj = GetHostObject(name, param);
    ks::ComPtr<ks::IKsUnknown> typed;
    // Null only when the object exists but lacks the interface. GetHostObject has already thrown
    // on a missing service or a failed create.
    if (obj && ks::succeeded(obj->QueryInterface(&iid, typed.putVoid())) && typed) return typed;
    return {};
}

ks::ComPtr<ks::IKsUnknown> TKsApplication::GetGridConfig() const {
    return GetHostObjectAs("IKSGridConfig", ks::iid::IKSGridConfig);
}
ks::ComPtr<ks::IKsUnknown> TKsApplication::GetIDCard() const {
    return GetHostObjectAs("IKSIDCard", ks::iid::IKSIDCard);
}
ks::ComPtr<ks::IKsUnknown> TKsApplication::GetDataPicker() const {
    return GetHostObjectAs("IKSDataPicker", ks::iid::IKSDataPicker);
}
ks::ComPtr<ks::IKsUnknown> TKsApplication::GetFindDialog() const {
    return GetHostObjectAs("IKSFindDialog", ks::iid::IKSFindDialog);
}
ks::ComPtr<ks::IKsUnknown> TKsApplication::GetLEDClient() const {
    return GetHostObjectAs("IKSLEDClient", ks::iid::IKSLEDClient);
}

ks::ComPtr<ks::IKSExtention> TKsApplication::LoadComponent(std::string_view name) const {
    auto& host = requireHost(host_);
    ks::ComPtr<ks::IKSExtention> component;
    const ks::KsResult r = host.LoadComponent(ToHost(name).c_str(), component.put());
    if (ks::failed(r) || !component)
        HostCheck(&host, ks::failed(r) ? r : ks::kFail, "LoadComponent " + std::string(name));
    return component;
}

ks::ComPtr<ks::IKSQuery> TKsApplication::CreateQuery() const {
    auto& lib = RequireLibrary("创建可回收的查询表失败.");
    ks::ComPtr<ks::IKSQuery> query;
    const ks::KsResult r = lib.CreateQuery(query.put());
    // Same pattern as GetService: a null query after success is reported as kFail.
    if (ks::failed(r) || !query) HostCheck(&lib, ks::failed(r) ? r : ks::kFail, "CreateQuery");
    return query;
}

ks::ComPtr<ks::IKSXMLDocument> TKsApplication::CreateXMLDocument() const {
    auto& lib = RequireLibrary("创建XML文档管理接口失败.");
    ks::ComPtr<ks::IKSXMLDocument> doc;
    const ks::KsResult r = lib.CreateXMLDocument(doc.put());
    if (ks::failed(r) || !doc) HostCheck(&lib, ks::failed(r) ? r : ks::kFail, "CreateXMLDocument");
    return doc;
}

int TKsApplication::NewId(std::string_view key, int count) const {
    auto& lib = RequireLibrary("加载核心接口失败。");
    std::int32_t id = 0;
    HostCheck(&lib, lib.NewId(ToHost(key).c_str(), count, &id), "NewId");
    return id;
}

std::string TKsApplication::EncryptText(std::string_view key, std::string_view text) const {
    auto& lib = RequireLibrary("加载核心接口失败。");
    ks::KsString s;
    // The text is a clear password more often than not: its copy goes with the call.
    std::u16string clear = ToHost(text);
    const ks::KsResult r = lib.EncryptText(ToHost(key).c_str(), clear.c_str(), s.put());
    // The clear copy is zeroed before the result is checked, so it is wiped whether or not the
    // call failed.
    ks::wipe(clear);
    HostCheck(&lib, r, "EncryptText");
    return FromHost(s);
}

std::string TKsApplication::GetSpellCode(std::string_view text, int kind, int flag) const {
    auto& lib = RequireLibrary("加载核心接口失败。");
    // Kinds above 2 fall back to 1 on libraries older than 2.7. Example: kind 3 with version 2.6
    // goes out as 1, while 2.7 keeps 3.
    if (kind > 2 && LibraryVersion() < 2.7) kind = 1;
    ks::KsString s;
    HostCheck(&lib, lib.GetSpellCode(ToHost(text).c_str(), kind, flag, s.put()), "GetSpellCode");
    return FromHost(s);
}

std::string TKsApplication::GetResourceText(std::string_view name, int param) const {
    if (!library_) return {};
    ks::KsString s;
    HostCheck(library_.get(), library_->GetResourceText(ToHost(name).c_str(), param, s.put()), "GetResourceText");
    return FromHost(s);
}

ks::KsHandle TKsApplication::GetResourceModule() const {
    if (!library_) return 0;
    ks::KsHandle h = 0;
    HostCheck(library_.get(), library_->GetResourceModule(&h), "GetResourceModule");
    return h;
}

std::string TKsApplication::GetVersionText(bool quoted) {
    // The quoted form is ready for SQL text.
    return quoted ? ks::quoteSql(versionText()) : versionText();
}

// --- the global reference ------------------------------------------------------

TKsApplication& KsApp() {
    auto& app = appInstance();
    // Every caller that needs the object goes through here, so use before CreateKsApp or after
    // DestroyKsApp throws.
    if (!app) throw ks::Error("The application object does not exist.");
    return *app;
}

bool KsAppExists() { return static_cast<bool>(appInstance()); }

TKsApplication& CreateKsApp() {
    auto& app = appInstance();
    // Only the first call creates the object and installs the services. Later calls return the
    // same object.
    if (!app) {
        app = std::make_unique<TKsApplication>();
        InstallModuleServices(*app);
    }
    return *app;
}

void DestroyKsApp() {
    auto& app = appInstance();
    if (!app) return;
    // The services free themselves while the object is still reachable (they may
    // log on the way out); the destructor's own Shutdown then finds nothing to do.
    try {
        app->Shutdown();
    } catch (...) {
    }
    // Releasing the object runs its destructor, which also drops the host reference.
    app.reset();
}

}  // namespace ksc
