#pragma once
// Value: the variant that fields, parameters and grid cells hold.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"

namespace ks {

// Field types as the data layer distinguishes them.
enum class FieldType {
    Unknown,
    String,      // narrow text with a size
    WideString,  // wide text with a size
    Memo,
    WideMemo,
    SmallInt,
    Integer,
    Word,
    LargeInt,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Boolean,
    Blob,
    Graphic,
};

const char* fieldTypeName(FieldType t);
bool isTextType(FieldType t);     // String, WideString, Memo, WideMemo
bool isIntegerType(FieldType t);  // SmallInt, Integer, Word, LargeInt
bool isNumericType(FieldType t);  // integers, Float, Currency, BCD
bool isDateType(FieldType t);     // Date, Time, DateTime
bool isBinaryType(FieldType t);   // Blob, Graphic

using Bytes = std::vector<std::uint8_t>;

class Value {
public:
    enum class Kind { Null, Bool, Int, Double, Currency, DateTime, Text, Bytes };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(unsigned v) : v_(static_cast<std::int64_t>(v)) {}
    // Sizes and counts; throws ks::Error above the 64-bit signed range.
    Value(unsigned long v) : v_(checkedInt(v)) {}
    Value(unsigned long long v) : v_(checkedInt(v)) {}
    Value(double v) : v_(v) {}
    Value(ks::Currency v) : v_(v) {}
    Value(ks::DateTime v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(ks::Bytes v) : v_(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Conversions follow the data layer's rules: a null reads as 0, false, empty
    // text or the zero date; text is parsed and a malformed text throws ks::Error
    // naming it; doubles round to the nearest integer or to four decimals.
    bool asBool() const;
    std::int64_t asInt() const;
    double asDouble() const;
    ks::Currency asCurrency() const;
    ks::DateTime asDateTime() const;
    // Text form: integers plainly, doubles in shortest form, currency in shortest
    // form (12.5), dates as "YYYY-MM-DD HH:NN:SS" ("YYYY-MM-DD" at midnight),
    // booleans "True"/"False", bytes as upper-case hex.
    std::string asString() const;
    const ks::Bytes& asBytes() const;  // throws unless Kind::Bytes

    // Exact access; valid only for the matching kind.
    const std::string& text() const { return std::get<std::string>(v_); }

    // Converts to the representation a field of type t stores (Null stays Null).
    Value convertTo(FieldType t) const;

    bool operator==(const Value& o) const { return v_ == o.v_; }
    // Ordering for sorting and unique indexes: nulls first, numbers by value,
    // texts by bytes, then by kind.
    static int compare(const Value& a, const Value& b);

private:
    static std::int64_t checkedInt(unsigned long long v);

    std::variant<std::monostate, bool, std::int64_t, double, ks::Currency, ks::DateTime, std::string, ks::Bytes> v_;
};

}  // namespace ks
