#pragma once
// Subcommands of the kestrel command ("kestrel exec ...", "kestrel init ...").
// Each lives in a file of its own and registers itself with a static registrar:
//
//   static const ks::app::SubcommandRegistrar reg{{"check", "ledger and schema check",
//       [](const ks::app::Args& args, std::ostream& out, std::ostream& err) { ... return 0; }}};
//
// The subcommand named "" runs when kestrel is started without one (the desktop).
// Output formats of subcommands are contracts that tests and scripts read.
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ks::app {

// Command-line arguments after the subcommand name: "--name value" options,
// "--flag" switches (names listed as flags by the subcommand), everything else
// positional (so "-1" is a positional number).
class Args {
public:
    // Throws ks::Error for an option without its value or one not in known.
    Args(const std::vector<std::string>& argv, const std::vector<std::string>& valueOptions,
         const std::vector<std::string>& flagOptions = {});

    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }

    // A value as an integer / number; throws ks::Error naming the option when malformed.
    static int toInt(const std::string& text, const std::string& what);
    static double toDouble(const std::string& text, const std::string& what);

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> flags_;
    std::vector<std::string> positional_;
};

struct Subcommand {
    std::string name;
    std::string summary;
    std::function<int(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err)> run;
};

class SubcommandRegistrar {
public:
    explicit SubcommandRegistrar(Subcommand command);
};

const std::map<std::string, Subcommand>& subcommands();

// Called by exec (and others) to give a freshly created database its schema and
// lookups beyond the host's own tables; the reference database sets it.
std::function<void(const std::string& databasePath)>& freshDatabaseHook();

// Called by exec, drive and the desktop before they open a named database:
// refuses one the program cannot work on (a schema newer than it knows); the
// reference database sets it.
std::function<void(const std::string& databasePath)>& databaseCheckHook();

// Called by exec and the desktop with the way to load their site secret, under
// which the reference database seals its ledger; the reference database sets it.
std::function<void(std::function<std::string()> loadSecret)>& siteSecretHook();

}  // namespace ks::app
