// Number pictures as grids and editors use them.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/format_settings.h"
#include "ui/display_format.h"

namespace ks::ui::test {
namespace {

// Runs every picture with a comma thousands separator in effect, so grouping pictures such as
// "#,##0.00" give "1,234,567.80"; the next test shows that without it nothing is grouped.
TEST(DisplayFormatTest, NumberPicturesFormatExactly) {
    FormatSettings withThousands = formatSettings();
    withThousands.thousandSeparator = ',';
    ScopedFormatSettings scoped(withThousands);
    struct Case {
        const char* picture;
        Value value;
        const char* text;
    };
    // "#" places drop absent digits (0.5 under "#.##" gives ".5"), "0" places pad (7 under "000"
    // gives "007"), and text around the digits or in quotes is copied. A picture split by ";" has
    // positive, negative and zero sections, the negative one using its brackets instead of a
    // minus. The double 2.675 is expected as "2.68" although its binary value lies just below
    // 2.675.
    const Case cases[] = {
        {"0.00", Currency::parse("12.345"), "12.35"},    // half away from zero
        {"0.00", Currency::parse("-12.345"), "-12.35"},
        {"0.00", Currency::parse("-0.004"), "0.00"},     // no "-0.00"
        {"0.00", 3, "3.00"},
        {"0.00", 2.675, "2.68"},
        {"0.######", Currency::parse("120.7501"), "120.7501"},
        {"0.######", Currency::parse("120"), "120"},
        {"#,##0.00", Currency::parse("1234567.8"), "1,234,567.80"},
        {"#,##0", -1234, "-1,234"},
        {"#.##", 0.5, ".5"},
        {"000", 7, "007"},
        {"共0个", 5, "共5个"},
        {"共(0)条", 0, "共(0)条"},
        {"合计(0.######)", Currency::parse("0.0001"), "合计(0.0001)"},
        {"'No.'0", 12, "No.12"},
        {"0.00;(0.00);零", Currency::parse("-3.5"), "(3.50)"},
        {"0.00;(0.00);零", 0, "零"},
        {"", Currency::parse("12.50"), "12.5"},
        {"0.00", Value("8.125"), "8.13"},  // a numeric text reads as a number
    };
    // Each failure prints the picture and the value as text, so the failing case can be found.
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.picture, c.value), c.text) << c.picture << " " << c.value.asString();
    // Text that is not a number and a boolean are both refused with Error instead of being shown.
    EXPECT_THROW(formatNumber("0.00", Value("abc")), Error);
    EXPECT_THROW(formatNumber("0.00", Value(true)), Error);
}

// With the separators swapped, the same picture groups with '.' and marks decimals with ','.
TEST(DisplayFormatTest, SeparatorsComeFromTheSettings) {
    EXPECT_EQ(formatNumber("#,##0.00", Currency::parse("1234.5")), "1234.50");  // the module groups nothing
    FormatSettings s = formatSettings();
    s.decimalSeparator = ',';
    s.thousandSeparator = '.';
    ScopedFormatSettings scoped(s);
    EXPECT_EQ(formatNumber("#,##0.00", Currency::parse("1234.5")), "1.234,50");
}

// Without a picture the field type picks the form: Currency keeps two decimals, Float the shortest
// digits, Date only the day. A date picture overrides the default, and a number picture leaves a
// String as it is.
TEST(DisplayFormatTest, ValuesShowByTheirFieldType) {
    const DateTime noon = DateTime::parse("2024-05-06 12:30:00");
    EXPECT_EQ(formatValue(Value(), FieldType::Currency), "");
    EXPECT_EQ(formatValue(Value(1.5), FieldType::Currency), "1.50");
    EXPECT_EQ(formatValue(Value(1.5), FieldType::Float), "1.5");
    EXPECT_EQ(formatValue(Value(noon), FieldType::Date), "2024-05-06");
    EXPECT_EQ(formatValue(Value(noon), FieldType::DateTime), "2024-05-06 12:30:00");
    EXPECT_EQ(formatValue(Value(noon), FieldType::DateTime, "yyyymmddhhnnss"), "20240506123000");
    EXPECT_EQ(formatValue(Value("VIP"), FieldType::String, "0.00"), "VIP");
}

}  // namespace
}  // namespace ks::ui::test
