/*
 * Turns what a person typed or picked into the value an in-place editor stores, and turns a stored
 * value back into the text the editor shows. parseEntry picks a parser by editor kind; each parser
 * accepts several Value kinds, treats blank text as null and throws Error quoting the entry
 * through invalid. editorDisplayText goes the other way through displayTextOf. List and check-box
 * lookups compare values by their text, so an Int 2 and the text "2" match.
 */
#include "ui/editor_properties.h"

#include <algorithm>

#include "base/error.h"
#include "ui/display_format.h"
#include "ui/utf8_chars.h"

namespace ks::ui {
namespace {

// Text made only of spaces, tabs and line breaks gives "", which callers then take as null.
std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

[[noreturn]] void invalid(const Value& entered) { throw Error("无效的输入值\"" + entered.asString() + "\""); }

// Nullness must agree as well as the text, so a null never matches a non-null value whose text is
// also empty.
bool sameText(const Value& a, const Value& b) { return a.asString() == b.asString() && a.isNull() == b.isNull(); }

// Accepts Int, Bool (1 or 0), whole Currency or Double, or digit text with one optional sign; a
// fraction or any other kind throws. Out-of-range results are clamped, not refused: with minValue
// 1 and maxValue 10, "25" gives 10 and "-3" gives 1.
Value parseInteger(const EditorProperties& e, const Value& entered) {
    std::int64_t n = 0;
    switch (entered.kind()) {
        case Value::Kind::Int: n = entered.asInt(); break;
        case Value::Kind::Bool: n = entered.asBool() ? 1 : 0; break;
        case Value::Kind::Currency: {
            Currency c = entered.asCurrency();
            // A raw amount that is not a multiple of kScale has a fraction, so it is refused
            // rather than truncated.
            if (c.raw() % Currency::kScale != 0) invalid(entered);
            n = c.units();
            break;
        }
        case Value::Kind::Double: {
            double d = entered.asDouble();
            // A round trip through int64 finds fractions: 2.0 passes, while 2.5 comes back as 2
            // and is refused.
            if (d != static_cast<double>(static_cast<std::int64_t>(d))) invalid(entered);
            n = static_cast<std::int64_t>(d);
            break;
        }
        case Value::Kind::Text: {
            std::string t = trimmed(entered.text());
            if (t.empty()) return Value();
            // i skips one leading sign, so "-" alone leaves i equal to the size and is refused,
            // while "+7" parses as 7.
            std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
            if (i == t.size() || t.size() > 19 ||
                !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                invalid(entered);
            n = std::stoll(t);
            break;
        }
        default: invalid(entered);
    }
    if (e.minValue && n < *e.minValue) n = *e.minValue;
    if (e.maxValue && n > *e.maxValue) n = *e.maxValue;
    return Value(static_cast<long long>(n));
}

Currency enteredAmount(const Value& entered) {
    switch (entered.kind()) {
        case Value::Kind::Currency: return entered.asCurrency();
        case Value::Kind::Int: return Currency::fromUnits(entered.asInt());
        case Value::Kind::Double: return Currency::fromDouble(entered.asDouble());
        case Value::Kind::Text: {
            Currency c;
            if (!Currency::tryParse(trimmed(entered.text()), c)) invalid(entered);
            return c;
        }
        default: invalid(entered);
    }
}

// Money a person types must be an amount the database can hold, typed with at
// most the four decimals it keeps (more are refused, never rounded away).
Value parseCurrency(const Value& entered, std::string_view label) {
    if (entered.kind() == Value::Kind::Text && trimmed(entered.text()).empty()) return Value();
    if (entered.kind() == Value::Kind::Text) {
        const std::string text = trimmed(entered.text());
        const std::size_t point = text.find('.');
        // Refuses only when everything after the point is a digit, so "1.23456" fails with the
        // label; text with other characters after the point goes on to tryParse.
        if (point != std::string::npos && text.size() - point - 1 > 4 &&
            text.find_first_not_of("0123456789", point + 1) == std::string::npos)
            throw Error(std::string(label.empty() ? std::string_view("金额") : label) + "最多四位小数: " + text);
    }
    Currency c;
    try {
        c = enteredAmount(entered);
    } catch (const Error&) {
        invalid(entered);  // also amounts too large for the money type itself
    }
    // The label, or a fixed default caption when it is empty, names the field in the error that
    // requireStorable throws.
    c.requireStorable(label.empty() ? std::string_view("金额") : label);
    return Value(c);
}

Value parseDate(const Value& entered, bool dateOnly) {
    DateTime dt;
    switch (entered.kind()) {
        case Value::Kind::DateTime: dt = entered.asDateTime(); break;
        case Value::Kind::Text: {
            std::string t = trimmed(entered.text());
            if (t.empty()) return Value();
            if (!DateTime::tryParse(t, dt)) invalid(entered);
            break;
        }
        default: invalid(entered);
    }
    // dateOnly keeps just the date part, which is what the Date kind asks for.
    return Value(dateOnly ? dt.date() : dt);
}

}  // namespace

bool takesInputMethod(EditorKind kind) {
    return kind == EditorKind::Text || kind == EditorKind::ButtonEdit || kind == EditorKind::DropDownList;
}

// Declared ahead so editorDisplayText can call it; the later definition keeps this declaration's
// internal linkage.
static std::string displayTextOf(const EditorProperties& e, const Value& value, FieldType fieldType);

// Returns the first match, so duplicated item values resolve to the earliest item.
int findItemByValue(const EditorProperties& e, const Value& value) {
    for (std::size_t i = 0; i < e.items.size(); ++i)
        if (sameText(e.items[i].value, value)) return static_cast<int>(i);
    return -1;
}

int findItemByText(const EditorProperties& e, const std::string& text) {
    for (std::size_t i = 0; i < e.items.size(); ++i)
        if (e.items[i].text == text) return static_cast<int>(i);
    return -1;
}

// Null never counts as checked, even when the text of checkedValue would match it.
bool isCheckedValue(const EditorProperties& e, const Value& value) {
    return !value.isNull() && sameText(value, e.checkedValue);
}

Value parseEntry(const EditorProperties& e, const Value& entered, std::string_view label) {
    if (entered.isNull()) return Value();
    switch (e.kind) {
        case EditorKind::Text:
        case EditorKind::Memo:
        case EditorKind::ButtonEdit:
        case EditorKind::Password: {
            std::string t = entered.asString();
            // A maxLength of 0 or less means no limit; with maxLength 3, "abcdef" becomes "abc".
            if (e.maxLength > 0) t = utf8Left(t, static_cast<std::size_t>(e.maxLength));
            return Value(std::move(t));
        }
        case EditorKind::Integer: return parseInteger(e, entered);
        case EditorKind::Currency: return parseCurrency(entered, label);
        case EditorKind::Date: return parseDate(entered, true);
        case EditorKind::DateTime: return parseDate(entered, false);
        case EditorKind::CheckBox:
            // A boolean maps to the editor's own values, so with checkedValue "Y", true is stored
            // as "Y".
            if (entered.kind() == Value::Kind::Bool) return entered.asBool() ? e.checkedValue : e.uncheckedValue;
            if (sameText(entered, e.checkedValue)) return e.checkedValue;
            if (sameText(entered, e.uncheckedValue)) return e.uncheckedValue;
            invalid(entered);
        case EditorKind::DropDownList: {
            int i = findItemByValue(e, entered);
            if (i < 0) invalid(entered);
            // Returns the item's value rather than the entry, so the text "2" picks an item whose
            // value is Int 2 and stores that Int.
            return e.items[static_cast<std::size_t>(i)].value;
        }
    }
    invalid(entered);
}

std::string editorDisplayText(const EditorProperties& e, const Value& value, FieldType fieldType) {
    if (value.isNull()) return {};
    try {
        return displayTextOf(e, value, fieldType);
    } catch (const Error&) {
        return value.asString();  // a value the editor cannot read shows as it is
    }
}

std::string displayTextOf(const EditorProperties& e, const Value& value, FieldType fieldType) {
    switch (e.kind) {
        case EditorKind::Password: {
            std::string out;
            // Writes one passwordChar for each character utf8Length counts, so a three-character
            // password shows "***" with the default "*".
            for (std::size_t n = utf8Length(value.asString()); n > 0; --n) out += e.passwordChar;
            return out;
        }
        case EditorKind::DropDownList: {
            int i = findItemByValue(e, value);
            // A value that matches no item shows as "" rather than as its raw text.
            return i < 0 ? std::string() : e.items[static_cast<std::size_t>(i)].text;
        }
        case EditorKind::CheckBox: return value.asString();
        case EditorKind::Currency:
            // A text value is first converted to Currency so it gets the money format; a failed
            // conversion falls back in editorDisplayText.
            return formatValue(value.kind() == Value::Kind::Text ? Value(value.asCurrency()) : value,
                               FieldType::Currency, e.displayFormat);
        case EditorKind::Date:
            return formatValue(value.kind() == Value::Kind::Text ? Value(value.asDateTime()) : value, FieldType::Date,
                               e.displayFormat);
        case EditorKind::DateTime:
            return formatValue(value.kind() == Value::Kind::Text ? Value(value.asDateTime()) : value,
                               FieldType::DateTime, e.displayFormat);
        default: return formatValue(value, fieldType, e.displayFormat);
    }
}

}  // namespace ks::ui
