/*
 * Counts and truncates UTF-8 text by code points, advancing past each lead byte and any
 * continuation bytes after it.
 */
#include "ui/utf8_chars.h"

namespace ks::ui {
namespace {
// Continuation bytes have the bit pattern 10xxxxxx.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        ++i;
        while (i < text.size() && isContinuation(static_cast<unsigned char>(text[i]))) ++i;
        ++n;
    }
    return n;
}

std::string utf8Left(std::string_view text, std::size_t chars) {
    std::size_t i = 0;
    // Example: "aé" with chars 1 stops after the first byte, so "a" is returned; the two bytes of
    // é are never split.
    for (std::size_t n = 0; n < chars && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && isContinuation(static_cast<unsigned char>(text[i]))) ++i;
    }
    return std::string(text.substr(0, i));
}

}  // namespace ks::ui
