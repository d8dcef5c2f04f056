// kestrel [--db FILE] [--user CODE [--password-file F]] [--display-mode N]
//         [--module PATH] [--work DIR] [--replica FILE]
// The desktop host: opens the database (default: the demo database in the
// user's data folder, created with demo patients on first run, when it prints
// the sign-ins it made as "kestrel init" does), signs the user in with the
// sign-in dialog, loads the module and shows the host window. With --user or
// KESTREL_USER it signs in without the dialog (password as sign_in.h says).
// Without a display it writes screenshots of the screens instead and prints
// where they went:
//   no display: screenshots in DIR
// (signed in as above, or as the administrator of a demo database it has just
// made; it never waits for a dialog).
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "base/error.h"
#include "base/private_files.h"
#include "gui_session.h"
#include "host/gui_screenshots.h"
#include "host/gui_sign_in.h"
#include "host/host_db.h"
#include "host/host_options.h"
#include "host/host_store.h"
#include "qtui/offscreen_messages.h"
#include "sign_in.h"
#include "subcommand.h"

namespace {

using ks::app::Args;

constexpr int kDemoPatients = 200;

// A screen a person can look at: an X or Wayland display, or a platform plugin
// chosen by hand other than the ones that draw nowhere.
bool haveDisplay() {
    auto value = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    const std::string platform = value("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal") return false;
    return !platform.empty() || !value("DISPLAY").empty() || !value("WAYLAND_DISPLAY").empty();
}

int runDesktop(const std::vector<std::string>& argv, std::ostream& out, std::ostream&) {
    const Args args(argv, {"db", "user", "password-file", "display-mode", "module", "work", "replica"});
    if (!args.positional().empty()) throw ks::Error("用法: kestrel [--db FILE] [--user CODE] [--display-mode N] [--replica FILE]");
    const std::filesystem::path data =
        std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
        "kestrel";
    ks::createPrivateFolders(data);

    ks::host::HostOptions options;
    options.displayMode = 0;
    if (const char* secret = std::getenv("KESTREL_SITE_SECRET"); secret && *secret) options.siteSecret = secret;
    const bool demo = !args.value("db");
    options.databasePath = demo ? (data / "demo.db").string() : *args.value("db");
    if (auto& hook = ks::app::siteSecretHook()) hook([options] { return ks::host::siteSecretFor(options); });
    std::string freshAdminPassword;
    if (demo && !std::filesystem::exists(options.databasePath)) {
        for (const auto& [user, password] : ks::app::createDemoDatabase(options.databasePath, kDemoPatients)) {
            out << "user=" << user << " password=" << password << "\n";
            if (user == "admin") freshAdminPassword = password;
        }
        out.flush();
    }
    if (!demo)
        if (auto& hook = ks::app::databaseCheckHook()) hook(options.databasePath);
    options.workFolder = args.value("work").value_or(data.string());
    if (auto v = args.value("display-mode")) options.displayMode = Args::toInt(*v, "--display-mode");
    // The read replica for statements marked "--UseSlave" (opened read-only).
    if (auto v = args.value("replica")) options.replicaDatabasePath = *v;
    const bool headless = !haveDisplay();
    if (headless) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ks::qtui::quietOffscreenWarnings();
    }

    const bool named = args.value("user") || std::getenv("KESTREL_USER");
    ks::app::SignIn signIn = [&](const std::string& path) -> std::string {
        if (headless && !named && !freshAdminPassword.empty()) {
            ks::app::signInOrFail(path, "admin", freshAdminPassword);
            return "admin";
        }
        if (named || headless) {
            const std::string user = ks::app::userFrom(args);
            ks::app::signInOrFail(path, user, ks::app::passwordFrom(args, false));
            return user;
        }
        ks::host::HostDb db(path);
        ks::host::HostStore store(db);
        store.applySchema();
        if (auto user = ks::host::runSignInDialog(store, options.title)) return *user;
        throw ks::Error("已取消登录.");
    };
    ks::app::GuiSession session("kestrel", options, args.value("module").value_or(""), signIn);
    if (headless) {
        const std::string folder = (data / "screenshots").string();
        ks::host::takeScreenshots(session.window(), folder);
        out << "no display: screenshots in " << folder << "\n";
        return 0;
    }
    session.window().onClosed = [] { QApplication::quit(); };
    session.window().show();
    return session.exec();
}

const ks::app::SubcommandRegistrar reg{{"", "the desktop host", runDesktop}};

}  // namespace
