#pragma once
// The settings screens of rule applications and usage scopes against the real
// reference host: a fresh reference database, the host with its pick lists and
// services, and the module's package started in this process with the headless
// toolkit backend. Message boxes and pick dialogs are answered by drivers that
// record what a person would have seen.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/value.h"
#include "host/data_picker_service.h"
#include "host/host.h"
#include "kestrel/interfaces.h"
#include "module/frame/msg_box.h"
#include "ui/headless_backend.h"

namespace ks::ui {
class Form;
class PropertyGrid;
}  // namespace ks::ui

namespace rules_test {

// A message box as it was shown.
struct ShownBox {
    std::string caption;
    std::string text;
    ksc::TMsgIcon icon;
    std::vector<std::string> buttons;  // names: btnYes, btnNo, btnOK ...
};

// What a person does in the host's pick dialog: the row whose field holds the
// value is picked; without a field the dialog is cancelled.
struct PickChoice {
    std::string field;
    ks::Value value;
};

class SettingsScreens : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Executes a command as the host does; answers its result.
    int execute(int command);
    std::string lastError();
    // The open screen of a class (null when none is open).
    ks::ui::Form* openScreen(const std::string& className);

    // Restarts host and module signed in as another user of the host database.
    void restartAs(const std::string& userCode);
    // Adds a host user with the rights named (command numbers and action names
    // of the module).
    void addUser(const std::string& userCode, const std::string& userName, const std::vector<std::string>& rights);

    // Rows of a statement on the database file.
    std::vector<std::vector<ks::Value>> rows(const std::string& sql);
    ks::Value scalar(const std::string& sql);
    void exec(const std::string& sql);

    // The statements the core data module logged with their parameters, in order,
    // whose text contains `fragment`.
    std::vector<std::string> statements(const std::string& fragment);

    // Answers for the next message boxes (modal results); unanswered boxes press
    // their first button.
    std::deque<int> boxAnswers;
    std::vector<ShownBox> boxes;
    // Choices for the next pick dialogs, in order; the search text each dialog
    // showed and its input parameters are recorded.
    std::deque<PickChoice> picks;
    std::vector<std::string> pickSearches;
    std::vector<std::vector<ks::Value>> pickParams;
    std::vector<int> pickRowCounts;

    std::filesystem::path dir;
    ks::ui::HeadlessBackend backend{ks::DateTime::fromParts({2024, 6, 3, 9, 30, 0})};
    std::unique_ptr<ks::ui::ScopedBackend> scope;
    std::shared_ptr<ks::host::HeadlessUi> ui;
    std::unique_ptr<ks::host::Host> host;
    ks::ComPtr<ks::IKSExtention> package;

private:
    void startHost(const std::string& userCode);
    void stopHost();
};

using Step = std::function<void(ks::ui::Form&)>;

// A driver step on a form of class E.
template <class E>
Step On(std::function<void(E&)> f) {
    return [f](ks::ui::Form& form) { f(dynamic_cast<E&>(form)); };
}
// Presses the ellipsis of a property-grid row; clicks a button of a form.
void Press(ks::ui::PropertyGrid& grid, const std::string& row);
void Click(ks::ui::Form& form, const std::string& button);

// Runs `steps` as the driver of the modal editor of class `editorClass`; each
// step is one round of its modal loop (a user event).
void DriveEditor(ks::ui::HeadlessBackend& backend, const std::string& editorClass,
                 std::vector<std::function<void(ks::ui::Form&)>> steps);

// The captions of the editor rows a person sees, in order.
std::vector<std::string> ShownRowCaptions(const ks::ui::PropertyGrid& grid);

}  // namespace rules_test
