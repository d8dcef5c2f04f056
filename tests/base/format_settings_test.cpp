/*
 * Tests the process-wide format settings: their starting values, how date-time pictures take
 * separators and named formats from a FormatSettings, and how ScopedFormatSettings swaps the
 * process settings for one scope and then restores them.
 */
#include <gtest/gtest.h>

#include "base/format.h"
#include "base/format_settings.h"

using ks::DateTime;
using ks::FormatSettings;

namespace {

TEST(FormatSettings, TheProcessStartsWithTheModuleFormats) {
    const FormatSettings& s = ks::formatSettings();
    EXPECT_EQ(s.currencyString, "");
    EXPECT_EQ(s.currencyDecimals, 6);
    EXPECT_EQ(s.thousandSeparator, '\0');
    EXPECT_EQ(s.decimalSeparator, '.');
    EXPECT_EQ(s.dateSeparator, '-');
    EXPECT_EQ(s.timeSeparator, ':');
    EXPECT_EQ(s.shortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(s.longDateFormat, "yyyy-mm-dd hh:nn:ss");
    EXPECT_EQ(s.shortTimeFormat, "hh:nn");
    EXPECT_EQ(s.longTimeFormat, "hh:nn:ss");

    DateTime d = DateTime::parse("2021-03-05 14:07:09");
    EXPECT_EQ(ks::dateToText(d), "2021-03-05");
    EXPECT_EQ(ks::timeToText(d), "14:07:09");
    EXPECT_EQ(ks::dateTimeToText(d), "2021-03-05 14:07:09");
    // A value with no time of day prints as the date alone.
    EXPECT_EQ(ks::dateTimeToText(d.date()), "2021-03-05");
}

TEST(FormatSettings, PicturesUseSeparatorsAndNamedFormats) {
    FormatSettings s;
    s.dateSeparator = '/';
    s.timeSeparator = '.';
    s.shortDateFormat = "dd/mm/yyyy";
    s.longDateFormat = "yyyy年m月d日";
    s.shortTimeFormat = "h:nn";
    s.longTimeFormat = "hh:nn:ss";
    DateTime d = DateTime::parse("2021-03-05 04:07:09");
    struct Case { const char* picture; const char* text; };
    // In a picture, '/' and ':' become the date and time separators. "c" is the short date
    // followed by the long time; ddddd and dddddd are the short and long dates; t and tt are the
    // short and long times.
    const Case cases[] = {
        {"yyyy/mm/dd hh:nn", "2021/03/05 04.07"},
        {"yyyy-mm-dd", "2021-03-05"},
        {"hh:mm", "04.07"},
        {"'/' \":\"", "/ :"},
        {"c", "05/03/2021 04.07.09"},
        {"ddddd", "05/03/2021"},
        {"dddddd", "2021年3月5日"},
        {"t|tt", "4.07|04.07.09"},
        {"[c]", "[05/03/2021 04.07.09]"},
    };
    for (const Case& c : cases) EXPECT_EQ(ks::formatDateTime(c.picture, d, s), c.text) << c.picture;
    EXPECT_EQ(ks::formatDateTime("c", d.date(), s), "05/03/2021");

    // A '\0' separator writes nothing, so the slashes vanish.
    s.dateSeparator = '\0';
    EXPECT_EQ(ks::formatDateTime("yyyy/mm/dd", d, s), "20210305");
    s.shortDateFormat = "c";  // a named format that names itself does not loop
    EXPECT_NO_THROW(ks::formatDateTime("c", d, s));
}

TEST(FormatSettings, ScopedSettingsChangeTheProcessAndComeBack) {
    const FormatSettings before = ks::formatSettings();
    {
        FormatSettings s = before;
        s.decimalSeparator = ',';
        s.dateSeparator = '.';
        s.shortDateFormat = "yyyy/mm/dd";
        ks::ScopedFormatSettings scope(s);
        // Inside the scope, ks::format picks up the changed decimal separator too.
        EXPECT_EQ(ks::format("%f", {1.5}), "1,50");
        EXPECT_EQ(ks::dateToText(DateTime::parse("2021-03-05")), "2021.03.05");
    }
    // Leaving the scope must restore every earlier value, so plain calls print as before.
    EXPECT_EQ(ks::formatSettings().decimalSeparator, before.decimalSeparator);
    EXPECT_EQ(ks::format("%f", {1.5}), "1.50");
    EXPECT_EQ(ks::dateToText(DateTime::parse("2021-03-05")), "2021-03-05");
}

}  // namespace
