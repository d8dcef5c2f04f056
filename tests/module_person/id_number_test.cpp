// Identity numbers and ages through the module's routines, on the host's clocks
// and its patient table.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "kestrel/records.h"
#include "module/person/calc_age.h"
#include "module/person/id_number.h"
#include "module_person/person_fixture.h"

namespace ksc::test {
namespace {

using ks::DateTime;

// The fixture's clocks stand at 2024-05-06 07:08:09.
class IDNumberTest : public PersonFixture {};

// The first two prefixes belong to numbers that ParseIDNumber accepts below, so X and 5 are the
// check characters that make those numbers valid. A letter among the 17 digits throws the integer
// conversion error.
TEST(IDCheckCharTest, ComputesTheCheckCharacterAndRefusesNonDigits) {
    EXPECT_EQ(IDCheckChar("11010519491231002"), "X");
    EXPECT_EQ(IDCheckChar("11010520000229123"), "5");
    EXPECT_EQ(IDCheckChar("32010219851112003"), "9");
    EXPECT_EQ(IDCheckChar("44030419900101001"), "1");
    try {
        IDCheckChar("1101051949123100A");
        FAIL() << "a letter was taken as a digit";
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "'A' is not a valid integer value");
    }
}

// On success ParseIDNumber replaces the text in place with CRLF-separated Name=value lines and
// returns kIDNumberParsed. With lookup set it adds VAA01 and Name from the patient table, or
// VAA01=0 and an empty Name when nobody matches.
TEST_F(IDNumberTest, ParsesValidNumbers) {
    struct Case {
        std::string number;
        bool lookup;
        std::string expected;
    };
    // Ages are taken against the fixture's 2024-05-06. 2024 − 1949 gives 75 although the December
    // birthday has not come, and a birth at midnight today gives 7 hours at 07:08. The lowercase x
    // still finds 张三 because the fixture's script compares with upper(%s).
    const Case cases[] = {
        // A computed check character X is accepted in either case; the number stays as typed.
        {"11010519491231002X", false,
         "IDNumber=11010519491231002X\r\nBirthDate=1949-12-31\r\nAge=75\r\nAgeUnit=Y\r\nSex_Code=2\r\nSex_Name=女"},
        {"11010519491231002x", true,
         "IDNumber=11010519491231002x\r\nBirthDate=1949-12-31\r\nAge=75\r\nAgeUnit=Y\r\nSex_Code=2\r\nSex_Name=女"
         "\r\nVAA01=7\r\nName=张三"},
        // 29 February of a leap year; an odd 17th digit is a man; nobody carries the number.
        {"110105200002291235", true,
         "IDNumber=110105200002291235\r\nBirthDate=2000-02-29\r\nAge=24\r\nAgeUnit=Y\r\nSex_Code=1\r\nSex_Name=男"
         "\r\nVAA01=0\r\nName="},
        // The older 15-character form: year 19YY, sex in the last digit.
        {"110105491231002", false,
         "IDNumber=110105491231002\r\nBirthDate=1949-12-31\r\nAge=75\r\nAgeUnit=Y\r\nSex_Code=2\r\nSex_Name=女"},
        // Born today: hours since midnight on the server's clock.
        {"110105202405061230", false,
         "IDNumber=110105202405061230\r\nBirthDate=2024-05-06\r\nAge=7\r\nAgeUnit=H\r\nSex_Code=1\r\nSex_Name=男"},
    };
    for (const Case& c : cases) {
        std::string text = c.number;
        EXPECT_EQ(ParseIDNumber(text, c.lookup), kIDNumberParsed) << c.number;
        EXPECT_EQ(text, c.expected) << c.number;
    }
    // Valid numbers raise no message box.
    EXPECT_TRUE(ui->messages.empty());
}

// Every refusal throws ks::Error with its text and leaves the caller's string as it was.
TEST_F(IDNumberTest, RefusesBadNumbersWithTheirTexts) {
    struct Case {
        std::string number;
        std::string message;
    };
    // The 15-character case shows the short form: the digits 200002 are read as year 19 20, month
    // 00, day 02. Both 1800-01-01 and 3000-01-01 fall outside the range. The 18-character string
    // ending in a newline is still refused as a wrong length, and its message keeps the newline.
    std::vector<Case> cases = {
        {"", "身份证号码不能为空."},
        {"110105200002291", "无效的出生日期: 1920-00-02"},  // 15 characters read as 1920-00-02
        {"110105200013011234", "无效的出生日期: 2000-13-01"},
        {"110105200002301234", "无效的出生日期: 2000-02-30"},
        {"110105202302291236", "无效的出生日期: 2023-02-29"},  // 29 February of a common year
        {"110105000229001", "无效的出生日期: 1900-02-29"},     // 1900 was a common year
        {"1101052000022A1235", "无效的出生日期: 2000-02-2A"},
        {"110105 2000-2291235", "无效的身份证号码: 110105 2000-2291235，位数不正确。"},
        {"110105180001011232", "出生日期超出有效范围: 1800-01-01，范围 1800年至3000年。"},
        {"110105300001011234", "出生日期超出有效范围: 3000-01-01，范围 1800年至3000年。"},
        {"110105202405071236", "出生日期晚于今天: 2024-05-07"},
        {"11010549123100X", "身份证号码无效: 11010549123100X"},
        {"A10105200002291235", "'A' is not a valid integer value"},
        {"1101052000022912x5", "'x' is not a valid integer value"},
        {"11010520000229123\n", "无效的身份证号码: 11010520000229123\n，位数不正确。"},
    };
    // Every length other than 15 and 18, up to 20 characters.
    const std::string digits = "11010519491231002312";
    // Covers lengths 1 to 14, 16, 17, 19 and 20, each a prefix of one 20-digit string.
    for (std::size_t n = 1; n <= digits.size(); ++n)
        if (n != 15 && n != 18)
            cases.push_back({digits.substr(0, n), "无效的身份证号码: " + digits.substr(0, n) + "，位数不正确。"});
    // Characters are counted, not bytes: 15 Chinese characters are no 45-character number.
    cases.push_back({"一二三四五六七八九十一二三四五", "无效的出生日期: 19七八-九十-一二"});

    for (const Case& c : cases) {
        std::string text = c.number;
        try {
            ParseIDNumber(text, true);
            ADD_FAILURE() << "accepted: " << c.number;
        } catch (const ks::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.number;
        }
        EXPECT_EQ(text, c.number) << "the text changed on a refusal";
    }
}

TEST_F(IDNumberTest, AWrongCheckCharacterWarnsAndLeavesTheText) {
    // The first two are 18 characters with a wrong last character and only warn. The third has 19
    // characters, so it is refused by length.
    for (const std::string number : {"110105200002291234", "11010519491231002Y", "110105200002291235X"}) {
        ui->messages.clear();
        std::string text = number;
        if (number.size() != 18) {
            EXPECT_THROW(ParseIDNumber(text, true), ks::Error);
            continue;
        }
        // A wrong check character is not an error. The call returns kIDNumberCheckWarned, leaves
        // the text unparsed and shows exactly one warning box naming the 18th position.
        EXPECT_EQ(ParseIDNumber(text, true), kIDNumberCheckWarned) << number;
        EXPECT_EQ(text, number);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].caption, "温馨提示");
        // Only the icon bits of the box flags are compared.
        EXPECT_EQ(ui->messages[0].flags & 0xF0, ks::kMbIconWarning);
        EXPECT_EQ(ui->messages[0].text, "身份证号码校验位错误，请联系签发机关. (第18位)错:(" + number + ")");
    }
}

// CalcAgeAt takes the age in and out. Under a day the span to now gives minutes (N) or hours (H),
// up to 28 days gives days (D), and from 29 days on gives months (M). Mode 0 counts calendar years
// (2020-01-16 to 2024-01-15 is 4 Y) and mode 1 whole years (3 Y, or 1 M for under a year). Mode 5
// keeps a given 9 Y, or with 0 counts 47 M. A birth after today counts the span, 3 D.
TEST(CalcAgeTest, CountsInTheUnitThatFits) {
    struct Case {
        const char* what;
        DateTime birth, today, now;
        int mode, initial;
        int age;
        const char* unit;
    };
    const DateTime jan15 = DateTime::fromParts({2024, 1, 15, 9, 0, 0});
    const DateTime midnight = DateTime::fromDate(2024, 5, 6);
    const Case cases[] = {
        {"20 days", DateTime::fromDate(2023, 12, 26), jan15, jan15, 0, 0, 20, "D"},
        {"40 days, same year", DateTime::fromDate(2024, 3, 1), DateTime::fromDate(2024, 4, 10),
         DateTime::fromDate(2024, 4, 10), 0, 0, 1, "M"},
        {"calendar years", DateTime::fromDate(2023, 12, 1), jan15, jan15, 0, 0, 1, "Y"},
        {"whole years", DateTime::fromDate(2023, 12, 1), jan15, jan15, 1, 0, 1, "M"},
        {"whole years, over one", DateTime::fromDate(2020, 1, 16), jan15, jan15, 1, 0, 3, "Y"},
        {"calendar years, before the birthday", DateTime::fromDate(2020, 1, 16), jan15, jan15, 0, 0, 4, "Y"},
        {"another mode keeps the caller's years", DateTime::fromDate(2020, 1, 16), jan15, jan15, 5, 9, 9, "Y"},
        {"another mode without years", DateTime::fromDate(2020, 1, 16), jan15, jan15, 5, 0, 47, "M"},
        {"30 minutes", midnight, midnight, midnight.addMs(30 * 60000), 0, 0, 30, "N"},
        {"10 hours", midnight, midnight, midnight.addMs(10 * 3600000), 0, 0, 10, "H"},
        {"23 hours", midnight, midnight, midnight.addMs(23 * 3600000 + 59 * 60000), 0, 0, 23, "H"},
        {"24 hours is a day", midnight, midnight.addDays(1), midnight.addDays(1), 0, 0, 1, "D"},
        {"28 days", midnight, midnight.addDays(28), midnight.addDays(28), 0, 0, 28, "D"},
        {"29 days is a month", midnight, midnight.addDays(29), midnight.addDays(29), 0, 0, 1, "M"},
        {"a birth in the future counts the span", midnight.addDays(3), midnight, midnight, 0, 0, 3, "D"},
    };
    for (const Case& c : cases) {
        // Each case starts age from its own initial value, which mode 5 reads.
        int age = c.initial;
        std::string unit;
        CalcAgeAt(age, unit, c.mode, c.birth, c.today, c.now);
        EXPECT_EQ(age, c.age) << c.what;
        EXPECT_EQ(unit, c.unit) << c.what;
    }
}

// CalcAge reads the clocks itself: hours and minutes follow `clock`, days and months follow
// `backend.clock()`.
TEST_F(IDNumberTest, AgesTakeMinutesFromTheServerAndDaysFromTheWorkstation) {
    const DateTime birth = DateTime::fromDate(2024, 5, 6);
    int age = 0;
    std::string unit;
    setNow(birth.addMs(30 * 60000));
    CalcAge(age, unit, 0, birth);
    EXPECT_EQ(std::to_string(age) + unit, "30N");
    // Only `clock` moves here, and the answer moves with it to 10H.
    clock.set(birth.addMs(10 * 3600000));
    CalcAge(age, unit, 0, birth);
    EXPECT_EQ(std::to_string(age) + unit, "10H");
    // The server a day and a half on, the workstation's calendar a month on.
    clock.set(birth.addMs(36 * 3600000));
    backend.clock().set(birth.addDays(31));
    CalcAge(age, unit, 0, birth);
    EXPECT_EQ(std::to_string(age) + unit, "1M");
    // With `clock` still 36 hours on, moving `backend.clock()` back to day 2 turns the answer into
    // 2D.
    backend.clock().set(birth.addDays(2));
    CalcAge(age, unit, 0, birth);
    EXPECT_EQ(std::to_string(age) + unit, "2D");
}

}  // namespace
}  // namespace ksc::test
