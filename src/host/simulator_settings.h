#pragma once
// Settings of the host's simulated devices and components, kept in the host's
// parameters (table KsParameter, site-wide values): system kSimulatorSystemNo,
// one program number per simulator, one item per setting. A setting never saved
// reads as its default, so a new site has every simulator on; a site switches one
// off by saving its "Enabled" item as "0".
#include <string>

#include "host/host_core.h"

namespace ks::host {

inline constexpr int kSimulatorSystemNo = 90;

struct SimulatorSetting {
    int program;
    int item;
    const char* name;
    const char* defaultValue;
};

std::string readSimulatorSetting(HostCore& core, const SimulatorSetting& setting);
void saveSimulatorSetting(HostCore& core, const SimulatorSetting& setting, const std::string& value);
// A flag setting: on unless its text is "0".
bool simulatorFlag(HostCore& core, const SimulatorSetting& setting);

}  // namespace ks::host
