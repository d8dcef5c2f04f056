#pragma once
// Settings of the host's simulated devices and components, kept in the host's
// parameters (table KsParameter, site-wide values): system kSimulatorSystemNo,
// one program number per simulator, one item per setting. A setting never saved
// reads as its default, so a new site has every simulator on; a site switches one
// off by saving its "Enabled" item as "0".
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A list setting names name: its items are separated by ';' or ',', blanks
// around them ignored, compared without regard to case.
bool settingLists(const std::string& list, std::string_view name);

// The simulators by name and their settings, so that scripts set them by name
// ("kestrel drive": simulator NAME SETTING VALUE). Registering a name again
// replaces its settings. Names compare without regard to case.
void registerSimulator(const std::string& name, std::initializer_list<SimulatorSetting> settings);
// The setting; none when the simulator or its setting is unknown.
std::optional<SimulatorSetting> findSimulatorSetting(std::string_view simulator, std::string_view setting);
struct SimulatorEntry {
    std::string name;
    std::vector<SimulatorSetting> settings;
};
// Every registered simulator, by name.
std::vector<SimulatorEntry> registeredSimulators();
// "Name: Setting, Setting ..." per simulator, for messages that list what exists.
std::vector<std::string> simulatorSettingNames();

}  // namespace ks::host
