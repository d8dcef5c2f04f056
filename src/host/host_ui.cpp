/*
 * Gives each message box a default answer and implements the headless UI. Every request is
 * appended to a public record vector. It is then answered from the front of its scripted queue, or
 * by the default once that queue is empty: message boxes get defaultMessageAnswer, and input
 * prompts count as cancelled.
 */
#include "host/host_ui.h"

namespace ks::host {

int defaultMessageAnswer(std::int32_t flags) {
    // Only the low four bits choose the button set, so flags 0x24 masks to 0x04 (Yes/No) and
    // answers 6.
    switch (flags & 0x0F) {
        case 0x01: return 1;  // OK / Cancel
        case 0x02: return 3;  // Abort / Retry / Ignore
        case 0x03: return 6;  // Yes / No / Cancel
        case 0x04: return 6;  // Yes / No
        case 0x05: return 4;  // Retry / Cancel
        default: return 1;    // OK
    }
}

int HeadlessUi::showMessage(const MessageRequest& request) {
    messages.push_back(request);
    if (onMessage) onMessage(request);
    if (!messageAnswers.empty()) {
        const int answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    return defaultMessageAnswer(request.flags);
}

bool HeadlessUi::inputText(const InputRequest& request, std::string& value) {
    inputs.push_back(request);
    if (inputAnswers.empty()) return false;
    auto [confirmed, text] = inputAnswers.front();
    inputAnswers.pop_front();
    if (confirmed) value = text;
    return confirmed;
}

void HeadlessUi::waitMessage(int action, const std::string& text) {
    waits.push_back({action, text});
    if (action == 1) waitShowing = true;
    if (action == 2) waitShowing = false;
}

void HeadlessUi::formNotified(const FormNotice& notice) { forms.push_back(notice); }

}  // namespace ks::host
