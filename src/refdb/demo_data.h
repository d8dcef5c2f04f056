#pragma once
// Demo data for the reference database: patients with Chinese names, valid
// identity numbers and distinct mobile numbers; member accounts of every
// status and card nature (secondary accounts with contracts, stored-value
// cards without a patient); cards in every status from stock-in batches;
// bills and consumption whose ledger satisfies checkDatabase (check.h);
// pending charges, terminal and online payment records, introducers and
// discount cards. The same seed and day give the same rows.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace ks {
class Connection;
}

namespace ks::refdb {

// Spell code of a text: kind 1 pinyin initials, kind 2 wubi initials (the
// host's GetSpellCode).
using SpellCodeFn = std::function<std::string(std::string_view text, int kind)>;

struct DemoOptions {
    std::uint64_t seed = 20240301;
    // The day the data ends on; accounts are created over the three years
    // before it and a few on the day itself. Zero: the server date.
    DateTime today;
    // Without it the pinyin initials come from the generator's own name
    // tables and the wubi codes stay empty.
    SpellCodeFn spellCode;
};

struct DemoSummary {
    int patients = 0;
    int accounts = 0;
    int cards = 0;
    int bills = 0;
    int consumptions = 0;
};

// Adds `patients` demo patients with their accounts in one transaction. Needs
// the latest schema. New keys continue after the largest ones present.
DemoSummary generateDemoData(Connection& conn, int patients, const DemoOptions& options = {});

// The check character of an 18-character identity number (GB 11643-1999) for
// its first 17 digits; throws ks::Error unless given 17 digits.
char identityCheckChar(std::string_view first17);

}  // namespace ks::refdb
