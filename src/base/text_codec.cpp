#include "base/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/error.h"
#include "base/hex.h"

namespace ks {
namespace {

// Decodes one UTF-8 character at s[i]; returns its byte length, 0 when malformed.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) { cp = b0; return 1; }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3; cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;        // no overlong forms
        else if (b0 == 0xED) hi = 0x9F;   // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4; cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        else if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

constexpr const char* kBadUtf8 = "无效的 UTF-8 文本";

// Bytes around a failure, for the error text.
std::string excerpt(std::string_view s, std::size_t pos) {
    return toHex(s.substr(pos, 4));
}

[[noreturn]] void badText(const char* what, std::string_view s, std::size_t pos) {
    throw Error(std::string(what) + ": 第 " + std::to_string(pos) + " 字节处为 " + excerpt(s, pos));
}

std::size_t firstInvalidUtf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = decodeUtf8(text, i, cp);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One conversion through glibc's iconv; `what` names the source encoding.
std::string convert(const char* to, const char* from, const char* what, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw Error(std::string("系统不支持 ") + from + " 到 " + to + " 的转换");
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t done = 0;
    for (;;) {
        char* dst = out.data() + done;
        std::size_t dstLeft = out.size() - done;
        std::size_t rc = iconv(cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
        done = out.size() - dstLeft;
        if (rc != static_cast<std::size_t>(-1)) {
            if (srcLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        std::size_t pos = static_cast<std::size_t>(src - in.data());
        iconv_close(cd);
        badText(what, in, pos);
    }
    iconv_close(cd);
    out.resize(done);
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view text) { return firstInvalidUtf8(text) == std::string_view::npos; }

std::size_t utf8PrefixBytes(std::string_view text, std::size_t chars) {
    char32_t cp;
    std::size_t i = 0;
    for (; i < text.size() && chars > 0; --chars) {
        std::size_t n = decodeUtf8(text, i, cp);
        i += n ? n : 1;
    }
    return i;
}

std::size_t utf8Length(std::string_view text) {
    char32_t cp;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        std::size_t n = decodeUtf8(text, i, cp);
        i += n ? n : 1;
    }
    return count;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    char32_t cp;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = decodeUtf8(utf8, i, cp);
        if (n == 0) badText(kBadUtf8, utf8, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
            throw Error("无效的 UTF-16 文本: 第 " + std::to_string(i) + " 个字符为单独的代理项 " + buf);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string utf8ToGbk(std::string_view utf8) {
    // glibc would stop at the first bad byte as well; checking first gives the
    // UTF-8 position rather than an unconvertible-character one.
    std::size_t bad = firstInvalidUtf8(utf8);
    if (bad != std::string_view::npos) badText(kBadUtf8, utf8, bad);
    return convert("GBK", "UTF-8", "无法转换为 GBK 的文本", utf8);
}

std::string gbkToUtf8(std::string_view gbk) { return convert("UTF-8", "GBK", "无效的 GBK 文本", gbk); }

std::vector<std::string> splitText(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> parts;
    if (delimiter.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    char32_t cp;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, delimiter.size(), delimiter) == 0) {
            parts.emplace_back(text.substr(start, i - start));
            i += delimiter.size();
            start = i;
            continue;
        }
        std::size_t n = decodeUtf8(text, i, cp);
        i += n ? n : 1;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string trimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    return std::string(text.substr(i));
}

std::string trimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
    return std::string(text.substr(0, n));
}

std::string trim(std::string_view text) {
    std::size_t i = 0, n = text.size();
    while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    while (n > i && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
    return std::string(text.substr(i, n - i));
}

namespace {
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

int compareIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace ks
