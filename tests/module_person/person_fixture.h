#pragma once
// The module started on a reference host whose patient table knows one identity
// number, with the script that finds patients by number and the simulated
// insurance and identity card components switched by the host's parameters.
#include <string>

#include "host/insurance_sim.h"
#include "module_data/core_dm_fixture.h"

namespace ksc::test {

class PersonFixture : public CoreDmFixture {
protected:
    void SetUp() override {
        CoreDmFixture::SetUp();
        writeScript(6472, "SELECT VAA01, VAA05, VAA15, ABW01, VAA12 FROM VAA1 WHERE VAA15 = upper(%s) "
                          "ORDER BY VAA01 DESC");
        host->core().db().execScript(
            "CREATE TABLE VAA1 (VAA01 INTEGER PRIMARY KEY, VAA05 VARCHAR(64), ABW01 INT, VAA10 INT,"
            " AAU01 VARCHAR(2), VAA12 DATETIME, VAA15 VARCHAR(20), VAA35 VARCHAR(32), VAA47 VARCHAR(64),"
            " VAA33 VARCHAR(128), ABQ02 VARCHAR(34));"
            "INSERT INTO VAA1 VALUES (7, '张三', 2, 74, 'Y', '1949-12-31', '11010519491231002X', '', '', "
            "'北京市', '汉族');");
    }

    void setting(const ks::host::SimulatorSetting& s, const std::string& value) {
        ks::host::saveSimulatorSetting(host->core(), s, value);
    }

    // Both clocks at one moment: the workstation's (screens) and the server's.
    void setNow(ks::DateTime now) {
        backend.clock().set(now);
        clock.set(now);
    }
};

}  // namespace ksc::test
