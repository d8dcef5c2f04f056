#pragma once
// Key=value texts: lines "name=value" joined by CR LF, as devices, host commands,
// services and service requests exchange them. Names compare without regard to
// ASCII case and the first line with a name wins; values may contain '='.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/currency.h"

namespace ks {

class KeyValueText {
public:
    struct Entry {
        std::string name;
        std::string value;
    };

    KeyValueText() = default;

    // Reads lines separated by CR LF, LF or CR. Blank lines are skipped; names and
    // values are taken as they are (no trimming). A line without '=' or with an
    // empty name throws ks::Error naming the line.
    static KeyValueText parse(std::string_view text);

    // Appends a line, keeping insertion order (a repeated name is appended too and
    // is shadowed by the first). A name that is empty or holds '=', CR or LF, or a
    // value that holds CR or LF, throws ks::Error naming it.
    KeyValueText& add(std::string_view name, std::string_view value);
    KeyValueText& add(std::string_view name, std::int64_t value);
    // Replaces the value of the first line with the name, or appends the line.
    KeyValueText& set(std::string_view name, std::string_view value);

    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // The value of the first line with the name; nullptr when there is none.
    const std::string* find(std::string_view name) const;
    std::string value(std::string_view name, std::string_view fallback = {}) const;
    // Typed reads: a missing name or a blank value gives the fallback; a value that
    // is not a number throws ks::Error naming the key and the text.
    std::int64_t intValue(std::string_view name, std::int64_t fallback = 0) const;
    Currency currencyValue(std::string_view name, Currency fallback = {}) const;

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // The lines joined by CR LF (no line break after the last).
    std::string text() const;

private:
    std::vector<Entry> entries_;
};

}  // namespace ks
