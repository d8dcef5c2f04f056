// The printf-style formatter: any format text against a fixed set of arguments
// of every kind, chosen by the input's first bytes.
#include "base/currency.h"
#include "base/format.h"
#include "fuzz_input.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const ks::Value kinds[] = {
        ks::Value(std::int64_t{7}),
        ks::Value(std::int64_t{-9223372036854775807LL - 1}),
        ks::Value(std::string("文本 text")),
        ks::Value(std::string("12.5")),
        ks::Value(ks::Currency::fromDouble(-1234567.8912)),
        ks::Value(2.675),
        ks::Value(1e300),
        ks::Value(),
        ks::Value(true),
        ks::Value(std::int64_t{9223372036854775807LL}),
    };
    constexpr std::size_t kKinds = sizeof(kinds) / sizeof(kinds[0]);
    // The first byte says how many arguments follow (0..7); each next byte picks one.
    const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
    std::vector<ks::Value> args;
    for (std::size_t i = 0; i < count; ++i) args.push_back(kinds[data[1 + i] % kKinds]);
    const std::string_view fmt = ks::fuzz::text(data + 1 + count, size - 1 - count);
    ks::fuzz::refusing([&] { (void)ks::format(fmt, std::span<const ks::Value>(args)); });
    return 0;
}
