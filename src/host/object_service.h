#pragma once
// A named service whose CreateObject makes one new object of one kind (pick
// lists, find dialog, grid settings, printing): the service is registered by
// name and the module queries the object it creates for the interface.
#include <functional>
#include <memory>
#include <string>

#include "host/com_support.h"
#include "host/host_core.h"
#include "kestrel/picker.h"

namespace ks::host {

using ObjectFactory = std::function<IKsUnknown*(const std::shared_ptr<HostCore>&)>;

// Registers service `name`; each CreateObject answers a new object from factory
// (which hands over one reference). With `offered`, the host has the service
// only while it answers true (a simulated device switched off is not there).
void registerObjectService(HostCore& core, const std::string& name, ObjectFactory factory,
                           std::function<bool(HostCore&)> offered = {});

// The pick list, find dialog, grid settings and print services of this host.
void registerPickerServices(HostCore& core);
void registerDataPickerService(HostCore& core);
void registerFindDialogService(HostCore& core);
void registerGridConfigService(HostCore& core);
void registerPrintService(HostCore& core);

}  // namespace ks::host
