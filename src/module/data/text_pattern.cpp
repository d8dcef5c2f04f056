/*
 * Matches a text against a wildcard pattern after decoding both into code points, so "?" consumes
 * one whole multi-byte character. The decoder reads only lead bytes, and a greedy loop backtracks
 * to the last "%" seen.
 */
#include "module/data/text_pattern.h"

#include <cstdint>
#include <vector>

#include "base/text_codec.h"

namespace ksc {

namespace {

// Code points of UTF-8 text; a malformed byte counts as one character.
std::vector<char32_t> CodePoints(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone fixes the length; continuation bytes are not checked.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text counts as one character per byte.
        if (i + len > s.size()) len = 1;
        // Example: "é" is C3 A9. C3 & 0x1F gives 0x03, and (0x03 << 6) | (A9 & 0x3F) gives 0xE9.
        char32_t cp = len == 1 ? b : (b & (0x7F >> len));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

}  // namespace

bool MatchPattern(std::string_view text, std::string_view pattern) {
    const std::vector<char32_t> t = CodePoints(text);
    const std::vector<char32_t> p = CodePoints(pattern);
    // Greedy matching with one backtrack point: the last "%" seen.
    std::size_t ti = 0, pi = 0, starP = std::string::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == U'%') {
            // "%" first matches nothing; starT records where its run began.
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::string::npos) {
            // On a mismatch, "%" takes one more text character and matching resumes after it. For
            // example, "abc" against "a%c" fails 'c' on 'b', then retries from ti 2 and matches.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'%') ++pi;
    return pi == p.size();
}

std::string UpperText(std::string_view text) { return ks::toUpperAscii(text); }

}  // namespace ksc
