#pragma once
// The deposits an account holds, bill by bill: a deposit bill (VBL13C above 0)
// is held until a bill that names it in VBL01A gives its deposit back. Both the
// deposit actions of the member screen and the card return read them, and give
// each one back with a bill of its own that names it.
#include <cstdint>
#include <map>
#include <string>

#include "base/currency.h"

namespace ks {
class Connection;
}

namespace ks::refdb {

struct Deposit {
    std::int64_t bill = 0;  // VBL01 of the deposit bill
    std::int64_t card = 0;  // VCB01 it was taken for, 0: none
    std::string number;     // VBL02
    Currency amount;        // VBL13C
};

// The deposits of the account not yet returned, by bill (the caller holds the
// account row locked).
std::map<std::int64_t, Deposit> heldDeposits(Connection& conn, std::int64_t account);

}  // namespace ks::refdb
