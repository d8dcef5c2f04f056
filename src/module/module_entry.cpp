/*
 * Implements the module's two exported entry points. Creation hands the host to the application
 * object, builds the case package and registers its screen commands. When the package is active,
 * it also records the journaled refunds, then passes the package out through *result. Release
 * destroys the application object and clears the UI exception handler.
 */
#include "module/module_entry.h"

#include "module/frame/case_package.h"
#include "module/frame/ks_application.h"
#include "module/refunds/refund_journal.h"
#include "module/screen_catalogue.h"
#include "ui/application.h"

namespace ksc {

ks::KsResult CreateModuleInstance(ks::IKSExtention** result, ks::IKsApplication* host) {
    if (!result) return ks::kPointer;
    try {
        TKsApplication& app = CreateKsApp();
        app.SetHost(host);
        TCasePackageEx* package = TCasePackageEx::Create(kModuleName, kModuleNumber, kHostProductName);
        // The ComPtr holds the package's reference while the later steps run, so a throw leaves
        // the package to it; detach then passes that reference to *result.
        ks::ComPtr<ks::IKSExtention> hold(package);
        RegisterScreenCommands(*package);
        // Online refunds made while their records could not be written are
        // recorded now that the database is connected again.
        if (package->Active()) RecordJournaledRefunds();
        // The old pointer is cleared from *result before it is released, so *result never names a
        // released object.
        if (ks::IKSExtention* old = *result) {
            *result = nullptr;
            old->Release();
        }
        *result = hold.detach();
        return ks::kOk;
    } catch (const std::bad_alloc&) {
        return ks::kOutOfMemory;
    } catch (...) {
        return ks::kFail;
    }
}

std::int32_t ReleaseModuleInstance() {
    DestroyKsApp();
    ks::ui::application().onException = nullptr;
    return 0;
}

}  // namespace ksc
