#pragma once
// Attributes of a row of an XML row document (<Ie .../>) as the procedures read
// them: a blank attribute is no value; text of the wrong kind refuses the document
// with "数据格式错误：NAME=TEXT".
#include <charconv>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "base/error.h"
#include "base/text_codec.h"
#include "base/value.h"

namespace ks::refdb {

// An integer attribute; none when absent or blank.
inline std::optional<long long> intAttr(const pugi::xml_node& node, const char* name) {
    const std::string text = trim(node.attribute(name).value());
    if (text.empty()) return std::nullopt;
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw Error(std::string("数据格式错误：") + name + "=" + text);
    return v;
}

// A text attribute without surrounding blanks; null when blank.
inline Value textAttr(const pugi::xml_node& node, const char* name) {
    const std::string text = trim(node.attribute(name).value());
    return text.empty() ? Value() : Value(text);
}

}  // namespace ks::refdb
