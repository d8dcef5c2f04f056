/*
 * Tests the date-time value. It round-trips with a day count from 1899-12-30 whose fraction is the
 * time of day, and it writes date, date-time and millisecond texts. The cases also cover accepted
 * and refused texts and parts, calendar arithmetic that clamps to month ends, picture formatting,
 * and the fixed and system clocks.
 */
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "expect_error.h"

using ks::DateParts;
using ks::DateTime;
using ks::test::expectErrorNaming;

namespace {

TEST(DateTime, DaysFormFollowsTheHostRecords) {
    struct Case { const char* text; double days; };
    // Before the epoch the whole part counts days back and the time is added in the same
    // direction. So 06:00 on 1899-12-29 is -1.25, not -0.75, and 18:00 two days back is -2.75.
    const Case cases[] = {
        {"1899-12-30", 0},          {"1899-12-31", 1},           {"1900-01-01", 2},
        {"2000-01-01", 36526},      {"1899-12-30 12:00:00", 0.5}, {"1899-12-29", -1},
        {"1899-12-29 06:00:00", -1.25}, {"1899-12-28 18:00:00", -2.75},
        {"1800-01-01", -36522},     {"9999-12-31", 2958465},     {"2021-03-05 18:00:00", 44260.75},
    };
    for (const Case& c : cases) {
        DateTime d = DateTime::parse(c.text);
        EXPECT_DOUBLE_EQ(d.toDays(), c.days) << c.text;
        EXPECT_EQ(DateTime::fromDays(c.days), d) << c.text;
    }
    // Before the epoch the fraction is still the time of the day counted back to.
    EXPECT_EQ(DateTime::fromDays(-0.25).toDateTimeText(), "1899-12-30 06:00:00");
    // 0.000000578 days is about 49.94 ms, which rounds to the nearest millisecond, 050.
    EXPECT_EQ(DateTime::fromDays(44260.000000578).toMsText(), "2021-03-05 00:00:00:050");
    EXPECT_THROW(DateTime::fromDays(std::numeric_limits<double>::quiet_NaN()), ks::Error);
    // Like NaN, a day count far past any representable date must throw.
    EXPECT_THROW(DateTime::fromDays(1e12), ks::Error);
}

TEST(DateTime, WritesTheThreeTexts) {
    DateTime d = DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45});
    EXPECT_EQ(d.toDateText(), "2021-03-05");
    EXPECT_EQ(d.toDateTimeText(), "2021-03-05 14:07:09");
    EXPECT_EQ(d.toMsText(), "2021-03-05 14:07:09:045");
    EXPECT_EQ(DateTime::fromDate(1, 1, 1).toDateTimeText(), "0001-01-01 00:00:00");
    EXPECT_EQ(DateTime::parse("1899-12-29 23:59:59.999").toMsText(), "1899-12-29 23:59:59:999");

    // Written into a caller's buffer: the same texts, no terminator needed.
    char buf[DateTime::kTextCapacity];
    // The write functions return the length written, which bounds the string built from the
    // buffer.
    EXPECT_EQ(std::string(buf, d.writeMsText(buf)), "2021-03-05 14:07:09:045");
    EXPECT_EQ(std::string(buf, d.writeDateTimeText(buf)), "2021-03-05 14:07:09");
}

TEST(DateTime, YearsOutsideFourDigitsKeepEveryDigitAndTheirSign) {
    // Reached by arithmetic past the parseable range; the year is never cut.
    const DateTime last = DateTime::fromParts({9999, 12, 31, 23, 59, 59, 999});
    EXPECT_EQ(last.addMs(1).toMsText(), "10000-01-01 00:00:00:000");
    const DateTime first = DateTime::fromDate(1, 1, 1);
    // Counting runs through year 0000, and year 0 is a leap year. So 367 days back from 0001-01-01
    // is year -1, written with its sign and three digits.
    EXPECT_EQ(first.addDays(-1).toDateText(), "0000-12-31");
    EXPECT_EQ(first.addDays(-367).toDateTimeText(), "-001-12-31 00:00:00");
    // From 0001-01-01, 366 days reach 0000-01-01. Ten more years, two of them leap years (-4 and
    // -8), reach -010-01-01.
    EXPECT_EQ(first.addDays(-(366 + 10 * 365 + 2)).toDateText(), "-010-01-01");
}

TEST(DateTime, ParsesTheAcceptedForms) {
    struct Case { const char* text; DateParts parts; };
    const Case cases[] = {
        {"2021-03-05", {2021, 3, 5}},
        {"2021/03/05", {2021, 3, 5}},
        {" 2021-03-05 ", {2021, 3, 5}},
        {"2021-03-05 14:07", {2021, 3, 5, 14, 7}},
        {"2021-03-05 14:07:09", {2021, 3, 5, 14, 7, 9}},
        {"2021-03-05T14:07:09", {2021, 3, 5, 14, 7, 9}},
        {"2021-03-05 14:07:09.045", {2021, 3, 5, 14, 7, 9, 45}},
        {"2021-03-05 14:07:09:045", {2021, 3, 5, 14, 7, 9, 45}},
        {"2024-02-29 23:59:59.999", {2024, 2, 29, 23, 59, 59, 999}},
        {"2000-02-29", {2000, 2, 29}},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTime::parse(c.text), DateTime::fromParts(c.parts)) << c.text;
}

TEST(DateTime, RefusesInvalidDatesNamingThem) {
    // Milliseconds need exactly three digits, so ".45" and ".0450" fail. An hour with no minutes
    // is refused, and year 0000 is outside the parseable range.
    const char* bad[] = {"",           "2021-02-29",          "1900-02-29",          "2020-13-01",
                         "2021-00-10", "2021-04-31",          "2021-03-05 24:00:00", "2021-03-05 12:60",
                         "2021-03-05 12:00:60", "2021-03-05x", "2021-03/05",         "abcd-ef-gh",
                         "0000-01-01", "2021-03-05 14:07:09.45", "2021-03-05 14", "2021-03-05 14:07:09.0450"};
    for (const char* text : bad) {
        DateTime out = DateTime::fromMs(123);
        EXPECT_FALSE(DateTime::tryParse(text, out)) << text;
        // A failed tryParse must leave the sentinel 123 in place.
        EXPECT_EQ(out.ms(), 123) << text;
        expectErrorNaming([&] { DateTime::parse(text); }, {std::string("'") + text + "'"}, text);
    }
    // Besides the calendar itself, fromParts checks years 1 to 9999, hours below 24 and
    // milliseconds below 1000.
    const DateParts badParts[] = {{2023, 2, 29}, {2021, 13, 1}, {2021, 1, 0}, {2021, 1, 1, 24},
                                  {2021, 1, 1, 0, 0, 0, 1000}, {10000, 1, 1}, {0, 12, 31}};
    for (const DateParts& p : badParts)
        EXPECT_THROW(DateTime::fromParts(p), ks::Error) << p.year << "-" << p.month << "-" << p.day;
}

TEST(DateTime, CalendarArithmetic) {
    struct Case { const char* from; int months; const char* to; };
    // addMonths keeps the day when the target month has it and otherwise clamps to the month's
    // last day. So 2020-02-29 plus 12 months is 2021-02-28.
    const Case cases[] = {
        {"2021-01-31", 1, "2021-02-28"},  {"2020-01-31", 1, "2020-02-29"},
        {"2021-03-31", -1, "2021-02-28"}, {"2021-12-15 08:30:00", 1, "2022-01-15 08:30:00"},
        {"2021-01-15", -13, "2019-12-15"}, {"2020-02-29", 12, "2021-02-28"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTime::parse(c.from).addMonths(c.months), DateTime::parse(c.to)) << c.from;
    EXPECT_EQ(DateTime::parse("2021-03-05").addYears(-1), DateTime::parse("2020-03-05"));
    EXPECT_EQ(DateTime::parse("2021-02-28 23:00").addMs(3600000), DateTime::parse("2021-03-01"));
    EXPECT_EQ(DateTime::parse("2021-03-01").addDays(-1), DateTime::parse("2021-02-28"));

    // Before the epoch, date() and timeOfDayMs() still split by calendar day and time from
    // midnight.
    DateTime before = DateTime::parse("1899-12-29 06:00");
    EXPECT_EQ(before.date(), DateTime::parse("1899-12-29"));
    EXPECT_EQ(before.timeOfDayMs(), 6 * 3600000);
    // dayOfWeek runs from Sunday as 1 to Saturday as 7, so the epoch day gives 7.
    EXPECT_EQ(DateTime::parse("1899-12-30").dayOfWeek(), 7);
    EXPECT_EQ(DateTime::parse("2021-03-05 23:59").dayOfWeek(), 6);
    EXPECT_EQ(DateTime::parse("1899-12-29").dayOfWeek(), 6);
    EXPECT_EQ(DateTime::parse("2021-03-07").dayOfWeek(), 1);
}

TEST(DateTime, FormatsPictures) {
    DateTime d = DateTime::fromParts({2021, 3, 5, 4, 7, 9, 45});
    struct Case { const char* picture; const char* text; };
    // In a picture, mm right after an hour means minutes. Quoted text is copied as it stands, and
    // upper-case letters act like lower-case ones.
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2021-03-05 04:07:09.045"},
        {"yy/m/d h:n:s", "21/3/5 4:7:9"},
        {"hh:mm", "04:07"},
        {"yyyymmddhhnnss", "20210305040709"},
        {"yyyy年mm月dd日", "2021年03月05日"},
        {"'yyyy' \"mm\" yyyy", "yyyy mm 2021"},
        {"YYYY-MM-DD", "2021-03-05"},
    };
    for (const Case& c : cases) EXPECT_EQ(d.format(c.picture), c.text) << c.picture;
}

TEST(DateTime, FixedClockStaysWherePut) {
    ks::FixedClock clock(DateTime::parse("2021-03-05 14:07:09"));
    EXPECT_EQ(clock.now(), DateTime::parse("2021-03-05 14:07:09"));
    clock.advanceMs(51000);
    EXPECT_EQ(clock.now(), DateTime::parse("2021-03-05 14:08:00"));
    // The system clock is only checked to read a time later than a fixed past date.
    DateTime now = ks::systemClock().now();
    EXPECT_GT(now, DateTime::parse("2020-01-01"));
}

}  // namespace
