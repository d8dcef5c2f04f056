/*
 * Keeps a HostCore with its builtins, the application object handed to modules, and at most one
 * loaded module library with its package instance. execute passes commands to the package,
 * converting text between UTF-8 and UTF-16 and flushing log rows that are due.
 */
#include "host/host.h"

#include "base/error.h"
#include "host/application.h"
#include "host/com_support.h"

namespace ks::host {

Host::Host(HostOptions options, std::shared_ptr<HostUi> ui)
    : core_(HostCore::create(std::move(options), std::move(ui))) {
    registerBuiltins(*core_);
    app_ = createApplication(core_);
}

Host::~Host() { unloadModule(); }

void Host::loadModule(const std::string& path) {
    unloadModule();
    library_ = std::make_unique<ModuleLibrary>(path);
    try {
        // If creating the instance throws, the library is released before rethrowing, leaving no
        // module loaded.
        package_ = library_->createInstance(app_.get());
    } catch (...) {
        library_.reset();
        throw;
    }
}

bool Host::packageActive() {
    if (!package_) return false;
    KsBool active = kFalse;
    // Also false when GetActive itself fails.
    return succeeded(package_->GetActive(&active)) && fromKsBool(active);
}

std::string Host::packageLastError() {
    if (!package_) return {};
    KsString text;
    if (failed(package_->GetLastError(text.put()))) return {};
    return utf16ToUtf8(text.view());
}

ExecuteResult Host::execute(int command, int param, const std::string& text) {
    if (!package_) throw Error("没有加载模块.");
    KsString inout(utf8ToUtf16(text));
    std::int32_t answer = 0;
    ExecuteResult r;
    r.call = package_->Execute(command, param, inout.inout(), &answer);
    core_->log().flushDue();  // the log table catches up once its oldest row has waited long enough
    r.answer = answer;
    r.text = utf16ToUtf8(inout.view());
    return r;
}

void Host::unloadModule() {
    // The package goes first, because its code lives in the library being unloaded.
    package_.reset();
    library_.reset();  // ReleaseInstance, then dlclose
    core_->log().flush();
}

}  // namespace ks::host
