#pragma once
// The member screen's tests run on demo members: 60 patients whose world ends on
// 2024-06-03, their bills sealed into the ledger with the host's site secret.
#include <string>
#include <vector>

#include "refdb/check.h"
#include "refdb/demo_data.h"
#include "refdb/ledger_seal.h"
#include "support/screen_fixture.h"

namespace ks::test {

class DemoMembersFixture : public ScreenFixture {
protected:
    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const ShownBox& b : boxes) out.push_back(b.text);
        return out;
    }
    // What "kestrel check" would report on the database, a line each; empty when clean.
    std::string violations() {
        std::string out;
        for (const auto& v : ks::refdb::checkDatabase(host->core().db().connection())) out += v.line() + "\n";
        return out;
    }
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
