// kestrel exec CMD [--param P] [--text T] [--db FILE] [--product-name NAME]
//                  [--host-version V] [--module PATH] [--scripts DIR] [--user CODE]
//                  [--password-file F] [--work DIR] [--replica FILE]
// With --db the run signs in as --user (or KESTREL_USER, default admin) with the
// password from --password-file, KESTREL_PASSWORD_FILE or KESTREL_PASSWORD
// (sign_in.h); without --db it works on a database of
// its own, made for the run, as its administrator.
// Starts the host headless, loads the module, calls Execute(CMD, P, T) once and
// prints, each on its own line:
//   active=0            (only when the module's start-up failed)
//   result=<answer>
//   text=<the text after the call>
//   lasterror=<the module's last error>
// then releases the package and the module and exits 0.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "base/error.h"
#include "host/host.h"
#include "host/host_options.h"
#include "host/toolkit_ui.h"
#include "sign_in.h"
#include "subcommand.h"
#include "temp_folder.h"
#include "ui/headless_backend.h"

namespace {

using ks::app::Args;
using ks::app::TempFolder;

int runExec(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    const Args args(argv, {"param", "text", "db", "product-name", "host-version", "module", "scripts", "user", "password-file", "work",
                     "replica"});
    if (args.positional().size() != 1) throw ks::Error("用法: kestrel exec CMD [--param P] [--text T] [--db FILE] ...");
    const int command = Args::toInt(args.positional()[0], "CMD");
    const int param = args.value("param") ? Args::toInt(*args.value("param"), "--param") : 0;

    std::unique_ptr<TempFolder> temp;
    ks::host::HostOptions options;
    if (auto db = args.value("db")) {
        options.databasePath = *db;
    } else {
        temp = std::make_unique<TempFolder>();
        options.databasePath = temp->path() + "/kestrel.db";
        options.workFolder = temp->path();
    }
    if (auto v = args.value("product-name")) options.productName = *v;
    if (auto v = args.value("host-version")) options.hostVersion = Args::toDouble(*v, "--host-version");
    if (auto v = args.value("scripts")) options.scriptFolder = *v;
    options.userCode = ks::app::userFrom(args);
    if (!temp)
        if (auto& hook = ks::app::databaseCheckHook()) hook(options.databasePath);
    if (!temp) ks::app::signInOrFail(options.databasePath, options.userCode, ks::app::passwordFrom(args, false));
    if (auto v = args.value("work")) options.workFolder = *v;
    if (auto v = args.value("replica")) options.replicaDatabasePath = *v;
    if (const char* secret = std::getenv("KESTREL_SITE_SECRET"); secret && *secret) options.siteSecret = secret;
    if (auto& hook = ks::app::siteSecretHook()) hook([options] { return ks::host::siteSecretFor(options); });
    if (temp)
        if (auto& hook = ks::app::freshDatabaseHook()) hook(options.databasePath);

    // Headless: modal screens without a driver close as cancelled, message boxes
    // take their default button; both are listed on stderr afterwards.
    ks::ui::HeadlessBackend backend;
    ks::ui::ScopedBackend installed(backend);
    ks::host::Host host(options, std::make_shared<ks::host::ToolkitUi>());
    host.loadModule(args.value("module") ? *args.value("module") : ks::host::defaultModulePath(host.core().programFolder()));
    if (!host.packageActive()) out << "active=0\n";
    const ks::host::ExecuteResult r = host.execute(command, param, args.value("text").value_or(""));
    out << "result=" << r.answer << "\n";
    out << "text=" << r.text << "\n";
    out << "lasterror=" << host.packageLastError() << "\n";
    out.flush();
    host.unloadModule();
    for (const auto& box : backend.messageBoxes())
        err << "message: [" << box.request.caption << "] " << box.request.text << " -> " << box.answer << "\n";
    return 0;
}

const ks::app::SubcommandRegistrar reg{{"exec", "run one command of the module headless", runExec}};

}  // namespace
