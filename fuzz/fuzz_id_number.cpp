// Identity numbers: reading any text as a number of 15 or 18 characters.
#include "fuzz_input.h"
#include "module/person/id_number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = ks::fuzz::text(data, size);
    // A fixed today keeps every run repeatable and gives the birth date a bound it may not pass.
    const ks::DateTime today = ks::DateTime::fromDate(2024, 6, 30);
    ks::fuzz::refusing([&] {
        const ksc::TIDNumberFacts facts = ksc::ReadIDNumber(input, today);
        // Whenever reading succeeds, whatever the input, the birth text has exactly 10 characters.
        ks::fuzz::require(facts.BirthText.size() == 10);
        ks::fuzz::require(!(facts.Birth > today));
    });
    ks::fuzz::refusing([&] {
        // For any text not refused, the check character is one character, a digit or X.
        const std::string check = ksc::IDCheckChar(input);
        ks::fuzz::require(check.size() == 1 && std::string_view("0123456789X").find(check[0]) != std::string_view::npos);
    });
    return 0;
}
