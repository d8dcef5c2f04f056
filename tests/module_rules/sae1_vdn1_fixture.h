#pragma once
// The package, discount-card and field-settings screens against the real
// reference host: a fresh reference database with its procedures, the host with
// its pick lists, card reader and services, and the module's package started in
// this process on the headless toolkit backend. Message boxes, pick dialogs and
// the card dialog are answered by drivers that record what a person saw.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/value.h"
#include "host/host.h"
#include "module/frame/msg_box.h"
#include "ui/headless_backend.h"

namespace settings_test {

struct ShownBox {
    std::string caption;
    std::string text;
    ksc::TMsgIcon icon;
};

// A pick: the row whose field holds the value; no field cancels the dialog.
struct PickChoice {
    std::string field;
    ks::Value value;
};

// A card presented at the card dialog; cancel leaves the dialog without one.
struct CardChoice {
    std::string cardNo;
    bool cancel = false;
};

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Executes a command as the host does; answers its result.
    int execute(int command);
    std::string lastError();
    ks::ui::Form* openScreen(const std::string& className);
    // Runs a person's action as a user event (an escaping error is reported).
    void userEvent(const std::function<void()>& event);

    // Restarts host and module signed in as a new user holding these rights.
    void signInAs(const std::string& userCode, const std::string& userName, const std::vector<std::string>& rights);

    std::vector<std::vector<ks::Value>> rows(const std::string& sql);
    ks::Value scalar(const std::string& sql);
    void exec(const std::string& sql);

    // The modal form of a class is driven by these steps, one per round of its loop.
    void drive(const std::string& formClass, std::vector<std::function<void(ks::ui::Form&)>> steps);

    std::deque<int> boxAnswers;  // unanswered boxes press their first button
    std::vector<ShownBox> boxes;
    std::deque<PickChoice> picks;
    std::vector<std::string> pickSearches;
    std::vector<int> pickRowCounts;
    std::deque<CardChoice> cards;
    std::vector<std::string> reportedErrors;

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
std::function<void(ks::ui::Form&)> On(std::function<void(E&)> f) {
    return [f](ks::ui::Form& form) { f(dynamic_cast<E&>(form)); };
}

}  // namespace settings_test
