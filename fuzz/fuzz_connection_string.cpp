// Connection strings of both engines.
#include "db/connection.h"
#include "db/pg_session.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = ks::fuzz::text(data, size);
    (void)ks::engineOf(input);
    // Any text either parses into options with a non-empty path or is refused with a ks::Error; a
    // parsed empty path traps.
    ks::fuzz::refusing([&] {
        const ks::ConnectionOptions o = ks::parseConnectionString(input);
        ks::fuzz::require(!o.path.empty());
    });
    // The server parser is held only to answering or refusing, with no property checked on what it
    // returns.
    ks::fuzz::refusing([&] { (void)ks::pg::parseConnectionString(input); });
    return 0;
}
