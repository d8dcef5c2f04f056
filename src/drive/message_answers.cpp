/*
 * Matches the answers a drive script queued for message boxes against each box's buttons as the
 * box appears, and names modal results and icons for messages. choose consumes answers first in,
 * first out, one per box; when none fits, the box's cancel button is pressed and the failure
 * records why.
 */
#include "drive/message_answers.h"

#include <map>

#include "ui/form.h"

namespace ks::drive {

namespace {

const std::map<std::string, int>& resultWords() {
    static const std::map<std::string, int> words = {
        {"none", ui::mrNone},   {"ok", ui::mrOk},         {"cancel", ui::mrCancel}, {"abort", ui::mrAbort},
        {"retry", ui::mrRetry}, {"ignore", ui::mrIgnore}, {"yes", ui::mrYes},       {"no", ui::mrNo},
        {"all", ui::mrAll},     {"notoall", ui::mrNoToAll}, {"yestoall", ui::mrYesToAll}};
    return words;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The first button with the cancel result, else the first with the no result, else the last
// button; buttons must not be empty.
std::size_t cancelButton(const std::vector<BoxButton>& buttons) {
    for (int wanted : {ui::mrCancel, ui::mrNo})
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].result == wanted) return i;
    return buttons.size() - 1;
}

}  // namespace

std::string resultWord(int result) {
    for (const auto& [word, value] : resultWords())
        if (value == result) return word;
    // A result with no word comes back as its number, e.g. 42 gives "42".
    return std::to_string(result);
}

std::string iconWord(ui::MessageIcon icon) {
    switch (icon) {
        case ui::MessageIcon::Information: return "information";
        case ui::MessageIcon::Warning: return "warning";
        case ui::MessageIcon::Error: return "error";
        case ui::MessageIcon::Question: return "question";
        case ui::MessageIcon::Application: return "application";
        case ui::MessageIcon::None: break;
    }
    return "none";
}

void MessageAnswers::add(int line, std::string source, std::string button) {
    pending_.push_back({line, std::move(source), std::move(button)});
}

BoxChoice MessageAnswers::choose(const std::string& caption, const std::string& text,
                                 const std::vector<BoxButton>& buttons, bool stopped) {
    BoxChoice out;
    // After a failure every box is dismissed with its cancel button, without consuming an answer
    // or failing again.
    if (stopped) {
        out.index = cancelButton(buttons);
        return out;
    }
    if (pending_.empty()) {
        if (buttons.size() == 1) return out;
        out.index = cancelButton(buttons);
        out.failed = true;
        out.expected = "an answer for the message box (answer BUTTON before the step)";
        out.found = "the box " + quoted(caption) + " " + quoted(text) + " was not answered";
        return out;
    }
    const Pending a = pending_.front();
    // The answer is consumed even when no button matches it.
    pending_.pop_front();
    const std::string want = lower(a.button);
    const auto word = resultWords().find(want);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const BoxButton& b = buttons[i];
        // An answer matches a name ignoring ASCII case, with or without "btn" in front, an exact
        // caption, or a result word: "Yes" matches btnYes, a caption "Yes", or a button whose
        // result is mrYes. The first match in box order wins.
        if (lower(b.name) == want || lower(b.name) == "btn" + want || b.caption == a.button ||
            (word != resultWords().end() && word->second == b.result)) {
            out.index = i;
            return out;
        }
    }
    std::string offered;
    for (const BoxButton& b : buttons) offered += (offered.empty() ? "" : ", ") + b.name + " (" + b.caption + ")";
    out.index = cancelButton(buttons);
    out.failed = true;
    out.line = a.line;
    out.source = a.source;
    out.expected = "a button " + a.button + " on the box " + quoted(text);
    out.found = "the buttons are: " + offered;
    return out;
}

}  // namespace ks::drive
