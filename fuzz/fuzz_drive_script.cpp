// `kestrel drive` scripts: any text is read into steps or refused with the line.
#include "drive/script.h"
#include "fuzz_input.h"

namespace {

void Walk(const std::vector<ks::drive::Step>& steps) {
    for (const ks::drive::Step& s : steps) {
        ks::fuzz::require(!s.word.empty());
        Walk(s.block);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = ks::fuzz::text(data, size);
    try {
        Walk(ks::drive::parseScript(input));
    } catch (const ks::drive::ScriptError& e) {
        ks::fuzz::require(e.line() >= 1);
    }
    return 0;
}
