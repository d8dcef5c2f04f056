// kestrel drive [--db FILE] [--user CODE] [--password-file F] [--scripts DIR]
//               [--screenshots DIR] [--module PATH] SCRIPT
// Runs the module's screens headless from a script (SCRIPT "-" reads standard
// input) and prints the transcript on standard output (docs/drive.md). Without
// --db the run uses a fresh demo database in a temporary folder, dated like the
// headless clock (2024-06-03 09:30) so that its transcripts repeat. With --db
// the run signs in as exec does (sign_in.h: --user or KESTREL_USER, the
// password from --password-file, KESTREL_PASSWORD_FILE or KESTREL_PASSWORD).
// Exits 0 when every step and expectation held, 1 at the first failure, 2 when
// the script or the options are refused (the line and the reason on stderr).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/error.h"
#include "db/connection.h"
#include "demo_database.h"
#include "drive/runner.h"
#include "drive/script.h"
#include "drive_screenshot.h"
#include "host/host_options.h"
#include "sign_in.h"
#include "subcommand.h"
#include "temp_folder.h"

namespace {

using ks::app::Args;
using ks::app::TempFolder;

constexpr int kDemoPatients = 20;

std::string readScript(const std::string& name) {
    std::ostringstream text;
    if (name == "-") {
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) throw ks::Error("无法读取脚本文件: " + name);
    text << in.rdbuf();
    return text.str();
}

int runDrive(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    const Args args(argv, {"db", "user", "password-file", "scripts", "screenshots", "module"});
    if (args.positional().size() != 1)
        throw ks::Error(
            "用法: kestrel drive [--db FILE] [--user CODE] [--password-file F] [--scripts DIR] [--screenshots DIR] SCRIPT");
    const std::string scriptName = args.positional()[0];

    std::vector<ks::drive::Step> steps;
    try {
        steps = ks::drive::parseScript(readScript(scriptName));
    } catch (const ks::drive::ScriptError& e) {
        err << "kestrel drive: " << scriptName << ": " << e.what() << "\n";
        return 2;
    }

    ks::drive::DriveOptions options;
    std::unique_ptr<TempFolder> temp;
    if (const char* secret = std::getenv("KESTREL_SITE_SECRET"); secret && *secret) options.host.siteSecret = secret;
    if (auto db = args.value("db")) {
        if (ks::engineOf(*db) == ks::Engine::SQLite && !std::filesystem::exists(*db))
            throw ks::Error("数据库文件不存在: " + *db);
        options.host.databasePath = *db;
    } else {
        temp = std::make_unique<TempFolder>("kestrel-drive");
        options.host.databasePath = temp->path() + "/demo.db";
        options.host.workFolder = temp->path();
        options.pinClock = true;
    }
    // The ledger is sealed under the host's site secret.
    if (auto& hook = ks::app::siteSecretHook())
        hook([host = options.host] { return ks::host::siteSecretFor(host); });
    if (temp) ks::app::createDemoDatabase(options.host.databasePath, kDemoPatients, ks::DateTime::fromDate(2024, 6, 3));
    // A named database is signed in to (sign_in.h); the run's own demo database
    // is worked as its administrator unless --user names another of its users.
    options.host.userCode = ks::app::userFrom(args);
    if (!temp)
        if (auto& hook = ks::app::databaseCheckHook()) hook(options.host.databasePath);
    if (!temp) ks::app::signInOrFail(options.host.databasePath, options.host.userCode, ks::app::passwordFrom(args, false));
    if (auto v = args.value("scripts")) options.host.scriptFolder = *v;
    if (auto v = args.value("module")) options.modulePath = *v;
    if (auto v = args.value("screenshots")) {
        std::filesystem::create_directories(*v);
        options.screenshotFolder = std::filesystem::absolute(*v).string();
        options.screenshot = ks::app::driveScreenshotHook();
        if (!options.screenshot) throw ks::Error("--screenshots: 此版本不含 Qt 绘图.");
    }

    ks::drive::Runner runner(options, out);
    try {
        runner.prepare(steps);
    } catch (const ks::drive::ScriptError& e) {
        err << "kestrel drive: " << scriptName << ": " << e.what() << "\n";
        return 2;
    }
    return runner.run(steps);
}

const ks::app::SubcommandRegistrar reg{{"drive", "run the module's screens headless from a script", runDrive}};

}  // namespace
