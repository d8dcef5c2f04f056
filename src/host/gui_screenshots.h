#pragma once
// Screenshots of the module's screens: each command is opened in the host window
// as a person would open it, a list that loads on request is loaded (its refresh
// or query button pressed, the query dialog confirmed with what it proposes),
// the window is saved as a PNG, and a short tour
// presses the screen's add and edit buttons so that the dialogs they open are
// saved too (each dialog is then cancelled). Message boxes met on the way are
// answered with their Cancel or No button, else the last one.
#include <string>
#include <vector>

namespace ks::host {

class HostWindow;

struct ScreenshotRun {
    std::vector<std::string> files;    // PNGs written, in order
    std::vector<std::string> skipped;  // "N: reason" for commands that did not open
};

// Writes into `folder` (created when missing): "<N>-<screen class>.png" for each
// command's screen, "<N>-<screen class>-0-<dialog class>.png" for a dialog the
// loading asked through, and "<N>-<screen class>-<k>-<dialog class>.png" for the
// dialogs of its tour. `commands` empty: every command of the window's list.
ScreenshotRun takeScreenshots(HostWindow& window, const std::string& folder, std::vector<int> commands = {});

// The captions of tool-bar buttons the tour presses (add and edit buttons).
bool isTourCaption(const std::string& caption);
// The captions of tool-bar buttons that load a list (refresh and query).
bool isLoadCaption(const std::string& caption);

}  // namespace ks::host
