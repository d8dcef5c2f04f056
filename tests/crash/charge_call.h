#pragma once
// One recharge or refund sent as the account editor sends it: script
// Customer_VBU1_Charge with the editor's document, under a request key that
// is also the bill's memo (so the ledger names the call that made each bill).
#include <string>

namespace ks {
class Connection;
}

namespace ks::testing {

// Amounts are in cents, signed: a recharge above 0, a refund below.
struct Booking {
    std::string key;
    long long account = 0, basic = 0, gift = 0;
    bool operator==(const Booking&) const = default;
};

// Books it; the bill's id. A refusal throws ks::DbError with its text.
long long bookCharge(Connection& c, const Booking& b);

}  // namespace ks::testing
