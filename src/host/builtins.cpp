#include "host/host.h"
#include "host/privileges.h"

namespace ks::host {

void registerBuiltins(HostCore& core) {
    registerPrivilegesService(core);
}

}  // namespace ks::host
