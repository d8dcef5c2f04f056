/*
 * Checks how a Value takes its kind from the constructor argument and how each kind reads as a
 * number, date, bool or text. It also covers how convertTo maps a value onto a field type and the
 * total order that compare gives. A failing conversion must throw ks::Error, and for text the
 * message must quote that text.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "base/value.h"
#include "expect_error.h"

using ks::Currency;
using ks::DateTime;
using ks::FieldType;
using ks::Value;
using ks::test::expectErrorNaming;

namespace {

// Builds expected amounts from decimal text; money("12.3456") keeps all four decimals.
Currency money(const char* t) { return Currency::parse(t); }

// A null reads as the empty value of whichever kind is asked for instead of throwing, and it stays
// null through convertTo.
TEST(Value, NullReadsAsZeroFalseAndEmpty) {
    Value v;
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.asInt(), 0);
    EXPECT_FALSE(v.asBool());
    EXPECT_EQ(v.asString(), "");
    EXPECT_EQ(v.asCurrency(), Currency{});
    EXPECT_EQ(v.asDateTime(), DateTime{});
    EXPECT_TRUE(v.convertTo(FieldType::Integer).isNull());
    EXPECT_EQ(Value(nullptr).kind(), Value::Kind::Null);
}

// Every integer width becomes Kind::Int, so an unsigned value too large for it is refused when the
// Value is built rather than wrapped.
TEST(Value, ConstructorsPickTheKind) {
    EXPECT_EQ(Value(true).kind(), Value::Kind::Bool);
    EXPECT_EQ(Value(7).kind(), Value::Kind::Int);
    EXPECT_EQ(Value(7L).kind(), Value::Kind::Int);
    EXPECT_EQ(Value(std::size_t{7}).asInt(), 7);
    EXPECT_EQ(Value(7ULL).kind(), Value::Kind::Int);
    EXPECT_EQ(Value(1.5).kind(), Value::Kind::Double);
    EXPECT_EQ(Value(money("1.5")).kind(), Value::Kind::Currency);
    EXPECT_EQ(Value(DateTime{}).kind(), Value::Kind::DateTime);
    EXPECT_EQ(Value("a").kind(), Value::Kind::Text);
    EXPECT_EQ(Value(ks::Bytes{1}).kind(), Value::Kind::Bytes);
    EXPECT_THROW(Value(std::numeric_limits<unsigned long long>::max()), ks::Error);
}

// Text is trimmed before it is parsed. An integer read takes a decimal only when its fraction is
// zero, so "12.0" gives 12 while "12.5" fails below. Blank text reads as zero currency, the empty
// date and false, but it fails as an int or a double.
TEST(Value, TextConvertsOrFailsNamingTheText) {
    EXPECT_EQ(Value(" 12 ").asInt(), 12);
    EXPECT_EQ(Value("-12").asInt(), -12);
    EXPECT_EQ(Value("12.0").asInt(), 12);
    EXPECT_EQ(Value("12.3456").asCurrency(), money("12.3456"));
    EXPECT_EQ(Value("  ").asCurrency(), Currency{});
    EXPECT_DOUBLE_EQ(Value("1e3").asDouble(), 1000);
    EXPECT_EQ(Value("2021-03-05 14:07:09").asDateTime(), DateTime::parse("2021-03-05 14:07:09"));
    EXPECT_EQ(Value("").asDateTime(), DateTime{});
    for (const char* t : {"1", "-1", "true", "TRUE", "tRuE"}) EXPECT_TRUE(Value(t).asBool()) << t;
    for (const char* t : {"", "0", "false", "False"}) EXPECT_FALSE(Value(t).asBool()) << t;

    struct Bad { const char* text; int conversion; };  // 0 int, 1 double, 2 currency, 3 date, 4 bool
    // "99999999999999999999" is beyond the integer range, "1,5" uses a comma as the decimal
    // separator, and "2021-13-01" has month 13.
    const Bad bad[] = {{"abc", 0}, {"12.5", 0}, {"", 0}, {"99999999999999999999", 0}, {"1,5", 1},
                       {"nan", 1}, {"", 1},     {"12x", 2}, {"2021-13-01", 3}, {"yes", 4}};
    for (const Bad& b : bad) {
        Value v(b.text);
        // Each conversion must throw, and its message must contain the text in single quotes.
        expectErrorNaming(
            [&] {
                switch (b.conversion) {
                    case 0: v.asInt(); break;
                    case 1: v.asDouble(); break;
                    case 2: v.asCurrency(); break;
                    case 3: v.asDateTime(); break;
                    default: v.asBool(); break;
                }
            },
            {std::string("'") + b.text + "'"}, b.text);
    }
}

// Halves round away from zero for doubles and currency alike. A double far outside the integer
// range, the largest int64 read as currency, and bytes read as a number all throw.
TEST(Value, NumbersConvertBetweenKinds) {
    EXPECT_EQ(Value(2.5).asInt(), 3);
    EXPECT_EQ(Value(-2.5).asInt(), -3);
    EXPECT_EQ(Value(money("2.5")).asInt(), 3);
    EXPECT_EQ(Value(100.005).asCurrency(), money("100.005"));
    EXPECT_EQ(Value(7).asCurrency(), money("7"));
    EXPECT_DOUBLE_EQ(Value(money("0.1")).asDouble(), 0.1);
    EXPECT_EQ(Value(true).asInt(), 1);
    EXPECT_THROW(Value(1e300).asInt(), ks::Error);
    EXPECT_THROW(Value(std::numeric_limits<std::int64_t>::max()).asCurrency(), ks::Error);
    EXPECT_THROW(Value(ks::Bytes{1}).asInt(), ks::Error);
}

// Dates count days with 2021-03-05 as day 44260, so day 0 is 1899-12-30. asInt keeps only the day
// and never rounds: 18:00 still gives 44260. Before day 0, the size of the fraction is still the
// time of day, so 1899-12-29 06:00 is -1.25 and its day is -1.
TEST(Value, DatesAndDayNumbers) {
    EXPECT_EQ(Value(DateTime::parse("2021-03-05 18:00")).asInt(), 44260);
    EXPECT_EQ(Value(DateTime::parse("1899-12-29 06:00")).asInt(), -1);
    EXPECT_DOUBLE_EQ(Value(DateTime::parse("1899-12-29 06:00")).asDouble(), -1.25);
    EXPECT_EQ(Value(44260).asDateTime(), DateTime::parse("2021-03-05"));
    EXPECT_EQ(Value(-1.25).asDateTime(), DateTime::parse("1899-12-29 06:00"));
    EXPECT_THROW(Value(std::numeric_limits<std::int64_t>::max()).asDateTime(), ks::Error);
    EXPECT_THROW(Value(true).asDateTime(), ks::Error);
}

// 0.1 prints as 0.1, yet 0.1 + 0.2 keeps all 17 digits. Currency drops trailing zeros, a midnight
// time is left out, and bytes print as upper-case hex pairs.
TEST(Value, TextForms) {
    struct Case { Value value; const char* text; };
    const Case cases[] = {
        {Value(42), "42"},
        {Value(-7L), "-7"},
        {Value(0.1), "0.1"},
        {Value(0.1 + 0.2), "0.30000000000000004"},
        {Value(1e20), "1e+20"},
        {Value(money("12.5")), "12.5"},
        {Value(money("12.3400")), "12.34"},
        {Value(DateTime::parse("2021-03-05")), "2021-03-05"},
        {Value(DateTime::parse("2021-03-05 00:00:01")), "2021-03-05 00:00:01"},
        {Value(true), "True"},
        {Value(false), "False"},
        {Value(ks::Bytes{0x00, 0xAB, 0xFF}), "00ABFF"},
        {Value("中文"), "中文"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.asString(), c.text) << c.text;
}

TEST(Value, ConvertsToFieldTypes) {
    struct Case { Value in; FieldType type; Value out; };
    const DateTime moment = DateTime::parse("2021-03-05 14:07:09");
    const Case cases[] = {
        {Value("12"), FieldType::Integer, Value(12)},
        {Value(2.6), FieldType::SmallInt, Value(3)},
        {Value(1.5), FieldType::Currency, Value(money("1.5"))},
        {Value("0.125"), FieldType::BCD, Value(money("0.125"))},
        {Value(3), FieldType::Float, Value(3.0)},
        {Value(money("12.5")), FieldType::String, Value("12.5")},
        {Value(moment), FieldType::Date, Value(DateTime::parse("2021-03-05"))},
        {Value(moment), FieldType::Time, Value(DateTime::fromMs((14 * 3600 + 7 * 60 + 9) * 1000LL))},
        {Value("2021-03-05 14:07:09"), FieldType::DateTime, Value(moment)},
        {Value("1"), FieldType::Boolean, Value(true)},
        {Value("ab"), FieldType::Blob, Value(ks::Bytes{'a', 'b'})},
        {Value(ks::Bytes{1, 2}), FieldType::WideMemo, Value("0102")},
        {Value(), FieldType::String, Value()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.in.convertTo(c.type), c.out) << c.in.asString() << " -> " << ks::fieldTypeName(c.type);
    EXPECT_THROW(Value("x").convertTo(FieldType::Integer), ks::Error);
    EXPECT_THROW(Value(5).convertTo(FieldType::Graphic), ks::Error);
}

TEST(Value, FieldTypeGroups) {
    EXPECT_TRUE(ks::isTextType(FieldType::WideMemo));
    EXPECT_FALSE(ks::isTextType(FieldType::Blob));
    EXPECT_TRUE(ks::isIntegerType(FieldType::Word));
    EXPECT_FALSE(ks::isIntegerType(FieldType::Float));
    EXPECT_TRUE(ks::isNumericType(FieldType::BCD));
    EXPECT_FALSE(ks::isNumericType(FieldType::Date));
    EXPECT_TRUE(ks::isDateType(FieldType::Time));
    EXPECT_TRUE(ks::isBinaryType(FieldType::Graphic));
    EXPECT_STREQ(ks::fieldTypeName(FieldType::LargeInt), "LargeInt");
}

// compare puts null first, then the numeric kinds by value whatever their kind, then dates, then
// text in byte order ("B" before "a"), then bytes, where a prefix comes before any longer run.
TEST(Value, OrdersForSortingAndUniqueKeys) {
    // Each value sorts strictly before the next one.
    const Value ordered[] = {Value(),       Value(-3),   Value(money("1.5")), Value(1.75), Value(2),
                             Value(money("2.0001")),      Value(DateTime::parse("1900-01-01")),
                             Value(DateTime::parse("2021-03-05")), Value("A"), Value("B"), Value("a"),
                             Value("中"),   Value(ks::Bytes{1}), Value(ks::Bytes{1, 0})};
    const std::size_t n = std::size(ordered);
    // Every ordered pair is checked, including each value against itself, so the result must be
    // exactly -1, 0 or 1 and must be antisymmetric.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            EXPECT_EQ(Value::compare(ordered[i], ordered[j]), i < j ? -1 : (i > j ? 1 : 0)) << i << " vs " << j;
    // Equal amounts compare equal across kinds, and true compares equal to 1.
    EXPECT_EQ(Value::compare(Value(2), Value(money("2"))), 0);
    EXPECT_EQ(Value::compare(Value(true), Value(1)), 0);
}

}  // namespace
