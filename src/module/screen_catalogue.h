#pragma once
// The one screen catalogue: every command of the module with its form class,
// caption, the factory of its screen (none while the screen is not part of this
// build) and whether the host's command list shows it. The library registers
// its commands and form classes from this table only; docs/screens.md describes
// the same rows in words.
#include <cstdint>
#include <memory>
#include <span>

namespace ks::ui {
class Form;
}

namespace ksc {

class TCasePackage;

struct TScreenEntry {
    std::uint16_t Command;
    const char* FormClass;
    const char* Caption;
    std::unique_ptr<ks::ui::Form> (*Factory)();  // null: not in this build
    bool Listed;
};

std::span<const TScreenEntry> ScreenCatalogue();
// The entry of a command; null when the module has no such command.
const TScreenEntry* FindScreenEntry(int command);

// Makes the form class of every entry with a factory creatable.
void RegisterScreenClasses();
void UnregisterScreenClasses();
// Registers every entry as a command of the package.
void RegisterScreenCommands(TCasePackage& package);

}  // namespace ksc
