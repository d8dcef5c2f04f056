#pragma once
// The privileges service ("IKSPrivileges"): rights of the signed-in user, stored
// in KsPrivilege / KsUserPrivilege. An admin user holds every right; a command
// needs a grant; a named node (an action) restricts only when it exists.
#include "host/host_core.h"

namespace ks::host {

void registerPrivilegesService(HostCore& core);

}  // namespace ks::host
