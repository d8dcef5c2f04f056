#include "module/person/id_number.h"

#include <array>
#include <optional>

#include "base/datetime.h"
#include "base/error.h"
#include "base/format.h"
#include "base/keyvalue.h"
#include "base/sql_text.h"
#include "base/text_codec.h"
#include "kestrel/records.h"
#include "module/data/core_dm.h"
#include "module/frame/ks_application.h"
#include "module/frame/ks_base_form.h"
#include "module/person/calc_age.h"

namespace ksc {

namespace {

constexpr std::array<int, 17> kWeights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr std::string_view kCheckChars = "10X98765432";
constexpr int kPatientByIDNumberScript = 6472;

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
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > ks::DateTime::daysInMonth(year, month))
        return std::nullopt;
    return ks::DateTime::fromDate(year, month, day);
}

// The patient who carries the number: (VAA01, VAA05), or (0, "") when none.
std::pair<long long, std::string> PatientWithNumber(const std::string& number) {
    if (!CoreDM) throw ks::Error("数据模块未创建.");
    ks::Query query(&CoreDM->ADOConnection1, false);
    CoreDM->RunScript(query, kPatientByIDNumberScript, {ks::Value(ks::quoteSql(number))}, 1);
    if (query.eof()) return {0, std::string()};
    const ks::Value id = query.fieldByName("VAA01");
    const ks::Value name = query.fieldByName("VAA05");
    return {id.isNull() ? 0 : id.asInt(), name.isNull() ? std::string() : name.asString()};
}

}  // namespace

std::string IDCheckChar(std::string_view First17) {
    const std::u16string chars = ks::utf8ToUtf16(First17);
    long long sum = 0;
    for (std::size_t i = 0; i < chars.size() && i < kWeights.size(); ++i) {
        if (!IsDigit(chars[i]))
            throw ks::Error("'" + Chars(chars, i, 1) + "' is not a valid integer value");
        sum += static_cast<long long>(chars[i] - u'0') * kWeights[i];
    }
    return std::string(1, kCheckChars[static_cast<std::size_t>(sum % 11)]);
}

int ParseIDNumber(std::string& Text, bool Lookup) {
    const std::string number = Text;
    if (number.empty()) throw ks::Error("身份证号码不能为空.");
    // Counted in characters; a line break would break the reply lines.
    const std::u16string chars = ks::utf8ToUtf16(number);
    if ((chars.size() != 15 && chars.size() != 18) || number.find_first_of("\r\n") != std::string::npos)
        throw ks::Error(ks::format("无效的身份证号码: %s，位数不正确。", {number}));
    ks::KeyValueText result;
    result.add("IDNumber", number);

    const std::string birthText = BirthDateText(chars);
    const std::optional<ks::DateTime> birth = ReadDate(birthText);
    if (!birth) throw ks::Error(ks::format("无效的出生日期: %s", {birthText}));
    const int year = birth->parts().year;
    if (year >= 3000 || year <= 1800)
        throw ks::Error(ks::format("出生日期超出有效范围: %s，范围 1800年至3000年。", {birthText}));
    // Nobody is born after today: the age would count backwards.
    if (*birth > WorkstationNow().date()) throw ks::Error(ks::format("出生日期晚于今天: %s", {birthText}));
    result.add("BirthDate", birthText);

    int age = 0;
    std::string unit;
    CalcAge(age, unit, 0, *birth);
    result.add("Age", age);
    result.add("AgeUnit", unit);

    const char16_t sexChar = chars.size() == 18 ? chars[16] : chars[14];
    if (chars.size() == 18) {
        const std::string expected = IDCheckChar(Chars(chars, 0, 17));
        if (!ks::equalsIgnoreCase(expected, Chars(chars, 17, 1))) {
            KsApp().ShowMessageCaption(ks::format("身份证号码校验位错误，请联系签发机关. (第18位)错:(%0:s)", {number}),
                                       "温馨提示", 0, 0, ks::kMbIconWarning);
            return kIDNumberCheckWarned;
        }
    }
    if (!IsDigit(sexChar)) throw ks::Error(ks::format("身份证号码无效: %s", {number}));
    const bool man = (sexChar - u'0') % 2 == 1;
    result.add("Sex_Code", man ? 1 : 2);
    result.add("Sex_Name", man ? "男" : "女");

    if (Lookup) {
        const auto [id, name] = PatientWithNumber(number);
        result.add("VAA01", id);
        result.add("Name", name);
    }
    Text = result.text();
    return kIDNumberParsed;
}

}  // namespace ksc
