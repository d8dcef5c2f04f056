#pragma once
// The ledger and schema check of a reference database. It proves, for every
// account, that its balances equal the sum of its bills and consumption, that
// every ledger row carries the balances after it in an unbroken order, that no
// balance is below zero (the basic balance may use the account's credit
// limit), and that card identities are unique and statuses in range; and that
// the schema is the one this program creates, at its version.
#include <cstddef>
#include <string>
#include <vector>

namespace ks {
class Connection;
}

namespace ks::refdb {

struct Violation {
    std::string table;  // "VBU1", "VCB1", "schema" ...
    std::string key;    // "VBU01=12", "VCB02=04A1..."; empty when the table as a whole is meant
    std::string what;   // what is wrong, with the values found

    // "VBU1 VBU01=12: basic balance 100.00 differs from its ledger 90.00"
    std::string line() const;
};

// How many accounts' ledger rows the check holds at a time.
inline constexpr std::size_t kCheckAccountsPerRead = 16384;

// Checks the open database. Reads only. The ledger chains are read
// `accountsPerRead` accounts at a time: memory grows with that, not with the
// database; the result is the same for any count.
std::vector<Violation> checkDatabase(Connection& conn, std::size_t accountsPerRead = kCheckAccountsPerRead);
// Opens the file read-only and checks it; a file that cannot be opened as a
// database throws ks::Error / ks::DbError.
std::vector<Violation> checkDatabase(const std::string& path);

}  // namespace ks::refdb
