// kestrel user add CODE [--name NAME] [--admin] --db FILE [--password-file F]
// kestrel user passwd CODE --db FILE [--password-file F]
// kestrel user grant CODE NAME... --db FILE [--module M]
// kestrel user revoke CODE NAME... --db FILE [--module M]
// kestrel user list --db FILE
//   Users of the host and their rights. Passwords come from --password-file
//   ("-": standard input), the environment variable KESTREL_PASSWORD or the
//   first line of standard input; they are stored only as a slow salted hash.
//   NAME is a privilege node of module M (default KS.Customer): a command
//   number or an action name. Output, one line each:
//     add:    user=CODE added
//     passwd: user=CODE password changed
//     grant:  user=CODE granted=M:NAME
//     revoke: user=CODE revoked=M:NAME
//     list:   user=CODE name=NAME admin=0|1 active=0|1 password=0|1 rights=M:N,M:N...
#include <filesystem>
#include <iostream>

#include "base/error.h"
#include "host/host_db.h"
#include "host/host_store.h"
#include "host/password.h"
#include "sign_in.h"
#include "subcommand.h"

namespace {

using ks::app::Args;

constexpr const char* kUsage =
    "用法: kestrel user add|passwd|grant|revoke|list [CODE [NAME...]] --db FILE [--name NAME] [--admin]"
    " [--password-file F] [--module M]";

int runUser(const std::vector<std::string>& argv, std::ostream& out, std::ostream&) {
    const Args args(argv, {"db", "name", "password-file", "module"}, {"admin"});
    const auto& pos = args.positional();
    if (pos.empty() || !args.value("db")) throw ks::Error(kUsage);
    const std::string& verb = pos[0];
    const std::string path = *args.value("db");
    if (ks::engineOf(path) == ks::Engine::SQLite && !std::filesystem::exists(path)) throw ks::Error("数据库文件不存在: " + path);
    ks::host::HostDb db(path);
    ks::host::HostStore store(db);
    store.applySchema();
    const std::string module = args.value("module").value_or("KS.Customer");

    if (verb == "list" && pos.size() == 1) {
        for (const auto& u : store.listUsers()) {
            std::string rights;
            for (const auto& r : u.rights) rights += (rights.empty() ? "" : ",") + r;
            out << "user=" << u.user.code << " name=" << u.user.name << " admin=" << (u.user.admin ? 1 : 0)
                << " active=" << (u.active ? 1 : 0) << " password=" << (u.hasPassword ? 1 : 0) << " rights=" << rights
                << "\n";
        }
        return 0;
    }
    if (pos.size() < 2) throw ks::Error(kUsage);
    const std::string& code = pos[1];
    if (verb == "add" && pos.size() == 2) {
        const std::string hash = ks::host::hashPassword(ks::app::passwordFrom(args, true));
        store.addUser(code, args.value("name").value_or(code), args.flag("admin"), hash);
        out << "user=" << code << " added\n";
    } else if (verb == "passwd" && pos.size() == 2) {
        if (!store.findUser(code)) throw ks::Error("用户 " + code + " 不存在或已停用.");
        const std::string hash = ks::host::hashPassword(ks::app::passwordFrom(args, true));
        store.setPasswordHash(code, hash);
        out << "user=" << code << " password changed\n";
    } else if ((verb == "grant" || verb == "revoke") && pos.size() > 2) {
        for (std::size_t i = 2; i < pos.size(); ++i) {
            if (verb == "grant") store.grant(code, module, pos[i]);
            else store.revoke(code, module, pos[i]);
            out << "user=" << code << (verb == "grant" ? " granted=" : " revoked=") << module << ":" << pos[i] << "\n";
        }
    } else {
        throw ks::Error(kUsage);
    }
    return 0;
}

const ks::app::SubcommandRegistrar reg{{"user", "users of the host and their rights", runUser}};

}  // namespace
