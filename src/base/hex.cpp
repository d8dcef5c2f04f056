/*
 * Converts bytes to upper-case hexadecimal, two digits per byte with the high nibble first. One
 * decode template turns hex text back into either Bytes or std::string, checking the length and
 * every digit.
 */
#include "base/hex.h"

#include "base/error.h"

namespace ks {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

template <class Out>
void appendHex(std::string& out, const Out& bytes) {
    out.reserve(out.size() + bytes.size() * 2);
    for (auto c : bytes) {
        // The unsigned cast keeps both lookups within 0..15 for bytes at or above 0x80. Example:
        // 0xD6 gives 'D' and then '6'.
        auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

template <class Out>
Out decode(std::string_view hex) {
    // An odd length is refused before anything is decoded.
    if (hex.size() % 2 != 0) throw Error("'" + std::string(hex) + "' 不是有效的十六进制文本: 长度为奇数");
    Out out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = digitValue(hex[i]), lo = digitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            throw Error("'" + std::string(hex) + "' 不是有效的十六进制文本: 第 " +
                        std::to_string(hi < 0 ? i + 1 : i + 2) + " 个字符不是十六进制数字");
        out.push_back(static_cast<typename Out::value_type>(hi * 16 + lo));
    }
    return out;
}

}  // namespace

std::string toHex(std::string_view bytes) {
    std::string out;
    appendHex(out, bytes);
    return out;
}

std::string toHex(const Bytes& bytes) {
    std::string out;
    appendHex(out, bytes);
    return out;
}

Bytes fromHex(std::string_view hex) { return decode<Bytes>(hex); }
std::string hexToString(std::string_view hex) { return decode<std::string>(hex); }

}  // namespace ks
