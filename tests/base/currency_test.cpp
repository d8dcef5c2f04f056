/*
 * Tests the fixed-point money type. Its raw integer holds the amount in ten-thousandths, so "12"
 * is raw 120000 and one raw unit is 0.0001. The cases cover parsing, conversion from doubles,
 * rounding by mode, fixed and shortest formatting, and arithmetic that must throw ks::Error on
 * overflow rather than wrap. Bad input goes through both the throwing parse and the non-throwing
 * tryParse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/currency.h"
#include "expect_error.h"

using ks::Currency;
using ks::RoundMode;
using ks::test::expectErrorNaming;

namespace {

// The int64 limits are the widest raw values, ±922337203685477.5807 (or .5808 below zero) in
// currency units, and several cases sit exactly on them.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(Currency, ParsesDecimalTexts) {
    struct Case { const char* text; std::int64_t raw; };
    // A text may carry a sign, surrounding blanks, and a leading or trailing point. A fifth
    // decimal rounds half away from zero, so "100.00005" gives 1000001 and its negation gives
    // -1000001. "100.00004999" stays at 1000000 because only the fifth digit decides.
    const Case cases[] = {
        {"12", 120000},           {"-12.5", -125000},      {"0.0001", 1},
        {"+3.", 30000},           {" 7.25 ", 72500},       {".5", 5000},
        {"\t-0\t", 0},            {"100.00005", 1000001},  {"-100.00005", -1000001},
        {"100.00004999", 1000000}, {"000012.3400", 123400},
        {"922337203685477.5807", kMax}, {"-922337203685477.5808", kMin},
    };
    for (const Case& c : cases) EXPECT_EQ(Currency::parse(c.text).raw(), c.raw) << c.text;
}

TEST(Currency, RejectsMalformedTextsNamingThem) {
    // The last three rejects are one step past the maximum, a value far past it, and full-width
    // digits.
    const char* bad[] = {"", " ", "abc", "1,000", "1.2.3", "--1", "+", ".", "-.", "1e5", "12a",
                         "1 2", "0x10", "922337203685477.5808", "99999999999999999999", "１２"};
    for (const char* text : bad) {
        Currency out = Currency::fromRaw(77);
        EXPECT_FALSE(Currency::tryParse(text, out)) << text;
        // The sentinel 77 catches any partial write by a failing tryParse.
        EXPECT_EQ(out.raw(), 77) << "tryParse must leave the output alone: " << text;
        expectErrorNaming([&] { Currency::parse(text); }, {std::string("'") + text + "'"}, text);
    }
}

TEST(Currency, FromDoubleUsesTheShortestDecimalForm) {
    struct Case { double value; std::int64_t raw; };
    // fromDouble uses the shortest decimal that reproduces the double, so 100.005 and 2.675 round
    // as if written in decimal, and 0.00005 rounds half away to raw 1. 1e15 throws because the
    // range ends near 9.22e14.
    const Case cases[] = {
        {100.005, 1000050},  {-100.005, -1000050}, {2.675, 26750},   {0.1 + 0.2, 3000},
        {0.00005, 1},        {-0.00005, -1},       {0.000049, 0},    {1e-10, 0},
        {123456789012.34567, 1234567890123457},     {-0.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Currency::fromDouble(c.value).raw(), c.raw) << c.value;
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e15, -1e300})
        EXPECT_THROW(Currency::fromDouble(bad), ks::Error) << bad;
}

TEST(Currency, RoundsByMode) {
    struct Case { const char* value; int decimals; RoundMode mode; const char* expected; };
    const auto away = RoundMode::HalfAwayFromZero, even = RoundMode::HalfEven, zero = RoundMode::TowardZero;
    // HalfEven looks at the kept digit, so 0.125 gives 0.12 but 0.135 gives 0.14. Any digit past
    // the half, as in 0.1251, rounds up. A carry can add a digit: 9.9999 at three decimals becomes
    // 10.
    const Case cases[] = {
        {"0.125", 2, away, "0.13"},    {"0.125", 2, even, "0.12"},   {"0.135", 2, even, "0.14"},
        {"-0.125", 2, away, "-0.13"},  {"-0.125", 2, even, "-0.12"}, {"-0.135", 2, even, "-0.14"},
        {"0.129", 2, zero, "0.12"},    {"-0.129", 2, zero, "-0.12"}, {"0.1251", 2, even, "0.13"},
        {"2.5", 0, even, "2"},         {"3.5", 0, even, "4"},        {"-2.5", 0, away, "-3"},
        {"100.005", 2, away, "100.01"}, {"100.005", 2, even, "100"}, {"100.005", 4, away, "100.005"},
        {"9.9999", 3, away, "10"},     {"-9.9995", 3, away, "-10"},  {"0.0004", 3, away, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Currency::parse(c.value).round(c.decimals, c.mode), Currency::parse(c.expected))
            << c.value << " at " << c.decimals << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(Currency::fromDouble(100.005).round(4).format(4), "100.0050");
    // Only 0 to 4 decimals are accepted, and rounding kMax to whole units would carry past int64.
    EXPECT_THROW(Currency::fromUnits(1).round(5), ks::Error);
    EXPECT_THROW(Currency::fromUnits(1).round(-1), ks::Error);
    EXPECT_THROW(Currency::fromRaw(kMax).round(0), ks::Error);
}

TEST(Currency, FormatsFixedAndShortest) {
    struct Fixed { std::int64_t raw; int decimals; const char* text; };
    // Formatting rounds half away from zero and never writes a negative zero: raw -40 is -0.004
    // and prints "0.00", while -50 reaches "-0.01".
    const Fixed fixed[] = {
        {123000, 2, "12.30"}, {-5000, 2, "-0.50"}, {-50, 2, "-0.01"}, {-40, 2, "0.00"},
        {5, 0, "0"},          {15000, 0, "2"},      {1, 4, "0.0001"}, {kMin, 4, "-922337203685477.5808"},
        {kMax, 4, "922337203685477.5807"},
    };
    for (const Fixed& c : fixed) EXPECT_EQ(Currency::fromRaw(c.raw).format(c.decimals), c.text) << c.raw;

    struct Shortest { std::int64_t raw; const char* text; };
    const Shortest shortest[] = {{5000, "0.5"}, {123400, "12.34"}, {30000, "3"}, {-1, "-0.0001"},
                                 {0, "0"},      {1001000, "100.1"}, {-1250000, "-125"}};
    for (const Shortest& c : shortest) EXPECT_EQ(Currency::fromRaw(c.raw).toString(), c.text) << c.raw;
}

TEST(Currency, ArithmeticIsExactAndRefusesOverflow) {
    auto c = [](const char* t) { return Currency::parse(t); };
    EXPECT_EQ(c("0.1") + c("0.2"), c("0.3"));
    EXPECT_EQ(c("12.34") * 3, c("37.02"));
    // mul rounds its exact product to four decimals: 1.2345 × 0.5 = 0.61725 gives 0.6173 half away
    // from zero, but 0.6172 with HalfEven.
    EXPECT_EQ(c("1.2345").mul(c("0.5")), c("0.6173"));
    EXPECT_EQ(c("1.2345").mul(c("0.5"), RoundMode::HalfEven), c("0.6172"));
    EXPECT_EQ(c("10").div(3), c("3.3333"));
    EXPECT_EQ(c("-10").div(3), c("-3.3333"));
    EXPECT_EQ(c("2").div(3), c("0.6667"));
    EXPECT_EQ(c("1").div(c("0.3")), c("3.3333"));
    EXPECT_EQ(c("-1").div(c("-0.3")), c("3.3333"));
    EXPECT_EQ(Currency::fromRaw(-1) - Currency::fromRaw(kMin), Currency::fromRaw(kMax));
    EXPECT_LT(c("-0.0001"), Currency{});

    EXPECT_THROW(c("1").div(0), ks::Error);
    EXPECT_THROW(c("1").div(Currency{}), ks::Error);
    EXPECT_THROW(Currency::fromRaw(kMax) + Currency::fromRaw(1), ks::Error);
    EXPECT_THROW(Currency::fromRaw(kMin) - Currency::fromRaw(1), ks::Error);
    EXPECT_THROW(-Currency::fromRaw(kMin), ks::Error);
    EXPECT_THROW(Currency::fromRaw(kMax / 2 + 1) * 2, ks::Error);
    EXPECT_THROW(Currency::fromRaw(kMax).mul(c("2")), ks::Error);
    // fromUnits multiplies by 10000, so kMax/1000 units overflows, while -5 gives raw -50000.
    EXPECT_THROW(Currency::fromUnits(kMax / 1000), ks::Error);
    EXPECT_EQ(Currency::fromUnits(-5).raw(), -50000);
}

}  // namespace
