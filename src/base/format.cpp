#include "base/format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/error.h"
#include "base/text_codec.h"

namespace ks {
namespace {

// Caps the decimal places of %f, %n and %m, whether they come from an explicit precision or from
// currencyDecimals.
constexpr int kMaxDecimals = 18;

// A decimal number: 0.<digits> x 10^point, digits without leading zeros.
struct Decimal {
    bool negative = false;
    // After normalize this has no leading or trailing zeros, and an empty string means zero.
    std::string digits;
    // Example: digits "125" with point 1 is 1.25, and with point -1 it is 0.0125.
    int point = 0;

    // Leading zeros are dropped and point moves down by their count; trailing zeros are dropped
    // without moving point. Example: "00120" with point 3 (1.2) becomes "12" with point 1. All
    // zeros become canonical zero with the sign cleared, so a negative zero never prints a minus.
    void normalize() {
        std::size_t lead = digits.find_first_not_of('0');
        if (lead == std::string::npos) { digits.clear(); point = 0; negative = false; return; }
        digits.erase(0, lead);
        point -= static_cast<int>(lead);
        digits.erase(digits.find_last_not_of('0') + 1);
    }
};

// Reads magnitude as an integer with scale implied decimals. Example: raw 12345 with scale 4 gives
// digits "12345" and point 5 - 4 = 1, which is 1.2345.
Decimal fromUnsigned(bool negative, unsigned long long magnitude, int scale) {
    Decimal d;
    d.negative = negative;
    d.digits = std::to_string(magnitude);
    d.point = static_cast<int>(d.digits.size()) - scale;
    d.normalize();
    return d;
}

unsigned long long magnitude(std::int64_t v) {
    // Negates in unsigned arithmetic, so the most negative int64 yields 9223372036854775808
    // without signed overflow.
    return v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

// [blanks] [sign] digits [. digits] [(e|E) [sign] digits] [blanks], read exactly.
bool parseDecimalText(std::string_view text, Decimal& d) {
    std::string t = trim(text);
    std::size_t i = 0, n = t.size();
    // Starts from zero, positive, so nothing from an earlier parse carries over.
    d = {};
    if (i < n && (t[i] == '+' || t[i] == '-')) d.negative = t[i++] == '-';
    int intDigits = 0, mantissaDigits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') { d.digits += t[i++]; ++intDigits; ++mantissaDigits; }
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9') { d.digits += t[i++]; ++mantissaDigits; }
    }
    // A mantissa needs at least one digit on either side of the point. ".5" and "5." are accepted;
    // "." and "e5" are refused.
    if (mantissaDigits == 0) return false;
    long exponent = 0;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) negExp = t[i++] == '-';
        int expDigits = 0;
        while (i < n && t[i] >= '0' && t[i] <= '9') {
            // The exponent stops growing at 100000 so a long digit run cannot overflow. Any value
            // that large is settled by the ±4000 limits below.
            if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
            ++i; ++expDigits;
        }
        if (expDigits == 0) return false;
        if (negExp) exponent = -exponent;
    }
    // Any character left after trimming, such as a second point or a unit, refuses the whole text.
    if (i != n) return false;
    // Example: "12.50" gives digits "1250" and point 2, which normalize turns into "125" with
    // point 2.
    d.point = intDigits;
    d.normalize();
    // Zero returns before the exponent checks, so "0e9999" reads as zero instead of being refused.
    if (d.digits.empty()) return true;
    // Far beyond any amount: refuse huge values, tiny ones are zero.
    if (exponent > 4000) return false;
    if (exponent < -4000) { d = {}; return true; }
    // Example: "1.5e3" gives digits "15" and point 1 + 3 = 4, which is 1500.
    d.point += static_cast<int>(exponent);
    return true;
}

bool fromDouble(double v, Decimal& d) {
    if (!std::isfinite(v)) return false;
    char buf[64];
    // Tries 15, 16 and then 17 significant digits, keeping the first text that strtod reads back
    // as the same double. Example: the double nearest 2.675 already round-trips at 15 digits as
    // "2.67500000000000e+00", so it formats as 2.675 and not as its binary expansion 2.67499....
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    // The %e text always fits parseDecimalText's grammar of digits, a point and an exponent.
    return parseDecimalText(buf, d);
}

// Fixed notation with `decimals` places, rounded half away from zero.
std::string fixed(const Decimal& d, int decimals, char decimalSep, char thousandSep) {
    const int len = static_cast<int>(d.digits.size());
    // Example: 1.2345 (digits "12345", point 1) with 2 decimals keeps 3 digits, "123", and the
    // dropped '4' leaves it "1.23".
    int total = d.point + decimals;  // digits kept, counted from the first digit
    std::string kept;
    int intCount = d.point;
    if (total >= 0) {
        kept = d.digits.substr(0, static_cast<std::size_t>(std::min(total, len)));
        // Pads with zeros when the value has fewer digits than the places asked for: 1.5 with 2
        // decimals keeps "150".
        kept.append(static_cast<std::size_t>(total - static_cast<int>(kept.size())), '0');
        // Only the first dropped digit decides the rounding. The magnitude is rounded and the sign
        // is added afterwards, which makes the rounding half away from zero.
        if (total < len && d.digits[static_cast<std::size_t>(total)] >= '5') {
            int k = static_cast<int>(kept.size()) - 1;
            while (k >= 0 && kept[static_cast<std::size_t>(k)] == '9') kept[static_cast<std::size_t>(k--)] = '0';
            if (k >= 0) ++kept[static_cast<std::size_t>(k)];
            else { kept.insert(kept.begin(), '1'); ++intCount; }
        }
    } else {
        // The first digit lies at least two places past the last kept decimal, so the value rounds
        // to zero. Example: 0.0004 with 2 places prints "0.00".
        intCount = -decimals;
    }
    std::string intPart, fracPart;
    if (intCount > 0) {
        intPart = kept.substr(0, static_cast<std::size_t>(intCount));
        fracPart = kept.substr(static_cast<std::size_t>(intCount));
    } else {
        intPart = "0";
        // -intCount zeros stand between the point and the first kept digit.
        fracPart = std::string(static_cast<std::size_t>(-intCount), '0') + kept;
    }
    // Fills the fraction when nothing was kept. Otherwise it is already decimals long.
    fracPart.resize(static_cast<std::size_t>(decimals), '0');
    // A value that rounded to zero loses its minus sign, so -0.001 with 2 places prints "0.00".
    bool zero = intPart.find_first_not_of('0') == std::string::npos && fracPart.find_first_not_of('0') == std::string::npos;
    if (thousandSep != '\0') {
        // Inserts from right to left so that earlier positions stay valid. Example: "1234567"
        // becomes "1234,567" and then "1,234,567".
        for (int k = static_cast<int>(intPart.size()) - 3; k > 0; k -= 3)
            intPart.insert(static_cast<std::size_t>(k), 1, thousandSep);
    }
    std::string out = d.negative && !zero ? "-" : "";
    out += intPart;
    if (decimals > 0) {
        out += decimalSep;
        out += fracPart;
    }
    return out;
}

// One Formatter handles one format call. next_ carries the argument position from specifier to
// specifier.
class Formatter {
public:
    // Holds references to the settings, the format text and the arguments, so all three must
    // outlive run.
    Formatter(const FormatSettings& s, std::string_view fmt, std::span<const Value> args)
        : s_(s), fmt_(fmt), args_(args) {}

    // A "%%" outputs one percent sign. Any other '%' goes to conversion, which moves i past the
    // whole specifier.
    std::string run() {
        std::string out;
        std::size_t i = 0;
        while (i < fmt_.size()) {
            std::size_t pct = fmt_.find('%', i);
            if (pct == std::string_view::npos) { out.append(fmt_.substr(i)); break; }
            out.append(fmt_.substr(i, pct - i));
            i = pct + 1;
            if (i < fmt_.size() && fmt_[i] == '%') { out += '%'; ++i; continue; }
            out += conversion(pct, i);
        }
        return out;
    }

private:
    const FormatSettings& s_;
    std::string_view fmt_;
    std::span<const Value> args_;
    // An index specifier resets this, so "%1:s %s" reads argument 1 and then argument 2.
    std::size_t next_ = 0;      // next argument index
    // Used only in error messages.
    std::string_view current_;  // the specifier being formatted

    // The message quotes the whole format, the offset of the specifier's '%', and the offending
    // piece.
    [[noreturn]] void invalid(std::size_t start, std::size_t end) const {
        std::string piece(fmt_.substr(start, end - start));
        throw Error("格式 '" + std::string(fmt_) + "' 无效: 第 " + std::to_string(start) + " 个字符处的 '" + piece + "'");
    }

    [[noreturn]] void mismatch(std::size_t index, const std::string& why) const {
        throw Error("格式 '" + std::string(fmt_) + "' 中的 " + std::string(current_) + " 与参数 " + std::to_string(index) +
                    " 不匹配: " + why);
    }

    const Value& takeArg(std::size_t& index) {
        // Advances the cursor even when it then throws, and reports the index and the argument
        // count.
        index = next_++;
        if (index >= args_.size())
            throw Error("格式 '" + std::string(fmt_) + "' 中的 " + std::string(current_) + " 缺少参数 " +
                        std::to_string(index) + " (只有 " + std::to_string(args_.size()) + " 个参数)");
        return args_[index];
    }

    std::int64_t integerArg(const Value& v, std::size_t index) {
        // Only an Int, or a Text holding an optional sign and decimal digits, is accepted.
        // Currency, Double, Bool and Null are mismatches.
        switch (v.kind()) {
            case Value::Kind::Int: return v.asInt();
            case Value::Kind::Text: {
                std::string t = trim(v.text());
                std::size_t k = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
                bool digits = k < t.size() && t.find_first_not_of("0123456789", k) == std::string::npos;
                if (digits) {
                    errno = 0;
                    long long n = std::strtoll(t.c_str(), nullptr, 10);
                    // strtoll sets errno when the digits exceed 64 bits, and that case falls
                    // through to the mismatch.
                    if (errno == 0) return n;
                }
                // mismatch never returns, so control does not fall into the default case.
                mismatch(index, "'" + v.text() + "' 不是整数");
            }
            default: mismatch(index, describe(v) + " 不是整数");
        }
    }

    // An Int uses scale 0 and a Currency its raw value with 4 implied decimals. A Double is
    // refused when it is infinite or NaN, and a Text must parse exactly.
    Decimal numberArg(const Value& v, std::size_t index) {
        Decimal d;
        switch (v.kind()) {
            case Value::Kind::Int: {
                std::int64_t n = v.asInt();
                return fromUnsigned(n < 0, magnitude(n), 0);
            }
            case Value::Kind::Currency: {
                std::int64_t raw = v.asCurrency().raw();
                return fromUnsigned(raw < 0, magnitude(raw), 4);
            }
            case Value::Kind::Double:
                if (!fromDouble(v.asDouble(), d)) mismatch(index, "'" + v.asString() + "' 不是有限的数字");
                return d;
            case Value::Kind::Text:
                if (!parseDecimalText(v.text(), d)) mismatch(index, "'" + v.text() + "' 不是数字");
                return d;
            default: mismatch(index, describe(v) + " 不是数字");
        }
    }

    // Names the value's kind for mismatch messages. Texts are shown in quotes.
    static std::string describe(const Value& v) {
        switch (v.kind()) {
            case Value::Kind::Null: return "空值";
            case Value::Kind::Bool: return "布尔值 " + v.asString();
            case Value::Kind::Double: return "小数 " + v.asString();
            case Value::Kind::Currency: return "金额 " + v.asString();
            case Value::Kind::DateTime: return "日期 " + v.asString();
            case Value::Kind::Bytes: return "二进制数据";
            default: return "'" + v.asString() + "'";
        }
    }

    // Reads digits or '*' at i; -1 when neither is there.
    long number(std::size_t& i) {
        // '*' consumes the next argument, which must be an integer from 0 to 100000.
        if (i < fmt_.size() && fmt_[i] == '*') {
            ++i;
            std::size_t index;
            const Value& v = takeArg(index);
            std::int64_t n = integerArg(v, index);
            if (n < 0 || n > 100000) mismatch(index, "'" + v.asString() + "' 不是有效的宽度或精度");
            return static_cast<long>(n);
        }
        if (i >= fmt_.size() || fmt_[i] < '0' || fmt_[i] > '9') return -1;
        long n = 0;
        while (i < fmt_.size() && fmt_[i] >= '0' && fmt_[i] <= '9') {
            // Like the exponent, the value stops growing at 100000, but every digit is still
            // consumed.
            if (n < 100000) n = n * 10 + (fmt_[i] - '0');
            ++i;
        }
        return n;
    }

    std::string conversion(std::size_t start, std::size_t& i) {
        // The specifier text for messages: up to and including its type letter.
        std::size_t end = i;
        // Looks ahead over index, flag, width and precision characters so that messages raised
        // while parsing quote the specifier through its type letter. The span is reset to the
        // exact text once the type is known.
        while (end < fmt_.size() && (fmt_[end] == ':' || fmt_[end] == '-' || fmt_[end] == '.' || fmt_[end] == '*' ||
                                     (fmt_[end] >= '0' && fmt_[end] <= '9')))
            ++end;
        current_ = fmt_.substr(start, std::min(end + 1, fmt_.size()) - start);

        long width = -1, precision = -1;
        bool left = false;
        // A leading number followed by ':' is the argument index ("%:s" is index 0).
        std::size_t save = i;
        bool digitsAhead = i < fmt_.size() && fmt_[i] >= '0' && fmt_[i] <= '9';
        std::size_t k = i;
        while (k < fmt_.size() && fmt_[k] >= '0' && fmt_[k] <= '9') ++k;
        // Digits followed by ':' form an argument index. With no digits, as in "%:s", the index is
        // 0.
        if (k < fmt_.size() && fmt_[k] == ':') {
            long index = digitsAhead ? number(i) : 0;
            next_ = static_cast<std::size_t>(index);
            // Continues after the ':'. The digits were consumed by number, or skipped when there
            // were none.
            i = k + 1;
        } else if (i < fmt_.size() && fmt_[i] == '*' && i + 1 < fmt_.size() && fmt_[i + 1] == ':') {
            long index = number(i);
            next_ = static_cast<std::size_t>(index);
            ++i;
        } else {
            i = save;
        }
        if (i < fmt_.size() && fmt_[i] == '-') { left = true; ++i; }
        // A leading '0' is read as part of the width, so "%08d" is width 8 with blanks.
        width = number(i);
        if (i < fmt_.size() && fmt_[i] == '.') {
            ++i;
            precision = number(i);
            // A '.' with no digits means precision 0.
            if (precision < 0) precision = 0;
        }
        if (i >= fmt_.size()) invalid(start, i);
        // Setting bit 0x20 folds upper-case type letters to lower case, so "%D" works like "%d".
        // Other characters reach the default case.
        char type = static_cast<char>(fmt_[i] | 0x20);
        ++i;
        current_ = fmt_.substr(start, i - start);

        std::string text;
        std::size_t index;
        switch (type) {
            case 'd':
            case 'u':
            case 'x': {
                const Value& v = takeArg(index);
                std::int64_t n = integerArg(v, index);
                std::string digits;
                // %x and %u show a negative value as its 64-bit two's complement: -1 gives
                // "FFFFFFFFFFFFFFFF" and "18446744073709551615".
                if (type == 'x') {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(n));
                    digits = buf;
                } else if (type == 'u') {
                    digits = std::to_string(static_cast<unsigned long long>(n));
                } else {
                    digits = std::to_string(magnitude(n));
                }
                if (precision > static_cast<long>(digits.size()))
                    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
                // %d zero-pads the magnitude before adding the sign, so "%.4d" of -7 is "-0007".
                text = (type == 'd' && n < 0) ? "-" + digits : digits;
                break;
            }
            case 'f':
            case 'n':
            case 'm': {
                const Value& v = takeArg(index);
                Decimal d = numberArg(v, index);
                // An explicit precision is capped at 18. Without one, %m uses the settings'
                // currencyDecimals clamped to 0..18, and %f and %n use 2.
                int places = precision >= 0 ? static_cast<int>(std::min<long>(precision, kMaxDecimals))
                                            : (type == 'm' ? std::clamp(s_.currencyDecimals, 0, kMaxDecimals) : 2);
                text = fixed(d, places, s_.decimalSeparator, type == 'f' ? '\0' : s_.thousandSeparator);
                if (type == 'm') text = money(text);
                break;
            }
            case 's': {
                const Value& v = takeArg(index);
                text = v.asString();
                // The precision counts characters. utf8PrefixBytes converts it to the byte length
                // to keep.
                if (precision >= 0) text.resize(utf8PrefixBytes(text, static_cast<std::size_t>(precision)));
                break;
            }
            // The quoted piece extends over the whole UTF-8 character at the type position, so a
            // multi-byte character is never split in the message.
            default: invalid(start, i - 1 + utf8PrefixBytes(fmt_.substr(i - 1), 1));
        }
        // The width counts characters and only pads. A longer text is never cut.
        if (width > 0) {
            std::size_t chars = utf8Length(text);
            if (chars < static_cast<std::size_t>(width)) {
                std::string pad(static_cast<std::size_t>(width) - chars, ' ');
                text = left ? text + pad : pad + text;
            }
        }
        return text;
    }

    std::string money(const std::string& amount) const {
        // The sign is removed before the symbol is placed and put back in front, so format 1 with
        // "$" turns "-5.00" into "-5.00$".
        bool negative = !amount.empty() && amount[0] == '-';
        std::string a = negative ? amount.substr(1) : amount;
        const std::string& sym = s_.currencyString;
        switch (s_.currencyFormat) {
            case 1: a = a + sym; break;
            // Formats 2 and 3 add the space only when there is a symbol. Format 0 and any unknown
            // value put the symbol first.
            case 2: a = sym.empty() ? a : sym + " " + a; break;
            case 3: a = sym.empty() ? a : a + " " + sym; break;
            default: a = sym + a; break;
        }
        return negative ? "-" + a : a;
    }
};

}  // namespace

std::string format(const FormatSettings& settings, std::string_view fmt, std::span<const Value> args) {
    // The Formatter is a temporary, so the references it holds never outlive the call.
    return Formatter(settings, fmt, args).run();
}

std::string format(const FormatSettings& settings, std::string_view fmt, std::initializer_list<Value> args) {
    // The initializer list lives until the full expression ends, so the span stays valid for the
    // whole call.
    return format(settings, fmt, std::span<const Value>(args.begin(), args.size()));
}

// Uses the process-wide settings current at the time of the call.
std::string format(std::string_view fmt, std::span<const Value> args) { return format(formatSettings(), fmt, args); }

std::string format(std::string_view fmt, std::initializer_list<Value> args) {
    return format(formatSettings(), fmt, std::span<const Value>(args.begin(), args.size()));
}

}  // namespace ks
