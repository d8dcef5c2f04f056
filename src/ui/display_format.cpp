/*
 * Formats numbers through pictures and values as cells show them. splitSections cuts a picture at
 * ';' outside quotes, parseSection turns one section into a Picture, and digitsOf rounds the
 * absolute value into integer and fraction digit strings. applySection then trims, pads and groups
 * those digits, taking separators from formatSettings() on each call. formatNumber chooses the
 * section by the value's sign and zero-ness, and formatValue dispatches on value kind and field
 * type.
 */
#include "ui/display_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/error.h"
#include "base/format_settings.h"

namespace ks::ui {
namespace {

// One section of a picture taken apart.
struct Picture {
    std::string prefix, suffix;  // literal text around the number
    int intZeros = 0;            // '0' placeholders before the point
    bool thousands = false;
    bool hasPoint = false;
    int minDecimals = 0;  // up to the last '0' after the point
    int maxDecimals = 0;  // every placeholder after the point
    bool hasDigits = false;
};

// Quote characters stay in each section so parseSection can tell literals apart; a ';' inside
// quotes is kept as text. "0.00;(0.00);零" gives three sections.
std::vector<std::string> splitSections(std::string_view picture) {
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : picture) {
        if (quote) {
            if (c == quote) quote = 0;
            out.back() += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out.back() += c;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

Picture parseSection(std::string_view s) {
    Picture p;
    bool afterNumber = false, inDecimals = false;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Literal text goes to the prefix until the first digit placeholder or point, and to the
        // suffix after that.
        std::string& literal = (p.hasDigits || p.hasPoint) ? p.suffix : p.prefix;
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                literal += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            // A quote after the number ends the placeholder run, so in "0'个'0" the second '0' is
            // literal suffix text.
            if (p.hasDigits || p.hasPoint) afterNumber = true;
            continue;
        }
        bool placeholder = c == '0' || c == '#' || c == '.' || c == ',';
        if (placeholder && !afterNumber) {
            if (c == '.') {
                // A second '.' ends the number and is kept as suffix text.
                if (p.hasPoint) {
                    afterNumber = true;
                    p.suffix += c;
                    continue;
                }
                p.hasPoint = true;
                inDecimals = true;
            } else if (c == ',') {
                // A ',' among the decimals is dropped, neither grouping nor literal.
                if (!inDecimals) p.thousands = true;
            } else {
                p.hasDigits = true;
                if (inDecimals) {
                    ++p.maxDecimals;
                    // minDecimals is the position of the last '0' after the point: "0.0#0#" gives
                    // maxDecimals 4 and minDecimals 3.
                    if (c == '0') p.minDecimals = p.maxDecimals;
                } else if (c == '0') {
                    ++p.intZeros;
                }
            }
            continue;
        }
        // Any other character after the number ends it, so later placeholders are treated as
        // literal text.
        if (p.hasDigits || p.hasPoint) afterNumber = true;
        literal += c;
    }
    return p;
}

// The absolute value as digits before and after the point, rounded to `decimals`.
void digitsOf(const Value& v, int decimals, std::string& intPart, std::string& fracPart, bool& negative) {
    std::string text;
    // Int and Currency values go through Currency's decimal arithmetic and are rounded only below
    // four decimals. The text is printed with four decimals and then cut or padded to `decimals`.
    if (v.kind() == Value::Kind::Currency || v.kind() == Value::Kind::Int) {
        Currency c = v.kind() == Value::Kind::Int ? Currency::fromUnits(v.asInt()) : v.asCurrency();
        if (decimals < 4) c = c.round(decimals, RoundMode::HalfAwayFromZero);
        negative = c.raw() < 0;
        text = (negative ? -c : c).format(4);
    } else {
        double d = v.asDouble();
        if (!std::isfinite(d)) throw Error("\"" + v.asString() + "\" is not a number that can be shown");
        negative = d < 0;
        double a = std::fabs(d);
        // Doubles are rounded to at most 15 places with std::round, which rounds halves away from
        // zero. More decimals are padded with zeros below.
        const int places = decimals > 15 ? 15 : decimals;
        double scale = std::pow(10.0, places);
        double rounded = std::round(a * scale) / scale;
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", places, rounded);
        text = buf;
    }
    auto dot = text.find('.');
    intPart = text.substr(0, dot);
    fracPart = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (static_cast<int>(fracPart.size()) > decimals) fracPart.resize(static_cast<std::size_t>(decimals));
    while (static_cast<int>(fracPart.size()) < decimals) fracPart += '0';
    // A negative value that rounds to zero loses its sign: -0.004 with "0.00" shows "0.00".
    if (negative && intPart.find_first_not_of('0') == std::string::npos &&
        fracPart.find_first_not_of('0') == std::string::npos)
        negative = false;  // rounds to zero: no "-0"
}

bool isZero(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Currency: return v.asCurrency().isZero();
        case Value::Kind::Int: return v.asInt() == 0;
        default: return v.asDouble() == 0.0;
    }
}

bool isNegative(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Currency: return v.asCurrency().raw() < 0;
        case Value::Kind::Int: return v.asInt() < 0;
        default: return v.asDouble() < 0;
    }
}

std::string applySection(const Picture& p, const Value& v, bool showSign) {
    // A section without placeholders is pure text, for example "零" in a zero section.
    if (!p.hasDigits && !p.hasPoint) return p.prefix + p.suffix;
    std::string intPart, fracPart;
    bool negative = false;
    digitsOf(v, p.maxDecimals, intPart, fracPart, negative);
    // Optional decimals drop their trailing zeros.
    while (static_cast<int>(fracPart.size()) > p.minDecimals && !fracPart.empty() && fracPart.back() == '0')
        fracPart.pop_back();
    // Leading zeros go, then the '0' placeholders ask for a minimum of digits.
    std::size_t nz = intPart.find_first_not_of('0');
    // Zero integer digits become empty here, so 0.5 with "#.##" shows ".5" and with "0.##" is
    // padded to "0.5".
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
    while (static_cast<int>(intPart.size()) < p.intZeros) intPart.insert(intPart.begin(), '0');
    const FormatSettings& fs = formatSettings();
    if (p.thousands && fs.thousandSeparator != '\0' && intPart.size() > 3) {
        std::string grouped;
        for (std::size_t i = 0; i < intPart.size(); ++i) {
            // A separator goes before each digit whose distance from the end is a multiple of
            // three: 1234567 gives "1,234,567".
            if (i > 0 && (intPart.size() - i) % 3 == 0) grouped += fs.thousandSeparator;
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    std::string number = intPart;
    if (!fracPart.empty()) number += fs.decimalSeparator + fracPart;
    if (number.empty()) number = p.intZeros > 0 ? "0" : "";
    // The negative and zero sections pass showSign false, so their own literals carry any sign.
    return p.prefix + (negative && showSign ? "-" : "") + number + p.suffix;
}

bool isNumberKind(Value::Kind k) {
    return k == Value::Kind::Int || k == Value::Kind::Double || k == Value::Kind::Currency;
}

}  // namespace

std::string formatNumber(std::string_view picture, const Value& value) {
    Value v = value;
    // Text is accepted when it parses as a currency; other non-number kinds throw.
    if (!isNumberKind(v.kind())) {
        if (v.kind() == Value::Kind::Text) {
            Currency c;
            if (!Currency::tryParse(v.text(), c)) throw Error("\"" + v.text() + "\" is not a number");
            v = Value(c);
        } else {
            throw Error("\"" + v.asString() + "\" is not a number");
        }
    }
    if (picture.empty()) return v.asString();
    std::vector<std::string> sections = splitSections(picture);
    // Zero is tested before negative. An empty second or third section falls back to the first
    // section, which shows the sign.
    if (sections.size() >= 3 && !sections[2].empty() && isZero(v)) return applySection(parseSection(sections[2]), v, false);
    if (sections.size() >= 2 && !sections[1].empty() && isNegative(v))
        return applySection(parseSection(sections[1]), v, false);
    return applySection(parseSection(sections[0]), v, true);
}

std::string formatValue(const Value& value, FieldType type, std::string_view picture) {
    if (value.isNull()) return {};
    const Value::Kind kind = value.kind();
    if (kind == Value::Kind::DateTime) {
        const DateTime dt = value.asDateTime();
        if (!picture.empty()) return formatDateTime(picture, dt);
        if (type == FieldType::Date) return dateToText(dt);
        if (type == FieldType::Time) return timeToText(dt);
        return dateTimeToText(dt);
    }
    if (isNumberKind(kind)) {
        // A picture applies to numbers of any field type. Without one, money defaults to "0.00",
        // so 12.5 in a Currency field shows "12.50".
        if (!picture.empty()) return formatNumber(picture, value);
        if (kind == Value::Kind::Currency || type == FieldType::Currency || type == FieldType::BCD)
            return formatNumber("0.00", value);
        return value.asString();
    }
    return value.asString();
}

}  // namespace ks::ui
