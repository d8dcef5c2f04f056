#pragma once
// The answers a drive script gives message boxes beforehand ("answer yes"), and
// the choice of the button each box gets: the next answer when there is one, the
// only button of a notice, and otherwise a failure (a question nobody answered,
// an answer that is not one of the box's buttons) with the box's cancel button
// pressed so that nothing goes ahead.
#include <deque>
#include <string>
#include <vector>

#include "ui/backend.h"

namespace ks::drive {

// Modal results by name: "ok" 1, "cancel" 2 ... "yes" 6, "no" 7; a number for
// results without a name.
std::string resultWord(int result);
// "information", "warning", "error", "question", "application", "none".
std::string iconWord(ui::MessageIcon icon);

struct BoxButton {
    std::string name;     // btnYes
    std::string caption;  // 是, without its accelerator
    int result = 0;
};

struct BoxChoice {
    std::size_t index = 0;  // the button to press
    bool failed = false;    // then: why, and the answer's line (0: the step's)
    int line = 0;
    std::string source, expected, found;
};

class MessageAnswers {
public:
    void add(int line, std::string source, std::string button);
    bool empty() const { return pending_.empty(); }
    int firstLine() const { return pending_.front().line; }
    const std::string& firstSource() const { return pending_.front().source; }

    // The button for a box with these buttons (at least one). After a failure
    // (`stopped`) every box gets its cancel button.
    BoxChoice choose(const std::string& caption, const std::string& text, const std::vector<BoxButton>& buttons,
                     bool stopped);

private:
    struct Pending {
        int line = 0;
        std::string source;
        std::string button;
    };
    std::deque<Pending> pending_;
};

}  // namespace ks::drive
