/*
 * Reads an identity number into its facts using only its text. ReadIDNumber works on UTF-16 units,
 * so lengths and positions count characters, not UTF-8 bytes. In order, it checks the length,
 * builds the birth date text and validates it against the calendar, the year bounds and Today. It
 * then compares an 18-character number's check character with IDCheckChar, and only after a match
 * reads the sex character. Every refusal throws ks::Error except a check-character mismatch, which
 * comes back as CheckOk false.
 */
#include "module/person/id_number_text.h"

#include <array>
#include <optional>

#include "base/error.h"
#include "base/format.h"
#include "base/text_codec.h"

namespace ksc {

namespace {

constexpr std::array<int, 17> kWeights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
// Indexed by the weighted sum modulo 11: remainder 0 gives '1', 2 gives 'X', and 10 gives '2'.
constexpr std::string_view kCheckChars = "10X98765432";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::string Chars(const std::u16string& text, std::size_t from, std::size_t count) {
    return ks::utf16ToUtf8(std::u16string_view(text).substr(from, count));
}

// The birth date text of a number of 15 or 18 characters, as "YYYY-MM-DD".
std::string BirthDateText(const std::u16string& number) {
    if (number.size() == 15)
        return ks::format("19%s-%s-%s", {Chars(number, 6, 2), Chars(number, 8, 2), Chars(number, 10, 2)});
    return ks::format("%s-%s-%s", {Chars(number, 6, 4), Chars(number, 10, 2), Chars(number, 12, 2)});
}

// The date of a "YYYY-MM-DD" text made of digits only; none when it is no date
// of the calendar (month 13, 30 February, 29 February of a common year).
std::optional<ks::DateTime> ReadDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Every position other than the two dashes must be a digit, so the stoi calls below neither
    // throw nor see a sign.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    // daysInMonth refuses day 30 of February and day 29 of February in a common year.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > ks::DateTime::daysInMonth(year, month))
        return std::nullopt;
    return ks::DateTime::fromDate(year, month, day);
}


}  // namespace

std::string IDCheckChar(std::string_view First17) {
    const std::u16string chars = ks::utf8ToUtf16(First17);
    long long sum = 0;
    // At most 17 characters are weighed; any further characters are ignored, and a shorter input
    // sums fewer weights.
    for (std::size_t i = 0; i < chars.size() && i < kWeights.size(); ++i) {
        if (!IsDigit(chars[i]))
            throw ks::Error("'" + Chars(chars, i, 1) + "' is not a valid integer value");
        sum += static_cast<long long>(chars[i] - u'0') * kWeights[i];
    }
    return std::string(1, kCheckChars[static_cast<std::size_t>(sum % 11)]);
}

TIDNumberFacts ReadIDNumber(std::string_view Number, ks::DateTime Today) {
    const std::string number(Number);
    if (number.empty()) throw ks::Error("身份证号码不能为空.");
    const std::u16string chars = ks::utf8ToUtf16(number);
    // A line break is refused because the number is written into ParseIDNumber's CR LF key=value
    // text, where it would split the IDNumber line.
    if ((chars.size() != 15 && chars.size() != 18) || number.find_first_of("\r\n") != std::string::npos)
        throw ks::Error(ks::format("无效的身份证号码: %s，位数不正确。", {number}));

    TIDNumberFacts facts;
    facts.BirthText = BirthDateText(chars);
    const std::optional<ks::DateTime> birth = ReadDate(facts.BirthText);
    if (!birth) throw ks::Error(ks::format("无效的出生日期: %s", {facts.BirthText}));
    const int year = birth->parts().year;
    // Both bounds are exclusive, so birth years 1800 and 3000 are refused and 1801 to 2999 pass.
    if (year >= 3000 || year <= 1800)
        throw ks::Error(ks::format("出生日期超出有效范围: %s，范围 1800年至3000年。", {facts.BirthText}));
    if (*birth > Today.date()) throw ks::Error(ks::format("出生日期晚于今天: %s", {facts.BirthText}));
    facts.Birth = *birth;

    const char16_t sexChar = chars.size() == 18 ? chars[16] : chars[14];
    if (chars.size() == 18) {
        const std::string expected = IDCheckChar(Chars(chars, 0, 17));
        facts.CheckOk = ks::equalsIgnoreCase(expected, Chars(chars, 17, 1));
        // On a mismatch the facts return early with Man false and the sex character unread, so
        // callers must test CheckOk before using Man.
        if (!facts.CheckOk) return facts;
    }
    if (!IsDigit(sexChar)) throw ks::Error(ks::format("身份证号码无效: %s", {number}));
    // An odd digit means a man: '7' gives 7 % 2 = 1, and '4' gives 0, a woman.
    facts.Man = (sexChar - u'0') % 2 == 1;
    return facts;
}

}  // namespace ksc
