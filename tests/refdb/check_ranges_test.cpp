// The chain check reads the ledger a range of accounts at a time: whatever
// the size of the ranges it reports the same lines in the same order, also
// where a range ends between two broken accounts, for an account with rows
// but no head or a head but no rows, and for rows of accounts outside the
// keys of VBU1 (before the first and after the last).
#include <gtest/gtest.h>

#include "refdb/check.h"
#include "refdb/ledger.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::EngineDb;

std::string lines(const std::vector<Violation>& v) {
    std::string out;
    for (const auto& x : v) out += x.line() + "\n";
    return out;
}

class RefdbCheckRanges : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (!db_.ok()) GTEST_SKIP() << db_.reason();
        createDatabase(db_.target());
        conn_ = db_.open();
        conn_->exec("INSERT INTO VAA1 (VAA01, VAA05) VALUES (3, '赵六')");
        for (int account = 10; account <= 14; ++account)
            conn_->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21) VALUES (?, 3, ?, 1, 1)",
                        {account, "2024000000" + std::to_string(account)});
        for (int account : {10, 11, 11, 12, 13, 14}) {
            BillEntry b;
            b.account = account;
            b.basic = Currency::parse("50");
            b.payMethod = "现金";
            postBill(*conn_, b);
        }
    }
    // Plain SQL past the triggers and references, as a person with the
    // database's owner rights can run it.
    void tamper(const std::string& sql) {
        if (GetParam() == Engine::PostgreSQL) {
            conn_->execScript("SET session_replication_role = replica;" + sql + "SET session_replication_role = origin;");
            return;
        }
        RowSet triggers = conn_->select("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('VBL1', 'LedgerHead')");
        for (const auto& t : triggers.rows) conn_->execScript("DROP TRIGGER " + t[0].asString());
        conn_->execScript("PRAGMA foreign_keys = OFF;" + sql + "PRAGMA foreign_keys = ON;");
        for (const auto& t : triggers.rows) conn_->execScript(t[1].asString());
    }

    EngineDb db_{GetParam()};
    std::unique_ptr<Connection> conn_;
};

TEST_P(RefdbCheckRanges, EveryRangeSizeReportsTheSameLinesInOrder) {
    ASSERT_EQ(lines(checkDatabase(*conn_, 1)), "");
    tamper("UPDATE VBL1 SET VBU01 = 5 WHERE VBU01 = 10;"
           "UPDATE VBL1 SET LedgerMac = NULL WHERE VBU01 = 11 AND LedgerNo = 2;"
           "DELETE FROM LedgerHead WHERE VBU01 = 12;"
           "DELETE FROM VBL1 WHERE VBU01 = 13;"
           "UPDATE VBL1 SET VBU01 = 99 WHERE VBU01 = 14;");
    std::string expected =
        "VBU1 VBU01=10: basic balance VBU14 50.00 differs from its ledger 0.00\n"
        "VBU1 VBU01=10: basic paid in VBU12 50.00 differs from its ledger 0.00\n"
        "VBU1 VBU01=13: basic balance VBU14 50.00 differs from its ledger 0.00\n"
        "VBU1 VBU01=13: basic paid in VBU12 50.00 differs from its ledger 0.00\n"
        "VBU1 VBU01=14: basic balance VBU14 50.00 differs from its ledger 0.00\n"
        "VBU1 VBU01=14: basic paid in VBU12 50.00 differs from its ledger 0.00\n"
        "VBU1 VBU01=10: basic balance VBU14 50.00 differs from its last ledger row 0.00\n"
        "VBU1 VBU01=13: basic balance VBU14 50.00 differs from its last ledger row 0.00\n"
        "VBU1 VBU01=14: basic balance VBU14 50.00 differs from its last ledger row 0.00\n"
        "VBL1 VBL01=1 (VBU01=5): ledger row was inserted: its digest was not made by the ledger writer\n"
        "LedgerHead VBU01=5: account has ledger rows but no sealed head record\n"
        "LedgerHead VBU01=10: ledger rows were removed at the end: the sealed head is at place 1 and its row is missing\n"
        "VBL1 VBL01=3 (VBU01=11): ledger row has no digest (not written by the ledger writer)\n"
        "LedgerHead VBU01=11: ledger rows were removed at the end: the sealed head is at place 2 and its row is missing\n"
        "LedgerHead VBU01=12: account has ledger rows but no sealed head record\n"
        "LedgerHead VBU01=13: ledger rows were removed at the end: the sealed head is at place 1 and its row is missing\n"
        "LedgerHead VBU01=14: ledger rows were removed at the end: the sealed head is at place 1 and its row is missing\n"
        "VBL1 VBL01=6 (VBU01=99): ledger row was inserted: its digest was not made by the ledger writer\n"
        "LedgerHead VBU01=99: account has ledger rows but no sealed head record\n";
    if (GetParam() == Engine::SQLite)  // a server never lets a reference point nowhere
        expected += "VBL1 rowid=1: refers to a missing VBU1 row\nVBL1 rowid=6: refers to a missing VBU1 row\n";
    for (std::size_t accountsPerRead : {std::size_t{1}, std::size_t{2}, std::size_t{3}, kCheckAccountsPerRead})
        EXPECT_EQ(lines(checkDatabase(*conn_, accountsPerRead)), expected) << accountsPerRead << " accounts per read";
}

INSTANTIATE_TEST_SUITE_P(Engines, RefdbCheckRanges, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
