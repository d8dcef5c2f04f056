/*
 * Scans SQL text byte by byte, stepping over quoted sections and comments. It uses that scan for
 * three jobs: rewriting ':Name' tokens into numbered '?N' placeholders, splitting an Exec call
 * into a procedure name and typed arguments, and recognising a conditional rollback. The helpers
 * skipBlanks, skipQuoted, readName and matchOutWord each take a position and return the position
 * after what they read. Each parser therefore advances a single index i through the text. Names
 * compare byte by byte through std::tolower, and every byte at or above 0x80 counts as part of a
 * name.
 */
#include "db/sql_text.h"

#include <cctype>
#include <charconv>

#include "base/error.h"

namespace ks::sql {
namespace {

bool isNameByte(char c) {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up all count, so a multi-byte UTF-8 letter inside a name is read whole.
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Skips blanks and comments from i; returns the new position.
std::size_t skipBlanks(std::string_view s, std::size_t i) {
    for (;;) {
        while (i < s.size() && isSpace(s[i])) ++i;
        // compare at i == size yields an empty substring rather than throwing, so reaching the end
        // falls through to the return.
        if (s.compare(i, 2, "--") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            auto end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else {
            return i;
        }
    }
}

// End of a quoted section starting at i (s[i] is the opening quote); the closing
// quote doubled is an escaped quote. Unterminated sections run to the end.
std::size_t skipQuoted(std::string_view s, std::size_t i, char close) {
    ++i;
    while (i < s.size()) {
        if (s[i] == close) {
            // Example: in 'it''s' the pair at indices 3 and 4 is skipped, and the scan returns 7,
            // just past the final quote.
            if (i + 1 < s.size() && s[i + 1] == close) { i += 2; continue; }
            return i + 1;
        }
        ++i;
    }
    // An unterminated section returns size, so callers tell it apart by checking whether the byte
    // before the result is the closing quote.
    return i;
}

std::size_t readName(std::string_view s, std::size_t i) {
    while (i < s.size() && isNameByte(s[i])) ++i;
    return i;
}

// "out" or "output" as a whole word at i.
std::size_t matchOutWord(std::string_view s, std::size_t i) {
    std::size_t end = readName(s, i);
    std::string_view w = s.substr(i, end - i);
    // When the word is neither, i itself comes back; callers detect a match by comparing the
    // result with their start.
    if (sameName(w, "out") || sameName(w, "output")) return end;
    return i;
}

}  // namespace

bool isBlank(std::string_view sql) { return skipBlanks(sql, 0) >= sql.size(); }

std::size_t skipQuotedOrComment(std::string_view s, std::size_t i) {
    if (i >= s.size()) return i;
    // Only single and double quotes are handled here; brackets are left to parseParameters.
    if (s[i] == '\'' || s[i] == '"') return skipQuoted(s, i, s[i]);
    if (s.compare(i, 2, "--") == 0) {
        std::size_t end = s.find('\n', i);
        // A line comment ends at the newline itself, leaving it unconsumed.
        return end == std::string_view::npos ? s.size() : end;
    }
    if (s.compare(i, 2, "/*") == 0) {
        std::size_t end = s.find("*/", i + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    return i;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

ParsedSql parseParameters(std::string_view s) {
    ParsedSql out;
    // A little extra room, since '?N' with a multi-digit index can be longer than a short ':x'
    // token it replaces.
    out.text.reserve(s.size() + 8);
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // Literals and quoted or bracketed identifiers are copied verbatim, so a colon inside them
        // never starts a parameter.
        if (c == '\'' || c == '"' || c == '[') {
            std::size_t end = skipQuoted(s, i, c == '[' ? ']' : c);
            out.text.append(s.substr(i, end - i));
            i = end;
        } else if (s.compare(i, 2, "--") == 0 || s.compare(i, 2, "/*") == 0) {
            std::size_t end;
            // Reading i + 1 is in range here because compare just matched two bytes.
            if (s[i + 1] == '-') {
                end = s.find('\n', i);
                if (end == std::string_view::npos) end = s.size();
            } else {
                end = s.find("*/", i + 2);
                end = end == std::string_view::npos ? s.size() : end + 2;
            }
            out.text.append(s.substr(i, end - i));
            i = end;
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            // '::' emits one colon and consumes both bytes, so in '::x' the x is never taken as a
            // parameter name.
            out.text += ':';
            i += 2;
        } else if (c == ':' && i + 1 < s.size() && isNameByte(s[i + 1])) {
            std::size_t end = readName(s, i + 1);
            std::string_view name = s.substr(i + 1, end - i - 1);
            std::size_t index = 0;
            while (index < out.params.size() && !sameName(out.params[index].name, name)) ++index;
            if (index == out.params.size()) out.params.push_back({std::string(name), false});
            std::size_t after = skipBlanks(s, end);
            // 'out' or 'output' after any occurrence, past blanks and comments, marks the
            // parameter as output for all its occurrences.
            if (after < s.size() && matchOutWord(s, after) != after) out.params[index].output = true;
            out.text += '?';
            // Example: the third distinct name becomes '?3'.
            out.text += std::to_string(index + 1);
            i = end;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

std::optional<ExecCall> parseExec(std::string_view s) {
    // Leading blanks and comments are skipped; a text whose first word is not exec or execute
    // gives nullopt, not an error.
    std::size_t i = skipBlanks(s, 0);
    std::size_t end = readName(s, i);
    std::string_view word = s.substr(i, end - i);
    if (!sameName(word, "exec") && !sameName(word, "execute")) return std::nullopt;
    auto fail = [&](const char* what) -> ks::Error {
        return ks::Error(std::string("无法识别的过程调用(") + what + "): " + std::string(s));
    };
    i = skipBlanks(s, end);
    ExecCall call;
    // Procedure name, possibly owner-qualified and bracketed: [dbo].[Name].
    for (;;) {
        std::string part;
        if (i < s.size() && s[i] == '[') {
            std::size_t close = s.find(']', i);
            if (close == std::string_view::npos) throw fail("名称");
            part = std::string(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            std::size_t e = readName(s, i);
            if (e == i) throw fail("名称");
            part = std::string(s.substr(i, e - i));
            i = e;
        }
        call.procedure = part;
        if (i < s.size() && s[i] == '.') { ++i; continue; }
        break;
    }
    i = skipBlanks(s, i);
    bool first = true;
    // Arguments run until a ';' or the end of the text, and every argument after the first must be
    // preceded by a comma.
    while (i < s.size() && s[i] != ';') {
        if (!first) {
            if (s[i] != ',') throw fail("参数");
            i = skipBlanks(s, i + 1);
        }
        first = false;
        ExecArg arg;
        if (i < s.size() && s[i] == ':' && i + 1 < s.size() && isNameByte(s[i + 1])) {
            std::size_t e = readName(s, i + 1);
            arg.isParam = true;
            arg.name = std::string(s.substr(i + 1, e - i - 1));
            i = e;
        } else if (i < s.size() && (s[i] == '\'' || ((s[i] == 'N' || s[i] == 'n') && i + 1 < s.size() && s[i + 1] == '\''))) {
            // The N prefix is stepped over so that i points at the opening quote.
            if (s[i] != '\'') ++i;
            std::size_t e = skipQuoted(s, i, '\'');
            // e == i + 1 happens when the opening quote is the last byte, which the s[e-1] test
            // alone would accept.
            if (e > s.size() || s[e - 1] != '\'' || e == i + 1) throw fail("文本");
            std::string text;
            // Copies the bytes between the quotes, keeping one of each doubled pair: 'O''Neil'
            // gives O'Neil.
            for (std::size_t k = i + 1; k + 1 < e; ++k) {
                text += s[k];
                if (s[k] == '\'') ++k;  // doubled quote
            }
            arg.literal = Value(std::move(text));
            i = e;
        } else if (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '+' || s[i] == '.')) {
            // A sign or a dot starts a number, and the scan then takes digits and dots only; a dot
            // anywhere sends the text to Currency, otherwise it is an integer.
            std::size_t e = i + 1;
            while (e < s.size() && (std::isdigit(static_cast<unsigned char>(s[e])) || s[e] == '.')) ++e;
            std::string_view num = s.substr(i, e - i);
            if (num.find('.') == std::string_view::npos) {
                long long v = 0;
                // from_chars accepts '-' but not '+', so a plus is skipped; a lone sign leaves no
                // digits and fails, as does an out-of-range value.
                auto begin = num.data() + (num[0] == '+' ? 1 : 0);
                auto r = std::from_chars(begin, num.data() + num.size(), v);
                if (r.ec != std::errc() || r.ptr != num.data() + num.size()) throw fail("数值");
                arg.literal = Value(v);
            } else {
                Currency c;
                if (!Currency::tryParse(num, c)) throw fail("数值");
                arg.literal = Value(c);
            }
            i = e;
        } else {
            std::size_t e = readName(s, i);
            // Anything else must be the word NULL; the argument's literal then stays the default
            // Value.
            if (e == i || !sameName(s.substr(i, e - i), "null")) throw fail("参数");
            i = e;  // NULL literal: the default Value
        }
        i = skipBlanks(s, i);
        std::size_t o = matchOutWord(s, i);
        if (o != i) {
            // Only ':Name' arguments may be marked output; a literal followed by out is an error.
            if (!arg.isParam) throw fail("输出参数");
            arg.output = true;
            i = skipBlanks(s, o);
        }
        call.args.push_back(std::move(arg));
    }
    // Consumes one ';' and any blanks and comments after it; any further text, such as a second
    // statement, is an error.
    if (i < s.size()) i = skipBlanks(s, i + 1);  // the ';'
    if (i != s.size()) throw fail("多余的文本");
    return call;
}

bool isConditionalRollback(std::string_view s) {
    // Tokenise into words and the symbols that matter, ignoring blanks and comments.
    std::vector<std::string> tokens;
    std::size_t i = 0;
    for (;;) {
        i = skipBlanks(s, i);
        if (i >= s.size()) break;
        // Words may contain '@', so '@@TRANCOUNT' is one token; words are uppercased, and every
        // other byte, such as '>', becomes a one-character token.
        if (s[i] == '@' || isNameByte(s[i])) {
            std::size_t e = i;
            while (e < s.size() && (s[e] == '@' || isNameByte(s[e]))) ++e;
            std::string t;
            for (std::size_t k = i; k < e; ++k) t += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
            tokens.push_back(std::move(t));
            i = e;
        } else {
            tokens.emplace_back(1, s[i]);
            ++i;
        }
    }
    if (!tokens.empty() && tokens.back() == ";") tokens.pop_back();
    // Example: 'if @@trancount > 0 rollback tran;' gives IF, @@TRANCOUNT, >, 0, ROLLBACK, TRAN
    // once the ';' is dropped, which is six tokens.
    if (tokens.size() < 5 || tokens.size() > 6) return false;
    if (tokens[0] != "IF" || tokens[1] != "@@TRANCOUNT" || tokens[2] != ">" || tokens[3] != "0" ||
        tokens[4] != "ROLLBACK")
        return false;
    return tokens.size() == 5 || tokens[5] == "TRAN" || tokens[5] == "TRANSACTION";
}

}  // namespace ks::sql
