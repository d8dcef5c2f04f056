#pragma once
// Signing in from the command line: the user is --user, else the environment
// variable KESTREL_USER, else admin; a password comes from --password-file FILE
// ("-" for standard input), the file named by KESTREL_PASSWORD_FILE or the
// variable KESTREL_PASSWORD, never from the command line itself.
#include <string>

#include "subcommand.h"

namespace ks::app {

// The password the arguments name; with neither a file nor the variable, the
// first line of standard input when stdinFallback, else ks::Error.
std::string passwordFrom(const Args& args, bool stdinFallback);

std::string userFrom(const Args& args);

// Checks user and password against the database's users (its host tables are
// created or upgraded first); throws ks::Error "用户名或口令错误." otherwise.
void signInOrFail(const std::string& databasePath, const std::string& user, const std::string& password);

}  // namespace ks::app
