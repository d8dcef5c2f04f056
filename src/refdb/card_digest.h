#pragma once
// The digest stored beside a card's identity (VCB03): the MD5 of VCB02 in
// lower-case hexadecimal, as the host's ".MD5 " query gives it.
#include <string>
#include <string_view>

namespace ks::refdb {

std::string md5Hex(std::string_view text);

}  // namespace ks::refdb
