#pragma once
// Helpers of the fuzz programs: the input as text, and a run that lets the
// refusals a reader promises pass while every other exception, crash or
// sanitizer report stops the fuzzer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ks::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at the first NUL byte: the part before, and the rest.
inline std::pair<std::string_view, std::string_view> split(std::string_view input) {
    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) return {input, {}};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

// Runs f; a ks::Error is a refusal and passes.
template <class F>
void refusing(F&& f) {
    try {
        f();
    } catch (const ks::Error&) {
    }
}

// Stops the run with a crash the fuzzer records when a property fails.
inline void require(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace ks::fuzz
