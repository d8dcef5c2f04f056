// A desk booking recharges and refunds without pause is killed (SIGKILL) at
// random moments, again and again, on either engine. After each kill the
// database is opened afresh and must hold every booking the desk was told went
// through exactly once, the one it was sending when it died once or not at
// all (and once after the editor sends it again under its key), nothing
// else, balances equal to their ledgers and chains that verify.
//
// KS_CRASH_KILLS (default 5) and KS_CRASH_SEED choose the kills; the delays
// before each kill come from the seed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "crash/booking_audit.h"
#include "crash/desk_fixture.h"
#include "crash/driver_process.h"

namespace ks::refdb {
namespace {

using ks::testing::Booking;
using ks::testing::Confirmed;
using ks::testing::DriverProcess;
using ks::testing::LedgerState;
using ks::testing::Transcript;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

class KilledDesk : public ks::testing::DeskFixture {};

TEST_P(KilledDesk, EveryConfirmedBookingSurvivesOnceAndNothingIsHalfThere) {
    const test::EngineDb& db = *db_;
    const std::vector<ks::testing::Account>& opening = opening_;
    const auto seed = static_cast<std::uint64_t>(ks::testing::envNumber("KS_CRASH_SEED", 20261213));
    const long long kills = ks::testing::envNumber("KS_CRASH_KILLS", 5);
    std::mt19937_64 rng(seed);
    // How long the desk books before it dies: from a moment to a second and a half.
    std::uniform_int_distribution<int> delayMs(20, 1500);
    std::vector<Confirmed> confirmed;
    long long inFlight = 0, inFlightDone = 0, deskConfirmed = 0;
    for (long long cycle = 0; cycle < kills; ++cycle) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(cycle + 1));
        const int delay = delayMs(rng);
        DriverProcess desk(KS_BOOKING_DRIVER,
                           {"--db", db.target(), "--run", "k" + std::to_string(cycle), "--seed",
                            std::to_string(seed + static_cast<std::uint64_t>(cycle))},
                           test::kTestSiteSecret);
        ASSERT_TRUE(desk.waitForLine("ready", std::chrono::seconds(60))) << joined(desk.lines());
        desk.readFor(std::chrono::milliseconds(delay));
        desk.kill();
        const Transcript t = Transcript::parse(desk.lines());
        ASSERT_EQ(t.malformed, std::vector<std::string>{});
        ASSERT_EQ(t.done, "") << "the desk ended on its own";
        for (const auto& [key, message] : t.refused) ADD_FAILURE() << "refused " << key << ": " << message;
        confirmed.insert(confirmed.end(), t.booked.begin(), t.booked.end());
        deskConfirmed += static_cast<long long>(t.booked.size());

        auto c = db.open();
        const LedgerState after = LedgerState::read(*c);
        std::vector<Booking> maybe;
        if (t.inFlight) maybe.push_back(*t.inFlight);
        const auto faults = ks::testing::auditLedger(after, opening, confirmed, maybe);
        ASSERT_TRUE(faults.empty()) << joined(faults);
        if (!t.inFlight) continue;
        // The editor did not see the answer: it sends the same call again.
        ++inFlight;
        const Booking& b = *t.inFlight;
        const bool wasDone = after.bills.count(b.key) != 0;
        inFlightDone += wasDone;
        const long long bill = ks::testing::bookCharge(*c, b);
        if (wasDone) {
            EXPECT_EQ(bill, after.billIds.at(b.key)[0]) << "the retry answers the first call's bill";
        }
        confirmed.push_back({b, bill});
        const auto retried = ks::testing::auditLedger(LedgerState::read(*c), opening, confirmed, {});
        ASSERT_TRUE(retried.empty()) << joined(retried);
    }
    // The kills did not all hit the start: the desk booked between them.
    EXPECT_GT(deskConfirmed, 0);
    const std::string report = "kills=" + std::to_string(kills) + " confirmed=" + std::to_string(deskConfirmed) +
                               " killed_in_a_call=" + std::to_string(inFlight) +
                               " of_them_committed=" + std::to_string(inFlightDone) + " seed=" + std::to_string(seed);
    std::printf("[ report   ] %s %s\n", test::engineName({GetParam(), 0}).c_str(), report.c_str());
    RecordProperty("report", report);
}

INSTANTIATE_TEST_SUITE_P(Engines, KilledDesk, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
