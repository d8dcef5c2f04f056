#pragma once
// The two functions a module library (for example libKSCustomer.so) exports with C
// linkage, and how a host calls them:
//
//   void* lib = dlopen(".../libKSCustomer.so", RTLD_NOW | RTLD_LOCAL);
//   auto create = (ks::CreateInstanceFn)dlsym(lib, ks::kCreateInstanceSymbol);
//   auto release = (ks::ReleaseInstanceFn)dlsym(lib, ks::kReleaseInstanceSymbol);
//   ks::IKSExtention* package = nullptr;
//   create(&package, host);            // package: one reference for the host
//   ... package->GetActive / Execute ...
//   package->Release();                // first the package ...
//   release();                         // ... then the module's application object
//   dlclose(lib);
//
// CreateInstance(Result, Host): Host is the host application, borrowed for the call;
// the module keeps its own reference (AddRef) until ReleaseInstance. Result is in/out:
// when *Result holds an interface the module releases it, then stores its package's
// IKSExtention with one reference for the host. The package is handed over even when
// its start-up failed: GetActive then answers kFalse and GetLastError the reason.
// The answer is kOk when a package was stored, a failure code otherwise.
//
// ReleaseInstance(): releases the module's application object (its services free
// themselves and drop the host references). Answers 0. Called once, after the host
// released the package.
#include <cstdint>

#include "kestrel/interfaces.h"
#include "kestrel/types.h"

namespace ks {
using CreateInstanceFn = KsResult (*)(IKSExtention** Result, IKsApplication* Host);
using ReleaseInstanceFn = std::int32_t (*)();
inline constexpr const char* kCreateInstanceSymbol = "CreateInstance";
inline constexpr const char* kReleaseInstanceSymbol = "ReleaseInstance";
}  // namespace ks

// Declared with default visibility so a module built with -fvisibility=hidden
// exports exactly these two.
extern "C" {
__attribute__((visibility("default"))) ks::KsResult CreateInstance(ks::IKSExtention** Result,
                                                                   ks::IKsApplication* Host);
__attribute__((visibility("default"))) std::int32_t ReleaseInstance();
}
