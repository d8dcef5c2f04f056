#pragma once
// The reference host on a fresh database in a temporary folder with the headless
// toolkit backend installed, loading the real module from ${KS_BINARY_DIR}/lib.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text_codec.h"
#include "base/value.h"
#include "host/host.h"
#include "host/toolkit_ui.h"
#include "ui/headless_backend.h"

namespace ks::ui {
class EditorRow;
class Form;
}  // namespace ks::ui

namespace ks::e2e {

std::string binaryDir();
std::string modulePath();

class E2eFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    host::HostOptions defaultOptions() const;
    // Starts a host with options and loads the module into it.
    void start(const host::HostOptions& options);
    void start() { start(defaultOptions()); }
    host::ExecuteResult exec(int command, int param = 0, const std::string& text = {});

    std::filesystem::path dir;
    ui::HeadlessBackend backend;
    std::unique_ptr<ui::ScopedBackend> installed;
    std::shared_ptr<host::ToolkitUi> toolkit;  // the running host's messages and screen notices
    std::unique_ptr<host::Host> host;
};

// A started host on a fresh reference database with the procedures of the settings
// screens, whose message boxes and pick dialogs are answered by drivers that record
// what a person saw.
class ScreensE2e : public E2eFixture {
protected:
    void SetUp() override;

    // The screen a command opened (non-modal, still showing).
    ui::Form& openCommand(int command, const std::string& className);
    // The modal result the last showing of a class ended with (-1: never shown).
    int lastResult(const std::string& className) const;
    std::vector<std::vector<Value>> rows(const std::string& sql);

    // A row of the form's (first) property grid; presses its first button.
    static ui::EditorRow& row(ui::Form& f, const char* name);
    static void press(ui::Form& f, const char* name);
    static void click(ui::Form& f, const char* name);

    std::vector<std::string> boxes;                   // "caption:text"
    std::deque<std::string> answers;                  // button names; none: the first button
    std::deque<std::pair<std::string, Value>> picks;  // the row whose field holds the value; none: cancel
    std::vector<std::string> searches;                // the search text each pick dialog showed
    std::vector<int> searchRows;                      // and how many rows it listed
};

}  // namespace ks::e2e
