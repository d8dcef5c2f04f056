/*
 * Holds the one core data port for the process: null until SetCoreDataPort stores one, and each
 * later call replaces it.
 */
#include "module/frame/core_data_port.h"

namespace ksc {

namespace {
TCoreDataPort* g_port = nullptr;
}

TCoreDataPort* CoreDataPort() { return g_port; }
void SetCoreDataPort(TCoreDataPort* port) { g_port = port; }

}  // namespace ksc
