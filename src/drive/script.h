#pragma once
// The drive script language: one step a line, "#" starts a comment outside
// quotes, words are separated by blanks and a text with blanks is written in
// double quotes ("a \"b\" c", escapes \" \\ \t \n). A "when CLASS [N]" line
// opens a block of steps that answer a modal dialog, closed by "end".
//
// parseScript reads the whole text and refuses bad input before anything runs:
// text that is not UTF-8, an unbalanced quote, an unknown step word, a step with
// missing or extra words, a block without its end. Each refusal is a ScriptError
// naming the line.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ks::drive {

struct Token {
    std::string text;
    bool quoted = false;
    bool operator==(const Token&) const = default;
};

struct Step {
    int line = 0;
    std::string source;         // the line as written, trimmed, without its comment
    std::string word;           // the step word, lower case ("open", "expect" ...)
    std::vector<Token> args;    // the words after it
    std::vector<Step> block;    // the steps of a "when" block
    // "when": which showing of the class the block answers (0: the next one not
    // answered yet).
    int showing = 0;
    // Steps the interpreter makes itself (the dialog steps of "pick", "card",
    // "input") are not echoed again.
    bool echo = true;

    const std::string& arg(std::size_t i) const { return args.at(i).text; }
};

class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// Splits one line into words; throws ScriptError for an unbalanced quote or an
// unknown escape.
std::vector<Token> tokenize(std::string_view line, int lineNo);

std::vector<Step> parseScript(std::string_view text);

// The step words, for help texts and refusals.
const std::vector<std::string>& stepWords();

}  // namespace ks::drive
