#pragma once
// The device and service adapters the module keeps while it runs, freed on the
// application object's release event (DevicesCallback).
namespace ksc {

class TCommonNetPos;
class TCommonHttpCmd;
class TKSBusinessProcessesQualityControl;

// The application object's event handler: the release event frees the terminal
// and display adapters (the display leaves and closes) and the service adapters.
void DevicesCallback(int event);

namespace devices_detail {
// The kept adapter slots of the service adapters (net_services.cpp).
void FreeNetServices();
}  // namespace devices_detail

}  // namespace ksc
