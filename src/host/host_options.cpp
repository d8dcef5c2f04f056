#include "host/host_options.h"

#include <cstdlib>

namespace ks::host {

std::string defaultScriptFolder() {
    if (const char* env = std::getenv("KESTREL_SCRIPTS"); env && *env) return env;
    return KS_DEFAULT_SCRIPT_DIR;
}

}  // namespace ks::host
