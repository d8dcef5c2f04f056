// Posting many entries in one call writes exactly what posting them one by
// one writes (keys, places, balances, seals), refuses as a single post would
// and then writes nothing, and holds up against desks posting at once.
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

Currency money(const char* text) { return Currency::parse(text); }

// A database with three accounts: 10 (no credit), 11 (credit limit 100) and
// 12, which already has two sealed ledger rows.
struct Ledger {
    explicit Ledger(Engine engine) : db(engine) {
        if (!db.ok()) return;
        createDatabase(db.target());
        conn = db.open();
        conn->setServerClock(&clock);
        conn->exec("INSERT INTO VAA1 (VAA01, VAA05) VALUES (3, '赵六')");
        conn->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, BEP06B) VALUES (10, 3, '202400000010', 1, 1, 0),"
                   " (11, NULL, '202400000011', 1, 1, 100), (12, 3, '202400000012', 1, 1, 0)");
        BillEntry open;
        open.account = 12;
        open.basic = money("80");
        open.when = DateTime::fromParts({2024, 5, 1, 9, 0, 0});
        postBill(*conn, open);
        ConsumptionEntry use;
        use.account = 12;
        use.basic = money("30.5");
        use.when = DateTime::fromParts({2024, 5, 2, 9, 0, 0});
        postConsumption(*conn, use);
    }

    // Everything the ledger writer writes, as text.
    std::string contents() {
        std::string out;
        for (const char* sql : {"SELECT * FROM VBL1 ORDER BY VBL01", "SELECT * FROM VCA1 ORDER BY VCA01",
                                "SELECT * FROM LedgerHead ORDER BY VBU01",
                                "SELECT VBU01, VBU12, VBU13, VBU14, VBU15, VBU16, VBU17, VBU30 FROM VBU1 ORDER BY VBU01"}) {
            RowSet r = conn->select(sql);
            for (const auto& row : r.rows) {
                for (std::size_t c = 0; c < row.size(); ++c)
                    out += r.fields[c].name + "=" + (row[c].isNull() ? "<null>" : row[c].asString()) + ";";
                out += "\n";
            }
            out += "--\n";
        }
        return out;
    }
    std::string violations() {
        std::string out;
        for (const auto& v : checkDatabase(*conn)) out += v.line() + "\n";
        return out;
    }

    EngineDb db;
    FixedClock clock{DateTime::fromParts({2024, 6, 3, 14, 25, 7})};
    std::unique_ptr<Connection> conn;
};

// Entries that take every path: several on one account, bills and
// consumption in turn, the credit limit, negative amounts, fractions of a
// cent, and texts the seal must quote alike on both engines.
std::vector<LedgerEntry> mixedEntries() {
    std::vector<LedgerEntry> out;
    BillEntry issue;
    issue.account = 10;
    issue.card = 7;
    issue.basic = money("500");
    issue.gift = money("50.0001");
    issue.deposit = money("20");
    issue.points = money("3");
    issue.payMethod = "现金";
    issue.payClass = "01";
    issue.memo = "it's a \"memo\" with a back\\slash\nand a line";
    issue.employeeId = 5;
    issue.employeeNo = "O'Neil\\";
    issue.employeeName = "张三";
    issue.orderNo = "WX\\20240603";
    issue.terminalRecord = 42;
    issue.when = DateTime::fromParts({2024, 6, 3, 9, 15, 30});
    out.emplace_back(issue);

    ConsumptionEntry charge;
    charge.account = 10;
    charge.card = 7;
    charge.charge = 901;
    charge.type = 3;
    charge.basic = money("120.55");
    charge.gift = money("10");
    charge.points = money("12");
    charge.employeeId = 6;
    charge.employeeName = "李'四\\";
    charge.memo = "挂号";
    charge.when = DateTime::fromParts({2024, 6, 3, 10, 0, 0});
    out.emplace_back(charge);

    BillEntry credit;  // uses the credit limit
    credit.account = 11;
    credit.basic = money("-99.9999");
    credit.type = 4;
    credit.number = "RT'0001";
    credit.receipt = "R1";
    out.emplace_back(credit);  // no time: the server's

    BillEntry toTwelve;
    toTwelve.account = 12;
    toTwelve.basic = money("0.0001");
    toTwelve.returns = 1;
    toTwelve.kind = 6;
    toTwelve.depositMemo = "押金:0.00";
    toTwelve.when = DateTime::fromParts({2024, 6, 3, 11, 0, 0});
    out.emplace_back(toTwelve);

    ConsumptionEntry back = charge;  // the charge refunded
    back.status = 1;
    back.basic = -charge.basic;
    back.gift = -charge.gift;
    back.points = -charge.points;
    back.when = DateTime::fromParts({2024, 6, 3, 12, 0, 0});
    out.emplace_back(back);

    BillEntry refund;
    refund.account = 10;
    refund.type = 4;
    refund.basic = money("-100");
    refund.gift = money("-50.0001");
    refund.when = DateTime::fromParts({2024, 6, 3, 13, 0, 0});
    out.emplace_back(refund);
    return out;
}

void postOneByOne(Connection& conn, const std::vector<LedgerEntry>& entries, std::vector<Posted>* posted = nullptr) {
    for (const LedgerEntry& e : entries) {
        Posted p = std::holds_alternative<BillEntry>(e) ? postBill(conn, std::get<BillEntry>(e))
                                                        : postConsumption(conn, std::get<ConsumptionEntry>(e));
        if (posted) posted->push_back(p);
    }
}

class RefdbLedgerBatch : public ::testing::TestWithParam<Engine> {};

TEST_P(RefdbLedgerBatch, WritesWhatPostingOneByOneWrites) {
    Ledger single(GetParam()), batch(GetParam());
    if (!single.db.ok()) GTEST_SKIP() << single.db.reason();
    const std::vector<LedgerEntry> entries = mixedEntries();

    std::vector<Posted> one;
    postOneByOne(*single.conn, entries, &one);
    const std::vector<Posted> many = postLedger(*batch.conn, entries);

    ASSERT_EQ(many.size(), one.size());
    for (std::size_t k = 0; k < one.size(); ++k) {
        EXPECT_EQ(many[k].id, one[k].id) << k;
        EXPECT_EQ(many[k].number, one[k].number) << k;
        EXPECT_EQ(many[k].ledgerNo, one[k].ledgerNo) << k;
    }
    EXPECT_EQ(one[0].ledgerNo, 1);
    EXPECT_EQ(one[3].ledgerNo, 3);  // after account 12's two rows
    EXPECT_EQ(one[5].ledgerNo, 4);
    const std::string written = single.contents();
    EXPECT_EQ(batch.contents(), written);
    EXPECT_NE(written.find("LedgerMac="), std::string::npos);
    // The check recomputes every seal from the stored rows with the engine's
    // own quoting: the writer's canonical text must be the same.
    EXPECT_EQ(single.violations(), "");
    EXPECT_EQ(batch.violations(), "");

    // Bills only, through postBills, continue both ledgers alike (account 11
    // has used its credit limit).
    std::vector<BillEntry> bills;
    for (const LedgerEntry& e : entries)
        if (std::holds_alternative<BillEntry>(e) && std::get<BillEntry>(e).account != 11)
            bills.push_back(std::get<BillEntry>(e));
    for (const BillEntry& b : bills) postBill(*single.conn, b);
    postBills(*batch.conn, bills);
    EXPECT_EQ(batch.contents(), single.contents());
    EXPECT_EQ(batch.violations(), "");
}

// A refusal anywhere in a batch refuses all of it with the message posting
// one by one gives at that entry, and nothing is written.
TEST_P(RefdbLedgerBatch, RefusesAsOnePostWouldAndWritesNothing) {
    Ledger l(GetParam());
    if (!l.db.ok()) GTEST_SKIP() << l.db.reason();
    struct Case {
        const char* name;
        std::int64_t account;
        const char* basic;
        const char* gift;
        const char* deposit;
        const char* message;
    };
    const Case cases[] = {
        {"basic below the credit limit", 11, "-100.01", "0", "0", "基本账户余额不足。"},
        {"basic after earlier rows of the batch", 10, "-480", "0", "0", "基本账户余额不足。"},
        {"gift", 12, "0", "-0.01", "0", "赠送账户余额不足。"},
        {"deposit", 10, "0", "0", "-20.01", "押金余额不足。"},
        {"no such account", 99, "1", "0", "0", "会员帐户99已被删除或从未建立。"},
    };
    const std::string before = l.contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BillEntry> bills;
        BillEntry in;
        in.account = 10;
        in.basic = money("400");
        in.deposit = money("20");
        bills.push_back(in);
        BillEntry out;
        out.account = 10;
        out.basic = money("-50");
        bills.push_back(out);
        BillEntry bad;
        bad.account = c.account;
        bad.basic = money(c.basic);
        bad.gift = money(c.gift);
        bad.deposit = money(c.deposit);
        bills.push_back(bad);
        BillEntry after;
        after.account = 11;
        after.basic = money("5");
        bills.push_back(after);
        try {
            postBills(*l.conn, bills);
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(l.contents(), before);
    }
    EXPECT_EQ(l.violations(), "");
}

// Desks posting batches and single rows on the same accounts at once: every
// row is kept, places run on without gaps and the seals chain. Batches lock
// their accounts in key order, so that two never wait on each other; a desk
// posting one by one keeps to one account per transaction.
TEST_P(RefdbLedgerBatch, ConcurrentBatchesOnSharedAccountsLoseNothing) {
    Ledger l(GetParam());
    if (!l.db.ok()) GTEST_SKIP() << l.db.reason();
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> desks;
    std::vector<std::string> failures(kThreads);
    for (int t = 0; t < kThreads; ++t)
        desks.emplace_back([&, t] {
            try {
                Connection c(l.db.connectionString());
                c.open();
                std::minstd_rand pick(static_cast<unsigned>(t + 1));
                for (int i = 0; i < kEach; ++i) {
                    c.exec(db::beginWrite(c));
                    std::vector<LedgerEntry> entries;
                    const std::int64_t only = 10 + static_cast<std::int64_t>(pick() % 3);
                    for (int k = 0; k < 3; ++k) {
                        BillEntry topUp;
                        topUp.account = t % 2 == 0 ? 10 + static_cast<std::int64_t>(pick() % 3) : only;
                        topUp.basic = money("10");
                        entries.emplace_back(topUp);
                        ConsumptionEntry take;
                        take.account = topUp.account;
                        take.basic = money("2.5");
                        entries.emplace_back(take);
                    }
                    if (t % 2 == 0) {
                        postLedger(c, entries);
                    } else {
                        postOneByOne(c, entries);
                    }
                    c.exec("COMMIT");
                }
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(t)] = e.what();
            }
        });
    for (auto& d : desks) d.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
    const std::int64_t rows =
        l.conn->scalar("SELECT COUNT(*) FROM VBL1").asInt() + l.conn->scalar("SELECT COUNT(*) FROM VCA1").asInt();
    EXPECT_EQ(rows, 2 + 6 * kThreads * kEach);
    const Currency total = l.conn->scalar("SELECT SUM(VBU14) FROM VBU1 WHERE VBU01 IN (10, 11, 12)").asCurrency();
    EXPECT_EQ(total, money("49.5") + money("22.5") * (kThreads * kEach));
    EXPECT_EQ(l.violations(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, RefdbLedgerBatch, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
