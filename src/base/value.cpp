/*
 * Implements Value's conversions between the kinds it holds (null, bool, integer, double,
 * Currency, DateTime, text, bytes) and the FieldType helpers. Each asX method switches on kind();
 * all but asBytes turn null into a zero or empty result, and kinds with no meaning for the target,
 * such as bytes, throw ks::Error. Text is trimmed and read by parseInt and parseDouble or by the
 * Currency and DateTime parsers. convertTo maps a FieldType to one of the asX methods, and compare
 * orders values by a rank of their kind first, then within the rank.
 */
#include "base/value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/error.h"
#include "base/hex.h"
#include "base/text_codec.h"

namespace ks {
namespace {

std::int64_t parseInt(const std::string& text) {
    // Trimmed first, so " 42 " reads as 42; the rest must be consumed to its end, and an overflow
    // sets errno and falls through to the decimal path.
    std::string t = trim(text);
    if (t.empty()) throw Error("'" + text + "' 不是有效的整数");
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno == 0 && end && *end == '\0') return v;
    // "12.0" and other decimal texts convert when they are whole numbers.
    Currency c;
    // Only a Currency with no fraction converts: "12.0" gives 12, while "12.5" throws.
    if (Currency::tryParse(t, c) && c.raw() % Currency::kScale == 0) return c.units();
    throw Error("'" + text + "' 不是有效的整数");
}

double parseDouble(const std::string& text) {
    std::string t = trim(text);
    char* end = nullptr;
    errno = 0;
    double v = t.empty() ? 0 : std::strtod(t.c_str(), &end);
    // Rejects empty text, trailing characters, values strtod reports out of range, and infinities
    // or NaN, so "1e999" and "inf" both throw.
    if (t.empty() || errno != 0 || !end || *end != '\0' || !std::isfinite(v))
        throw Error("'" + text + "' 不是有效的数字");
    return v;
}

}  // namespace

std::int64_t Value::checkedInt(unsigned long long v) {
    // Unsigned values above the int64 maximum throw instead of wrapping to negatives.
    if (v > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        throw Error("'" + std::to_string(v) + "' 超出整数范围");
    return static_cast<std::int64_t>(v);
}

const char* fieldTypeName(FieldType t) {
    switch (t) {
        case FieldType::Unknown: return "Unknown";
        case FieldType::String: return "String";
        case FieldType::WideString: return "WideString";
        case FieldType::Memo: return "Memo";
        case FieldType::WideMemo: return "WideMemo";
        case FieldType::SmallInt: return "SmallInt";
        case FieldType::Integer: return "Integer";
        case FieldType::Word: return "Word";
        case FieldType::LargeInt: return "LargeInt";
        case FieldType::Float: return "Float";
        case FieldType::Currency: return "Currency";
        case FieldType::BCD: return "BCD";
        case FieldType::Date: return "Date";
        case FieldType::Time: return "Time";
        case FieldType::DateTime: return "DateTime";
        case FieldType::Boolean: return "Boolean";
        case FieldType::Blob: return "Blob";
        case FieldType::Graphic: return "Graphic";
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return "Unknown";
}

bool isTextType(FieldType t) {
    return t == FieldType::String || t == FieldType::WideString || t == FieldType::Memo || t == FieldType::WideMemo;
}
bool isIntegerType(FieldType t) {
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Word || t == FieldType::LargeInt;
}
bool isNumericType(FieldType t) {
    return isIntegerType(t) || t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD;
}
bool isDateType(FieldType t) { return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime; }
bool isBinaryType(FieldType t) { return t == FieldType::Blob || t == FieldType::Graphic; }

bool Value::asBool() const {
    switch (kind()) {
        case Kind::Null: return false;
        case Kind::Bool: return std::get<bool>(v_);
        case Kind::Int: return std::get<std::int64_t>(v_) != 0;
        case Kind::Double: return std::get<double>(v_) != 0;
        case Kind::Currency: return !std::get<Currency>(v_).isZero();
        case Kind::DateTime: return std::get<DateTime>(v_).ms() != 0;
        case Kind::Text: {
            std::string t = trim(text());
            // Text is trimmed and matched whole: " TRUE " and "-1" are true, "" and "0" false, and
            // "yes" or "2" throws.
            if (t == "1" || t == "-1" || equalsIgnoreCase(t, "true")) return true;
            if (t.empty() || t == "0" || equalsIgnoreCase(t, "false")) return false;
            throw Error("'" + text() + "' 不是有效的布尔值");
        }
        case Kind::Bytes: break;
    }
    throw Error("二进制数据不能转换为布尔值");
}

std::int64_t Value::asInt() const {
    switch (kind()) {
        case Kind::Null: return 0;
        case Kind::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Kind::Int: return std::get<std::int64_t>(v_);
        case Kind::Double: {
            double d = std::get<double>(v_);
            // 9.2e18 stays below the int64 maximum, so llround cannot overflow; llround rounds
            // halves away from zero, 2.5 to 3 and -2.5 to -3.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) throw Error("数值超出整数范围");
            return std::llround(d);
        }
        case Kind::Currency: return std::get<Currency>(v_).round(0).units();
        // The whole-day count of the date; the time of day is dropped.
        case Kind::DateTime: return std::get<DateTime>(v_).date().ms() / DateTime::kMsPerDay;
        case Kind::Text: return parseInt(text());
        case Kind::Bytes: break;
    }
    throw Error("二进制数据不能转换为整数");
}

double Value::asDouble() const {
    switch (kind()) {
        case Kind::Null: return 0;
        case Kind::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Kind::Int: return static_cast<double>(std::get<std::int64_t>(v_));
        case Kind::Double: return std::get<double>(v_);
        case Kind::Currency: return std::get<Currency>(v_).toDouble();
        case Kind::DateTime: return std::get<DateTime>(v_).toDays();
        case Kind::Text: return parseDouble(text());
        case Kind::Bytes: break;
    }
    throw Error("二进制数据不能转换为数字");
}

Currency Value::asCurrency() const {
    switch (kind()) {
        case Kind::Null: return {};
        case Kind::Bool: return Currency::fromUnits(std::get<bool>(v_) ? 1 : 0);
        case Kind::Int: return Currency::fromUnits(std::get<std::int64_t>(v_));
        case Kind::Double: return Currency::fromDouble(std::get<double>(v_));
        case Kind::Currency: return std::get<Currency>(v_);
        // The date-time as its fractional day count from toDays.
        case Kind::DateTime: return Currency::fromDouble(std::get<DateTime>(v_).toDays());
        case Kind::Text: {
            std::string t = trim(text());
            // Blank text is zero; any other text is left to Currency::parse.
            return t.empty() ? Currency{} : Currency::parse(t);
        }
        case Kind::Bytes: break;
    }
    throw Error("二进制数据不能转换为金额");
}

DateTime Value::asDateTime() const {
    switch (kind()) {
        case Kind::Null: return {};
        case Kind::DateTime: return std::get<DateTime>(v_);
        case Kind::Int: {
            std::int64_t days = std::get<std::int64_t>(v_);
            // The bound keeps the multiplication by kMsPerDay inside int64.
            if (days > 3000000 || days < -3000000) throw Error("'" + std::to_string(days) + "' 不是有效的日期数值");
            return DateTime::fromMs(days * DateTime::kMsPerDay);
        }
        case Kind::Double: return DateTime::fromDays(std::get<double>(v_));
        case Kind::Currency: return DateTime::fromDays(std::get<Currency>(v_).toDouble());
        // Blank text gives the empty DateTime; other text goes to DateTime::parse untrimmed.
        case Kind::Text: return trim(text()).empty() ? DateTime{} : DateTime::parse(text());
        // A bool has no date meaning, so it throws with bytes.
        case Kind::Bool:
        case Kind::Bytes: break;
    }
    throw Error("该值不能转换为日期");
}

std::string Value::asString() const {
    switch (kind()) {
        case Kind::Null: return {};
        case Kind::Bool: return std::get<bool>(v_) ? "True" : "False";
        case Kind::Int: return std::to_string(std::get<std::int64_t>(v_));
        case Kind::Double: {
            char buf[64];
            double d = std::get<double>(v_);
            // Picks the fewest digits from 15 to 17 that read back to the same double: 0.1 stops
            // at 15 as "0.1", while 0.1 + 0.2 needs 17 for "0.30000000000000004". NaN never
            // compares equal, so it ends at 17.
            for (int prec = 15; prec <= 17; ++prec) {
                std::snprintf(buf, sizeof buf, "%.*g", prec, d);
                if (std::strtod(buf, nullptr) == d) break;
            }
            return buf;
        }
        case Kind::Currency: return std::get<Currency>(v_).toString();
        case Kind::DateTime: {
            const DateTime& d = std::get<DateTime>(v_);
            // A value at midnight prints as a date only.
            return d.timeOfDayMs() == 0 ? d.toDateText() : d.toDateTimeText();
        }
        case Kind::Text: return text();
        case Kind::Bytes: return toHex(std::get<Bytes>(v_));
    }
    return {};
}

const Bytes& Value::asBytes() const {
    if (kind() != Kind::Bytes) throw Error("该值不是二进制数据");
    return std::get<Bytes>(v_);
}

Value Value::convertTo(FieldType t) const {
    // A null value stays null whatever the target type.
    if (isNull()) return {};
    switch (t) {
        case FieldType::String:
        case FieldType::WideString:
        case FieldType::Memo:
        case FieldType::WideMemo:
            // Text stays as it is; other kinds go through asString.
            return kind() == Kind::Text ? *this : Value(asString());
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::LargeInt:
            // All integer field types share one 64-bit value; nothing narrows it to the field's
            // width here.
            return Value(static_cast<long long>(asInt()));
        case FieldType::Float: return Value(asDouble());
        case FieldType::Currency:
        case FieldType::BCD: return Value(asCurrency());
        // Date keeps the date part; Time keeps only the time of day, as fromMs of that millisecond
        // count.
        case FieldType::Date: return Value(asDateTime().date());
        case FieldType::Time: return Value(DateTime::fromMs(asDateTime().timeOfDayMs()));
        case FieldType::DateTime: return Value(asDateTime());
        case FieldType::Boolean: return Value(asBool());
        case FieldType::Blob:
        case FieldType::Graphic:
            if (kind() == Kind::Bytes) return *this;
            // Text becomes its raw bytes; other kinds cannot become binary.
            if (kind() == Kind::Text) return Value(Bytes(text().begin(), text().end()));
            throw Error("该值不能转换为二进制数据");
        case FieldType::Unknown: return *this;
    }
    return *this;
}

int Value::compare(const Value& a, const Value& b) {
    // Null < bool, integer, double, Currency < DateTime < text < bytes; values of different ranks
    // compare by rank alone, so any number sorts before any date.
    auto rank = [](Kind k) {
        switch (k) {
            case Kind::Null: return 0;
            case Kind::Bool:
            case Kind::Int:
            case Kind::Double:
            case Kind::Currency: return 1;
            case Kind::DateTime: return 2;
            case Kind::Text: return 3;
            case Kind::Bytes: return 4;
        }
        return 5;
    };
    int ra = rank(a.kind()), rb = rank(b.kind());
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 0: return 0;
        case 1: {
            // A double on either side makes both compare as doubles.
            if (a.kind() == Kind::Double || b.kind() == Kind::Double) {
                double x = a.asDouble(), y = b.asDouble();
                return x < y ? -1 : (x > y ? 1 : 0);
            }
            // Two Currency values compare directly; with one Currency the other bool or integer
            // becomes Currency too; with none, bool and integer compare as integers, true being 1.
            Currency x = a.kind() == Kind::Currency ? a.asCurrency() : Currency{};
            Currency y = b.kind() == Kind::Currency ? b.asCurrency() : Currency{};
            if (a.kind() != Kind::Currency || b.kind() != Kind::Currency) {
                if (a.kind() != Kind::Currency && b.kind() != Kind::Currency) {
                    std::int64_t i = a.asInt(), j = b.asInt();
                    return i < j ? -1 : (i > j ? 1 : 0);
                }
                x = a.asCurrency();
                y = b.asCurrency();
            }
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case 2: {
            auto x = a.asDateTime(), y = b.asDateTime();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case 3: {
            // Byte-wise comparison, not case-insensitive and not by locale.
            int c = a.text().compare(b.text());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        default: {
            const Bytes& x = a.asBytes();
            const Bytes& y = b.asBytes();
            // Lexicographic over the bytes; a prefix sorts first.
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
}

}  // namespace ks
