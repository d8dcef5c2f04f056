#pragma once
// A running host: its core services, the application object it hands to modules,
// and at most one loaded module with its package.
#include <memory>
#include <optional>
#include <string>

#include "host/host_core.h"
#include "host/module_library.h"

namespace ks::host {

// Registers the services and components this build offers (privileges, XML
// documents, "KS.System" ...). Anything else answers "not available".
void registerBuiltins(HostCore& core);

struct ExecuteResult {
    KsResult call = kOk;  // the interface call's own result
    int answer = 0;       // Execute's answer
    std::string text;     // the text after the call
};

class Host {
public:
    // Throws ks::Error when the core cannot start (database, unknown user).
    Host(HostOptions options, std::shared_ptr<HostUi> ui);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HostCore& core() { return *core_; }
    const std::shared_ptr<HostCore>& corePtr() const { return core_; }
    IKsApplication* application() const { return app_.get(); }

    // Loads the module library and calls CreateInstance. Throws ks::Error when
    // the library cannot be loaded or hands back no package; a package whose
    // start-up failed is kept (packageActive() false).
    void loadModule(const std::string& path);
    bool moduleLoaded() const { return package_ != nullptr; }
    IKSExtention* package() const { return package_.get(); }
    bool packageActive();
    std::string packageLastError();
    ExecuteResult execute(int command, int param, const std::string& text);
    // Releases the package, then calls ReleaseInstance and unloads the library.
    void unloadModule();

private:
    std::shared_ptr<HostCore> core_;
    ComPtr<IKsApplication> app_;
    std::unique_ptr<ModuleLibrary> library_;
    ComPtr<IKSExtention> package_;
};

}  // namespace ks::host
