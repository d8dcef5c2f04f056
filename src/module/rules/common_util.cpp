/*
 * Wraps the host's spell codes and the text splitter, checks the split delimiter, and sets date
 * defaults on fields according to their type.
 */
#include "module/rules/common_util.h"

#include "base/error.h"
#include "base/text_codec.h"
#include "memtable/mem_table.h"
#include "module/frame/ks_application.h"

namespace ksc {

std::string TCommonUtil::Abbreviation(std::string_view Text, int Kind, int Flag) const {
    return KsApp().GetSpellCode(Text, Kind, Flag);
}

std::vector<std::string> TCommonUtil::Split(std::string_view Text, std::string_view Delimiter) {
    // The length is counted in UTF-8 characters, so one multi-byte character passes, while an
    // empty or two-character delimiter throws.
    if (ks::utf8Length(Delimiter) != 1) throw ks::Error("分隔符必须是一个字符.");
    return ks::splitText(Text, Delimiter);
}

void SetFieldDate(ks::Field& Field, ks::DateTime Date) {
    const ks::FieldType t = Field.type();
    if (t == ks::FieldType::Date || t == ks::FieldType::DateTime)
        Field.setValue(ks::Value(Date));
    else
        Field.setValue(ks::Value(Date.toDateText()));
}

TCommonUtil& CommonUtil() {
    // Created on the first call and shared by every caller after that.
    static TCommonUtil util;
    return util;
}

}  // namespace ksc
