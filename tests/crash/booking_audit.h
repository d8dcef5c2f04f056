#pragma once
// What the booking drivers said they did (their transcripts) set against what
// the database holds after them: the ledger check, every confirmed booking in
// the ledger exactly once under its request key, no booking without its key's
// record or a key's record without its bill, and the balances.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crash/charge_call.h"

namespace ks {
class Connection;
}

namespace ks::testing {

struct Confirmed {
    Booking booking;
    long long bill = 0;
};

// One driver's lines (see booking_driver.cpp).
struct Transcript {
    std::vector<Booking> sent;
    std::vector<Confirmed> booked;
    std::vector<std::pair<std::string, std::string>> refused;  // key, message
    std::optional<Booking> inFlight;  // sent, and no answer before the output ended
    std::string done;                 // the closing "done ..." line, "" when none came
    std::vector<std::string> malformed;

    static Transcript parse(const std::vector<std::string>& lines);
    // A number of the done line ("retries" -> K); 0 when missing.
    long long doneValue(const std::string& name) const;
};

// The accounts the drivers book on, with what they hold before.
struct Account {
    long long id = 0, basic = 0, gift = 0;
};

// Patient 3 with accounts 10, 11 and 12 in use, each opened by a bill of
// 1000.00 (and 20.00 given) through the ledger writer.
std::vector<Account> seedAccounts(Connection& c);

// The ledger as the drivers left it.
struct LedgerState {
    std::vector<std::string> violations;                  // kestrel check's lines
    std::map<std::string, std::vector<Booking>> bills;    // memo (the request key) -> its bills
    std::map<std::string, std::vector<long long>> billIds;  // the same, their ids
    std::map<std::string, long long> requests;            // KSRequest of the charge: key -> bill (0: none)
    std::map<long long, std::pair<long long, long long>> balances;  // account -> basic, gift

    static LedgerState read(Connection& c);
};

// The faults found when the confirmed bookings and the ones maybe done
// (`maybe`: sent, and the process died before the answer) are set against the
// ledger: one line each, none when all is well. The balances must be the
// opening ones plus the bookings in the ledger.
std::vector<std::string> auditLedger(const LedgerState& state, const std::vector<Account>& opening,
                                     const std::vector<Confirmed>& confirmed, const std::vector<Booking>& maybe);

}  // namespace ks::testing
