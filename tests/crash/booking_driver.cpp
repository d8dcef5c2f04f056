// A desk that books without pause: recharges and refunds through
// Customer_VBU1_Charge, called as the account editor calls it, each with a
// request key of its own. Every step is one line on stdout, written with one
// write() so that a line is whole or missing when the process is killed:
//
//   ready
//   send <key> <account> <basic> <gift>      before the call (amounts in cents, signed)
//   booked <key> <bill> <account> <basic> <gift>   the call went through
//   refused <key> <message>                  the procedure or the server refused it
//   done bookings=N refused=R conflicts=C retries=K seconds=S
//
// ks_booking_driver --db DB --run NAME [--seed N] [--accounts 10,11] [--seconds S] [--max N] [--shared P]
//   --run      prefix of the request keys (<run>-<n>)
//   --seconds  stop after this long (0: run until killed)
//   --max      stop after this many calls (0: no limit)
//   --shared   per mille of calls that book a shared key "S<k>" (k = 0, 1, ...
//              in every driver, the first call always): a recharge whose account
//              and amounts follow from k, as a second desk sending the same
//              operation would send it
// The ledger secret comes from KESTREL_SITE_SECRET.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "base/currency.h"
#include "base/error.h"
#include "db/connection.h"
#include "db/procedure.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "crash/charge_call.h"

namespace {

// Conflicts the server gave up on reach the caller with this text.
constexpr const char* kConflictText = "与其他工作站的操作冲突";

void say(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) std::_Exit(3);  // the reader is gone
        done += static_cast<std::size_t>(n);
    }
}

std::string oneLine(std::string s) {
    for (char& ch : s)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

struct Options {
    std::string db, run;
    std::uint64_t seed = 1;
    std::vector<long long> accounts{10, 11, 12};
    double seconds = 0;
    long long max = 0;
    int sharedPermille = 0;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--db") o.db = v;
        else if (k == "--run") o.run = v;
        else if (k == "--seed") o.seed = std::strtoull(v.c_str(), nullptr, 10);
        else if (k == "--seconds") o.seconds = std::atof(v.c_str());
        else if (k == "--max") o.max = std::atoll(v.c_str());
        else if (k == "--shared") o.sharedPermille = std::atoi(v.c_str());
        else if (k == "--accounts") {
            o.accounts.clear();
            for (std::size_t p = 0; p <= v.size();) {
                const std::size_t q = std::min(v.find(',', p), v.size());
                if (q > p) o.accounts.push_back(std::atoll(v.substr(p, q - p).c_str()));
                p = q + 1;
            }
        } else throw ks::Error("unknown option " + k);
    }
    if (o.db.empty() || o.run.empty() || o.accounts.empty()) throw ks::Error("usage: --db DB --run NAME");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        if (const char* secret = std::getenv("KESTREL_SITE_SECRET"); secret && *secret)
            ks::refdb::setLedgerSecret(secret);
        ks::refdb::registerDatabaseCode();
        ks::Connection conn(ks::engineOf(o.db) == ks::Engine::PostgreSQL ? o.db : ks::refdb::connectionStringFor(o.db));
        conn.open();
        std::mt19937_64 rng(o.seed);
        const auto pick = [&rng](long long lo, long long hi) {
            return std::uniform_int_distribution<long long>(lo, hi)(rng);
        };
        say("ready");
        const auto start = std::chrono::steady_clock::now();
        long long calls = 0, booked = 0, refused = 0, conflicts = 0, shared = 0;
        for (;; ++calls) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if ((o.seconds > 0 && elapsed >= o.seconds) || (o.max > 0 && calls >= o.max)) break;
            ks::testing::Booking b;
            // The first call of every desk books S0: the desks start by racing on one key.
            if (o.sharedPermille > 0 && (calls == 0 || pick(0, 999) < o.sharedPermille)) {
                const long long k = shared++;
                b.key = "S" + std::to_string(k);
                b.account = o.accounts[static_cast<std::size_t>(k) % o.accounts.size()];
                b.basic = 100 + (k * 37) % 9900;
                b.gift = k % 3 == 0 ? 50 : 0;
            } else {
                b.key = o.run + "-" + std::to_string(calls);
                b.account = o.accounts[static_cast<std::size_t>(pick(0, static_cast<long long>(o.accounts.size()) - 1))];
                // A refund takes up to what the account held a moment ago;
                // another desk may have taken it meanwhile (then it is refused).
                const long long held = conn.scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = ?", {b.account}).asCurrency().raw() / 100;
                if (held >= 100 && pick(0, 1) == 1) {
                    b.basic = -pick(1, held);
                } else {
                    b.basic = pick(1, 20000);
                    b.gift = pick(0, 3) == 0 ? pick(1, 500) : 0;
                }
            }
            say("send " + b.key + " " + std::to_string(b.account) + " " + std::to_string(b.basic) + " " +
                std::to_string(b.gift));
            long long bill = 0;
            try {
                bill = ks::testing::bookCharge(conn, b);
            } catch (const ks::DbError& e) {
                const std::string text = e.what();
                if (text.find(kConflictText) != std::string::npos) ++conflicts;
                ++refused;
                say("refused " + b.key + " " + oneLine(text));
                continue;
            }
            ++booked;
            say("booked " + b.key + " " + std::to_string(bill) + " " + std::to_string(b.account) +
                " " + std::to_string(b.basic) + " " + std::to_string(b.gift));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        say("done bookings=" + std::to_string(booked) + " refused=" + std::to_string(refused) +
            " conflicts=" + std::to_string(conflicts) + " retries=" + std::to_string(ks::serverConflictRetries()) +
            " seconds=" + std::to_string(seconds));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ks_booking_driver: %s\n", e.what());
        return 2;
    }
}
