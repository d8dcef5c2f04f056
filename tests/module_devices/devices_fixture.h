#pragma once
// The module started on a reference host whose simulated devices and services
// are switched by the host's parameters; what they received and answered is
// read back from the host log.
#include <string>
#include <vector>

#include "host/device_sims.h"
#include "module_data/core_dm_fixture.h"

namespace ksc::test {

class DevicesFixture : public CoreDmFixture {
protected:
    void setting(const ks::host::SimulatorSetting& s, const std::string& value) {
        ks::host::saveSimulatorSetting(host->core(), s, value);
    }

    // The texts a simulator logged, oldest first.
    std::vector<std::string> records(const std::string& simulator) {
        std::vector<std::string> out;
        for (const auto& r : host->core().db().rows("SELECT Text FROM KsLog WHERE Module = ? ORDER BY LogId",
                                                     {ks::Value(simulator)}))
            out.push_back(r[0].asString());
        return out;
    }
    // The host log records the module wrote with Source.
    std::vector<std::string> moduleLogs(const std::string& source) {
        std::vector<std::string> out;
        for (const auto& r : host->core().db().rows("SELECT Text FROM KsLog WHERE Source = ? ORDER BY LogId",
                                                     {ks::Value(source)}))
            out.push_back(r[0].asString());
        return out;
    }
    long long count(const std::string& sql) { return host->core().db().scalar(sql).asInt(); }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

}  // namespace ksc::test
