#pragma once
// Text patterns of the find and filter functions: "%" matches any run of
// characters (also none), "?" exactly one character; every other character
// stands for itself. The whole text must match. Characters are code points.
#include <string>
#include <string_view>

namespace ksc {

bool MatchPattern(std::string_view text, std::string_view pattern);

// Latin letters in upper case; every other character unchanged.
std::string UpperText(std::string_view text);

}  // namespace ksc
