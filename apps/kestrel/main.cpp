// kestrel: the reference host's command line. Subcommands register themselves
// (subcommand.h); this file only dispatches.
#include <iostream>
#include <string>
#include <vector>

#include "subcommand.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: kestrel [--version] <command> [options]\n\ncommands:\n";
    // Lists every registered subcommand except the nameless one, which runs when no command word
    // is given.
    for (const auto& [name, command] : ks::app::subcommands())
        if (!name.empty()) out << "  " << name << "\t" << command.summary << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--version") {
        std::cout << "kestrel " << KS_VERSION_TEXT << "\n";
        return 0;
    }
    if (!args.empty() && (args[0] == "--help" || args[0] == "help")) {
        usage(std::cout);
        return 0;
    }
    std::string name;
    // An argument starting with "--" is not taken as a command name, so "kestrel --db x" keeps all
    // its arguments and looks up the empty name. For example, "kestrel exec --db x" finds "exec"
    // and passes ["--db", "x"].
    if (!args.empty() && args[0].rfind("--", 0) != 0) {
        name = args[0];
        args.erase(args.begin());
    }
    const auto& commands = ks::app::subcommands();
    auto it = commands.find(name);
    // Exit code 2 marks a usage error, set apart from 1 for a command that threw.
    if (it == commands.end()) {
        if (!name.empty()) std::cerr << "kestrel: unknown command '" << name << "'\n";
        usage(std::cerr);
        return 2;
    }
    try {
        return it->second.run(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "kestrel " << name << ": " << e.what() << "\n";
        return 1;
    }
}
