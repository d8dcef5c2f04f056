/*
 * Adds the screen and the database to the text-only reading of an identity number. A wrong check
 * character becomes a warning box and answer 3. Otherwise the birth date, the CalcAge age, the sex
 * and, when asked, the patient found by script 6472 are written back into Text as key=value lines.
 */
#include "module/person/id_number.h"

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
#include "module/person/id_number_text.h"

namespace ksc {

namespace {

constexpr int kPatientByIDNumberScript = 6472;

// The patient who carries the number: (VAA01, VAA05), or (0, "") when none.
std::pair<long long, std::string> PatientWithNumber(const std::string& number) {
    if (!CoreDM) throw ks::Error("数据模块未创建.");
    ks::Query query(&CoreDM->ADOConnection1, false);
    // The number enters the script parameter already quoted as an SQL string literal.
    CoreDM->RunScript(query, kPatientByIDNumberScript, {ks::Value(ks::quoteSql(number))}, 1);
    if (query.eof()) return {0, std::string()};
    const ks::Value id = query.fieldByName("VAA01");
    const ks::Value name = query.fieldByName("VAA05");
    // A null VAA01 or VAA05 answers 0 or empty text, the same as when no row is found.
    return {id.isNull() ? 0 : id.asInt(), name.isNull() ? std::string() : name.asString()};
}

}  // namespace

int ParseIDNumber(std::string& Text, bool Lookup) {
    const std::string number = Text;
    const TIDNumberFacts facts = ReadIDNumber(number, WorkstationNow());
    if (!facts.CheckOk) {
        KsApp().ShowMessageCaption(ks::format("身份证号码校验位错误，请联系签发机关. (第18位)错:(%0:s)", {number}),
                                   "温馨提示", 0, 0, ks::kMbIconWarning);
        return kIDNumberCheckWarned;
    }
    ks::KeyValueText result;
    result.add("IDNumber", number);
    result.add("BirthDate", facts.BirthText);
    int age = 0;
    std::string unit;
    // Mode 0 is the year difference only, so before this year's birthday the age is one more than
    // the completed years.
    CalcAge(age, unit, 0, facts.Birth);
    result.add("Age", age);
    result.add("AgeUnit", unit);
    result.add("Sex_Code", facts.Man ? 1 : 2);
    result.add("Sex_Name", facts.Man ? "男" : "女");

    if (Lookup) {
        const auto [id, name] = PatientWithNumber(number);
        result.add("VAA01", id);
        result.add("Name", name);
    }
    // Text is overwritten only here, after every value is known, so a throw from CalcAge or the
    // lookup leaves the caller's text unchanged.
    Text = result.text();
    return kIDNumberParsed;
}

}  // namespace ksc
