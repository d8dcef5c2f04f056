#pragma once
// Attributes of a row of an XML row document (<Ie .../>) as the procedures read
// them: a blank attribute is no value; text of the wrong kind refuses the document
// with "数据格式错误：NAME=TEXT".
#include <charconv>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "base/currency.h"
#include "base/datetime.h"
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

// A money attribute in two decimals: blank is 0; text that is no amount, or an
// amount no money column holds, refuses: "<caption>不是有效的金额：TEXT".
inline Currency moneyAttr(const pugi::xml_node& node, const char* name, const char* caption) {
    const std::string text = trim(node.attribute(name).value());
    if (text.empty()) return {};
    Currency v;
    if (!Currency::tryParse(text, v) || !v.storable()) throw Error(std::string(caption) + "不是有效的金额：" + text);
    return v.round(2);
}

// A date or date-time attribute ("YYYY-MM-DD", "YYYY-MM-DD HH:NN:SS" with or
// without ":zzz" milliseconds); none when blank.
inline std::optional<DateTime> dateTimeAttr(const pugi::xml_node& node, const char* name) {
    const std::string text = trim(node.attribute(name).value());
    if (text.empty()) return std::nullopt;
    DateTime d;
    if (text.size() >= 19 && DateTime::tryParse(text.substr(0, 19), d)) return d;
    if (text.size() >= 10 && DateTime::tryParse(text.substr(0, 10), d)) return d;
    throw Error(std::string("日期格式错误：") + name + "=" + text);
}

}  // namespace ks::refdb
