#pragma once
// Backend: what the toolkit needs from a window system. The host installs one
// backend per process before it loads the module (Qt for the desktop, headless for
// scripted runs and tests); forms show, run their modal loops and ask questions
// through it.
#include <functional>
#include <string>
#include <vector>

#include "ui/timer.h"

namespace ks::ui {

class Form;

enum class MessageIcon { None, Information, Warning, Error, Question, Application };

struct MessageButton {
    std::string caption;  // may hold an accelerator "&": "是(&Y)"
    int result = 0;       // the modal result the button answers
    bool operator==(const MessageButton&) const = default;
};

struct MessageBoxRequest {
    std::string caption;
    std::string text;
    std::string details;  // extra text shown below the message; may be empty
    MessageIcon icon = MessageIcon::None;
    std::vector<MessageButton> buttons;  // left to right; none means one "OK" (1)
    int defaultButton = 0;               // index into buttons
    // The result of the default button (1 when there are no buttons).
    int defaultResult() const;
};

struct FileDialogRequest {
    std::string title;
    std::string filter;      // "文本文件|*.txt|网页|*.html"
    int filterIndex = 1;     // 1-based entry of filter preselected
    std::string initialDir;
    std::string fileName;    // proposed name
    std::string defaultExt;
};

struct FileDialogResult {
    std::string path;     // empty when the user cancelled
    int filterIndex = 1;  // the filter entry chosen
};

class Backend {
public:
    virtual ~Backend();

    // The process-wide backend. current() throws ks::Error when none is installed.
    static Backend& current();
    static Backend* currentOrNull();
    // Installs a backend (null removes it); the caller keeps ownership and must
    // remove it before destroying it.
    static void install(Backend* backend);

    // A form became visible (modal or not) / was hidden.
    virtual void showForm(Form& form) = 0;
    virtual void hideForm(Form& form) = 0;
    // One round of the modal loop of `form`: wait for and handle one user event.
    virtual void handleModalMessage(Form& form) = 0;

    // A modal message box; answers the result of the pressed button.
    virtual int messageBox(const MessageBoxRequest& request) = 0;

    virtual std::string clipboardText() = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    virtual void beep() = 0;

    virtual FileDialogResult openFileDialog(const FileDialogRequest& request) = 0;
    virtual FileDialogResult saveFileDialog(const FileDialogRequest& request) = 0;
    // Opens a web address in the system's browser; answers whether it was handed on.
    virtual bool openUrl(const std::string& url) = 0;

    // Runs the events waiting: posted calls, due timers, window system events.
    virtual void processPendingEvents() = 0;
    virtual TimerService& timers() = 0;

    // Queues a call for the next processPendingEvents (a form's release uses it).
    void post(std::function<void()> call) { posted_.push_back(std::move(call)); }

protected:
    // Runs the calls posted so far (calls posted meanwhile wait for the next round);
    // each runs as a user event (Application::run).
    void runPosted();
    // Whether calls wait for runPosted (an event loop wakes up for them).
    bool hasPosted() const { return !posted_.empty(); }

private:
    std::vector<std::function<void()>> posted_;
};

// Installs a backend for the lifetime of the guard and restores the previous one.
class ScopedBackend {
public:
    explicit ScopedBackend(Backend& backend) : previous_(Backend::currentOrNull()) { Backend::install(&backend); }
    ~ScopedBackend() { Backend::install(previous_); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    Backend* previous_;
};

}  // namespace ks::ui
