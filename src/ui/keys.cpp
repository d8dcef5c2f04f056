/*
 * Converts between shortcut texts such as "Ctrl+Alt+Del" and ShortCut values. tryParse trims
 * spaces and strips modifier prefixes in any order and case. It then hands the rest to parseKey,
 * which takes one letter or digit, F1 to F12, or a name from kNamedKeys. text() and keyName go the
 * other way, writing the first table name of a key.
 */
#include "ui/keys.h"

#include <array>
#include <cctype>
#include <utility>

#include "base/error.h"

namespace ks::ui {
namespace {

// Pairs a key name with its code; several names may share a code.
struct NamedKey {
    const char* name;
    KeyCode key;
};

// Names as shortcut texts spell them; the first name of a key is the one written.
constexpr std::array<NamedKey, 20> kNamedKeys{{
    {"BkSp", key::Back},      {"Tab", key::Tab},       {"Enter", key::Enter},
    {"Esc", key::Escape},     {"Escape", key::Escape}, {"Space", key::Space},
    {"PgUp", key::PageUp},    {"PgDn", key::PageDown}, {"End", key::End},
    {"Home", key::Home},      {"Left", key::Left},     {"Up", key::Up},
    {"Right", key::Right},    {"Down", key::Down},     {"Ins", key::Insert},
    {"Del", key::Delete},     {"Insert", key::Insert}, {"Delete", key::Delete},
    {"Return", key::Enter},   {"Backspace", key::Back},
}};

// Compares byte by byte after toupper, so only ASCII letters fold; strings of different length
// never match.
bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

bool parseKey(std::string_view text, KeyCode& out) {
    // A single character must be a letter or digit and becomes its upper-case code, so "s" gives
    // 'S' and "F" alone is the letter F.
    if (text.size() == 1) {
        unsigned char c = static_cast<unsigned char>(text[0]);
        if (std::isalnum(c)) {
            out = std::toupper(c);
            return true;
        }
        return false;
    }
    // At most two digits follow the F; "F0" and "F13" fail the range check.
    if ((text[0] == 'F' || text[0] == 'f') && text.size() <= 3) {
        int n = 0;
        for (char c : text.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 12) return false;
        out = key::F1 + (n - 1);
        return true;
    }
    for (const NamedKey& k : kNamedKeys)
        if (equalNoCase(text, k.name)) {
            out = k.key;
            return true;
        }
    return false;
}

}  // namespace

std::string keyName(KeyCode k) {
    if (k >= key::F1 && k <= key::F12) return "F" + std::to_string(k - key::F1 + 1);
    // Letter and digit codes are their ASCII characters, so they spell themselves.
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return std::string(1, static_cast<char>(k));
    // The first match wins, so Escape is written "Esc" and Back "BkSp".
    for (const NamedKey& n : kNamedKeys)
        if (n.key == k) return n.name;
    return {};
}

bool ShortCut::tryParse(std::string_view text, ShortCut& out) noexcept {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    ShortCut sc;
    // Blank or all-space text parses to the empty shortcut and counts as success.
    if (text.empty()) {
        out = sc;
        return true;
    }
    static constexpr std::array<std::pair<std::string_view, ShiftState>, 3> kMods{{
        {"Shift+", shift::Shift}, {"Ctrl+", shift::Ctrl}, {"Alt+", shift::Alt}}};
    bool more = true;
    while (more) {
        more = false;
        for (const auto& [prefix, flag] : kMods) {
            // The size check keeps a key after the prefix, so "Ctrl+" alone is left whole and then
            // fails parseKey. A modifier given twice, as in "Ctrl+Ctrl+S", is refused.
            if (text.size() > prefix.size() && startsWithNoCase(text, prefix)) {
                if (sc.shift & flag) return false;
                sc.shift |= flag;
                text.remove_prefix(prefix.size());
                more = true;
            }
        }
    }
    if (!parseKey(text, sc.key)) return false;
    out = sc;
    return true;
}

ShortCut ShortCut::parse(std::string_view text) {
    ShortCut sc;
    if (!tryParse(text, sc)) throw Error("\"" + std::string(text) + "\" is not a shortcut");
    return sc;
}

std::string ShortCut::text() const {
    if (empty()) return {};
    std::string out;
    if (shift & shift::Shift) out += "Shift+";
    if (shift & shift::Ctrl) out += "Ctrl+";
    if (shift & shift::Alt) out += "Alt+";
    std::string name = keyName(key);
    // A key without a name is written as "#" and its decimal code, e.g. 0x90 as "#144".
    if (name.empty()) name = "#" + std::to_string(key);
    return out + name;
}

}  // namespace ks::ui
