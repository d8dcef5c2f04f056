// The two functions the library exports. Built into libKSCustomer.so only.
#include "kestrel/exports.h"

#include "module/frame/form_classes.h"
#include "module/frame/ks_application.h"
#include "module/frame/module_entry.h"
#include "module/rules/sad1_form.h"
#include "module/rules/sae1_update_form.h"
#include "module/rules/sam1_form.h"
#include "module/rules/vdn1_form.h"

namespace {
// The application object exists from the moment the library is loaded, and so do
// the screen classes of the commands.
struct TUnitInitialization {
    TUnitInitialization() {
        ksc::RegisterFormClass("Tfrm_SAD1", [] { return std::make_unique<ksc::Tfrm_SAD1>(); });
        ksc::RegisterFormClass("Tfrm_SAM1", [] { return std::make_unique<ksc::Tfrm_SAM1>(); });
        ksc::RegisterFormClass("Tfrm_SAE1_Update", [] { return std::make_unique<ksc::Tfrm_SAE1_Update>(); });
        ksc::RegisterFormClass("Tfrm_VDN1", [] { return std::make_unique<ksc::Tfrm_VDN1>(); });
        try {
            ksc::CreateKsApp();
        } catch (...) {
            // CreateInstance makes it again and reports what fails.
        }
    }
} g_unitInitialization;
}  // namespace

extern "C" ks::KsResult CreateInstance(ks::IKSExtention** Result, ks::IKsApplication* Host) {
    return ksc::CreateModuleInstance(Result, Host);
}

extern "C" std::int32_t ReleaseInstance() { return ksc::ReleaseModuleInstance(); }
