#pragma once
// A module library loaded with dlopen and its two exported functions.
#include <string>

#include "kestrel/kestrel.h"

namespace ks::host {

class ModuleLibrary {
public:
    // Loads the library and finds CreateInstance and ReleaseInstance. Throws
    // ks::Error with the loader's text when either fails.
    explicit ModuleLibrary(const std::string& path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const std::string& path() const { return path_; }

    // CreateInstance(&package, host). Throws ks::Error when it answers a failure
    // or stores no package.
    ComPtr<IKSExtention> createInstance(IKsApplication* host);
    // ReleaseInstance(), at most once.
    int releaseInstance();

private:
    std::string path_;
    void* handle_ = nullptr;
    CreateInstanceFn create_ = nullptr;
    ReleaseInstanceFn release_ = nullptr;
    bool created_ = false;
};

// libKSCustomer.so next to this build: <program folder>/../lib, else the build's
// library folder; KESTREL_MODULE overrides both.
std::string defaultModulePath(const std::string& programFolder);

}  // namespace ks::host
