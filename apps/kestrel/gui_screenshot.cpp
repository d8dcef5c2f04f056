// kestrel screenshot --out DIR [--command N ...] [--db FILE] [--demo N] [--module PATH]
// Runs the desktop host on Qt's offscreen platform, opens each given command
// (default: every command of the module's list), and writes one PNG per screen
// and per dialog its tour opens. Without --db the run uses a fresh demo database
// of N patients (default 60) in a temporary folder. Prints one line per file,
//   screenshot=PATH
// and one per command that did not open,
//   skipped=N: reason
// Exits 0 when at least one screenshot was written.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "base/error.h"
#include "gui_session.h"
#include "host/gui_screenshots.h"
#include "host/host_options.h"
#include "qtui/offscreen_messages.h"
#include "sign_in.h"
#include "subcommand.h"

namespace {

using ks::app::Args;

constexpr int kDefaultDemoPatients = 500;

// "--command 5 --command 7" and "--command 5 7 8" both list commands.
std::vector<int> takeCommands(std::vector<std::string>& argv) {
    std::vector<int> out;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] != "--command") {
            rest.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argv.size()) throw ks::Error("选项 --command 缺少值.");
        while (i + 1 < argv.size() && argv[i + 1].rfind("--", 0) != 0) out.push_back(Args::toInt(argv[++i], "--command"));
    }
    argv = rest;
    return out;
}

int runScreenshot(const std::vector<std::string>& argvIn, std::ostream& out, std::ostream& err) {
    std::vector<std::string> argv = argvIn;
    const std::vector<int> commands = takeCommands(argv);
    const Args args(argv, {"out", "db", "demo", "module"});
    if (!args.value("out") || !args.positional().empty())
        throw ks::Error("用法: kestrel screenshot --out DIR [--command N ...] [--db FILE] [--demo N]");
    const std::string folder = std::filesystem::absolute(*args.value("out")).string();

    std::filesystem::path temp;
    ks::host::HostOptions options;
    options.displayMode = 0;
    if (const char* secret = std::getenv("KESTREL_SITE_SECRET"); secret && *secret) options.siteSecret = secret;
    if (auto db = args.value("db")) {
        options.databasePath = *db;
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-shot-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw ks::Error("无法创建临时目录.");
        temp = pattern;
        options.databasePath = (temp / "demo.db").string();
        options.workFolder = temp.string();
    }
    if (auto& hook = ks::app::siteSecretHook()) hook([options] { return ks::host::siteSecretFor(options); });
    if (!temp.empty()) {
        const int patients = args.value("demo") ? Args::toInt(*args.value("demo"), "--demo") : kDefaultDemoPatients;
        ks::app::createDemoDatabase(options.databasePath, patients);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ks::qtui::quietOffscreenWarnings();

    ks::host::ScreenshotRun run;
    {
        // A database of its own needs no sign-in; a named one is signed in to
        // as sign_in.h says (KESTREL_USER, KESTREL_PASSWORD ...), never by a dialog.
        ks::app::SignIn signIn;
        if (temp.empty())
            signIn = [&args](const std::string& path) {
                const std::string user = ks::app::userFrom(args);
                ks::app::signInOrFail(path, user, ks::app::passwordFrom(args, false));
                return user;
            };
        ks::app::GuiSession session("kestrel", options, args.value("module").value_or(""), signIn);
        run = ks::host::takeScreenshots(session.window(), folder, commands);
    }
    for (const std::string& file : run.files) out << "screenshot=" << file << "\n";
    for (const std::string& s : run.skipped) out << "skipped=" << s << "\n";
    if (!temp.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }
    if (run.files.empty()) err << "kestrel screenshot: no screenshot was written\n";
    return run.files.empty() ? 1 : 0;
}

const ks::app::SubcommandRegistrar reg{
    {"screenshot", "PNG pictures of the module's screens, drawn offscreen", runScreenshot}};

}  // namespace
