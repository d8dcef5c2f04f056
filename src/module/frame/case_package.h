#pragma once
// The package the host drives: TKSExtentionAdapter turns each IKSExtention call
// into a virtual operation, TCasePackage is the command registry (commands, form
// classes, open screens), TCasePackageEx adds the module's command hook for the
// account editor service (commands 10 to 15).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/interfaces.h"
#include "kestrel/xml.h"

namespace ks::ui {
class Form;
}

namespace ksc {

// One registered command.
struct TDllRegFormClass {
    std::uint16_t Command = 0;  // 65535: a separator line in the command list
    std::string FormClass;      // empty for a separator
    std::string Caption;
    std::uint8_t Listed = 0;
    std::string Description;
    std::int32_t Tag = 0;
};

inline constexpr std::uint16_t kSeparatorCommand = 65535;

class TKSExtentionAdapter : public ks::IKSExtention {
public:
    // IKsUnknown
    ks::KsResult QueryInterface(const ks::KsGuid* iid, void** obj) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    // IKSInterface
    ks::KsResult GetVersion(double* version) override;
    ks::KsResult GetName(ks::KsStr* name) override;
    ks::KsResult GetLastError(ks::KsStr* text) override;
    // IKSExtention
    ks::KsResult GetInstance(ks::KsHandle* module) override;
    ks::KsResult GetActive(ks::KsBool* active) override;
    ks::KsResult Execute(std::int32_t command, std::int32_t param, ks::KsStr* text, std::int32_t* answer) override;
    ks::KsResult CreateObject(ks::IKsUnknown** obj, std::int32_t param, ks::KsStrIn name,
                              std::int32_t* answer) override;

    bool Active() const { return active_; }
    const std::string& Name() const { return name_; }
    int ModuleNumber() const { return moduleNumber_; }
    const std::string& LastError() const { return lastError_; }
    double Version() const { return version_; }
    int DisplayMode() const { return displayMode_; }
    bool CanCloseGranted() const { return canCloseGranted_; }
    bool ClosingNotified() const { return closingNotified_; }
    int HostParam() const { return hostParam_; }

    // Stores text as LastError and answers code.
    int SetLastError(int code, std::string text);

    // Virtual operations, in slot order.
    virtual void Initialize();
    virtual void Finalize();
    virtual bool NeedVersionCheck() { return true; }
    virtual void RefreshSettings(int& result, int kind);
    virtual void Dispatch(int& result, int command, int param, std::string& text);
    virtual void CreateNamedObject(int& result, ks::IKsUnknown** obj, int param, std::string_view name);
    virtual void GetFormList(int& result, std::string& text) = 0;
    virtual void GetOpenForms(int& result, std::string& text) = 0;
    virtual void ExecuteDefault(int& result, int param, std::string& text);
    virtual void OpenCommand(int& result, int command, int param, std::string& text) = 0;
    virtual void QueryState(int& result) { result = 0; }
    virtual void QueryCanClose(int& result);
    virtual void BeforeClose() {}

protected:
    TKSExtentionAdapter(std::string name, int moduleNumber, std::string productName);
    virtual ~TKSExtentionAdapter();
    // Start-up: the host checks, the application object's start, Initialize.
    // Runs once, right after construction (virtual operations work by then).
    void StartUp();

    double version_ = 1.0;
    int displayMode_ = 0;

private:
    // Finalize (when active), then the application object terminates and its
    // services free themselves; then the object is deleted.
    void Destroy();

    std::atomic<std::uint32_t> refs_{0};
    bool active_ = false;
    std::string name_;
    int moduleNumber_;
    std::string productName_;
    std::string lastError_;
    bool canCloseGranted_ = false;
    bool closingNotified_ = false;
    int hostParam_ = 0;
};

class TCasePackage : public TKSExtentionAdapter {
public:
    static constexpr double kRegistryVersion = 2.8;

    void Initialize() override;
    void Finalize() override;
    void RefreshSettings(int& result, int kind) override;
    void GetFormList(int& result, std::string& text) override;
    void GetOpenForms(int& result, std::string& text) override;
    void OpenCommand(int& result, int command, int param, std::string& text) override;

    virtual int HandleCommand(int command, int param, std::string& text);
    ks::ui::Form* FindOpenForm(std::string_view className) const;
    const TDllRegFormClass* GetFormClass(int command) const;
    // Called after the command list is built, before its text is taken.
    virtual void FormListBuilt(ks::IKSXMLDocument& document, ks::TKSXMLNode& root);
    void RegisterCommand(std::uint16_t command, std::string formClass, std::string caption, bool listed,
                         std::string description);
    TDllRegFormClass* SetCommandTag(int command, std::int32_t value);
    void RemoveForm(ks::ui::Form* form);
    int AddForm(ks::ui::Form* form);

    // Shows a screen the registry created: modally for dialogs (and alpha-blend
    // value 99, or Param 1), otherwise embedded; answers the command result.
    int ShowCommandForm(ks::ui::Form& screen, int param, std::string& text);

    const std::vector<TDllRegFormClass>& Commands() const { return commands_; }
    const std::vector<ks::ui::Form*>& OpenForms() const { return openForms_; }

protected:
    TCasePackage(std::string name, int moduleNumber, std::string productName);
    ~TCasePackage() override;

private:
    void RefreshKind(int kind);

    std::vector<TDllRegFormClass> commands_;
    std::vector<ks::ui::Form*> openForms_;
};

// The account editor as a service for other modules: command 10 to 15 with a
// key=value request; answers 1 (Text = the reply), 2 cancelled, 0 for any other
// command. Installed by the account editor.
using TAccountServiceHandler = int (*)(int command, std::string& text);
void SetAccountServiceHandler(TAccountServiceHandler handler);

class TCasePackageEx : public TCasePackage {
public:
    // Creates the package and runs its start-up; the caller takes the first
    // reference.
    static TCasePackageEx* Create(std::string name, int moduleNumber, std::string productName);

    int HandleCommand(int command, int param, std::string& text) override;

protected:
    using TCasePackage::TCasePackage;
};

// The living package, or null.
TCasePackage* CasePackage();

// The full path of the module's own library file.
std::string ModuleFilePath();

}  // namespace ksc
