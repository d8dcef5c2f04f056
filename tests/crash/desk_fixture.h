#pragma once
// The database the desks book on: a fresh one on the engine of the case, with
// the accounts of seedAccounts. A PostgreSQL case skips when no server is there.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "crash/booking_audit.h"
#include "refdb/database.h"
#include "refdb/refdb_test_util.h"

namespace ks::testing {

class DeskFixture : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db_ = std::make_unique<refdb::test::EngineDb>(GetParam());
        if (!db_->ok()) GTEST_SKIP() << db_->reason();
        refdb::createDatabase(db_->target());
        auto c = db_->open();
        opening_ = seedAccounts(*c);
    }

    std::unique_ptr<refdb::test::EngineDb> db_;
    std::vector<Account> opening_;  // the accounts as they were before the desks
};

}  // namespace ks::testing
