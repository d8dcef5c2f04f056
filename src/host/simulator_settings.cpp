#include "host/simulator_settings.h"

namespace ks::host {

std::string readSimulatorSetting(HostCore& core, const SimulatorSetting& setting) {
    const std::string value = core.store().readParameter(kSimulatorSystemNo, setting.program, setting.item, 0, 0);
    if (!value.empty()) return value;
    // An empty saved value and a value never saved differ only for defaults.
    const Value saved = core.db().scalar(
        "SELECT COUNT(*) FROM KsParameter WHERE SystemNo = ? AND ProgramNo = ? AND ParamNo = ? AND UserId = 0",
        {Value(kSimulatorSystemNo), Value(setting.program), Value(setting.item)});
    return saved.asInt() > 0 ? std::string() : std::string(setting.defaultValue);
}

void saveSimulatorSetting(HostCore& core, const SimulatorSetting& setting, const std::string& value) {
    core.store().saveParameter(kSimulatorSystemNo, setting.program, setting.item, 0, 0, setting.name, value,
                               "模拟设备设置", core.clock().now());
}

bool simulatorFlag(HostCore& core, const SimulatorSetting& setting) {
    return readSimulatorSetting(core, setting) != "0";
}

}  // namespace ks::host
