#pragma once
// Character counts of UTF-8 text, for length limits and masks that count what a
// person sees as characters (code points), not bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace ks::ui {

// Code points in the text (a stray continuation byte counts as one).
std::size_t utf8Length(std::string_view text);
// The first `chars` code points of the text.
std::string utf8Left(std::string_view text, std::size_t chars);

}  // namespace ks::ui
