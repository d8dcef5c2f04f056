#pragma once
// Reading what devices and payment services answer: key=value lines (CR LF, LF
// or CR), names without regard to case, the first line of a name wins. Lines a
// device adds that are not name=value (banners, blank lines) are passed over.
#include <string>
#include <string_view>

#include "base/currency.h"
#include "base/keyvalue.h"

namespace ksc {

ks::KeyValueText ReadDeviceReply(std::string_view text);

// The amount of a reply line, rounded to four decimals; Fallback when the line is
// missing or blank. A value that is not a number throws ks::Error with Refusal
// followed by the value in brackets.
ks::Currency ReplyAmount(const ks::KeyValueText& reply, std::string_view name, ks::Currency fallback,
                         std::string_view refusal);
// A whole number of a reply line (32 bits); Fallback when missing or blank;
// anything else throws ks::Error with Refusal and the value.
int ReplyInteger(const ks::KeyValueText& reply, std::string_view name, int fallback, std::string_view refusal);

// Upper-case hexadecimal text of the GBK bytes of Text ("会员充值" ->
// "BBE1D4B1B3E4D6B5"), and back.
std::string GbkHex(std::string_view text);
std::string GbkFromHex(std::string_view hex);

}  // namespace ksc
