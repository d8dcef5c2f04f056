#include "host/host_options.h"

#include <cstdlib>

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
    return KS_DEFAULT_SCRIPT_DIR;
}

}  // namespace ks::host
