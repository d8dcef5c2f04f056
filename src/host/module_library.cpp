/*
 * Wraps a module shared library opened with dlopen. The constructor resolves the two exported
 * entry points or throws, after closing the library again if either is missing. createInstance
 * calls the create entry with the host, and releaseInstance, or else the destructor, calls the
 * release entry. The release runs before dlclose, because the module's code must still be loaded
 * when it runs.
 */
#include "host/module_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "base/error.h"

namespace ks::host {

ModuleLibrary::ModuleLibrary(const std::string& path) : path_(path) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call into the module.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = ::dlerror();
        throw Error("加载模块 " + path + " 失败: " + (e ? e : "未知错误"));
    }
    create_ = reinterpret_cast<CreateInstanceFn>(::dlsym(handle_, kCreateInstanceSymbol));
    release_ = reinterpret_cast<ReleaseInstanceFn>(::dlsym(handle_, kReleaseInstanceSymbol));
    if (!create_ || !release_) {
        ::dlclose(handle_);
        handle_ = nullptr;
        throw Error("模块 " + path + " 没有导出 CreateInstance 和 ReleaseInstance.");
    }
}

ModuleLibrary::~ModuleLibrary() {
    if (created_) releaseInstance();
    if (handle_) ::dlclose(handle_);
}

ComPtr<IKSExtention> ModuleLibrary::createInstance(IKsApplication* host) {
    IKSExtention* raw = nullptr;
    const KsResult hr = create_(&raw, host);
    // Set before the result is checked, so ReleaseInstance still runs, at most once, even when the
    // create call failed or stored no package.
    created_ = true;
    auto package = ComPtr<IKSExtention>::adopt(raw);
    if (failed(hr) || !package) throw Error("模块 " + path_ + " 的 CreateInstance 没有返回接口.");
    return package;
}

int ModuleLibrary::releaseInstance() {
    if (!created_) return 0;
    created_ = false;
    return release_();
}

std::string defaultModulePath(const std::string& programFolder) {
    if (const char* env = std::getenv("KESTREL_MODULE"); env && *env) return env;
    namespace fs = std::filesystem;
    const fs::path beside = fs::path(programFolder) / ".." / "lib" / "libKSCustomer.so";
    std::error_code ec;
    if (fs::exists(beside, ec)) return fs::weakly_canonical(beside, ec).string();
    return std::string(KS_BUILD_LIBRARY_DIR) + "/libKSCustomer.so";
}

}  // namespace ks::host
