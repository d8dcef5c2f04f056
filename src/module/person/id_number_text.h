#pragma once
// Reading a resident identity number (GB 11643-1999) from its text alone: the
// check character, the birth date and the sex. Needs no database and no screen.
#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace ksc {

// The check character of the first 17 characters (ISO 7064 MOD 11-2): "0" to
// "9" or "X". A character that is not a digit fails as a number conversion.
std::string IDCheckChar(std::string_view First17);

struct TIDNumberFacts {
    std::string BirthText;  // "YYYY-MM-DD"
    ks::DateTime Birth;
    bool CheckOk = true;    // an 18-character number's check character matches
    bool Man = false;       // read only when CheckOk
};

// Reads Number as of Today. Throws ks::Error with the operator's text when the
// number is empty, of the wrong length or holds a line break, when its birth
// date is unreadable, outside 1801 to 2999 or after Today, and (when the check
// character matches) when the sex character is not a digit.
TIDNumberFacts ReadIDNumber(std::string_view Number, ks::DateTime Today);

}  // namespace ksc
