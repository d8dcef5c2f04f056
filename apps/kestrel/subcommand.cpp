/*
 * Keeps the process-wide table of subcommands and the hook slots that other files fill in, and
 * parses a subcommand's arguments into valued options, flags and positional words. Registrars run
 * during static initialization and write into a function-local map that is built on first use, so
 * registration does not depend on the order in which files' statics start. main reads the finished
 * map through subcommands().
 */
#include "subcommand.h"

#include <algorithm>

#include "base/error.h"

namespace ks::app {

namespace {
std::map<std::string, Subcommand>& registry() {
    static std::map<std::string, Subcommand> commands;
    return commands;
}
}  // namespace

SubcommandRegistrar::SubcommandRegistrar(Subcommand command) {
    std::string name = command.name;
    // Registering a name that is already present replaces the earlier command.
    registry()[name] = std::move(command);
}

const std::map<std::string, Subcommand>& subcommands() { return registry(); }

// Each hook is an empty std::function until something assigns it. Calling it while unassigned
// throws std::bad_function_call.
std::function<void(const std::string&)>& freshDatabaseHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::function<void(const std::string&)>& databaseCheckHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::function<void(std::function<std::string()>)>& siteSecretHook() {
    static std::function<void(std::function<std::string()>)> hook;
    return hook;
}

Args::Args(const std::vector<std::string>& argv, const std::vector<std::string>& valueOptions,
           const std::vector<std::string>& flagOptions) {
    auto listed = [](const std::vector<std::string>& list, const std::string& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Only text longer than two characters that starts with "--" is an option. A lone "--" or
        // "-1" goes to the positional list.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            const std::string name = a.substr(2);
            // The flag list is checked first, so a name listed both ways is a flag and takes no
            // value.
            if (listed(flagOptions, name)) {
                flags_.push_back(name);
            } else if (listed(valueOptions, name)) {
                if (i + 1 >= argv.size()) throw Error("选项 --" + name + " 缺少值.");
                // The next word is taken as the value even if it starts with "--". A repeated
                // option keeps its last value, so "--user a --user b" gives "b".
                values_[name] = argv[++i];
            } else {
                throw Error("未知选项 --" + name + ".");
            }
        } else {
            positional_.push_back(a);
        }
    }
}

std::optional<std::string> Args::value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool Args::flag(const std::string& name) const { return std::find(flags_.begin(), flags_.end(), name) != flags_.end(); }

int Args::toInt(const std::string& text, const std::string& what) {
    try {
        std::size_t used = 0;
        // stoi stops at the first character it cannot use, so requiring used == size rejects
        // "12abc" (used is 2). Out-of-range or non-numeric text throws and reaches the same
        // ks::Error.
        const int v = std::stoi(text, &used);
        if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    throw Error(what + " 不是整数: " + text);
}

double Args::toDouble(const std::string& text, const std::string& what) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    throw Error(what + " 不是数字: " + text);
}

}  // namespace ks::app
