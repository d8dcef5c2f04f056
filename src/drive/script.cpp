/*
 * Parses the drive script text into Steps and refuses malformed input before any step runs.
 * parseScript cuts the text into lines, tokenize splits each line into words and quoted texts, and
 * sourceOf keeps the trimmed line for echoing. checkStep checks each step word against the arities
 * table (word counts, and whether it may stand inside or outside a block), then the word's own
 * shape, with checkExpect for "expect". Steps between "when" and "end" are stored in the when
 * step's block instead of the top-level list, and every refusal is a ScriptError carrying the line
 * number.
 */
#include "drive/script.h"

#include <algorithm>
#include <map>

#include "base/text_codec.h"

namespace ks::drive {

namespace {

// Carriage return counts as blank, so lines of a CRLF file lose their trailing '\r' both when
// tokenized and when trimmed by sourceOf.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Only ASCII letters are folded; the bytes of other UTF-8 letters pass unchanged, so step words
// compare case-insensitively only in their ASCII part.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The line without its comment and surrounding blanks.
std::string sourceOf(std::string_view line) {
    // A '#' starts a comment only outside quotes and only at the line start or after a blank, the
    // same place where tokenize stops, so "a#b" stays one word. Inside quotes a backslash skips
    // the next character, so an escaped quote does not end the quoted text.
    bool quoted = false;
    std::size_t end = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '#' && (i == 0 || isBlank(line[i - 1]))) {
            end = i;
            break;
        }
    }
    // Trims blanks on both sides of what is left; for "  click Act_Add   # note" the result is
    // "click Act_Add".
    std::size_t b = 0;
    while (b < end && isBlank(line[b])) ++b;
    while (end > b && isBlank(line[end - 1])) --end;
    return std::string(line.substr(b, end - b));
}

// One row of the step table: min and max count the words after the step word, inBlock allows the
// step inside a when block, atTop allows it outside one, and usage is the form quoted back in
// refusals.
struct Arity {
    std::size_t min, max;
    bool inBlock, atTop;
    const char* usage;
};

// Built once on first use; being a std::map it also fixes the alphabetical order in which
// stepWords lists the words. Only ok, cancel, choose and end are limited to blocks, while open,
// close, screen, service and when are refused inside one.
const std::map<std::string, Arity>& arities() {
    static const std::map<std::string, Arity> table = {
        {"open", {1, 5, false, true, "open N [--param P] [--text T]"}},
        {"close", {0, 1, false, true, "close [CLASS]"}},
        {"screen", {1, 1, false, true, "screen CLASS"}},
        {"click", {1, 1, true, true, "click NAME"}},
        {"set", {2, 3, true, true, "set NAME [=] TEXT"}},
        {"press", {1, 2, true, true, "press NAME [BUTTON]"}},
        {"append", {1, 1, true, true, "append GRID"}},
        {"focus", {3, 4, true, true, "focus GRID COLUMN [=] VALUE"}},
        {"choose", {2, 3, true, false, "choose COLUMN [=] VALUE"}},
        {"ok", {0, 0, true, false, "ok"}},
        {"cancel", {0, 0, true, false, "cancel"}},
        {"answer", {1, 1, true, true, "answer BUTTON"}},
        {"pick", {1, 3, true, true, "pick COLUMN [=] VALUE | pick cancel"}},
        {"card", {1, 1, true, true, "card NUMBER | card cancel"}},
        {"input", {1, 1, true, true, "input TEXT | input cancel"}},
        {"show", {0, 1, true, true, "show [NAME]"}},
        {"expect", {2, 5, true, true, "expect WHAT ..."}},
        {"screenshot", {1, 1, true, true, "screenshot NAME"}},
        {"wait", {1, 1, true, true, "wait MILLISECONDS"}},
        {"simulator", {3, 4, true, true, "simulator NAME SETTING [=] VALUE"}},
        {"device", {3, 4, true, true, "device SERVICE COMMAND [=] TEXT"}},
        {"writer", {2, 3, true, true, "writer place CARD | writer fail COUNT TEXT"}},
        {"service", {1, 1, false, true, "service prepay | service refund"}},
        {"when", {1, 2, false, true, "when CLASS [N]"}},
        {"end", {0, 0, true, false, "end"}},
    };
    return table;
}

// An optional leading '-', then at least one digit and nothing else; "", "-", "+5" and " 5" are
// all refused.
bool isNumber(const std::string& s) {
    if (s.empty()) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A count, line or button number small enough to need no care (nine digits).
bool isSmallNumber(const std::string& s) { return isNumber(s) && s.size() <= (s[0] == '-' ? 10u : 9u); }

// Only a bare = counts; a quoted "=" is a text value, so set NAME "=" is the two-word form that
// sets the text "=".
bool isEquals(const Token& t) { return !t.quoted && t.text == "="; }

// The shapes of "expect": the word after it and the words that follow.
void checkExpect(const Step& s) {
    // Checks only the word count and the fixed words of each form; names, texts and SQL are left
    // to the run. The first word is compared in lower case unless quoted, and a quoted first word
    // matches no keyword and falls to the NAME = TEXT form. Example: expect rows grdList = 3 has
    // four words, a bare = third and a small number last, so it passes; expect rows grdList 3 is
    // refused.
    auto fail = [&](const std::string& usage) { throw ScriptError(s.line, "expect: use \"" + usage + "\""); };
    const std::string what = s.args[0].quoted ? std::string() : lower(s.args[0].text);
    const std::size_t n = s.args.size();
    if (what == "box") {
        if (n != 2) fail("expect box TEXT");
    } else if (what == "rows") {
        if (n != 4 || !isEquals(s.args[2]) || !isSmallNumber(s.args[3].text)) fail("expect rows GRID = COUNT");
    } else if (what == "row") {
        if (n != 5 || !isSmallNumber(s.args[2].text) || !isEquals(s.args[3])) fail("expect row GRID N = TEXT");
    } else if (what == "open" || what == "closed" || what == "shown" || what == "hidden") {
        if (n != 2) fail("expect " + what + " NAME");
    } else if (what == "result") {
        if (n != 4 || !isEquals(s.args[2])) fail("expect result CLASS = ok|cancel|yes|no|N");
    } else if (what == "sql") {
        if (n != 4 || !isEquals(s.args[2])) fail("expect sql \"SELECT ...\" = VALUE");
    } else {
        // Any other first word is taken as a control name, so expect edtName = Bob needs exactly
        // three words with the bare = in the middle.
        if (n != 3 || !isEquals(s.args[1]))
            fail("expect NAME = TEXT, or expect box|rows|row|open|closed|shown|hidden|result|sql ...");
    }
}

// The table checks run first, in order: known word, allowed position, too few words, too many
// words; then the shape particular to the word. inBlock tells whether a when block is open.
void checkStep(const Step& s, bool inBlock) {
    auto it = arities().find(s.word);
    if (it == arities().end()) {
        std::string words;
        // Lists every step word, comma separated, in the table's alphabetical order, so the
        // refusal shows the whole vocabulary.
        for (const std::string& w : stepWords()) words += (words.empty() ? "" : ", ") + w;
        throw ScriptError(s.line, "unknown step \"" + s.word + "\"; steps are: " + words);
    }
    const Arity& a = it->second;
    if (inBlock && !a.inBlock) throw ScriptError(s.line, "\"" + s.word + "\" cannot stand inside a when block");
    if (!inBlock && !a.atTop) throw ScriptError(s.line, "\"" + s.word + "\" belongs inside a when block");
    if (s.args.size() < a.min) throw ScriptError(s.line, "missing words; use \"" + std::string(a.usage) + "\"");
    if (s.args.size() > a.max) throw ScriptError(s.line, "too many words; use \"" + std::string(a.usage) + "\"");
    if (s.word == "open") {
        if (!isSmallNumber(s.arg(0))) throw ScriptError(s.line, "open: the command \"" + s.arg(0) + "\" is not a number");
        // Options come in pairs after the command number, starting at word 1; with at most five
        // words this allows two options, as in open 7 --param P --text T. An option without its
        // value is refused, so open 7 --param fails here.
        for (std::size_t i = 1; i < s.args.size(); i += 2) {
            const std::string& opt = s.arg(i);
            if (s.args[i].quoted || (opt != "--param" && opt != "--text"))
                throw ScriptError(s.line, "open: unknown option \"" + opt + "\"; use \"" + a.usage + "\"");
            if (i + 1 >= s.args.size()) throw ScriptError(s.line, "open: " + opt + " needs a value");
        }
    } else if (s.word == "set" || s.word == "choose") {
        // With three words the middle one must be the bare =; two words mean NAME TEXT without it.
        if (s.args.size() == 3 && !isEquals(s.args[1]))
            throw ScriptError(s.line, "too many words; use \"" + std::string(a.usage) + "\"");
    } else if (s.word == "simulator") {
        if (s.args.size() == 4 && !isEquals(s.args[2]))
            throw ScriptError(s.line, "too many words; use \"" + std::string(a.usage) + "\"");
    } else if (s.word == "service") {
        if (lower(s.arg(0)) != "prepay" && lower(s.arg(0)) != "refund")
            throw ScriptError(s.line, "service: unknown service \"" + s.arg(0) + "\"; use \"" + a.usage + "\"");
    } else if (s.word == "device") {
        if (!isSmallNumber(s.arg(1)))
            throw ScriptError(s.line, "device: the command \"" + s.arg(1) + "\" is not a number");
        if (s.args.size() == 4 && !isEquals(s.args[2]))
            throw ScriptError(s.line, "too many words; use \"" + std::string(a.usage) + "\"");
    } else if (s.word == "writer") {
        const std::string what = s.args[0].quoted ? std::string() : lower(s.arg(0));
        const bool place = what == "place" && s.args.size() == 2;
        // place takes exactly one card word; fail needs a non-negative small count followed by one
        // text.
        const bool fail = what == "fail" && s.args.size() == 3 && isSmallNumber(s.arg(1)) && s.arg(1)[0] != '-';
        if (!place && !fail) throw ScriptError(s.line, "writer: use \"" + std::string(a.usage) + "\"");
    } else if (s.word == "focus") {
        if (s.args.size() == 4 && !isEquals(s.args[2]))
            throw ScriptError(s.line, "too many words; use \"" + std::string(a.usage) + "\"");
    } else if (s.word == "pick") {
        // A single word is allowed only as cancel; two words are COLUMN VALUE, three need the bare
        // = in the middle.
        if (s.args.size() == 1 && lower(s.arg(0)) != "cancel")
            throw ScriptError(s.line, "pick: use \"" + std::string(a.usage) + "\"");
        if (s.args.size() == 3 && !isEquals(s.args[1]))
            throw ScriptError(s.line, "too many words; use \"" + std::string(a.usage) + "\"");
    } else if (s.word == "press") {
        if (s.args.size() == 2 && !isSmallNumber(s.arg(1)))
            throw ScriptError(s.line, "press: the button \"" + s.arg(1) + "\" is not a number");
    } else if (s.word == "wait") {
        // Milliseconds must be a non-negative small number, so at most nine digits.
        if (!isSmallNumber(s.arg(0)) || s.arg(0)[0] == '-')
            throw ScriptError(s.line, "wait: \"" + s.arg(0) + "\" is not a number of milliseconds");
    } else if (s.word == "screenshot") {
        const std::string& n = s.arg(0);
        // The name is limited to ASCII letters, digits, '-', '_' and '.', and may not start with
        // '.', so it holds no folder separator and cannot begin with "..".
        const bool plain = !n.empty() && n[0] != '.' && std::all_of(n.begin(), n.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == '.';
        });
        if (!plain) throw ScriptError(s.line, "screenshot: the name \"" + n + "\" may hold only letters, digits, - _ and .");
    } else if (s.word == "expect") {
        checkExpect(s);
    }
}

}  // namespace

// Built once from the step table's keys, so the words come out in alphabetical order and are
// exactly the words checkStep accepts.
const std::vector<std::string>& stepWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const auto& [word, arity] : arities()) out.push_back(word);
        return out;
    }();
    return words;
}

std::vector<Token> tokenize(std::string_view line, int lineNo) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        if (line[i] == '#') break;
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    t.text += c;
                    continue;
                }
                // A backslash as the last character leaves the text unclosed, so it is reported as
                // an unbalanced quote.
                if (i >= line.size()) break;
                const char e = line[i++];
                switch (e) {
                    case '"': t.text += '"'; break;
                    case '\\': t.text += '\\'; break;
                    case 't': t.text += '\t'; break;
                    case 'n': t.text += '\n'; break;
                    default: throw ScriptError(lineNo, std::string("unknown escape \\") + e + " in a quoted text");
                }
            }
            if (!closed) throw ScriptError(lineNo, "unbalanced quote: a quoted text is not closed");
            if (i < line.size() && !isBlank(line[i]))
                throw ScriptError(lineNo, "a quoted text must be followed by a blank");
        } else {
            while (i < line.size() && !isBlank(line[i])) {
                // A quote inside an unquoted word is refused, so a"b is never read as one word.
                if (line[i] == '"') throw ScriptError(lineNo, "unbalanced quote inside the word \"" + t.text + "\"");
                t.text += line[i++];
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<Step> parseScript(std::string_view text) {
    // A UTF-8 byte order mark at the start is dropped so it does not become part of the first step
    // word.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<Step> steps;
    Step* block = nullptr;
    int lineNo = 0;
    std::size_t pos = 0;
    // The <= gives one more pass after a final newline, on an empty line that yields no tokens;
    // empty text likewise gives no steps.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        // Both checks run on every line, comment lines included, and report that line's number.
        if (!isValidUtf8(line)) throw ScriptError(lineNo, "the script is not UTF-8 text");
        if (line.find('\0') != std::string_view::npos) throw ScriptError(lineNo, "the script holds a NUL byte");
        std::vector<Token> tokens = tokenize(line, lineNo);
        if (tokens.empty()) continue;
        Step s;
        s.line = lineNo;
        s.source = sourceOf(line);
        if (tokens[0].quoted) throw ScriptError(lineNo, "a step begins with its word, not a quoted text");
        s.word = lower(tokens[0].text);
        s.args.assign(tokens.begin() + 1, tokens.end());
        // Whether a block is open decides which words are allowed, so steps meant only for the top
        // level or only for blocks are refused here.
        checkStep(s, block != nullptr);
        if (s.word == "when") {
            if (s.args.size() == 2) {
                const std::string& n = s.arg(1);
                // The showing must be 1 or more; isSmallNumber keeps std::stoi within int range.
                // Without N, showing stays 0.
                if (!isSmallNumber(n) || n[0] == '-' || std::stoi(n) < 1)
                    throw ScriptError(lineNo, "when: the showing \"" + n + "\" is not 1, 2, 3 ...");
                s.showing = std::stoi(n);
            }
            // The block pointer stays valid because nothing else is pushed to steps while a block
            // is open: checkStep refuses "when" inside a block, and every other step goes into
            // block->block.
            steps.push_back(std::move(s));
            block = &steps.back();
        } else if (s.word == "end") {
            // checkStep refuses "end" at the top level, so block is not null here; the end step
            // itself is not stored.
            if (block->block.empty()) throw ScriptError(lineNo, "the when block is empty");
            block = nullptr;
        } else if (block) {
            block->block.push_back(std::move(s));
        } else {
            steps.push_back(std::move(s));
        }
    }
    // A block still open at the end of the text is reported at its when line.
    if (block) throw ScriptError(block->line, "the when block has no \"end\"");
    return steps;
}

}  // namespace ks::drive
