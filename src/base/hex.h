#pragma once
// Upper-case hexadecimal text of bytes ("中" in GBK -> "D6D0") and back.
#include <string>
#include <string_view>

#include "base/value.h"

namespace ks {

std::string toHex(std::string_view bytes);
std::string toHex(const Bytes& bytes);
// Accepts upper- and lower-case digits. An odd length or a character that is not a
// hexadecimal digit throws ks::Error naming the input.
Bytes fromHex(std::string_view hex);
std::string hexToString(std::string_view hex);  // the decoded bytes as a string

}  // namespace ks
