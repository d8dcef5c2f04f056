/*
 * Turns the drivers' stdout lines into transcripts, opens the booking accounts, and compares the
 * database after the drivers with what they reported. auditLedger combines the other three: the
 * opening accounts from seedAccounts, the confirmed and in-flight bookings from each parsed
 * transcript, and the state that LedgerState::read saw. Every amount here is a whole number of
 * cents.
 */
#include "crash/booking_audit.h"

#include <set>
#include <sstream>

#include "base/currency.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "refdb/check.h"
#include "refdb/ledger.h"

namespace ks::testing {

namespace {

// Raw currency has four decimals, so 1000.00 is 10000000 raw and 100000 cents. A null reads as 0.
long long cents(const Value& v) { return v.isNull() ? 0 : v.asCurrency().raw() / 100; }

std::string text(const Booking& b) {
    return b.key + " (account " + std::to_string(b.account) + ", " + std::to_string(b.basic) + "/" +
           std::to_string(b.gift) + ")";
}

}  // namespace

Transcript Transcript::parse(const std::vector<std::string>& lines) {
    Transcript t;
    bool open = false;  // the last "send" has no answer yet
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "ready") continue;
        if (word == "send") {
            Booking b;
            // A send that arrives while the previous one is still unanswered is malformed and is
            // not recorded, so the open send keeps waiting for its answer.
            if (!(in >> b.key >> b.account >> b.basic >> b.gift) || open) {
                t.malformed.push_back(line);
                continue;
            }
            t.sent.push_back(b);
            open = true;
        } else if (word == "booked") {
            Confirmed c;
            Booking& b = c.booking;
            // A booked line must repeat every field of the open send. Its bill number comes
            // second, before the account.
            if (!(in >> b.key >> c.bill >> b.account >> b.basic >> b.gift) || !open || !(t.sent.back() == b)) {
                t.malformed.push_back(line);
                continue;
            }
            t.booked.push_back(c);
            open = false;
        } else if (word == "refused") {
            std::string key, message;
            in >> key;
            // getline keeps the space that follows the key, and substr(1) drops it. A refusal with
            // no message keeps an empty one.
            std::getline(in, message);
            if (!open || t.sent.back().key != key) {
                t.malformed.push_back(line);
                continue;
            }
            t.refused.emplace_back(key, message.empty() ? message : message.substr(1));
            open = false;
        } else if (word == "done") {
            t.done = line;
        } else {
            t.malformed.push_back(line);
        }
    }
    // A send still unanswered at the end, for instance from a driver killed mid-call, becomes the
    // booking that may or may not be in the ledger.
    if (open) t.inFlight = t.sent.back();
    return t;
}

long long Transcript::doneValue(const std::string& name) const {
    const std::string tag = " " + name + "=";
    const std::size_t at = done.find(tag);
    // The leading space in the tag keeps a name from matching the tail of a longer one. atoll
    // stops at the next space, so in "done bookings=5 retries=2 seconds=1.5" the name retries
    // gives 2 and seconds gives 1.
    return at == std::string::npos ? 0 : std::atoll(done.c_str() + at + tag.size());
}

std::vector<Account> seedAccounts(Connection& c) {
    c.exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10) VALUES (3, '赵六', '1', 40)");
    c.exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU19, VBU21, VBU22) VALUES"
           " (10, 3, '202400000010', 1, 1, 1, '2030-12-31'),"
           " (11, 3, '202400000011', 1, 1, 1, '2030-12-31'),"
           " (12, 3, '202400000012', 1, 1, 1, '2030-12-31')");
    db::syncKeySequences(c);
    std::vector<Account> accounts;
    // The three opening bills share one write transaction, which commits below.
    c.exec(db::beginWrite(c));
    for (long long id : {10LL, 11LL, 12LL}) {
        refdb::BillEntry b;
        b.account = id;
        b.basic = Currency::parse("1000");
        b.gift = Currency::parse("20");
        b.payMethod = "现金";
        b.memo = "开户";
        refdb::postBill(c, b);
        // 1000.00 basic and 20.00 gift give 100000 and 2000 cents, the balances auditLedger starts
        // each account from.
        accounts.push_back({id, 100000, 2000});
    }
    c.exec("COMMIT");
    return accounts;
}

LedgerState LedgerState::read(Connection& c) {
    LedgerState s;
    for (const auto& v : refdb::checkDatabase(c)) s.violations.push_back(v.line());
    // Opening bills carry the memo that seedAccounts writes and are left out. Every other bill is
    // grouped by its memo, the request key. Ordering by VBL01 makes billIds[key][0] the lowest
    // bill id under that key.
    const RowSet bills = c.select("SELECT VBL01, VBU01, VBL12, VBL13, VBL13A FROM VBL1 WHERE VBL12 IS NULL OR VBL12 <> '开户' ORDER BY VBL01");
    for (const auto& r : bills.rows) {
        // A bill without a memo is grouped under the empty key.
        const std::string key = r[2].isNull() ? std::string() : r[2].asString();
        s.bills[key].push_back({key, r[1].asInt(), cents(r[3]), cents(r[4])});
        s.billIds[key].push_back(r[0].asInt());
    }
    const RowSet requests = c.select("SELECT RequestKey, VBL01 FROM KSRequest WHERE ProcName = 'Customer_VBU1_Charge'");
    for (const auto& r : requests.rows) s.requests[r[0].asString()] = r[1].isNull() ? 0 : r[1].asInt();
    const RowSet accounts = c.select("SELECT VBU01, VBU14, VBU15 FROM VBU1 ORDER BY VBU01");
    for (const auto& r : accounts.rows) s.balances[r[0].asInt()] = {cents(r[1]), cents(r[2])};
    return s;
}

std::vector<std::string> auditLedger(const LedgerState& state, const std::vector<Account>& opening,
                                     const std::vector<Confirmed>& confirmed, const std::vector<Booking>& maybe) {
    std::vector<std::string> faults;
    for (const auto& v : state.violations) faults.push_back("check: " + v);
    // Every confirmed booking is in the ledger once, as the driver was told.
    std::set<std::string> known;
    // Each confirmed key needs exactly one bill, equal to the booking and carrying the bill id the
    // driver was told. The key is marked known for the checks below.
    for (const Confirmed& c : confirmed) {
        const Booking& b = c.booking;
        known.insert(b.key);
        const auto bills = state.bills.find(b.key);
        if (bills == state.bills.end()) {
            faults.push_back("confirmed but not in the ledger: " + text(b) + " bill " + std::to_string(c.bill));
            continue;
        }
        if (bills->second.size() != 1)
            faults.push_back("booked " + std::to_string(bills->second.size()) + " times: " + text(b));
        else if (!(bills->second[0] == b) || state.billIds.at(b.key)[0] != c.bill)
            faults.push_back("the ledger holds another booking under " + text(b) + ": bill " +
                             std::to_string(state.billIds.at(b.key)[0]) + " " + text(bills->second[0]) +
                             ", confirmed bill " + std::to_string(c.bill));
    }
    // A booking the driver may have done before it died: there once or not at all.
    for (const Booking& b : maybe) {
        // Keys already confirmed were checked above, and a repeated in-flight key is checked once.
        if (known.count(b.key)) continue;
        known.insert(b.key);
        const auto bills = state.bills.find(b.key);
        // A missing bill is allowed, since the call may have died before it committed.
        if (bills == state.bills.end()) continue;
        if (bills->second.size() != 1 || !(bills->second[0] == b))
            faults.push_back("the booking in progress is there " + std::to_string(bills->second.size()) +
                             " times or changed: " + text(b));
    }
    // Nothing else, and every bill with its key's record and the other way round.
    for (const auto& [key, bills] : state.bills) {
        // A key that is neither confirmed nor in flight must have no bills at all.
        if (!known.count(key)) faults.push_back("a booking nobody made: " + text(bills[0]));
        const auto r = state.requests.find(key);
        // Each key's request row must name the lowest bill id under that key.
        if (r == state.requests.end()) faults.push_back("a bill without its request key: " + key);
        else if (r->second != state.billIds.at(key)[0])
            faults.push_back("the request key " + key + " names bill " + std::to_string(r->second) + ", not " +
                             std::to_string(state.billIds.at(key)[0]));
    }
    for (const auto& [key, bill] : state.requests)
        if (!state.bills.count(key)) faults.push_back("a request key without its bill: " + key + " -> " + std::to_string(bill));
    // The balances: the opening ones and what the ledger booked since.
    for (const Account& a : opening) {
        // Every remaining bill on the account counts, confirmed or not, and refunds are negative.
        // An opening of 100000 with bookings of +500 and -300 must hold 100200.
        long long basic = a.basic, gift = a.gift;
        for (const auto& [key, bills] : state.bills)
            for (const Booking& b : bills)
                if (b.account == a.id) {
                    basic += b.basic;
                    gift += b.gift;
                }
        const auto held = state.balances.find(a.id);
        if (held == state.balances.end()) {
            faults.push_back("account " + std::to_string(a.id) + " is gone");
            continue;
        }
        // The basic and the gift balance must both match.
        if (held->second != std::make_pair(basic, gift))
            faults.push_back("account " + std::to_string(a.id) + " holds " + std::to_string(held->second.first) + "/" +
                             std::to_string(held->second.second) + ", its bookings make " + std::to_string(basic) + "/" +
                             std::to_string(gift));
    }
    return faults;
}

}  // namespace ks::testing
