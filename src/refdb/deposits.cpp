/*
 * Reads the account's held deposits: its bills with a positive VBL13C that no bill with a negative
 * VBL13C names in VBL01A, keyed by VBL01.
 */
#include "refdb/deposits.h"

#include "db/connection.h"

namespace ks::refdb {

std::map<std::int64_t, Deposit> heldDeposits(Connection& c, std::int64_t account) {
    RowSet r = c.select(
        "SELECT b.VBL01, b.VCB01, b.VBL02, b.VBL13C FROM VBL1 b WHERE b.VBU01 = ? AND b.VBL13C > 0"
        " AND NOT EXISTS (SELECT 1 FROM VBL1 r WHERE r.VBL01A = b.VBL01 AND r.VBL13C < 0) ORDER BY b.VBL01",
        {account});
    std::map<std::int64_t, Deposit> out;
    for (const auto& row : r.rows) {
        Deposit d;
        d.bill = row[0].asInt();
        // A deposit taken for no card has a null VCB01 and gets card 0.
        d.card = row[1].isNull() ? 0 : row[1].asInt();
        d.number = row[2].asString();
        d.amount = row[3].asCurrency();
        out[d.bill] = d;
    }
    return out;
}

}  // namespace ks::refdb
