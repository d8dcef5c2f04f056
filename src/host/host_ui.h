#pragma once
// What the host application shows a person on behalf of a module: message boxes,
// one-line input prompts, the wait message, and screens announced by the module.
// The desktop shows them through the screen toolkit; the headless host records
// them and answers as a test or a script tells it.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ks::host {

struct MessageRequest {
    std::intptr_t owner = 0;
    std::int32_t flags = 0;  // message-box flags (records.h: kMb...)
    std::string caption;
    std::string text;
};

struct InputRequest {
    std::string caption;
    std::string prompt;
    bool masked = false;
    std::string value;  // initial text
};

struct FormNotice {
    std::int32_t kind = 0;  // 0 shown, 1 activated, 2 closed
    std::intptr_t handle = 0;
    std::int32_t value = 0;
    std::string caption;
};

class HostUi {
public:
    virtual ~HostUi() = default;
    // Answers the standard dialog codes: 1 OK, 2 Cancel, 6 Yes, 7 No.
    virtual int showMessage(const MessageRequest& request) = 0;
    // True when confirmed; value then holds the entered text.
    virtual bool inputText(const InputRequest& request, std::string& value) = 0;
    // Action 1 shows text, 2 hides the wait message, 4 refreshes it.
    virtual void waitMessage(int action, const std::string& text) = 0;
    virtual void formNotified(const FormNotice& notice) = 0;
};

// The answer a message box gets when nobody says otherwise: its first button
// (OK for the plain boxes, Yes for Yes/No questions, Abort/Retry ...).
int defaultMessageAnswer(std::int32_t flags);

// Records everything and answers from scripted queues (then the defaults).
class HeadlessUi : public HostUi {
public:
    struct WaitEvent {
        int action;
        std::string text;
    };

    std::vector<MessageRequest> messages;
    std::vector<InputRequest> inputs;
    std::vector<WaitEvent> waits;
    std::vector<FormNotice> forms;
    bool waitShowing = false;

    std::deque<int> messageAnswers;                          // taken in order
    std::deque<std::pair<bool, std::string>> inputAnswers;   // taken in order; default: cancelled
    std::function<void(const MessageRequest&)> onMessage;   // e.g. print to stderr

    int showMessage(const MessageRequest& request) override;
    bool inputText(const InputRequest& request, std::string& value) override;
    void waitMessage(int action, const std::string& text) override;
    void formNotified(const FormNotice& notice) override;
};

}  // namespace ks::host
