/*
 * Keeps ordered name=value entries. parse splits the text at CR, LF or CRLF, while add and set
 * keep names non-empty, free of '=' and line breaks, and values single-line, so text() parses back
 * to the same entries. Names are compared without regard to case and the first match wins. The
 * typed readers convert through Value and add the key to any error.
 */
#include "base/keyvalue.h"

#include "base/error.h"
#include "base/text_codec.h"
#include "base/value.h"

namespace ks {
namespace {

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

template <class T, class Read>
T typedValue(const KeyValueText& kv, std::string_view name, T fallback, Read read) {
    const std::string* v = kv.find(name);
    // A missing or blank value returns the fallback. Only a non-blank value that fails to convert
    // throws, and the error names the key and the value.
    if (!v || trim(*v).empty()) return fallback;
    try {
        return read(Value(*v));
    } catch (const Error& e) {
        throw Error("键 " + std::string(name) + " 的值 '" + *v + "' 无效: " + e.what());
    }
}

}  // namespace

KeyValueText KeyValueText::parse(std::string_view text) {
    KeyValueText kv;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(i, end - i);
        i = end;
        // CRLF counts as one break, and a lone CR or LF also ends a line. Empty lines are skipped.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
        if (line.empty()) continue;
        std::size_t eq = line.find('=');
        // The split happens at the first '=', so "a=b=c" has name "a" and value "b=c". A line with
        // no '=' or with an empty name throws.
        if (eq == std::string_view::npos || eq == 0)
            throw Error("键值文本的行 '" + std::string(line) + "' 无效: 应为 名称=值");
        // Duplicate names are kept. find returns the first of them.
        kv.entries_.push_back({std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
    }
    return kv;
}

KeyValueText& KeyValueText::add(std::string_view name, std::string_view value) {
    if (name.empty() || name.find('=') != std::string_view::npos || hasLineBreak(name))
        throw Error("键值文本的名称 '" + std::string(name) + "' 无效");
    if (hasLineBreak(value))
        throw Error("键 " + std::string(name) + " 的值不能包含换行: '" + std::string(value) + "'");
    // Appends even when the name already exists, unlike set.
    entries_.push_back({std::string(name), std::string(value)});
    return *this;
}

KeyValueText& KeyValueText::add(std::string_view name, std::int64_t value) {
    return add(name, std::to_string(value));
}

KeyValueText& KeyValueText::set(std::string_view name, std::string_view value) {
    for (Entry& e : entries_) {
        // Replaces the first match and keeps the stored spelling of the name. Only the value is
        // checked here, because the name was validated when it was stored.
        if (equalsIgnoreCase(e.name, name)) {
            if (hasLineBreak(value))
                throw Error("键 " + std::string(name) + " 的值不能包含换行: '" + std::string(value) + "'");
            e.value = std::string(value);
            return *this;
        }
    }
    // With no match, add validates the name and appends the entry.
    return add(name, value);
}

const std::string* KeyValueText::find(std::string_view name) const {
    for (const Entry& e : entries_)
        if (equalsIgnoreCase(e.name, name)) return &e.value;
    return nullptr;
}

std::string KeyValueText::value(std::string_view name, std::string_view fallback) const {
    const std::string* v = find(name);
    return v ? *v : std::string(fallback);
}

std::int64_t KeyValueText::intValue(std::string_view name, std::int64_t fallback) const {
    return typedValue(*this, name, fallback, [](const Value& v) { return v.asInt(); });
}

Currency KeyValueText::currencyValue(std::string_view name, Currency fallback) const {
    return typedValue(*this, name, fallback, [](const Value& v) { return v.asCurrency(); });
}

std::string KeyValueText::text() const {
    std::string out;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        // Lines are joined with CRLF and there is no trailing break. An empty list gives an empty
        // text.
        if (k) out += "\r\n";
        out += entries_[k].name;
        out += '=';
        out += entries_[k].value;
    }
    return out;
}

}  // namespace ks
