#pragma once
// TKsApplication: the module's single application object. It holds the host
// application and the host services library and wraps every host service the
// module uses in a plain operation. Screens and services reach it through KsApp().
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/value.h"
#include "kestrel/interfaces.h"
#include "kestrel/xml.h"

namespace ksc {

// Events sent to the module's services.
enum TKsAppEvent : int { evStart = 0, evRelease = 1, evMayClose = 2 };
using TKsAppCallback = void (*)(int event);

// Host records as the module reads them (UTF-8 texts).
struct TSystemInfo {
    std::string Title;
    ks::KsHandle Application = 0;
    ks::KsHandle Icon = 0;
    ks::KsHandle MainWindow = 0;
    ks::KsHandle Container = 0;
};
struct TConfigInfo {
    bool ShowBorder = false;
    bool UseColorScheme = false;
    std::string ImeName;
    int DisplayMode = 0;
    int LookStyle = 0;
    int ColorScheme = 0;
};
struct TUserInfo {
    int UserId = 0;
    ks::DateTime LoginDate;
    std::string UserCode;
    std::string UserName;
};
struct TPathInfo {
    std::string ProgramFolder;
    std::string WorkFolder;
    std::string TempFolder;
    std::string ConfigFolder;
};
struct TFontInfo {
    std::string FontName;
    bool UseHostFont = false;
    int Size = 9;
    int StyleCode = 0;  // 0 regular, 1 italic, 2 bold, 3 bold italic
};

// The version text of a file version "a.b.c.d": up to four parts read as integers
// (0 when not a number, missing parts 0), each as "%.4d"; an empty text keeps
// "0000.0000.0000.0000".
std::string FormatVersionText(std::string_view fileVersion);

class TKsApplication {
public:
    // Fixes the process-wide formats and reads the module's file version.
    TKsApplication();
    // Shutdown (harmless when done already) and drops the host.
    ~TKsApplication();
    TKsApplication(const TKsApplication&) = delete;
    TKsApplication& operator=(const TKsApplication&) = delete;

    // --- lifecycle ---
    void SetHost(ks::IKsApplication* host);
    bool HostAttached() const { return static_cast<bool>(host_); }
    ks::IKsApplication* Host() const { return host_.get(); }
    void Start();
    void AttachLibrary();
    void Shutdown();
    bool Terminated() const { return terminated_; }
    void SetTerminated(bool value);
    void RegisterCallback(TKsAppCallback proc);
    void NotifyMayClose();

    const std::string& ModuleName() const { return moduleName_; }
    void SetModuleName(std::string name) { moduleName_ = std::move(name); }

    bool LibraryAttached() const { return static_cast<bool>(library_); }
    ks::IKSLibrary2* Library() const { return library_.get(); }
    double LibraryVersion() const;
    bool DebugMode() const;

    // --- host records ---
    TSystemInfo GetSystemInfo() const;
    TConfigInfo GetConfigInfo() const;
    TUserInfo GetUserInfo() const;
    TPathInfo GetPathInfo() const;
    TFontInfo GetFontInfo() const;
    std::string GetHostName() const;  // the host's product name
    double GetHostVersion() const;

    // --- library connection data ---
    ks::KsHandle GetConnection() const;
    std::string GetConnectionString() const;
    int GetConnectionMode() const;

    // --- scripts ---
    std::string GetScript(int no) const;
    std::string FormatScript(int no, std::span<const ks::Value> args) const;
    std::string FormatScript(int no, std::initializer_list<ks::Value> args) const {
        return FormatScript(no, std::span<const ks::Value>(args.begin(), args.size()));
    }
    int LookupQueryId(std::string_view name) const;

    // --- parameters ---
    std::string ReadParameter(int systemNo, int programNo, int paramNo, int scope) const;
    void SaveParameter(int systemNo, int programNo, int paramNo, int scope, std::string_view name,
                       std::string_view value, std::string_view description) const;
    int QueryValue(std::string_view query, std::string& text) const;
    bool GetProgramInfo(int command, int& programNo, int& iconNo) const;
    std::string GetMD5Text(std::string_view text) const;

    // --- login values ---
    std::string GetLoginValue(std::string_view name) const;
    int GetDeptId() const;
    int GetEmpId() const;
    std::string GetEmpNo() const;
    std::string GetEmpName() const;
    int GetHostId() const;

    // --- messages and prompts ---
    int ShowMessage(std::string_view text, int flags, int p1 = 0, int p2 = 0) const;
    int ShowMessageCaption(std::string_view text, std::string_view caption, int p1, int p2, int flags) const;
    bool InputText(std::string_view caption, std::string_view prompt, bool masked, std::string& value) const;
    void ShowWait(std::string_view text) const;
    void HideWait() const;
    void RefreshWait() const;
    void NotifyForm(int kind, ks::KsHandle handle, std::string_view caption = {}, int value = 0) const;

    // --- log ---
    void WriteLog(int level, std::string_view source, std::string_view text, std::string_view action) const;

    // --- host objects ---
    // The object the named host service creates; throws with the host's text when
    // the service is missing or refuses.
    ks::ComPtr<ks::IKsUnknown> GetHostObject(std::string_view name, int param) const;
    // The host object cast to interface iid; empty when it does not support it.
    ks::ComPtr<ks::IKsUnknown> GetHostObjectAs(std::string_view name, const ks::KsGuid& iid, int param = 0) const;
    template <class T>
    ks::ComPtr<T> GetHostObjectAs(std::string_view name, int param = 0) const {
        auto obj = GetHostObjectAs(name, T::kIID, param);
        return ks::ComPtr<T>(static_cast<T*>(obj.get()));
    }
    ks::ComPtr<ks::IKsUnknown> GetGridConfig() const;
    ks::ComPtr<ks::IKsUnknown> GetIDCard() const;
    ks::ComPtr<ks::IKsUnknown> GetDataPicker() const;
    ks::ComPtr<ks::IKsUnknown> GetFindDialog() const;
    ks::ComPtr<ks::IKsUnknown> GetLEDClient() const;
    // A named host component ("KS.System" ...), driven through Execute.
    ks::ComPtr<ks::IKSExtention> LoadComponent(std::string_view name) const;
    ks::ComPtr<ks::IKSQuery> CreateQuery() const;
    ks::ComPtr<ks::IKSXMLDocument> CreateXMLDocument() const;

    int NewId(std::string_view key, int count = 1) const;
    std::string EncryptText(std::string_view key, std::string_view text) const;
    std::string GetSpellCode(std::string_view text, int kind, int flag = 0) const;
    std::string GetResourceText(std::string_view name, int param = 0) const;
    ks::KsHandle GetResourceModule() const;
    static std::string GetVersionText(bool quoted = false);
    bool IsLibraryModule() const { return !libraryModeForbidden_; }
    void SetLibraryModeForbidden(bool value) { libraryModeForbidden_ = value; }

    // The value command -9 stores; nothing reads it.
    int HostParam() const { return hostParam_; }
    void SetHostParam(int value) { hostParam_ = value; }

private:
    void Broadcast(int event) const;
    ks::IKSLibrary2& RequireLibrary(const char* failureText) const;

    ks::ComPtr<ks::IKsApplication> host_;
    ks::ComPtr<ks::IKSLibrary2> library_;
    std::vector<TKsAppCallback> callbacks_;
    std::string moduleName_ = "Kestrel";
    bool terminated_ = false;
    bool libraryModeForbidden_ = false;
    int hostParam_ = 0;
};

// The module's application object. KsApp() throws ks::Error when it does not exist.
TKsApplication& KsApp();
bool KsAppExists();
// Creates the application object (and registers the module's services on it);
// does nothing when it exists.
TKsApplication& CreateKsApp();
// Subscribes the module's shared services to a new application object's events,
// in the order they must be created on the start event. The library's
// composition root supplies it (module_services.cpp), so that the frame needs
// none of the subsystems it starts.
void InstallModuleServices(TKsApplication& app);
// Destroys the application object (ReleaseInstance).
void DestroyKsApp();

}  // namespace ksc
