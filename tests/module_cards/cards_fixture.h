#pragma once
// The card stock's screens on a small stock: stock-in 1 of member cards
// VIP00001..3, stock-in 2 of stored-value cards S0000001..2 pre-charged with
// 50 (the first with a consumption of 12.5), and one card created without
// stock-in. Every stock change goes through the database's procedures, and the
// ledger check runs after every test.
#include <string>
#include <vector>

#include "db/connection.h"
#include "refdb/check.h"
#include "refdb/ledger.h"
#include "refdb/ledger_seal.h"
#include "support/screen_fixture.h"

namespace ks::test {

class CardStockFixture : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        ks::refdb::setLedgerSecret("cards-site-secret");
        stockIn("1", "VIP", "1", "3", "");
        stockIn("2", "S", "1", "2", "50");
        run("Exec Customer_Batch_CreateCards :Xml",
            "<Root><OperInfo EmpId=\"1\" EmpName=\"管理员\"/><VCB1><Ie VCB02=\"LOOSE-1\" VCB04=\"L0001\"/></VCB1></Root>");
        ks::refdb::ConsumptionEntry use;
        use.account = scalar("SELECT VBU01 FROM VCB1 WHERE VCB04 = 'S0000001'").asInt();
        use.basic = ks::Currency::parse("12.5");
        use.memo = "测试消费";
        ks::refdb::postConsumption(conn(), use);
    }
    void TearDown() override {
        if (host) {
            EXPECT_EQ(violations(), "");
        }
        ks::refdb::clearLedgerSecret();
        ScreenFixture::TearDown();
    }

    ks::Connection& conn() { return host->core().db().connection(); }
    // Runs a procedure with its document as the screens do.
    void run(const std::string& statement, const std::string& xml) {
        ks::Parameters p;
        p.add("Xml").setValue(ks::Value(xml));
        conn().execute(statement, &p, false);
    }
    void stockIn(const char* type, const char* prefix, const char* from, const char* to, const char* amount) {
        ks::Parameters p;
        p.add("VER").setValue(ks::Value("2.8"));
        p.add("XML").setValue(ks::Value(std::string("<Root><OperInfo EmpId=\"1\" EmpName=\"管理员\"/><FAH1><Ie VBU07=\"") +
                                        type + "\" FAH07=\"" + prefix + "\" FAH22=\"8\" FAH08=\"" + from +
                                        "\" FAH09=\"" + to + "\" VCB17=\"9999-12-31\" ID_Format=\"1\" FAH13=\"" +
                                        amount + "\"/></FAH1></Root>"));
        p.add("State").setValue(ks::Value(0));
        conn().execute("Exec Customer_FAH1_Create :VER , :XML , :State", &p, false);
    }
    std::string violations() {
        std::string out;
        for (const auto& v : ks::refdb::checkDatabase(conn())) out += v.line() + "\n";
        return out;
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const ShownBox& b : boxes) out.push_back(b.text);
        return out;
    }
    std::string cardNumbers(const std::string& where = "1 = 1") {
        std::string out;
        for (const auto& r : rows("SELECT VCB04 FROM VCB1 WHERE " + where + " ORDER BY VCB01"))
            out += (out.empty() ? "" : " ") + r[0].asString();
        return out;
    }
};

}  // namespace ks::test
