/*
 * Keeps one privileges object per process in a function-local static owner, which
 * PrivilegesCallback creates on the start event and frees on release, and which RequirePrivileges
 * also makes on demand. Each check first calls Service(), which looks up the host's IKSPrivileges
 * object once and caches it. It then hands the code or name to the host and converts the host's
 * answer. Without the service, every check answers 0 or false.
 */
#include "module/frame/privileges.h"

#include <memory>

#include "base/format.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "ui/action.h"

namespace ksc {

namespace {
// A function-local static, so the owner is built on first call; KsPrivileges, RequirePrivileges
// and the callback all read or reset this one pointer.
std::unique_ptr<TKsPrivileges>& instance() {
    static std::unique_ptr<TKsPrivileges> p;
    return p;
}
const char* truthText(bool b) { return b ? "True" : "False"; }
}  // namespace

ks::IKSPrivileges* TKsPrivileges::Service() {
    // asked_ makes the lookup happen at most once: after a failed lookup service_ stays null and
    // later calls return null without asking the host again.
    if (!asked_) {
        asked_ = true;
        try {
            service_ = KsApp().GetHostObjectAs<ks::IKSPrivileges>("IKSPrivileges");
        } catch (const std::exception&) {
            service_ = nullptr;
        }
    }
    return service_.get();
}

int TKsPrivileges::CheckPrivilege(int code, std::string_view module) {
    ks::IKSPrivileges* svc = Service();
    if (!svc) return 0;
    const std::string mod = module.empty() ? KsApp().ModuleName() : std::string(module);
    std::int32_t answer = 0;
    HostCheck(svc, svc->CheckPrivilege(code, ToHost(mod).c_str(), -1, &answer), "CheckPrivilege");
    return answer;
}

bool TKsPrivileges::HasPrivilege(std::string_view name, bool mustExist) {
    ks::IKSPrivileges* svc = Service();
    if (!svc) return false;
    const std::u16string nameW = ToHost(name);
    // The existence check comes first, so an unknown name answers false without HasPrivilege being
    // asked.
    if (mustExist) {
        ks::KsBool exists = ks::kFalse;
        HostCheck(svc, svc->PrivilegeExists(nameW.c_str(), &exists), "PrivilegeExists");
        if (!ks::fromKsBool(exists)) return false;
    }
    ks::KsBool answer = ks::kFalse;
    HostCheck(svc, svc->HasPrivilege(nameW.c_str(), &answer), "HasPrivilege");
    return ks::fromKsBool(answer);
}

void TKsPrivileges::ApplyPrivileges(ks::ui::ActionList& actions) {
    TKsApplication& app = KsApp();
    const bool debug = app.DebugMode();
    for (ks::ui::Action* action : actions.actions()) {
        // Hidden actions are skipped, so this pass can only hide actions and never shows one that
        // was already hidden.
        if (!action->visible()) continue;
        const bool granted = HasPrivilege(action->name());
        if (debug)
            app.WriteLog(0, "权限",
                         ks::format("%s:%s -> %s", {action->name(), truthText(action->visible()), truthText(granted)}),
                         "设置权限节点");
        action->setVisible(granted);
    }
}

TKsPrivileges* KsPrivileges() { return instance().get(); }

TKsPrivileges& RequirePrivileges() {
    if (!instance()) instance() = std::make_unique<TKsPrivileges>();
    return *instance();
}

void PrivilegesCallback(int event) {
    // A start event that finds an object, e.g. one made earlier by RequirePrivileges, keeps it.
    if (event == evStart && !instance()) instance() = std::make_unique<TKsPrivileges>();
    else if (event == evRelease) instance().reset();
}

}  // namespace ksc
