#pragma once
// Text helpers: UTF-8 inside the process, UTF-16 at the host interfaces, GBK bytes
// where a peer needs them; splitting, trimming and ASCII case-insensitive compare.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// Conversions reject malformed input (broken UTF-8 sequences, overlong forms,
// encoded surrogates, lone UTF-16 surrogates, characters GBK cannot hold) with a
// ks::Error that names the position and the bytes found there.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
// The same conversions appending to a buffer the caller reuses. On malformed input
// they throw as above and leave out as it was.
void appendUtf16(std::u16string& out, std::string_view utf8);
void appendUtf8(std::string& out, std::u16string_view utf16);

// The widening step alone, for a caller that fills storage of its own: writes utf8
// as UTF-16 at out, which has room for utf8.size() units (never more are needed).
// `units` is how many were written; `invalidAt` is the byte position of the first
// malformed sequence (std::string_view::npos when there is none), and the units
// written are then not the whole text.
struct WidenedUtf8 {
    std::size_t units;
    std::size_t invalidAt;
};
WidenedUtf8 widenUtf8(std::string_view utf8, char16_t* out) noexcept;
std::string utf8ToGbk(std::string_view utf8);  // GBK bytes (code page 936)
std::string gbkToUtf8(std::string_view gbk);

bool isValidUtf8(std::string_view text);
// Number of characters (code points). A malformed byte counts as one character.
std::size_t utf8Length(std::string_view text);
// Byte length of the first `chars` characters of text (all of it when shorter).
std::size_t utf8PrefixBytes(std::string_view text, std::size_t chars);

// Splits at every occurrence of delimiter, matching only at character starts:
// "a;b;" by ";" gives "a", "b", "". n delimiters give n+1 pieces, so "" gives one
// empty piece. An empty delimiter gives the whole text as the only piece.
std::vector<std::string> splitText(std::string_view text, std::string_view delimiter);

// Trimming removes blanks and control characters (bytes up to ' ') at the ends.
std::string trim(std::string_view text);
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);

// ASCII-only case folding; bytes of other characters compare as they are.
std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// < 0, 0 or > 0 like strcmp, after folding ASCII letters to lower case.
int compareIgnoreCase(std::string_view a, std::string_view b);

// A value for a query string of a web address: its UTF-8 bytes percent-encoded,
// all but the unreserved A-Z a-z 0-9 - . _ ~ ("王 &x" -> "%E7%8E%8B%20%26x").
std::string urlEncodeComponent(std::string_view utf8);

}  // namespace ks
