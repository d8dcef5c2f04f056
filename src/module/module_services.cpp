#include "module/data/core_dm.h"
#include "module/data/data_picker.h"
#include "module/devices/device_instances.h"
#include "module/frame/ks_application.h"
#include "module/frame/ks_res.h"
#include "module/frame/privileges.h"
#include "module/insurance/kssi_adapter.h"
#include "module/member/account_editor_state.h"
#include "module/rules/member_settings.h"

namespace ksc {

// The start event creates the services in this order and the release event frees
// them in the same order: resources, the data picker and print package, the
// privileges object, the core data module (which loads its image lists from the
// resources), the settings cache (dropped, so that each module life loads it
// anew), the account editor's module-wide values (likewise). Each subsystem
// adds its callback at its place in this list.
void InstallModuleServices(TKsApplication& app) {
    app.RegisterCallback(ResourcesCallback);
    app.RegisterCallback(DataPickerCallback);
    app.RegisterCallback(PrivilegesCallback);
    app.RegisterCallback(CoreDMCallback);
    app.RegisterCallback(MemberSettingsCallback);
    app.RegisterCallback(KSSIAdapterCallback);
    app.RegisterCallback(DevicesCallback);
    app.RegisterCallback(AccountEditorCallback);
}

}  // namespace ksc
