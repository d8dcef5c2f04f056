// The lock on wrong account passwords, on both engines: five wrong in a row
// within ten minutes lock the account id for ten minutes, for every desk; a
// right password starts the count again.
#include <gtest/gtest.h>

#include "refdb/password_procedures.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::EngineDb;

constexpr const char* kAttempt = "Exec Customer_Password_Attempt :VBU01 , :Passed , :Locked out";
constexpr int kAsk = -1, kWrong = 0, kRight = 1;

class RefdbPasswordLock : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (!db_.ok()) GTEST_SKIP() << db_.reason();
        createDatabase(db_.target());
        clock_.set(DateTime::parse("2024-03-15 10:00:00"));
        desk1_ = db_.open();
        desk2_ = db_.open();
        desk1_->setServerClock(&clock_);
        desk2_->setServerClock(&clock_);
    }

    // Locked as the procedure answers it.
    bool attempt(long long account, int passed, Connection* desk = nullptr) {
        Parameters params;
        params.add("VBU01").setValue(Value(account));
        params.add("Passed").setValue(Value(passed));
        Parameter& locked = params.add("Locked");
        locked.setValue(Value(0));
        locked.setDirection(ParamDirection::Output);
        (desk ? *desk : *desk1_).execute(kAttempt, &params, false);
        return params.find("Locked")->value().asInt() != 0;
    }
    void minutes(int n) { clock_.advanceMs(std::int64_t{n} * 60 * 1000); }

    EngineDb db_{GetParam()};
    FixedClock clock_;
    std::unique_ptr<Connection> desk1_, desk2_;
};

TEST_P(RefdbPasswordLock, FiveWrongInARowLockTheAccountForTenMinutesOnEveryDesk) {
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(attempt(7, kWrong)) << i;
    EXPECT_FALSE(attempt(7, kRight));  // a right one starts the count again
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(attempt(7, kWrong, i % 2 ? desk2_.get() : nullptr)) << i;
    minutes(3);
    EXPECT_TRUE(attempt(7, kWrong, desk2_.get()));  // the fifth, from the other desk
    EXPECT_TRUE(attempt(7, kAsk));
    EXPECT_FALSE(attempt(8, kAsk));  // other accounts are not touched

    minutes(9);
    EXPECT_TRUE(attempt(7, kRight)) << "a right password does not open a lock";
    EXPECT_TRUE(attempt(7, kAsk, desk2_.get()));
    minutes(1);
    EXPECT_FALSE(attempt(7, kAsk));
    EXPECT_FALSE(attempt(7, kWrong));  // a new count after the lock
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(attempt(7, kWrong)) << i;
    EXPECT_TRUE(attempt(7, kWrong));
}

TEST_P(RefdbPasswordLock, WrongPasswordsOlderThanTenMinutesDoNotCountAndAnyIdIsCounted) {
    const long long missing = 987654;  // no account has this id: counted all the same
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(attempt(missing, kWrong)) << i;
    minutes(10);
    EXPECT_FALSE(attempt(missing, kWrong));  // the first four are out of the window
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(attempt(missing, kWrong)) << i;
    EXPECT_TRUE(attempt(missing, kWrong));
    EXPECT_EQ(desk1_->scalar("SELECT Failures FROM VBUPwdLock WHERE VBU01 = ?", {Value(missing)}).asInt(), 5);
    EXPECT_TRUE(desk1_->scalar("SELECT COUNT(*) FROM VBU1 WHERE VBU01 = ?", {Value(missing)}).asInt() == 0);
}

TEST_P(RefdbPasswordLock, AskingCountsNothingAndABadPassedValueIsRefused) {
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(attempt(9, kAsk));
    EXPECT_TRUE(desk1_->scalar("SELECT COUNT(*) FROM VBUPwdLock WHERE VBU01 = 9").asInt() == 0);
    EXPECT_THROW(attempt(9, 2), DbError);
}

INSTANTIATE_TEST_SUITE_P(Engines, RefdbPasswordLock, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
