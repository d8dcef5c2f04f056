#pragma once
// Resident identity numbers (GB 11643-1999): the check character and the parse
// that derives birth date, age, sex and, on request, the patient who already
// carries the number.
//
// 18 characters: region (1-6), birth date YYYYMMDD (7-14), sequence (15-17, the
// 17th odd for men, even for women), check character (18, a digit or X).
// 15 characters (the older form): birth date YYMMDD of 19YY (7-12), sex in the
// 15th, no check character.
#include <string>
#include <string_view>

#include "module/person/id_number_text.h"

namespace ksc {

// Answers of ParseIDNumber.
inline constexpr int kIDNumberParsed = 1;
inline constexpr int kIDNumberCheckWarned = 3;

// Checks the number in Text and, on success (1), replaces Text by key=value lines
// joined by CR LF: IDNumber, BirthDate ("YYYY-MM-DD"), Age and AgeUnit (CalcAge,
// mode 0), Sex_Code (1 man, 2 woman), Sex_Name, and with Lookup VAA01 and Name of
// the newest patient carrying the number (script 6472; 0 and empty when none).
// A wrong check character is shown to the person as a warning ("温馨提示") and
// answered 3 with Text unchanged. Every other refusal throws ks::Error with its
// text: empty, wrong length, unreadable birth date, a birth year outside 1801 to
// 2999, a birth date after today, a sex character that is not a digit.
int ParseIDNumber(std::string& Text, bool Lookup);

}  // namespace ksc
