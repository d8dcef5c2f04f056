#include "host/host_options.h"

#include <cstdlib>

#include "host/crypto.h"

namespace ks::host {

std::string secretFilePath(const HostOptions& options) {
    return options.secretFile.empty() ? options.databasePath + ".key" : options.secretFile;
}

std::string siteSecretFor(const HostOptions& options) {
    return !options.siteSecret.empty() ? options.siteSecret : loadOrCreateSecretFile(secretFilePath(options));
}

std::string defaultScriptFolder() {
    if (const char* env = std::getenv("KESTREL_SCRIPTS"); env && *env) return env;
    return KS_DEFAULT_SCRIPT_DIR;
}

}  // namespace ks::host
