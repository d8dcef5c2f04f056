#pragma once
// Posting to an account's ledger: the one way procedures add bills (VBL1) and
// consumption (VCA1). A post takes the account's balances, applies the row's
// amounts, refuses a balance below zero (the basic balance may use the
// account's credit limit BEP06B), writes the row with its ledger place and the
// balances after it, and updates the account's balances and totals (VBU12,
// VBU13 and VBU17 count what was ever paid, given and earned: the positive
// amounts). Each row is sealed into the account's digest chain
// (ledger_seal.h); a post fails when the site secret is not available. Posts
// run on the caller's connection inside the caller's transaction (procedures
// always have one).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"

namespace ks {
class Connection;
}

namespace ks::refdb {

struct BillEntry {
    std::int64_t account = 0;     // VBU01, required
    std::int64_t card = 0;        // VCB01, 0: none
    std::int64_t returns = 0;     // VBL01A: the bill this one returns, 0: none
    std::string number;           // VBL02; empty: "YJ" and the bill id in ten digits
    std::string receipt;          // VBL03
    int kind = 5;                 // VBL04
    int type = 0;                 // VBL05
    std::string orderNo;          // VBL11
    std::string memo;             // VBL12
    std::string depositMemo;      // VBL12C
    Currency basic, gift, points, deposit;  // VBL13, VBL13A, VBL13B, VBL13C
    std::string payMethod;        // VBL14
    std::string payClass;         // VBL15
    std::int64_t employeeId = 0;  // BCE01, BCE02, BCE03
    std::string employeeNo, employeeName;
    std::int64_t terminalRecord = 0;  // FAF01
    DateTime when;                // VBL18, VBL19; zero: the server's time
};

struct ConsumptionEntry {
    std::int64_t account = 0;  // VBU01, required
    std::int64_t card = 0;     // VCB01
    std::int64_t charge = 0;   // VAI01: the charging module's bill
    int type = 1;              // VCA07
    int status = 0;            // VCA09: 0 charged, 1 refunded
    Currency basic, gift;      // VCA10, VCA20: taken from the account (negative gives back)
    Currency points;           // VBU17: points earned
    std::int64_t employeeId = 0;
    std::string employeeName;
    std::string memo;          // VCA19
    DateTime when;             // VCA18; zero: the server's time
};

struct Posted {
    std::int64_t id = 0;     // VBL01 or VCA01
    std::string number;      // VBL02 of a bill
    int ledgerNo = 0;
};

// Throws ks::Error with a message for the operator when the account does not
// exist or a balance would fall below zero; nothing is written then. A post
// locks the account, reads its balances and the end of its ledger, makes and
// seals the row in memory and writes it with the account (three round trips
// to a server).
Posted postBill(Connection& conn, const BillEntry& bill);
Posted postConsumption(Connection& conn, const ConsumptionEntry& entry);

// A bill or a consumption row to post.
using LedgerEntry = std::variant<BillEntry, ConsumptionEntry>;

// Posts many entries in one go, in the given order, with the same rows, keys,
// places, balances and seals as posting them one by one: the accounts
// concerned are locked and read once, the rows are made in memory and written
// in batches, and each account's balances and ledger head are written once.
// Refuses (throws, as postBill would for the first entry it refuses) before
// anything is written. Returns what was posted, entry by entry.
std::vector<Posted> postLedger(Connection& conn, const std::vector<LedgerEntry>& entries);
std::vector<Posted> postBills(Connection& conn, const std::vector<BillEntry>& bills);

// Seals the ledgers of accounts that have rows but no sealed head yet (rows
// written before the ledger was sealed), in place order; returns the rows
// sealed. Run once, when a database is upgraded to the sealed ledger: what
// was there before is taken as it stands. Needs a transaction.
int sealUnsealedLedgers(Connection& conn);

}  // namespace ks::refdb
