// The library as a host loads it: exactly the two entry points are exported, and
// they drive the package through the host interfaces.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "kestrel/exports.h"
#include "module_frame/fake_host.h"
#include "ui/headless_backend.h"

TEST(ModuleLibrary, ExportsOnlyItsEntryPointsAndRunsThroughThem) {
    ks::ui::HeadlessBackend backend;
    ks::ui::ScopedBackend scope(backend);
    fake::Host host;
    void* lib = dlopen(KS_MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto create = reinterpret_cast<ks::CreateInstanceFn>(dlsym(lib, ks::kCreateInstanceSymbol));
    auto release = reinterpret_cast<ks::ReleaseInstanceFn>(dlsym(lib, ks::kReleaseInstanceSymbol));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(dlsym(lib, "_ZN3ksc5KsAppEv"), nullptr);  // ksc::KsApp() stays inside

    for (int round = 0; round < 2; ++round) {  // the host may load the package again
        ks::IKSExtention* package = nullptr;
        ASSERT_EQ(create(&package, &host), ks::kOk);
        ASSERT_NE(package, nullptr);
        ks::KsBool active = ks::kFalse;
        package->GetActive(&active);
        EXPECT_EQ(active, ks::kTrue);
        ks::KsString text;
        std::int32_t answer = 0;
        EXPECT_EQ(package->Execute(-10, 0, text.inout(), &answer), ks::kOk);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(fake::u8(text.view()), "116");
        package->Release();
        EXPECT_EQ(release(), 0);
        EXPECT_EQ(host.refs, 0u);
        EXPECT_EQ(host.library.refs, 0u);
    }
    dlclose(lib);
}
