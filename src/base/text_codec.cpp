/*
 * Converts text between UTF-8, UTF-16 and GBK, and offers byte-level splitting, trimming, ASCII
 * case folding and percent-encoding. decodeUtf8 is the one strict UTF-8 decoder: validation,
 * counting, splitting and the slow path of widening all go through it, while widening and
 * narrowing add ASCII fast paths, with SSE2 where the compiler targets it. GBK goes through iconv
 * in convert, after utf8ToGbk has validated with firstInvalidUtf8. Failures throw a ks::Error
 * carrying the position and, through badText, up to four bytes in hex.
 */
#include "base/text_codec.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
    // lo and hi bound the second byte only; later bytes take the full 0x80..0xBF range. So E0 80
    // 80 (an overlong NUL) fails on its second byte, as does F4 90 80 80, which would be U+110000.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at C2; bytes
    // from F5 up and stray continuation bytes fall to the else.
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
        // E4 B8 AD: cp starts at 4, becomes (4 << 6) | 0x38 = 0x138, then (0x138 << 6) | 0x2D =
        // 0x4E2D.
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

constexpr const char* kBadUtf8 = "无效的 UTF-8 文本";

// Bytes around a failure, for the error text.
std::string excerpt(std::string_view s, std::size_t pos) {
    // Up to four bytes from pos; substr shortens the excerpt at the end of the text.
    return toHex(s.substr(pos, 4));
}

[[noreturn]] void badText(const char* what, std::string_view s, std::size_t pos) {
    throw Error(std::string(what) + ": 第 " + std::to_string(pos) + " 字节处为 " + excerpt(s, pos));
}

// True when the eight bytes at p are all ASCII.
bool asciiEight(const char* p) {
    std::uint64_t eight;
    std::memcpy(&eight, p, sizeof eight);
    // A byte is ASCII when its high bit is clear, so masking every high bit tests all eight at
    // once; memcpy avoids an unaligned read.
    return (eight & 0x8080808080808080ull) == 0;
}

std::size_t firstInvalidUtf8(std::string_view text) {
    char32_t cp;
    // Each round skips blocks of sixteen ASCII bytes, then decodes a single character at the first
    // block holding a non-ASCII byte.
    for (std::size_t i = 0; i < text.size();) {
        while (text.size() - i >= 16 && asciiEight(text.data() + i) && asciiEight(text.data() + i + 8)) i += 16;
        // The skip can end exactly at the end, where decodeUtf8 would read past the text.
        if (i == text.size()) break;
        std::size_t n = decodeUtf8(text, i, cp);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

// Texts up to this many units are narrowed without sizing them first.
constexpr std::size_t kShortText = 64;

// Bytes the UTF-8 form of s takes when it holds no surrogates; a surrogate counts
// three bytes, so with pairs (four bytes for two units) it is an upper bound.
// Blocks of 32 units keep fixed-length inner loops the compiler turns into
// vector code.
std::size_t utf8Size(std::u16string_view s) {
    std::size_t bytes = s.size();
    std::size_t i = 0;
    for (; i + 32 <= s.size(); i += 32) {
        std::uint16_t extra = 0;
        for (std::size_t k = 0; k < 32; ++k) {
            const char16_t u = s[i + k];
            // A unit adds one byte from 0x80 and one more from 0x800: U+00E9 counts 2 bytes,
            // U+4E2D counts 3. Thirty-two units add at most 64, so the 16-bit sum cannot wrap.
            extra = static_cast<std::uint16_t>(extra + (u >= 0x80) + (u >= 0x800));
        }
        bytes += extra;
    }
    for (; i < s.size(); ++i) bytes += static_cast<std::size_t>(s[i] >= 0x80) + static_cast<std::size_t>(s[i] >= 0x800);
    return bytes;
}

// One conversion through glibc's iconv; `what` names the source encoding.
std::string convert(const char* to, const char* from, const char* what, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw Error(std::string("系统不支持 ") + from + " 到 " + to + " 的转换");
    std::string out;
    // Starts at twice the input plus slack and doubles on E2BIG, keeping the bytes already written
    // since done is measured from the buffer's start.
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t done = 0;
    for (;;) {
        char* dst = out.data() + done;
        std::size_t dstLeft = out.size() - done;
        // A null source, used only when no input is left, lets iconv finish without reading.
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
        // On EILSEQ or EINVAL src stops at the offending input byte, which becomes the reported
        // position; the descriptor is closed before badText throws.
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
        // A malformed byte counts as one character and advances one byte, so the loop always moves
        // on; for "中a" with chars 1 the result is 3.
        i += n ? n : 1;
    }
    return i;
}

std::size_t utf8Length(std::string_view text) {
    char32_t cp;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        // C3 41 counts two: C3 alone is malformed and counts one, then A.
        std::size_t n = decodeUtf8(text, i, cp);
        i += n ? n : 1;
    }
    return count;
}

// Each UTF-8 byte yields at most one unit (four bytes give a surrogate pair of two), which is why
// utf8.size() units of room always suffice.
WidenedUtf8 widenUtf8(std::string_view utf8, char16_t* out) noexcept {
    const auto* const first = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* s = first;
    const unsigned char* const end = s + utf8.size();
    char16_t* d = out;
    while (s != end) {
        if (*s < 0x80) {
            // A run of ASCII: sixteen bytes at a time where the processor has
            // the instructions for it, then eight, then one by one.
#if defined(__SSE2__)
            while (end - s >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                // A byte with its high bit set sets a movemask bit and leaves the block to the
                // slower loops; interleaving with zero bytes widens each byte to a 16-bit unit.
                if (_mm_movemask_epi8(v) != 0) break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
                d += 16;
                s += 16;
            }
#endif
            while (end - s >= 8 && asciiEight(reinterpret_cast<const char*>(s))) {
                for (int k = 0; k < 8; ++k) d[k] = s[k];
                d += 8;
                s += 8;
            }
            while (s != end && *s < 0x80) *d++ = *s++;
            continue;
        }
        // A run of other characters, one by one. Three-byte characters whose
        // second byte may take any continuation value (most non-ASCII text here)
        // decode inline.
        do {
            const unsigned char b0 = *s;
            // Leads E1..EC and EE..EF take any continuation as second byte and give a value below
            // 0x10000, one unit; E0, ED and all other leads go through decodeUtf8.
            if (end - s >= 3 && ((b0 >= 0xE1 && b0 <= 0xEC) || b0 >= 0xEE) && b0 <= 0xEF && (s[1] & 0xC0) == 0x80 &&
                (s[2] & 0xC0) == 0x80) {
                *d++ = static_cast<char16_t>(((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
                s += 3;
                continue;
            }
            char32_t cp;
            const std::size_t at = static_cast<std::size_t>(s - first);
            const std::size_t n = decodeUtf8(utf8, at, cp);
            // Stops at the first malformed sequence, reporting the units written so far and its
            // byte position.
            if (n == 0) return {static_cast<std::size_t>(d - out), at};
            if (cp >= 0x10000) {
                // U+1F600 leaves 0xF600, whose high ten bits 0x3D and low ten bits 0x200 give D83D
                // DE00.
                cp -= 0x10000;
                *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
                *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            } else {
                *d++ = static_cast<char16_t>(cp);
            }
            s += n;
        } while (s != end && *s >= 0x80);
    }
    return {static_cast<std::size_t>(d - out), std::string_view::npos};
}

void appendUtf16(std::u16string& out, std::string_view utf8) {
    const std::size_t old = out.size();
    // Grows out by one unit per byte, the most widenUtf8 writes, then shrinks to the count it
    // reports.
    out.resize(old + utf8.size());
    const WidenedUtf8 r = widenUtf8(utf8, out.data() + old);
    out.resize(old + r.units);
    if (r.invalidAt != std::string_view::npos) {
        // On failure the partly widened units are dropped, so out is as before.
        out.resize(old);
        badText(kBadUtf8, utf8, r.invalidAt);
    }
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    appendUtf16(out, utf8);
    return out;
}

void appendUtf8(std::string& out, std::u16string_view utf16) {
    const std::size_t old = out.size();
    // A short text gets room for its longest form at once (three bytes a unit),
    // a long one exactly what it needs (an upper bound with surrogates).
    out.resize(old + (utf16.size() <= kShortText ? utf16.size() * 3 : utf8Size(utf16)));
    char* p = out.data() + old;
    const char16_t* u16 = utf16.data();
    const char16_t* const end = u16 + utf16.size();
    while (u16 != end) {
        if (*u16 < 0x80) {
            // A run of ASCII: sixteen units at a time where the processor has
            // the instructions for it, then four, then one by one.
#if defined(__SSE2__)
            while (end - u16 >= 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u16));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u16 + 8));
                // OR-ing both halves and masking 0xFF80 leaves a lane zero only when both its
                // units are below 0x80; with all sixteen lanes zero, packus copies every unit to a
                // byte without saturating.
                const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, b));
                p += 16;
                u16 += 16;
            }
#endif
            while (end - u16 >= 4) {
                std::uint64_t four;
                std::memcpy(&four, u16, sizeof four);
                // Four units in one word; any bit from 0x80 up in a unit marks it non-ASCII.
                if ((four & 0xFF80FF80FF80FF80ull) != 0) break;
                for (int k = 0; k < 4; ++k) p[k] = static_cast<char>(u16[k]);
                p += 4;
                u16 += 4;
            }
            while (u16 != end && *u16 < 0x80) *p++ = static_cast<char>(*u16++);
            continue;
        }
        // A run of other characters, one by one.
        do {
            const char32_t u = *u16++;
            // Below 0x800 two bytes; outside D800..DFFF three; a high surrogate D800..DBFF
            // followed by a low one DC00..DFFF four; anything else is a lone surrogate.
            if (u < 0x800) {
                *p++ = static_cast<char>(0xC0 | (u >> 6));
                *p++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if ((u & 0xF800) != 0xD800) {
                *p++ = static_cast<char>(0xE0 | (u >> 12));
                *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (u <= 0xDBFF && u16 != end && (*u16 & 0xFC00) == 0xDC00) {
                // D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
                const char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (*u16++ - 0xDC00);
                *p++ = static_cast<char>(0xF0 | (cp >> 18));
                *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                // The index of the surrogate itself; out is restored before the error names it and
                // its hex value.
                const std::size_t at = static_cast<std::size_t>(u16 - 1 - utf16.data());
                out.resize(old);
                char buf[8];
                std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
                throw Error("无效的 UTF-16 文本: 第 " + std::to_string(at) + " 个字符为单独的代理项 " + buf);
            }
        } while (u16 != end && *u16 >= 0x80);
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    appendUtf8(out, utf16);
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
        // compare clamps to the text's end, so a delimiter longer than what remains never matches.
        if (text.compare(i, delimiter.size(), delimiter) == 0) {
            parts.emplace_back(text.substr(start, i - start));
            i += delimiter.size();
            start = i;
            continue;
        }
        std::size_t n = decodeUtf8(text, i, cp);
        // Stepping by whole characters keeps a delimiter from matching inside a multi-byte
        // character; a malformed byte is stepped over alone.
        i += n ? n : 1;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string trimLeft(std::string_view text) {
    // Bytes compare unsigned, so bytes of non-ASCII characters (0x80 and up) are never trimmed.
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
    // The right-hand loop stops at i, so an all-blank text gives an empty result.
    std::size_t i = 0, n = text.size();
    while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    while (n > i && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
    return std::string(text.substr(i, n - i));
}

namespace {
// Only A..Z and a..z change; every other byte, UTF-8 included, passes unchanged.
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
        // Unsigned bytes make non-ASCII bytes sort after ASCII ones; when one text is a prefix of
        // the other, the shorter sorts first.
        auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string urlEncodeComponent(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Works byte by byte, so a three-byte UTF-8 character becomes three escapes in upper-case
        // hex; "a b" gives "a%20b".
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

}  // namespace ks
