/*
 * Reads and saves simulator settings as site-wide host parameters under system kSimulatorSystemNo
 * with user 0. It also keeps a process-wide registry of simulators and their settings. The
 * registry is a function-local static map keyed by upper-case name, and it is reached only under
 * its mutex. Because the statics are created on first use, registration works even from other
 * files' static initialisation.
 */
#include "host/simulator_settings.h"

#include <map>
#include <mutex>

#include "base/text_codec.h"

namespace ks::host {

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, SimulatorEntry>& registry() {
    static std::map<std::string, SimulatorEntry> byName;  // upper-case name
    return byName;
}

}  // namespace

std::string readSimulatorSetting(HostCore& core, const SimulatorSetting& setting) {
    // readParameter gives the same empty text for a value never saved and for a value saved as
    // empty. The COUNT query below tells the two apart.
    const std::string value = core.store().readParameter(kSimulatorSystemNo, setting.program, setting.item, 0, 0);
    if (!value.empty()) return value;
    // An empty saved value and a value never saved differ only for defaults.
    const Value saved = core.db().scalar(
        "SELECT COUNT(*) FROM KsParameter WHERE SystemNo = ? AND ProgramNo = ? AND ParamNo = ? AND UserId = 0",
        {Value(kSimulatorSystemNo), Value(setting.program), Value(setting.item)});
    // Example: a Folder setting saved as "" reads as "", while one never saved reads as its
    // defaultValue.
    return saved.asInt() > 0 ? std::string() : std::string(setting.defaultValue);
}

void saveSimulatorSetting(HostCore& core, const SimulatorSetting& setting, const std::string& value) {
    core.store().saveParameter(kSimulatorSystemNo, setting.program, setting.item, 0, 0, setting.name, value,
                               "模拟设备设置", core.clock().now());
}

bool simulatorFlag(HostCore& core, const SimulatorSetting& setting) {
    // Any text other than exactly "0" counts as on, so "false" or "off" still leaves the simulator
    // on.
    return readSimulatorSetting(core, setting) != "0";
}

bool settingLists(const std::string& list, std::string_view name) {
    std::size_t pos = 0;
    // Using <= lets an empty list, or one ending in a separator, still run one pass for its last
    // (empty) item, which is then skipped. Example: "A; b ,C" splits into "A", "b" and "C", so the
    // name "B" matches.
    while (pos <= list.size()) {
        const std::size_t end = list.find_first_of(";,", pos);
        const std::string item = trim(list.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (!item.empty() && equalsIgnoreCase(item, name)) return true;
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return false;
}

void registerSimulator(const std::string& name, std::initializer_list<SimulatorSetting> settings) {
    const std::lock_guard lock(registryMutex());
    // Assigning to the upper-case key replaces an earlier entry whose name differs only in case,
    // and the name is stored as given.
    registry()[toUpperAscii(name)] = SimulatorEntry{name, settings};
}

std::optional<SimulatorSetting> findSimulatorSetting(std::string_view simulator, std::string_view setting) {
    const std::lock_guard lock(registryMutex());
    const auto it = registry().find(toUpperAscii(simulator));
    if (it == registry().end()) return std::nullopt;
    for (const SimulatorSetting& s : it->second.settings)
        if (equalsIgnoreCase(s.name, setting)) return s;
    return std::nullopt;
}

// Returns copies ordered by upper-case name, so callers such as simulatorSettingNames format them
// without holding the lock.
std::vector<SimulatorEntry> registeredSimulators() {
    const std::lock_guard lock(registryMutex());
    std::vector<SimulatorEntry> out;
    for (const auto& [key, sim] : registry()) out.push_back(sim);
    return out;
}

std::vector<std::string> simulatorSettingNames() {
    std::vector<std::string> out;
    for (const SimulatorEntry& sim : registeredSimulators()) {
        std::string line = sim.name + ":";
        for (std::size_t i = 0; i < sim.settings.size(); ++i)
            line += (i ? ", " : " ") + std::string(sim.settings[i].name);
        out.push_back(line);
    }
    return out;
}

}  // namespace ks::host
