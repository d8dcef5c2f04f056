#pragma once
// Module screens against the real reference host: a fresh reference database in
// a scratch folder (its procedures registered by creating it), the host with its
// pick lists, card reader and services, and the module's package started in this
// process on the headless toolkit backend with the catalogue's screen classes.
// Message boxes, pick dialogs, the card dialog and the host's input boxes
// (ui->inputAnswers) are answered by drivers that record what a person would
// have seen. The end-to-end tests load the real library instead (tests/e2e).
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/value.h"
#include "host/host.h"
#include "kestrel/interfaces.h"
#include "module/frame/msg_box.h"
#include "support/scratch_folder.h"
#include "ui/headless_backend.h"

namespace ks::ui {
class Form;
class PropertyGrid;
}  // namespace ks::ui

namespace ks::test {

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

// A card presented at the card dialog; cancel leaves the dialog without one.
// holder: key=value lines the card carries; fault: the reader fails with it.
struct CardChoice {
    CardChoice(std::string no = {}, bool cancelled = false, std::string carried = {}, std::string readerFault = {})
        : cardNo(std::move(no)), cancel(cancelled), holder(std::move(carried)), fault(std::move(readerFault)) {}
    std::string cardNo;
    bool cancel = false;
    std::string holder;
    std::string fault;
};
// What a card dialog showed: its caption and the state the module asked for.
struct ShownCardDialog {
    std::string caption;
    std::string state;
};

using Step = std::function<void(ks::ui::Form&)>;

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Executes a command as the host does; answers its result.
    int execute(int command);
    std::string lastError();
    // The open screen of a class (null when none is open).
    ks::ui::Form* openScreen(const std::string& className);
    // Executes the command and answers its open screen of class T; throws
    // std::runtime_error with the package's last error when none opened.
    template <class T>
    T& openCommand(int command, const std::string& className) {
        const int result = execute(command);
        auto* screen = dynamic_cast<T*>(openScreen(className));
        if (!screen)
            throw std::runtime_error(className + " did not open (" + std::to_string(result) + "): " + lastError());
        return *screen;
    }
    // Runs a person's action as a user event (an escaping error is reported).
    void userEvent(const std::function<void()>& event);

    // Adds a host user with the rights named (command numbers and action names
    // of the module).
    void addUser(const std::string& userCode, const std::string& userName, const std::vector<std::string>& rights);
    // Restarts host and module signed in as another user of the host database.
    void restartAs(const std::string& userCode);
    // Restarts host and module signed in as a new user holding these rights.
    void signInAs(const std::string& userCode, const std::string& userName, const std::vector<std::string>& rights);

    // Rows of a statement on the database file.
    std::vector<std::vector<ks::Value>> rows(const std::string& sql);
    ks::Value scalar(const std::string& sql);
    void exec(const std::string& sql);

    // The statements the core data module logged with their parameters, in order,
    // whose text contains `fragment`.
    std::vector<std::string> statements(const std::string& fragment);

    // The modal form of a class is driven by these steps, one per round of its
    // modal loop (a user event).
    void drive(const std::string& formClass, std::vector<Step> steps);

    // Answers for the next message boxes (modal results); unanswered boxes press
    // their first button.
    std::deque<int> boxAnswers;
    std::vector<ShownBox> boxes;
    // Choices for the next pick dialogs, in order; the search text each dialog
    // showed, its input parameters and its row count are recorded.
    std::deque<PickChoice> picks;
    std::vector<std::string> pickSearches;
    std::vector<std::vector<ks::Value>> pickParams;
    std::vector<int> pickRowCounts;
    // Cards for the next card dialogs; an unanswered dialog is cancelled.
    std::deque<CardChoice> cards;
    std::vector<ShownCardDialog> cardDialogs;

    // The host's numbered scripts from this folder at the next (re)start; empty:
    // the reference database's.
    std::string scriptFolder;

    std::unique_ptr<ScratchFolder> scratch;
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

// A driver step on a form of class E.
template <class E>
Step On(std::function<void(E&)> f) {
    return [f](ks::ui::Form& form) { f(dynamic_cast<E&>(form)); };
}
// Presses the ellipsis of a property-grid row; clicks a button of a form.
void Press(ks::ui::PropertyGrid& grid, const std::string& row);
void Click(ks::ui::Form& form, const std::string& button);

// The captions of the editor rows a person sees, in order.
std::vector<std::string> ShownRowCaptions(const ks::ui::PropertyGrid& grid);

}  // namespace ks::test
