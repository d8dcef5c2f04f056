/*
 * Reads the user and password for a command-line sign-in from options, environment variables or
 * standard input, and checks them against the host database.
 */
#include "sign_in.h"

#include <cstdlib>

#include "base/error.h"
#include "host/host_db.h"
#include "host/host_store.h"
#include "host/password.h"

namespace ks::app {

std::string passwordFrom(const Args& args, bool stdinFallback) {
    // Precedence is an explicit --password-file, then the file named by KESTREL_PASSWORD_FILE,
    // then KESTREL_PASSWORD itself. A variable set to the empty string counts as unset.
    if (auto file = args.value("password-file")) return host::readPasswordFile(*file);
    if (const char* file = std::getenv("KESTREL_PASSWORD_FILE"); file && *file) return host::readPasswordFile(file);
    if (const char* env = std::getenv("KESTREL_PASSWORD"); env && *env) return env;
    if (stdinFallback) return host::readPasswordFile("-");
    throw Error("需要口令: 用 --password-file FILE、环境变量 KESTREL_PASSWORD_FILE 或 KESTREL_PASSWORD 给出.");
}

void signInOrFail(const std::string& databasePath, const std::string& user, const std::string& password) {
    host::HostDb db(databasePath);
    host::HostStore store(db);
    // The schema is applied before the check, so the users table exists even in a database that
    // has no host tables yet.
    store.applySchema();
    if (!store.signIn(user, password)) throw Error("用户名或口令错误.");
}

std::string userFrom(const Args& args) {
    if (auto v = args.value("user")) return *v;
    if (const char* env = std::getenv("KESTREL_USER"); env && *env) return env;
    return "admin";
}

}  // namespace ks::app
