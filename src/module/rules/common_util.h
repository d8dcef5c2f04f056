#pragma once
// TCommonUtil: the module's small common utility: input-method abbreviation
// codes of a text (the host's spell codes) and splitting a text at a delimiter.
// One shared instance lives from the module's load to its unload.
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"

namespace ks {
class Field;
}

namespace ksc {

class TCommonUtil {
public:
    // The host's spell code of Text: kind 1 the first code (pinyin initials),
    // kind 2 the second (wubi). Fails with the host's text when the host library
    // is not attached or refuses.
    std::string Abbreviation(std::string_view Text, int Kind, int Flag = 0) const;

    // Splits Text at each Delimiter (one character), stepping over multi-byte
    // characters as whole characters: n delimiters give n + 1 parts, so an empty
    // text gives one empty part and "a;b;" gives "a", "b" and "".
    static std::vector<std::string> Split(std::string_view Text, std::string_view Delimiter);
};

TCommonUtil& CommonUtil();

// Sets a default date: a date field takes the date, a field of another type its
// text "YYYY-MM-DD" (a new record's columns may come without a declared type).
void SetFieldDate(ks::Field& Field, ks::DateTime Date);

}  // namespace ksc
