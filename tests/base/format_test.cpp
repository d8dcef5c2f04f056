/*
 * Tests ks::format, a printf-like formatter over ks::Value arguments. It covers d, u, x, f, n, m
 * and s, argument indexes, widths and precisions taken from arguments, and separators and currency
 * from settings. expectFormats turns a thrown ks::Error into a failure naming the format, so one
 * bad case does not hide the rest. The last test requires each mismatch to throw a ks::Error whose
 * text names the format, the specifier and the argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/format.h"
#include "base/error.h"

using ks::Currency;
using ks::DateTime;
using ks::FormatSettings;
using ks::Value;

namespace {

// Wrapping a parsed Currency gives exact decimal arguments, unlike doubles.
Value money(const char* t) { return Value(Currency::parse(t)); }

struct Case {
    const char* fmt;
    std::vector<Value> args;
    const char* expected;
};

void expectFormats(const FormatSettings& settings, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(ks::format(settings, c.fmt, c.args), c.expected) << c.fmt;
        } catch (const ks::Error& e) {
            ADD_FAILURE() << c.fmt << ": " << e.what();
        }
    }
}

TEST(Format, Integers) {
    // For d, precision pads with zeros after the sign, and a leading 0 is not a zero-pad flag, so
    // "%08d" pads with spaces. Text arguments are trimmed and parsed as integers. u and X show a
    // negative as its 64-bit two's complement, in upper-case hex.
    expectFormats(ks::formatSettings(), {
        {"%d", {42}, "42"},
        {"%d", {-42}, "-42"},
        {"%.4d", {7}, "0007"},
        {"%.4d", {-7}, "-0007"},
        {"%.4d", {12345}, "12345"},
        {"%0.8d", {123}, "00000123"},
        {"%.8d", {123456789}, "123456789"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%08d", {42}, "      42"},
        {"%8.4d", {-42}, "   -0042"},
        {"%d", {Value(" 12 ")}, "12"},
        {"%d", {Value("-0012")}, "-12"},
        {"%d", {Value(std::int64_t{-9223372036854775807LL - 1})}, "-9223372036854775808"},
        {"%u", {5}, "5"},
        {"%u", {-1}, "18446744073709551615"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%X", {-1}, "FFFFFFFFFFFFFFFF"},
        {"%.4d.%.4d.%.4d.%.4d", {5, 1, 2, 30}, "0005.0001.0002.0030"},
    });
}

TEST(Format, FixedDecimals) {
    // Currency rounds half away from zero on its decimal digits, and a double rounds on its
    // shortest decimal form, so 100.005 and 2.675 both round up. %.20f gives only 18 decimals. A
    // result that rounds to zero has no sign. Text arguments are parsed, exponents included.
    expectFormats(ks::formatSettings(), {
        {"%f", {money("12.5")}, "12.50"},
        {"%f", {money("100.005")}, "100.01"},
        {"%.4f", {money("100.005")}, "100.0050"},
        {"%.6f", {money("1.2345")}, "1.234500"},
        {"%.0f", {money("2.5")}, "3"},
        {"%.2f", {money("-9.995")}, "-10.00"},
        {"%f", {money("-0.004")}, "0.00"},
        {"%f", {money("922337203685477.5807")}, "922337203685477.58"},
        {"%.20f", {money("1")}, "1.000000000000000000"},
        {"%f", {2.675}, "2.68"},
        {"%f", {0.1 + 0.2}, "0.30"},
        {"%f", {9.995}, "10.00"},
        {"%.0f", {0.5}, "1"},
        {"%.0f", {-0.5}, "-1"},
        {"%f", {-0.001}, "0.00"},
        {"%.3f", {1e-7}, "0.000"},
        {"%f", {1e20}, "100000000000000000000.00"},
        {"%.10f", {0.1}, "0.1000000000"},
        {"%f", {5}, "5.00"},
        {"%f", {-5}, "-5.00"},
        {"%f", {Value("12.345")}, "12.35"},
        {"%.3f", {Value(" 1e3 ")}, "1000.000"},
        {"%.1f", {Value("-0.05")}, "-0.1"},
        {"%.1f", {Value(".04")}, "0.0"},
        {"%8.2f|", {money("3.1")}, "    3.10|"},
        {"%-8.1f|", {money("3.14")}, "3.1     |"},
    });
}

TEST(Format, TextsIndexesAndPercent) {
    // s writes each kind of value as text: empty for a null value, True for a boolean, and bytes
    // as upper-case hex. Width and precision count characters, not bytes. An index such as 1:
    // selects an argument, and later plain specifiers continue from the one after it.
    expectFormats(ks::formatSettings(), {
        {"%s", {"abc"}, "abc"},
        {"%s", {money("12.5")}, "12.5"},
        {"%s", {Value()}, ""},
        {"%s", {true}, "True"},
        {"%s", {42}, "42"},
        {"%s", {Value(DateTime::parse("2021-03-05 14:07:09"))}, "2021-03-05 14:07:09"},
        {"%s", {Value(ks::Bytes{0xD6, 0xD0})}, "D6D0"},
        {"%.2s", {"中文字"}, "中文"},
        {"%.10s", {"ab"}, "ab"},
        {"%5s|", {"中文"}, "   中文|"},
        {"%-4s|", {"ab"}, "ab  |"},
        {"%%", {}, "%"},
        {"100%% %s%%", {5}, "100% 5%"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},
        {"%0:s-%0:s", {"a"}, "a-a"},
        {"%:0s", {"x"}, "x"},
        {"%*d|", {5, 42}, "   42|"},
        {"%-*s|", {3, "a"}, "a  |"},
        {"%.*f", {3, 1.5}, "1.500"},
        {"身份证号码校验位错误，请联系签发机关. (第18位)错:(%0:s)", {"11010519491231002X"},
         "身份证号码校验位错误，请联系签发机关. (第18位)错:(11010519491231002X)"},
        {"[%s]:没有权限操作[%s].", {"张三", "会员管理"}, "[张三]:没有权限操作[会员管理]."},
        {"no specifiers", {1, 2}, "no specifiers"},
        {"", {}, ""},
    });
}

TEST(Format, RequestTextsAsTheDevicesReadThem) {
    // These are CRLF-separated name=value lines. Money under %f gets two decimals, and an empty
    // text stays empty.
    std::vector<Value> args = {101, 0, 7, money("12.5"), "D6D0", "B001", 0, money("100"), money("0"), ""};
    EXPECT_EQ(ks::format("VAA01=%d\r\nVAA07=%d\r\nACF01=%d\r\nTransAmount=%f\r\nMemo=%s\r\nBillNo=%s\r\n"
                         "TransId=%d\r\nMaxMoney=%f\r\nYJK=%f\r\nTransList=%s",
                         args),
              "VAA01=101\r\nVAA07=0\r\nACF01=7\r\nTransAmount=12.50\r\nMemo=D6D0\r\nBillNo=B001\r\n"
              "TransId=0\r\nMaxMoney=100.00\r\nYJK=0.00\r\nTransList=");
    EXPECT_EQ(ks::format("%s%0.8d", {2021, 4567}), "202100004567");
}

TEST(Format, NumbersAndMoneyFollowTheSettings) {
    FormatSettings regional;  // conventional: ',' thousands, 2 currency decimals
    regional.currencyString = "¥";
    // %n groups thousands and %f never does. %m puts the currency string after the minus sign and
    // before the digits.
    expectFormats(regional, {
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%n", {money("-1234")}, "-1,234.00"},
        {"%.0n", {999.5}, "1,000"},
        {"%n", {12}, "12.00"},
        {"%f", {1234567.5}, "1234567.50"},
        {"%m", {money("1234.5")}, "¥1,234.50"},
        {"%m", {money("-1")}, "-¥1.00"},
        {"%.0m", {money("0.4")}, "¥0"},
    });
    // Currency format 3 moves the currency string after the number, with a space.
    regional.currencyFormat = 3;
    regional.decimalSeparator = ',';
    regional.thousandSeparator = '.';
    expectFormats(regional, {{"%m", {money("1234.5")}, "1.234,50 ¥"}, {"%f", {1.5}, "1,50"}});

    // moduleDefaults has no thousands separator and six currency decimals, matching the process's
    // starting settings.
    expectFormats(FormatSettings::moduleDefaults(), {
        {"%m", {money("1234.5")}, "1234.500000"},
        {"%n", {1234567.891}, "1234567.89"},
    });
}

TEST(Format, MismatchesNameTheFormatTheSpecifierAndTheArgument) {
    struct Bad {
        const char* fmt;
        std::vector<Value> args;
        std::vector<std::string> named;
    };
    // The argument is named by the word "参数" and its index. d and x refuse non-integer texts,
    // doubles, null values and booleans. f refuses NaN, infinity, dates and overflowing exponent
    // texts. Unknown specifiers, a dangling % or index, and a negative width taken from an
    // argument are refused too.
    const Bad cases[] = {
        {"VAA01=%d", {}, {"VAA01=%d", "参数 0"}},
        {"%d %d", {1}, {"%d %d", "参数 1"}},
        {"%2:s", {"a"}, {"%2:s", "参数 2"}},
        {"x=%d", {"abc"}, {"x=%d", "%d", "参数 0", "abc"}},
        {"%d", {"12.0"}, {"12.0"}},
        {"%d", {"99999999999999999999"}, {"99999999999999999999"}},
        {"%d", {""}, {"参数 0"}},
        {"%s,%d", {"a", money("1.5")}, {"%s,%d", "参数 1", "1.5"}},
        {"%d", {1.0}, {"%d", "参数 0"}},
        {"%d", {Value()}, {"%d"}},
        {"%x", {true}, {"%x"}},
        {"%.2f", {"abc"}, {"%.2f", "abc"}},
        {"%f", {Value()}, {"%f"}},
        {"%f", {std::nan("")}, {"%f"}},
        {"%f", {HUGE_VAL}, {"%f"}},
        {"%f", {Value(DateTime::parse("2021-03-05"))}, {"%f", "2021-03-05"}},
        {"%f", {"1e99999"}, {"1e99999"}},
        {"%q", {1}, {"%q"}},
        {"金额%中", {1}, {"'%中'"}},
        {"%1:", {1, 2}, {"'%1:'"}},
        {"abc%", {}, {"abc%"}},
        {"%5", {1}, {"%5"}},
        {"%-1:s", {"a"}, {"%-1:s"}},
        {"%*d", {"x", 1}, {"%*d", "x"}},
        {"%*d", {-3, 1}, {"%*d"}},
    };
    for (const Bad& b : cases) {
        try {
            // Any output at all is a failure, since every case must throw.
            std::string out = ks::format(b.fmt, b.args);
            ADD_FAILURE() << b.fmt << ": formatted as \"" << out << "\"";
        } catch (const ks::Error& e) {
            std::string text = e.what();
            for (const std::string& n : b.named)
                EXPECT_NE(text.find(n), std::string::npos) << b.fmt << ": \"" << text << "\" lacks \"" << n << "\"";
        }
    }
}

}  // namespace
