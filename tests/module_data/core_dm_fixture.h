#pragma once
// The module's application object attached to a real reference host on a fresh
// database file, with the core data module running its own connection to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/datetime.h"
#include "db/procedure.h"
#include "host/host_fixture.h"
#include "module/data/core_dm.h"
#include "module/frame/ks_application.h"
#include "ui/headless_backend.h"

namespace ksc::test {

struct Logged {
    int level;
    std::string source, text, action;
};

// Builds on the host tests' fixture (a host on a fresh database file with a
// pinned clock and the headless UI).
class CoreDmFixture : public ks::host::test::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        writeScript(86, "SELECT ID FROM KSQuery WHERE Name = %s");
        writeScript(87, "SELECT PName || '=' || PValue FROM UserParam WHERE UserID = %d AND ProductID = %d "
                        "AND ProgramID = %d AND Scope = %d ORDER BY ParamNo");
        host->core().db().execScript(
            "CREATE TABLE KSQuery (ID INTEGER PRIMARY KEY, Name VARCHAR(64) NOT NULL UNIQUE, SQLText TEXT NOT NULL,"
            " ParamText VARCHAR(256) NOT NULL DEFAULT '', Conditions VARCHAR(512) NOT NULL DEFAULT '');"
            "CREATE TABLE UserParam (UserID INT, ProductID INT, ProgramID INT, ParamNo INT, Scope INT,"
            " PName VARCHAR(64), PValue VARCHAR(256));"
            "CREATE TABLE T (ID INT PRIMARY KEY, Name VARCHAR(20), Amount MONEY);"
            "INSERT INTO T VALUES (1, 'a', 1.5), (2, 'b', 2), (3, 'c', 0);");

        ks::setDefaultServerClock(&clock);
        startModule();
    }

    // The module's start on the running host: the core data module is created
    // (taking the library's replica when it offers one) and opens its own
    // connection with the host's connection string.
    void startModule() {
        ksc::CreateKsApp();
        ksc::KsApp().SetHost(app.get());
        ksc::KsApp().Start();
        ASSERT_NE(ksc::CoreDM, nullptr);
        dm().UseConnectionString(host->core().connectionString(), 30);
    }

    // Stops the module, starts the host again on the same database with other
    // options, and starts the module on it.
    void restartWith(const ks::host::HostOptions& options) {
        ksc::DestroyKsApp();
        start(options);
        startModule();
    }

    void TearDown() override {
        for (const auto& n : procedures_) ks::ProcedureRegistry::instance().remove(n);
        ksc::DestroyKsApp();
        ks::setDefaultServerClock(nullptr);
        HostFixture::TearDown();
    }

    TCoreDM& dm() { return *ksc::CoreDM; }

    void addProcedure(const std::string& name, ks::Procedure p) {
        ks::ProcedureRegistry::instance().add(name, std::move(p));
        procedures_.push_back(name);
    }

    // The host log records of the core data module, optionally of one action.
    std::vector<Logged> logs(const std::string& action = {}) {
        std::vector<Logged> out;
        for (const auto& r : host->core().db().rows("SELECT Level, Source, Text, Action FROM KsLog ORDER BY LogId"))
            if (r[1].asString() == "CoreDm" && (action.empty() || r[3].asString() == action))
                out.push_back({static_cast<int>(r[0].asInt()), r[1].asString(), r[2].asString(), r[3].asString()});
        return out;
    }

    ks::ui::HeadlessBackend backend{ks::DateTime::fromParts({2024, 5, 6, 7, 8, 9})};
    ks::ui::ScopedBackend scope{backend};

private:
    std::vector<std::string> procedures_;
};

}  // namespace ksc::test
