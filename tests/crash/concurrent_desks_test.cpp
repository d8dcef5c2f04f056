// Several desks (processes, each with its own connection) book recharges and
// refunds on the same two accounts at once for a bounded time. Some of their
// calls are the same operation sent by two desks at once (shared request
// keys). Afterwards: no lost update (every balance is the opening one plus the
// bookings confirmed, each key once), no call left hanging, every conflict the
// server gave up on (or, on SQLite, a file held past the busy timeout)
// reported to its desk, and the ledger check clean. Prints a
// report line with the bookings per second and the retries after conflicts.
//
// KS_CONCURRENCY_DESKS (default 4) and KS_CONCURRENCY_SECONDS (default 3; 2
// in the sanitizer build) choose the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "crash/booking_audit.h"
#include "crash/desk_fixture.h"
#include "crash/driver_process.h"

namespace ks::refdb {
namespace {

using ks::testing::Confirmed;
using ks::testing::DriverProcess;
using ks::testing::Transcript;

constexpr const char* kRefundBound = "请输入在 0 和 ";  // a refund larger than the balance had become
constexpr const char* kConflict = "与其他工作站的操作冲突";  // the server's conflict, after five tries
// SQLite: another desk held the file past the busy timeout (nothing was written).
constexpr const char* kBusy = "数据库正被其他工作站的操作占用";

class ConcurrentDesks : public ks::testing::DeskFixture {};

TEST_P(ConcurrentDesks, NoLostUpdateNoDoubleBookingAndEveryConflictReported) {
    const test::EngineDb& db = *db_;
    const std::vector<ks::testing::Account>& opening = opening_;
    const long long desks = ks::testing::envNumber("KS_CONCURRENCY_DESKS", 4);
    const long long seconds = ks::testing::envNumber("KS_CONCURRENCY_SECONDS", KS_CRASH_SANITIZED ? 2 : 3);
    std::vector<std::unique_ptr<DriverProcess>> running;
    for (long long i = 0; i < desks; ++i)
        running.push_back(std::make_unique<DriverProcess>(
            KS_BOOKING_DRIVER,
            std::vector<std::string>{"--db", db.target(), "--run", "d" + std::to_string(i), "--seed",
                                     std::to_string(1000 + i), "--accounts", "10,11", "--seconds",
                                     std::to_string(seconds), "--shared", "150"},
            test::kTestSiteSecret));
    // A desk that has not finished well after its time is stuck: a deadlock
    // nobody reported, or a lock never given back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 60);
    std::vector<Confirmed> unique;
    std::map<std::string, long long> billOfKey;
    long long confirmations = 0, retries = 0, conflicts = 0, refusedRefunds = 0, repeats = 0, busy = 0;
    double longest = 0;
    for (long long i = 0; i < desks; ++i) {
        SCOPED_TRACE("desk " + std::to_string(i));
        DriverProcess& desk = *running[static_cast<std::size_t>(i)];
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ASSERT_TRUE(desk.readToEnd(std::max(left, std::chrono::milliseconds(1))))
            << "still booking " << seconds + 60 << " s after it began";
        ASSERT_EQ(desk.wait(), 0);
        const Transcript t = Transcript::parse(desk.lines());
        ASSERT_EQ(t.malformed, std::vector<std::string>{});
        ASSERT_NE(t.done, "");
        ASSERT_FALSE(t.inFlight) << "a call without an answer: " << t.inFlight->key;
        for (const auto& [key, message] : t.refused) {
            if (message.find(kConflict) != std::string::npos) continue;
            if (message.rfind(kBusy, 0) == 0) {
                ++busy;
                continue;
            }
            EXPECT_TRUE(message.rfind(kRefundBound, 0) == 0 && key[0] == 'd') << key << ": " << message;
            ++refusedRefunds;
        }
        for (const Confirmed& c : t.booked) {
            ++confirmations;
            const auto [at, first] = billOfKey.emplace(c.booking.key, c.bill);
            if (first) unique.push_back(c);
            else {
                ++repeats;
                EXPECT_EQ(at->second, c.bill) << c.booking.key << " answered with two bills";
            }
        }
        retries += t.doneValue("retries");
        conflicts += t.doneValue("conflicts");
        longest = std::max(longest, std::atof(t.done.substr(t.done.find("seconds=") + 8).c_str()));
    }
    auto c = db.open();
    const auto faults = ks::testing::auditLedger(ks::testing::LedgerState::read(*c), opening, unique, {});
    std::string shown;
    for (const auto& f : faults) shown += f + "\n";
    EXPECT_TRUE(faults.empty()) << shown;
    EXPECT_GT(repeats, 0) << "no two desks sent the same operation";
    EXPECT_GT(unique.size(), 1u);

    char report[320];
    std::snprintf(report, sizeof report,
                  "desks=%lld seconds=%.1f bookings=%zu per_second=%.0f answers=%lld same_key_repeats=%lld "
                  "refused_refunds=%lld retries=%lld conflicts_reported=%lld busy_reported=%lld",
                  desks, longest, unique.size(), longest > 0 ? static_cast<double>(unique.size()) / longest : 0.0,
                  confirmations, repeats, refusedRefunds, retries, conflicts, busy);
    std::printf("[ report   ] %s %s\n", test::engineName({GetParam(), 0}).c_str(), report);
    RecordProperty("report", report);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentDesks, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
