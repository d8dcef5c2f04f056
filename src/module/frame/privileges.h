#pragma once
// The privileges object: the user's rights as the host's "IKSPrivileges" service
// answers them. Created by the start event, freed by the release event.
#include <string>
#include <string_view>

#include "kestrel/interfaces.h"

namespace ks::ui {
class ActionList;
}

namespace ksc {

class TKsPrivileges {
public:
    TKsPrivileges() = default;

    // 1 when the user may open command `code` of `module` (the module name when
    // empty); 0 without the host service.
    int CheckPrivilege(int code, std::string_view module = {});
    // With mustExist, false unless the privilege node exists; otherwise the host's
    // answer for the name.
    bool HasPrivilege(std::string_view name, bool mustExist = false);
    // Every visible action of the list becomes visible only when the user holds the
    // privilege of its name; with the library's debug mode each decision is logged.
    void ApplyPrivileges(ks::ui::ActionList& actions);

    // The host service, asked for once on first use (empty when the host has none).
    ks::IKSPrivileges* Service();

private:
    ks::ComPtr<ks::IKSPrivileges> service_;
    bool asked_ = false;
};

// The module's privileges object; null outside start and release.
TKsPrivileges* KsPrivileges();
// The privileges object, made on first use when the start event has not made it.
TKsPrivileges& RequirePrivileges();
// The application callback that creates (event 0) and frees (event 1) it.
void PrivilegesCallback(int event);

}  // namespace ksc
