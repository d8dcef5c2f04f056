// Posting bills and consumption keeps every ledger rule the check proves.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "base/error.h"
#include "db/dialect.h"
#include "refdb/check.h"
#include "refdb/ledger.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::EngineDb;

// Parses decimal text into a Currency, so the tests can write amounts as plain literals.
Currency money(const char* text) { return Currency::parse(text); }

// The fixture is run once per engine through the instantiation at the end of the file.
class RefdbLedger : public ::testing::TestWithParam<Engine> {
protected:
    // If the engine cannot be reached, the test is skipped here. Account 10 gets BEP06B 0 and
    // account 11 gets 100, which the refusal test uses as account 11's credit limit.
    void SetUp() override {
        if (!db_.ok()) GTEST_SKIP() << db_.reason();
        createDatabase(db_.target());
        conn_ = db_.open();
        conn_->exec("INSERT INTO VAA1 (VAA01, VAA05) VALUES (3, '赵六')");
        conn_->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, BEP06B) VALUES (10, 3, '202400000010', 1, 1, 0),"
                    " (11, 3, '202400000011', 1, 1, 100)");
    }
    // The column name is pasted into the SQL, so only fixed column names from these tests are
    // passed. The account is bound as a parameter.
    Currency balance(std::int64_t account, const char* column) {
        return conn_->scalar(std::string("SELECT ") + column + " FROM VBU1 WHERE VBU01 = ?", {account}).asCurrency();
    }
    std::string violations() {
        std::string out;
        for (const auto& v : checkDatabase(*conn_)) out += v.line() + "\n";
        return out;
    }

    // The engine is chosen from the test parameter as the fixture is built, before SetUp checks
    // whether it is available.
    EngineDb db_{GetParam()};
    std::unique_ptr<Connection> conn_;
};

TEST_P(RefdbLedger, PostsCarryTheirPlaceAndTheBalancesAfterThem) {
    BillEntry issue;
    issue.account = 10;
    issue.basic = money("500");
    issue.gift = money("50");
    issue.deposit = money("20");
    issue.payMethod = "现金";
    issue.payClass = "01";
    Posted first = postBill(*conn_, issue);
    EXPECT_EQ(first.ledgerNo, 1);
    // The number is "YJ" followed by the key zero-padded to ten digits; for example, key 7 gives
    // "YJ0000000007".
    EXPECT_EQ(first.number, "YJ" + std::string(10 - std::to_string(first.id).size(), '0') + std::to_string(first.id));

    ConsumptionEntry charge;
    charge.account = 10;
    charge.basic = money("120.55");
    charge.gift = money("10");
    charge.points = money("12");
    // Bills and consumption share one run of places per account, so this consumption takes place
    // 2.
    EXPECT_EQ(postConsumption(*conn_, charge).ledgerNo, 2);

    BillEntry refund;
    refund.account = 10;
    refund.type = 4;
    refund.basic = money("-100");
    EXPECT_EQ(postBill(*conn_, refund).ledgerNo, 3);

    ConsumptionEntry back = charge;  // the charge refunded
    back.status = 1;
    back.basic = -charge.basic;
    back.gift = -charge.gift;
    back.points = -charge.points;
    EXPECT_EQ(postConsumption(*conn_, back).ledgerNo, 4);

    // Worked through: basic 500 - 120.55 - 100 + 120.55 = 400, gift 50 - 10 + 10 = 50, and the
    // deposit stays 20 because nothing else touches it.
    EXPECT_EQ(balance(10, "VBU14"), money("400"));
    EXPECT_EQ(balance(10, "VBU15"), money("50"));
    EXPECT_EQ(balance(10, "VBU16"), money("20"));
    EXPECT_EQ(balance(10, "VBU30"), money("0"));
    EXPECT_EQ(balance(10, "VBU12"), money("500"));  // paid in, refunds not counted
    EXPECT_EQ(balance(10, "VBU17"), money("12"));
    // Each ledger row stores the balance after it: 500 - 120.55 = 379.45 at place 2.
    EXPECT_EQ(conn_->scalar("SELECT VBU14 FROM VCA1 WHERE LedgerNo = 2 AND VBU01 = 10").asCurrency(), money("379.45"));
    EXPECT_EQ(violations(), "");
}

TEST_P(RefdbLedger, RefusesBalancesBelowZeroAndWritesNothing) {
    ConsumptionEntry c;
    c.account = 10;
    c.basic = money("0.01");
    // Account 10 has no credit and a balance of 0, so even one cent of consumption is refused.
    try {
        postConsumption(*conn_, c);
        ADD_FAILURE() << "overdrawn";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "基本账户余额不足。");
    }
    // Account 11 may use its credit limit of 100, and no more.
    c.account = 11;
    c.basic = money("100");
    // Spending 100 takes account 11 to exactly -100, which the limit allows. The next cent would
    // take it to -100.01, which is refused.
    EXPECT_NO_THROW(postConsumption(*conn_, c));
    c.basic = money("0.01");
    EXPECT_THROW(postConsumption(*conn_, c), Error);

    BillEntry b;
    b.account = 10;
    // Account 10 has no deposit yet, so taking 1 out of the deposit would leave it below zero.
    b.deposit = money("-1");
    EXPECT_THROW(postBill(*conn_, b), Error);
    // No account 99 was created, so this bill is refused as well.
    b.account = 99;
    b.deposit = money("1");
    EXPECT_THROW(postBill(*conn_, b), Error);

    // Of all the attempts above, only the accepted 100 on account 11 was written, giving exactly
    // one row.
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM VBL1").asInt() + conn_->scalar("SELECT COUNT(*) FROM VCA1").asInt(), 1);
    EXPECT_EQ(balance(11, "VBU14"), money("-100"));
    EXPECT_EQ(violations(), "");
}

// Workstations booking on the same few accounts at once: every posting is
// kept, places run 1, 2, ... per account in the order of the chain, and each
// balance equals its ledger.
TEST_P(RefdbLedger, ConcurrentPostingsOnSharedAccountsLoseNothing) {
    // A third account widens the random choice to keys 10, 11 and 12.
    conn_->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, BEP06B) VALUES (12, 3, '202400000012', 1, 1, 0)");
    // Each desk runs 40 transactions, and each transaction writes one bill and one consumption.
    constexpr int kThreads = 4, kEach = 40;
    std::vector<std::thread> desks;
    std::vector<std::string> failures(kThreads);
    for (int t = 0; t < kThreads; ++t)
        desks.emplace_back([&, t] {
            try {
                Connection c(db_.connectionString());
                c.open();
                // Each desk is seeded with its own number, so the accounts picked are the same on
                // every run.
                std::minstd_rand pick(static_cast<unsigned>(t + 1));
                for (int i = 0; i < kEach; ++i) {
                    const std::int64_t account = 10 + static_cast<std::int64_t>(pick() % 3);
                    // The dialect helper opens a write transaction, so each top-up and its
                    // consumption are committed together.
                    c.exec(db::beginWrite(c));
                    BillEntry topUp;
                    topUp.account = account;
                    topUp.basic = money("10");
                    postBill(c, topUp);
                    ConsumptionEntry take;
                    take.account = account;
                    take.basic = money("2.5");
                    postConsumption(c, take);
                    c.exec("COMMIT");
                }
            } catch (const std::exception& e) {
                // The failure message is stored rather than thrown out of the thread, then checked
                // after join.
                failures[static_cast<std::size_t>(t)] = e.what();
            }
        });
    for (auto& d : desks) d.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
    const std::int64_t rows =
        conn_->scalar("SELECT COUNT(*) FROM VBL1").asInt() + conn_->scalar("SELECT COUNT(*) FROM VCA1").asInt();
    // 2 rows × 4 desks × 40 transactions = 320 rows.
    EXPECT_EQ(rows, 2 * kThreads * kEach);
    Currency total;
    for (std::int64_t a : {10, 11, 12}) total += balance(a, "VBU14");
    // Each transaction adds a net 10 - 2.5 = 7.5, so 160 transactions give a total of 1200 across
    // the three accounts.
    EXPECT_EQ(total, money("7.5") * (kThreads * kEach));
    // The check confirms that places run without gaps and the seals chain, whatever order the
    // desks committed in.
    EXPECT_EQ(violations(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, RefdbLedger, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
