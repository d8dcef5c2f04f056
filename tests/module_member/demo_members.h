#pragma once
// The member screen's tests run on demo members: 60 patients whose world ends on
// 2024-06-03, their bills sealed into the ledger with the host's site secret.
#include "refdb/demo_data.h"
#include "refdb/ledger_seal.h"
#include "support/screen_fixture.h"

namespace ks::test {

class DemoMembersFixture : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        ks::refdb::setLedgerSecret("settings-site-secret");
        ks::refdb::DemoOptions options;
        options.today = ks::DateTime::fromDate(2024, 6, 3);
        ks::refdb::generateDemoData(host->core().db().connection(), 60, options);
    }
    void TearDown() override {
        ks::refdb::clearLedgerSecret();
        ScreenFixture::TearDown();
    }
};

}  // namespace ks::test
