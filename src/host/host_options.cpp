#include "host/host_options.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/crypto.h"

namespace ks::host {

std::string secretFilePath(const HostOptions& options) {
    return options.secretFile.empty() ? defaultSecretFile(options.databasePath) : options.secretFile;
}

std::string siteSecretFor(const HostOptions& options) {
    return !options.siteSecret.empty() ? options.siteSecret
                                       : loadDatabaseSecret(options.databasePath, options.secretFile);
}

std::string defaultScriptFolder() {
    if (const char* env = std::getenv("KESTREL_SCRIPTS"); env && *env) return env;
    // share/kestrel/scripts beside the executable's bin folder, as installed
    // (the build tree is laid out the same way).
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "share/kestrel/scripts";
    return (exe.parent_path().parent_path() / "share" / "kestrel" / "scripts").string();
}

}  // namespace ks::host
