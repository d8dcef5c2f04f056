// The sealed ledger: the schema refuses replacing and re-inserting ledger
// rows, and the check finds every change a person can make with plain SQL on
// the file without the site secret, even after taking the triggers away and
// making every balance and sum agree again.
#include <gtest/gtest.h>

#include "base/error.h"
#include "refdb/check.h"
#include "refdb/ledger.h"
#include "refdb/ledger_seal.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::ScratchDb;

// Parses decimal text into a Currency, so each case can write its amounts as plain literals.
Currency money(const char* text) { return Currency::parse(text); }

// Joins each violation's line with a trailing newline, so a clean database gives the empty string
// and a test can either compare the whole report or search it for one line.
std::string lines(const std::vector<Violation>& v) {
    std::string out;
    for (const auto& x : v) out += x.line() + "\n";
    return out;
}

// Each test gets a fresh scratch file holding two accounts with sealed ledgers: account 10 has
// five rows and account 11 has one.
class RefdbLedgerSeal : public ::testing::Test {
protected:
    // The secret must be set before anything is posted, because the seals are computed with it;
    // the last test shows that postBill throws when no secret is set.
    void SetUp() override {
        setLedgerSecret(test::kTestSiteSecret);
        createDatabase(db_.path());
        conn_ = db_.open();
        conn_->exec("INSERT INTO VAA1 (VAA01, VAA05) VALUES (3, '赵六')");
        // Both accounts point at the VAA1 row inserted just above. BEP06B is left unset here,
        // unlike the other ledger fixtures.
        conn_->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21) VALUES (10, 3, '202400000010', 1, 1),"
                    " (11, 3, '202400000011', 1, 1)");
        // Account 10: places 1 bill, 2 consumption, 3 bill, 4 consumption, 5 bill.
        bill(10, "500", "50", "20");
        // After these five postings account 10 holds basic 500 - 120.55 - 100 - 30 + 200 = 449.45,
        // gift 50 - 10 + 20 = 60 and deposit 20. The "gift balance ... 60.00" case below relies on
        // these numbers.
        consume(10, "120.55", "10", "12");
        bill(10, "-100", "0", "0");
        consume(10, "30", "0", "3");
        bill(10, "200", "20", "0");
        bill(11, "80", "0", "0");
        // Every tampering case assumes the untouched ledger reports nothing, so any line found
        // later can only come from the change made in that case.
        ASSERT_EQ(lines(checkDatabase(*conn_)), "");
    }
    // The three amounts are passed as text and parsed. Fields that are not set keep their
    // defaults.
    void bill(std::int64_t account, const char* basic, const char* gift, const char* deposit) {
        BillEntry b;
        b.account = account;
        b.basic = money(basic);
        b.gift = money(gift);
        b.deposit = money(deposit);
        b.payMethod = "现金";
        postBill(*conn_, b);
    }
    // Unlike bill, the third amount here is points, not deposit, and the row goes to VCA1 rather
    // than VBL1.
    void consume(std::int64_t account, const char* basic, const char* gift, const char* points) {
        ConsumptionEntry c;
        c.account = account;
        c.basic = money(basic);
        c.gift = money(gift);
        c.points = money(points);
        postConsumption(*conn_, c);
    }
    // What a person with the file can do: take the triggers away, change
    // rows, and put the triggers back as they were.
    void tamper(const std::string& sql) {
        // Both the name and the full CREATE text of each trigger are read before anything is
        // dropped, so the triggers can be re-created exactly as they were.
        RowSet triggers = conn_->select("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('VBL1', 'VCA1')");
        for (const auto& t : triggers.rows) conn_->execScript("DROP TRIGGER " + t[0].asString());
        // execScript is used because one case may hold several semicolon-separated statements, all
        // of which run while no trigger is in place.
        conn_->execScript(sql);
        // With the triggers restored, the schema looks untouched, so only the seals and the
        // balance checks can reveal what was done.
        for (const auto& t : triggers.rows) conn_->execScript(t[1].asString());
    }
    // Looks up the VBL1 key of the bill at a given place in an account's ledger. Place 1 of
    // account 10 is the first bill posted in SetUp.
    std::int64_t billAt(std::int64_t account, int place) {
        return conn_->scalar("SELECT VBL01 FROM VBL1 WHERE VBU01 = ? AND LedgerNo = ?", {account, place}).asInt();
    }

    // The file behind ScratchDb is queried through sqlite_master, and the tampering test copies it
    // whole.
    ScratchDb db_;
    std::unique_ptr<Connection> conn_;
};

// The triggers stay in place here, so each statement must throw. REPLACE, INSERT OR REPLACE and ON
// CONFLICT DO UPDATE are included because they change a row without a plain UPDATE.
TEST_F(RefdbLedgerSeal, TheSchemaRefusesReplacingReinsertingAndChangingSealedRows) {
    // This is the key of account 10's first bill, substituted wherever a statement says {B}.
    const std::string first = std::to_string(billAt(10, 1));
    const char* refused[] = {
        "INSERT OR REPLACE INTO VBL1 (VBL01, VBU01, LedgerNo, VBL02, VBL13, VBU14, VBU15, VBU16, VBU30)"
        " VALUES ({B}, 10, 1, 'X', 900, 900, 50, 20, 0)",
        "REPLACE INTO VBL1 (VBL01, VBU01, LedgerNo, VBL02, VBU14, VBU15, VBU16, VBU30) VALUES (999, 10, 1, 'X', 0, 0, 0, 0)",
        "INSERT INTO VCA1 (VBU01, LedgerNo, VCA07, VBU14, VBU15, VBU16, VBU30) VALUES (10, 3, 1, 0, 0, 0, 0)",
        "INSERT OR REPLACE INTO VCA1 (VCA01, VBU01, LedgerNo, VCA07, VBU14, VBU15, VBU16, VBU30)"
        " SELECT VCA01, VBU01, LedgerNo, VCA07, 0, 0, 0, 0 FROM VCA1 WHERE VBU01 = 10 AND LedgerNo = 2",
        "INSERT INTO VBL1 (VBL01, VBU01, LedgerNo, VBL02, VBU14, VBU15, VBU16, VBU30) VALUES ({B}, 10, 1, 'X', 0, 0, 0, 0)"
        " ON CONFLICT (VBL01) DO UPDATE SET VBL14 = 'forged'",
        "UPDATE VBL1 SET VBL19 = '2020-01-01 00:00:00' WHERE VBL01 = {B}",
        "UPDATE VBL1 SET LedgerMac = NULL WHERE VBL01 = {B}",
        "UPDATE VCA1 SET BCE03 = 'forged' WHERE VBU01 = 10",
        "DELETE FROM VBL1 WHERE VBL01 = {B}",
    };
    // Each statement is taken by value so its placeholder can be replaced in a copy while the
    // array stays unchanged.
    for (std::string sql : refused) {
        // The search is repeated after each replace, so every {B} in the statement is filled in.
        for (std::size_t p; (p = sql.find("{B}")) != std::string::npos;) sql.replace(p, 3, first);
        SCOPED_TRACE(sql);
        EXPECT_THROW(conn_->exec(sql), Error);
    }
    // Memo texts stay correctable without breaking the seal.
    conn_->exec("UPDATE VBL1 SET VBL12 = '更正的备注', VBL03 = 'R1' WHERE VBL01 = ?", {billAt(10, 1)});
    // These columns can be changed with the triggers in place, and the check that follows still
    // passes, so the seal does not cover them.
    conn_->exec("UPDATE VCA1 SET VCA09 = 1, VCA19 = '已退' WHERE VBU01 = 10 AND LedgerNo = 2");
    EXPECT_EQ(lines(checkDatabase(*conn_)), "");
}

// Each case runs on a fresh copy of the sealed file, so no case sees another case's changes.
TEST_F(RefdbLedgerSeal, CheckFindsEveryKindOfTamperingWithPlainSql) {
    struct Case {
        const char* what;
        const char* sql;
        // A case passes if any reported line contains this text, so other lines may be reported
        // alongside it.
        const char* expected;  // part of one reported line
    };
    // Worked numbers behind the cases. Bill 5 added basic 200 and gift 20, so subtracting those
    // puts the balances back to their values after place 4. Account 11's only row was 80, so once
    // its ledger is gone the check compares 80.00 against 0.00. Adding 1 to the gift balance of 60
    // gives 61.00 against the last row's 60.00. Moving a row from place 5 to place 7 leaves its
    // chain still saying 5.
    const Case cases[] = {
        {"an amount rewritten with every balance and sum made to agree",
         "UPDATE VBL1 SET VBL13 = VBL13 + 100 WHERE VBU01 = 10 AND LedgerNo = 1;"
         "UPDATE VBL1 SET VBU14 = VBU14 + 100 WHERE VBU01 = 10;"
         "UPDATE VCA1 SET VBU14 = VBU14 + 100 WHERE VBU01 = 10;"
         "UPDATE VBU1 SET VBU14 = VBU14 + 100, VBU12 = VBU12 + 100 WHERE VBU01 = 10;",
         "(VBU01=10): ledger row was rewritten"},
        {"a bill replaced by INSERT OR REPLACE, keeping its digest",
         "INSERT OR REPLACE INTO VBL1 SELECT VBL01, VBU01, VAA01, VCB01, LedgerNo, VBL01A, VBL02, VBL03, VBL04, VBL05,"
         " VBL11, VBL12, VBL12C, VBL13, VBL13A, VBL13B, VBL13C, '微信', VBL15, VBL18, VBL19, BCE01, BCE02, BCE03,"
         " FAF01, VBU14, VBU15, VBU16, VBU30, LedgerPrev, LedgerMac FROM VBL1 WHERE VBU01 = 10 AND LedgerNo = 3;",
         "(VBU01=10): ledger row was rewritten"},
        {"a consumption moved to another account",
         "UPDATE VCA1 SET VBU01 = 11, LedgerNo = 2 WHERE VBU01 = 10 AND LedgerNo = 4;",
         "(VBU01=11): ledger row was inserted"},
        {"a row removed from the middle",
         "DELETE FROM VBL1 WHERE VBU01 = 10 AND LedgerNo = 3;",
         "(VBU01=10): the ledger row before it was removed"},
        {"the last row removed, the balances set back",
         "DELETE FROM VBL1 WHERE VBU01 = 10 AND LedgerNo = 5;"
         "UPDATE VBU1 SET VBU14 = VBU14 - 200, VBU15 = VBU15 - 20, VBU12 = VBU12 - 200, VBU13 = VBU13 - 20"
         " WHERE VBU01 = 10;",
         "LedgerHead VBU01=10: ledger rows were removed at the end"},
        {"the last row and the head moved back one place",
         "DELETE FROM VBL1 WHERE VBU01 = 10 AND LedgerNo = 5;"
         "UPDATE VBU1 SET VBU14 = VBU14 - 200, VBU15 = VBU15 - 20, VBU12 = VBU12 - 200, VBU13 = VBU13 - 20"
         " WHERE VBU01 = 10;"
         "UPDATE LedgerHead SET LedgerNo = 4, LedgerMac = (SELECT LedgerMac FROM VCA1 WHERE VBU01 = 10 AND LedgerNo = 4)"
         " WHERE VBU01 = 10;",
         "LedgerHead VBU01=10: head record was rewritten"},
        {"a whole ledger and its head removed, the account left with its balances",
         "DELETE FROM VBL1 WHERE VBU01 = 11; DELETE FROM LedgerHead WHERE VBU01 = 11;",
         "VBU1 VBU01=11: basic balance VBU14 80.00 differs from its last ledger row 0.00"},
        {"the head removed", "DELETE FROM LedgerHead WHERE VBU01 = 10;",
         "LedgerHead VBU01=10: account has ledger rows but no sealed head record"},
        {"a row appended with balances and sums made to agree",
         "INSERT INTO VBL1 (VBL01, VBU01, LedgerNo, VBL02, VBL13, VBU14, VBU15, VBU16, VBU30, LedgerMac)"
         " SELECT 900, 10, 6, 'YJ0000000900', 1000, VBU14 + 1000, VBU15, VBU16, VBU30,"
         " (SELECT LedgerMac FROM LedgerHead WHERE VBU01 = 10) FROM VBU1 WHERE VBU01 = 10;"
         "UPDATE VBU1 SET VBU14 = VBU14 + 1000, VBU12 = VBU12 + 1000 WHERE VBU01 = 10;",
         "VBL1 VBL01=900 (VBU01=10): ledger row was inserted"},
        {"a sealed row copied into another account",
         "INSERT INTO VBL1 SELECT 901, 11, VAA01, VCB01, 2, VBL01A, VBL02, VBL03, VBL04, VBL05, VBL11, VBL12, VBL12C,"
         " VBL13, VBL13A, VBL13B, VBL13C, VBL14, VBL15, VBL18, VBL19, BCE01, BCE02, BCE03, FAF01, VBU14, VBU15, VBU16,"
         " VBU30, LedgerPrev, LedgerMac FROM VBL1 WHERE VBU01 = 10 AND LedgerNo = 1;",
         "VBL1 VBL01=901 (VBU01=11)"},
        {"a row's digest taken away", "UPDATE VCA1 SET LedgerMac = NULL WHERE VBU01 = 10 AND LedgerNo = 2;",
         "(VBU01=10): ledger row has no digest"},
        {"two rows swapped in place",
         "UPDATE VCA1 SET LedgerNo = -1 WHERE VBU01 = 10 AND LedgerNo = 2;"
         "UPDATE VCA1 SET LedgerNo = 2 WHERE VBU01 = 10 AND LedgerNo = 4;"
         "UPDATE VCA1 SET LedgerNo = 4 WHERE VBU01 = 10 AND LedgerNo = -1;",
         "(VBU01=10): ledger row is out of sequence"},
        {"a row's place moved past a gap", "UPDATE VBL1 SET LedgerNo = 7 WHERE VBU01 = 10 AND LedgerNo = 5;",
         "(VBU01=10): ledger row is out of sequence: place 7, its digest chain puts it at place 5"},
        {"the gift balance moved off the last row",
         "UPDATE VBU1 SET VBU15 = VBU15 + 1, VBU13 = VBU13 + 1 WHERE VBU01 = 10;",
         "VBU1 VBU01=10: gift balance VBU15 61.00 differs from its last ledger row 60.00"},
    };
    // The untouched file is kept beside the scratch file and restored before each case.
    const std::string pristine = db_.path() + ".pristine";
    // The connection is closed before copying, so the copy is taken while no connection has the
    // file open.
    conn_.reset();
    std::filesystem::copy_file(db_.path(), pristine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pristine copy overwrites the scratch file, undoing the previous case's changes
        // before this one runs.
        std::filesystem::copy_file(pristine, db_.path(), std::filesystem::copy_options::overwrite_existing);
        conn_ = db_.open();
        // The tampering runs with the triggers dropped and then put back, as described for the
        // helper.
        tamper(c.sql);
        const std::string found = lines(checkDatabase(*conn_));
        // The full report is printed on failure, so a missing or unexpected line can be seen at
        // once.
        EXPECT_NE(found.find(c.expected), std::string::npos) << found;
        // The connection is closed again so the next case can overwrite the file.
        conn_.reset();
    }
}

TEST_F(RefdbLedgerSeal, AnotherSecretVerifiesNothingAndNoSecretIsSaid) {
    // Every stored seal was made with the test secret, so under another secret none of them
    // verifies. The check therefore reports both a ledger row of account 10 and account 11's head
    // record as rewritten.
    setLedgerSecret("another-site-secret");
    std::string found = lines(checkDatabase(*conn_));
    EXPECT_NE(found.find("VBL1 VBL01=" + std::to_string(billAt(10, 1)) + " (VBU01=10): ledger row was rewritten"),
              std::string::npos)
        << found;
    EXPECT_NE(found.find("LedgerHead VBU01=11: head record was rewritten"), std::string::npos) << found;

    // With no secret set, the check gives one summary line saying the digests were not verified,
    // instead of reporting each row.
    clearLedgerSecret();
    EXPECT_EQ(lines(checkDatabase(*conn_)), "ledger: digests not verified: the site secret is not available\n");
    BillEntry b;
    b.account = 10;
    b.basic = money("1");
    // Posting also needs the secret, because a new row cannot be sealed without it.
    EXPECT_THROW(postBill(*conn_, b), Error);
    // setLedgerSecret takes no connection, so the secret is set for everything after this test,
    // not just this database. Putting the test secret back leaves the same secret the fixture
    // uses.
    setLedgerSecret(test::kTestSiteSecret);
}

}  // namespace
}  // namespace ks::refdb
