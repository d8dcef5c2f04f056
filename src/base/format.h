#pragma once
// printf-style formatting with the rules the module's texts and numbered scripts
// are written for:
//
//   "%" [index ":"] ["-"] [width] ["." precision] type
//
//   %d  integer; precision = minimum digits, zero-padded ("%.4d" of 7 -> "0007",
//       "%0.8d" is width 0 with precision 8). Takes an integer or a text holding
//       one; a currency, a double, a boolean or a null is a mismatch.
//   %u  the integer as unsigned 64-bit; %x the same in upper-case hexadecimal.
//   %f  fixed decimals, two unless a precision is given (at most 18), rounded half
//       away from zero. A currency prints exactly; a double prints from its
//       shortest decimal form (2.675 -> "2.68"); integers and numeric texts work too.
//   %n  like %f with the thousands separator; %m money: currency decimals, symbol
//       and thousands separator of the settings.
//   %s  any value as Value::asString; a precision cuts it to that many characters.
//   %%  a percent sign.
// An index ("%1:s") picks that argument and the following specifiers continue
// after it; '*' for index, width or precision takes the next (integer) argument.
// A width pads with blanks, counting characters, on the left or with "-" on the
// right. "0" is not a padding flag: "%08d" is width 8 padded with blanks.
// A malformed specifier, a missing argument or one that does not fit its type
// throws ks::Error naming the format, the specifier and the argument index.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/format_settings.h"
#include "base/value.h"

namespace ks {

std::string format(std::string_view fmt, std::initializer_list<Value> args = {});
std::string format(std::string_view fmt, std::span<const Value> args);
std::string format(const FormatSettings& settings, std::string_view fmt, std::initializer_list<Value> args);
std::string format(const FormatSettings& settings, std::string_view fmt, std::span<const Value> args);

}  // namespace ks
