// The two functions the library exports. Built into libKSCustomer.so only.
#include "kestrel/exports.h"

#include "module/frame/ks_application.h"
#include "module/module_entry.h"
#include "module/screen_catalogue.h"

namespace {
// The application object exists from the moment the library is loaded, and so do
// the screen classes of the commands.
struct TUnitInitialization {
    TUnitInitialization() {
        ksc::RegisterScreenClasses();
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
