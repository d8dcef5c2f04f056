#pragma once
// HeadlessBackend: the backend for scripted runs and tests. Nothing is drawn.
// Each modal form is handed to the driver steps registered for its class or name:
// every round of its modal loop runs the next step (as a user event: errors go to
// Application::handleException). When the steps are used up the form is closed as
// a person closing the window would (Cancel); a form that still refuses to close
// is an error. Everything shown is recorded for tests; message-box answers, file
// dialog answers and the clipboard can be scripted; timers run on a virtual clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "ui/backend.h"

namespace ks::ui {

class HeadlessBackend : public Backend {
public:
    using Step = std::function<void(Form&)>;

    explicit HeadlessBackend(DateTime start = DateTime::fromDate(2024, 1, 1));
    ~HeadlessBackend() override;

    // Drivers by form class name (className()) or, failing that, by form name;
    // a later registration for the same key replaces the earlier one.
    void setDriver(const std::string& formKey, Step step);
    void setDriverSteps(const std::string& formKey, std::vector<Step> steps);
    void removeDriver(const std::string& formKey);

    struct ShownForm {
        int id = 0;
        std::string className;
        std::string name;
        std::string caption;  // at the time it was shown
        bool modal = false;
        int modalResult = 0;  // modal forms: the result they ended with
        bool operator==(const ShownForm&) const = default;
    };
    const std::vector<ShownForm>& shownForms() const { return shown_; }

    struct MessageBoxRecord {
        MessageBoxRequest request;
        int answer = 0;
    };
    const std::vector<MessageBoxRecord>& messageBoxes() const { return boxes_; }
    // Answers for the next message boxes, in order; without one a box answers its
    // default button.
    void queueMessageBoxAnswer(int result) { answers_.push_back(result); }

    struct FileDialogRecord {
        bool save = false;
        FileDialogRequest request;
        FileDialogResult answer;
    };
    const std::vector<FileDialogRecord>& fileDialogs() const { return dialogs_; }
    // The next file dialog answers this path (empty: cancelled) and filter entry
    // (0: the one proposed); without an answer a dialog is cancelled.
    void queueFileDialogAnswer(std::string path, int filterIndex = 0);

    const std::vector<std::string>& openedUrls() const { return urls_; }
    int beepCount() const { return beeps_; }
    // Recorded user-visible events clear; the clipboard and drivers stay.
    void clearRecords();

    // The virtual clock; advanceMs steps it forward, firing each timer at the
    // moments it falls due.
    FixedClock& clock() { return clock_; }
    void advanceMs(std::int64_t ms);

    void showForm(Form& form) override;
    void hideForm(Form& form) override;
    void handleModalMessage(Form& form) override;
    int messageBox(const MessageBoxRequest& request) override;
    std::string clipboardText() override { return clipboard_; }
    void setClipboardText(const std::string& text) override { clipboard_ = text; }
    void beep() override { ++beeps_; }
    FileDialogResult openFileDialog(const FileDialogRequest& request) override;
    FileDialogResult saveFileDialog(const FileDialogRequest& request) override;
    bool openUrl(const std::string& url) override;
    void processPendingEvents() override;
    TimerService& timers() override { return timers_; }

private:
    struct Session {
        int formId = 0;
        std::vector<Step> steps;
        std::size_t next = 0;
        bool closeAsked = false;
    };
    FileDialogResult fileDialog(bool save, const FileDialogRequest& request);
    Session* sessionOf(const Form& form);

    FixedClock clock_;
    TimerService timers_;
    std::map<std::string, std::vector<Step>> drivers_;
    std::vector<Session> sessions_;  // innermost last
    std::vector<ShownForm> shown_;
    std::vector<MessageBoxRecord> boxes_;
    std::deque<int> answers_;
    std::vector<FileDialogRecord> dialogs_;
    std::deque<FileDialogResult> dialogAnswers_;
    std::vector<std::string> urls_;
    std::string clipboard_;
    int beeps_ = 0;
};

}  // namespace ks::ui
