// What follows a booked payment in the account editor, against the reference
// database (SQLite): the pre-recharge taken from the site's pre-recharge
// service (a simulated one on loopback) and confirmed after the booking, the
// recharge receipt, the report of a booked recharge whose follow-up failed, the
// negative-amount privilege, and the duplicate-patient check of an issue.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "db/procedure.h"
#include "account_editor_fixture.h"
#include "host/prepay_service_sim.h"
#include "module/frame/ks_application.h"
#include "module/member/account_password.h"
#include "module/member/mem_main.h"
#include "module/member/new_card.h"
#include "module/member/vbu1_edit.h"
#include "module/refunds/prepay_select.h"
#include "module/refunds/refund_service.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace member_after_payment_test {
using namespace ks::test;
namespace {

using Editor = ksc::Tfrm_KSRate_VBU1_Edit;
using ksc::EditorMode;
using Sim = ks::host::PrepayServiceSim;
using Strings = std::vector<std::string>;
namespace rows = ksc::editor_rows;
namespace fs = std::filesystem;

ks::Currency money(const char* text) { return ks::Currency::parse(text); }

ks::Currency amount(Editor& e, const char* row) {
    const ks::Value v = e.Row(row).value();
    return v.isNull() ? ks::Currency() : v.asCurrency();
}

class AfterPayment : public AccountEditorFixture {
protected:
    void SetUp() override {
        AccountEditorFixture::SetUp();
        const auto r = rows("SELECT MIN(u.VBU01) FROM VBU1 u WHERE u.VBU21 = 1 AND u.VBU14 > 20 AND u.VAA01 > 0");
        account_ = static_cast<int>(r.at(0).at(0).asInt());
        patient_ = static_cast<int>(scalar("SELECT VAA01 FROM VBU1 WHERE VBU01 = " + id()).asInt());
        flags_ = ksc::MemberModuleFlags();
    }
    void TearDown() override {
        ksc::MemberModuleFlags() = flags_;
        AccountEditorFixture::TearDown();
    }
    void parameter(int system, int program, int item, const std::string& value) {
        exec("DELETE FROM KsParameter WHERE SystemNo = " + std::to_string(system) + " AND ProgramNo = " +
             std::to_string(program) + " AND ParamNo = " + std::to_string(item));
        exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (" +
             std::to_string(system) + ", " + std::to_string(program) + ", " + std::to_string(item) + ", 0, 'p', '" +
             value + "')");
    }
    void useService() {
        sim_ = std::make_unique<Sim>();
        parameter(1, 116001, 38, sim_->fetchUrl());
        parameter(1, 116001, 39, sim_->confirmUrl());
    }
    // 预充值 pressed; the record list (when shown) takes its row `take` (-1: closed).
    std::string fetch(Editor& e, int take = 0) {
        if (take >= 0) {
            drive("Tfrm_PrePay", {On<ksc::Tfrm_PrePay>([take](ksc::Tfrm_PrePay& d) { d.Grid().dblClickRecord(take); })});
        }
        const std::size_t shown = boxes.size();
        userEvent([&] { e.find<ks::ui::BarItem>("btn_PrePay").click(); });
        return boxes.size() > shown ? boxes.back().text : std::string();
    }
    std::string id() const { return std::to_string(account_); }
    ks::Currency balance(const char* field) {
        return scalar(std::string("SELECT ") + field + " FROM VBU1 WHERE VBU01 = " + id()).asCurrency();
    }
    long long count(const std::string& sql) { return scalar(sql).asInt(); }
    Strings messagesSince(std::size_t from) {
        Strings out;
        for (std::size_t i = from; i < ui->messages.size(); ++i) out.push_back(ui->messages[i].text);
        return out;
    }
    fs::path receipt(int bill) { return fs::path(host->core().workFolder()) / "receipts" / ("充值-" + std::to_string(bill) + ".txt"); }

    int account_ = 0;
    int patient_ = 0;
    ksc::TMemberModuleFlags flags_;
    std::unique_ptr<Sim> sim_;
};

// The operator takes a pre-charge: its amounts (fixed), memo and introducer fill
// the section; the recharge books them, tells the service which record it was
// (its id encoded in the address) and prints the receipt of the bill.
TEST_F(AfterPayment, APreChargeTakenIsBookedConfirmedAndPrinted) {
    useService();
    sim_->addRecord(patient_, {"P&1 x", "120", "12", "首充 & 续费", "1"});
    const ks::Currency basic = balance("VBU14"), gift = balance("VBU15");
    auto e = prepared(EditorMode::Recharge, account_);
    ASSERT_TRUE(e->find<ks::ui::BarItem>("btn_PrePay").visible());
    const int introducers = e->Introducers().recordCount();
    EXPECT_EQ(fetch(*e), "");
    ASSERT_EQ(sim_->requests().size(), 1u);
    const Sim::Request asked = sim_->requests()[0];
    EXPECT_EQ(asked.method, "POST");
    EXPECT_EQ(asked.query.at("original_id"), std::to_string(patient_));
    EXPECT_EQ(asked.query.at("site"), "kestrel");
    EXPECT_EQ(amount(*e, rows::kBasicAmount), money("120"));
    EXPECT_TRUE(e->Row(rows::kBasicAmount).readOnly());
    EXPECT_EQ(amount(*e, rows::kGiftAmount), money("12"));
    EXPECT_TRUE(e->Row(rows::kGiftAmount).readOnly());
    EXPECT_EQ(e->RowText(rows::kMemo), "首充 & 续费");
    EXPECT_EQ(e->PrepayId(), "P&1 x");
    ASSERT_EQ(e->Introducers().recordCount(), introducers + 1);
    e->Introducers().last();
    EXPECT_EQ(e->Introducers().fieldValue("BCE01").asInt(), 1);

    e->SetRowText(rows::kPayMethod, "1");
    const std::size_t told = ui->messages.size();
    ASSERT_EQ(confirm(*e), "");
    EXPECT_TRUE(e->Saved() && e->Finished());
    EXPECT_EQ(balance("VBU14"), basic + money("120"));
    EXPECT_EQ(balance("VBU15"), gift + money("12"));
    EXPECT_EQ(sim_->confirmed(), Strings{"P&1 x"});
    ASSERT_EQ(sim_->requests().size(), 2u);
    EXPECT_EQ(sim_->requests()[1].method, "GET");
    EXPECT_EQ(sim_->requests()[1].path, "/prepay/confirm");
    EXPECT_EQ(messagesSince(told), Strings{"充值成功."});
    // The section starts over; the receipt names the bill.
    EXPECT_EQ(e->RowText(rows::kPayMethod), "");
    EXPECT_TRUE(amount(*e, rows::kBasicAmount).isZero());
    ASSERT_GT(e->BillId(), 0);
    EXPECT_TRUE(fs::exists(receipt(e->BillId()))) << receipt(e->BillId());
    EXPECT_EQ(violations(), "");
}

// The service fails in every way it can: the operator reads why, and neither
// the section nor the database changes.
TEST_F(AfterPayment, AFailingServiceChangesNothing) {
    useService();
    sim_->addRecord(patient_, {"P9", "80", "0", "", ""});
    parameter(1, 116001, ksc::kRefundTimeoutItem, "0.3");
    sim_->setSlowMs(1500);
    struct Case {
        Sim::Answer answer;
        const char* told;
    };
    const Case cases[] = {
        {Sim::Answer::HttpError, "连接预充值地址失败：Internal Server Error"},
        {Sim::Answer::Garbage, "获取预充值失败。<html>oops"},
        {Sim::Answer::Slow, "连接预充值地址失败："},
    };
    const long long bills = count("SELECT COUNT(*) FROM VBL1");
    for (const Case& c : cases) {
        auto e = prepared(EditorMode::Recharge, account_);
        sim_->script({c.answer});
        const std::string told = fetch(*e, -1);
        EXPECT_EQ(told.rfind(c.told, 0), 0u) << told;
        EXPECT_TRUE(amount(*e, rows::kBasicAmount).isZero());
        EXPECT_FALSE(e->Row(rows::kBasicAmount).readOnly());
        EXPECT_EQ(e->PrepayId(), "");
    }
    // No record for the member: said so; a list closed without a choice takes nothing.
    {
        auto e = prepared(EditorMode::Recharge, account_);
        const auto other = rows("SELECT VAA01 FROM VAA1 WHERE VAA01 <> " + std::to_string(patient_) + " LIMIT 1");
        e->Account().edit();
        e->Account().setFieldValue("VAA01", other.at(0).at(0));
        EXPECT_EQ(fetch(*e, -1), "没有可用的预充值记录。");
    }
    {
        auto e = prepared(EditorMode::Recharge, account_);
        drive("Tfrm_PrePay", {On<ksc::Tfrm_PrePay>([](ksc::Tfrm_PrePay& d) { d.close(); })});
        userEvent([&] { e->find<ks::ui::BarItem>("btn_PrePay").click(); });
        EXPECT_TRUE(amount(*e, rows::kBasicAmount).isZero());
        EXPECT_EQ(e->PrepayId(), "");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1"), bills);
    EXPECT_TRUE(sim_->confirmed().empty());
}

// The recharge is booked but the service cannot be told: the screen stays open
// with the failure; a retry books nothing twice and tells the service. Closed
// instead, the screen says once that the recharge was stored without receipt.
TEST_F(AfterPayment, AConfirmationThatFailsAfterTheBookingIsReported) {
    useService();
    sim_->addRecord(patient_, {"P7", "30", "0", "", ""});
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "close");
        sim_->addRecord(patient_, {retry ? "P7" : "P8", "30", "0", "", ""});
        const ks::Currency basic = balance("VBU14");
        auto e = prepared(EditorMode::Recharge, account_);
        ASSERT_EQ(fetch(*e), "");
        e->SetRowText(rows::kPayMethod, "1");
        sim_->script({Sim::Answer::HttpError});
        EXPECT_EQ(confirm(*e), "连接预充值确认地址失败：Internal Server Error");
        EXPECT_TRUE(e->Saved());
        EXPECT_FALSE(e->Finished());
        EXPECT_EQ(balance("VBU14"), basic + money("30"));
        const std::size_t shown = boxes.size();
        if (retry) {
            EXPECT_EQ(confirm(*e), "");
            EXPECT_TRUE(e->Finished());
            EXPECT_EQ(balance("VBU14"), basic + money("30")) << "booked once";
            EXPECT_EQ(sim_->confirmed(), Strings{"P7"});
            e->close();
            EXPECT_EQ(boxes.size(), shown) << "nothing to report";
        } else {
            EXPECT_TRUE(e->close());
            ASSERT_EQ(boxes.size(), shown + 1);
            EXPECT_EQ(boxes.back().text, "当前充值记录保存成功，打印失败，请到会员管理界面补打小票 .");
        }
    }
    EXPECT_EQ(violations(), "");
}

// A recharge for a patient with pending bills offers to settle them from the
// account (module parameter 35); a No leaves them, a Yes settles them, and a
// settlement that fails is shown without undoing the recharge.
TEST_F(AfterPayment, PendingBillsAreSettledWhenTheOperatorAgrees) {
    const auto found = rows("SELECT u.VBU01, u.VAA01 FROM VAI1 v JOIN VBU1 u ON u.VAA01 = v.VAA01 AND u.VBU21 = 1"
                            " WHERE v.VAI22 = 0 ORDER BY u.VBU01 LIMIT 1");
    ASSERT_EQ(found.size(), 1u) << "demo data with a pending bill";
    const int account = static_cast<int>(found[0][0].asInt());
    const std::string patient = found[0][1].asString();
    parameter(1, 116001, 19, "2");
    parameter(1, 116001, 35, "1");
    const std::string pending = "SELECT COUNT(*) FROM VAI1 WHERE VAI22 = 0 AND VAA01 = " + patient;
    const long long before = count(pending);
    const std::string total = "SELECT COALESCE(SUM(VAI13), 0) FROM VAI1 WHERE VAI22 = 0 AND VAA01 = " + patient;
    const ks::Currency owed = scalar(total).asCurrency();
    ASSERT_GT(before, 0);
    struct Case {
        int answer;
        bool fails;
        long long left;
    };
    for (const Case& c : {Case{ks::ui::mrNo, false, before}, Case{ks::ui::mrYes, true, before}, Case{ks::ui::mrYes, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.answer) + (c.fails ? " failing" : ""));
        auto original = ks::ProcedureRegistry::instance().find("Customer_Balance_AutoCharge");
        if (c.fails)
            ks::ProcedureRegistry::instance().add("Customer_Balance_AutoCharge",
                                                  [](ks::ProcedureCall&) { throw ks::Error("结算服务暂停。"); });
        auto e = prepared(EditorMode::Recharge, account);
        ASSERT_TRUE(e->PendingAmount() > ks::Currency());
        e->SetRowText(rows::kPayMethod, "1");
        e->Row(rows::kBasicAmount).enterText((owed + money("1")).toString());
        boxAnswers.push_back(c.answer);
        const std::size_t shown = boxes.size();
        const std::string told = confirm(*e);
        ks::ProcedureRegistry::instance().add("Customer_Balance_AutoCharge", original);
        EXPECT_EQ(told, "");
        EXPECT_TRUE(e->Finished());
        ASSERT_GT(boxes.size(), shown);
        EXPECT_EQ(boxes[shown].text, "当前病人有待结单据，是否自动扣费？");
        if (c.fails) {
            ASSERT_EQ(boxes.size(), shown + 2);
            EXPECT_NE(boxes.back().text.find("结算服务暂停。"), std::string::npos) << boxes.back().text;
        }
        EXPECT_EQ(count(pending), c.left);
        EXPECT_EQ(violations(), "");
    }
}

// Taking money off an account needs Act_ExitRec: without it a negative basic,
// gift or points amount is refused before anything is written.
TEST_F(AfterPayment, NegativeAmountsNeedTheirPrivilege) {
    const long long bills = count("SELECT COUNT(*) FROM VBL1");
    // Each amount on an account whose balance of that kind can take 0.01 off.
    const std::pair<const char*, const char*> amounts[] = {
        {rows::kBasicAmount, "VBU14"}, {rows::kGiftAmount, "VBU15"}, {rows::kPointsAmount, "VBU30"}};
    int tried = 0;
    for (const auto& [row, field] : amounts) {
        SCOPED_TRACE(row);
        const auto found = rows(std::string("SELECT MIN(VBU01) FROM VBU1 WHERE VBU21 = 1 AND VAA01 > 0 AND ") + field +
                                " >= 1");
        if (found.empty() || found[0][0].isNull()) continue;
        const std::string account = found[0][0].asString();
        exec("UPDATE VBU1 SET VBU09 = '" + ksc::EncryptPassword(account, "1111") + "' WHERE VBU01 = " + account);
        ksc::MemberModuleFlags().NegativeRecharge = false;
        ksc::MemberModuleFlags().NegativeRechargeDecided = true;
        auto e = prepared(EditorMode::Recharge, static_cast<int>(found[0][0].asInt()));
        e->SetRowText(rows::kPayMethod, "1");
        e->SetRowText(rows::kOldPassword, "1111");
        if (std::string(row) != rows::kBasicAmount) e->Row(rows::kBasicAmount).enterText("5");
        e->Row(row).enterText("-0.01");
        EXPECT_EQ(confirm(*e), "您不能充值负金额，原因：没有授权。");
        ++tried;
    }
    ASSERT_GE(tried, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1"), bills);
    // Granted: the amount is taken off.
    exec("UPDATE VBU1 SET VBU09 = '" + ksc::EncryptPassword(id(), "1111") + "' WHERE VBU01 = " + id());
    const ks::Currency basic = balance("VBU14");
    ksc::MemberModuleFlags().NegativeRecharge = true;
    ksc::MemberModuleFlags().NegativeRechargeDecided = true;
    auto e = prepared(EditorMode::Recharge, account_);
    e->SetRowText(rows::kPayMethod, "1");
    e->SetRowText(rows::kOldPassword, "1111");
    e->Row(rows::kBasicAmount).enterText("-10");
    EXPECT_EQ(confirm(*e), "");
    EXPECT_EQ(balance("VBU14"), basic - money("10"));
    EXPECT_EQ(violations(), "");
}

// Issuing to a new patient: the patients that match the listed columns are
// offered (pick list 6491); the one picked becomes the account's patient.
TEST_F(AfterPayment, AnIssueOffersThePatientsItMayDuplicate) {
    const auto known = rows("SELECT VAA01, VAA05, VAA35 FROM VAA1 WHERE VAA35 IS NOT NULL AND VAA35 <> ''"
                            " ORDER BY VAA01 LIMIT 1");
    ASSERT_EQ(known.size(), 1u);
    const long long patient = known[0][0].asInt();
    const std::string name = known[0][1].asString(), mobile = known[0][2].asString();
    // A second record of the same person: the list shows both and the operator picks one.
    exec("INSERT INTO VAA1 (VAA01, VAA05, VAA35) VALUES (99001, '" + name + "', '" + mobile + "')");
    struct Case {
        const char* fields;
        bool asked;
        const char* conditions;  // what the pick list receives ({n}: name, {m}: mobile)
    };
    const Case cases[] = {
        {"VAA05;VAA35;", true, "VAA05='{n}' and VAA35='{m}'"},
        {"VAA05;VAA35", true, "VAA05='{n}'"},      // the text after the last ";" is not a name
        {"NOPE;", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        parameter(9999, 9999, 108, c.fields);
        auto e = prepared(EditorMode::Issue, 0);
        e->Row(rows::kName).enterText(name);
        e->Row("cg_VBU1DBEditorRow13").enterText(mobile);
        const std::size_t asked = pickParams.size();
        picks.push_back({"VAA01", ks::Value(patient)});
        userEvent([&] { e->FindDuplicatePatient(); });
        ASSERT_EQ(pickParams.size(), asked + (c.asked ? 1 : 0));
        if (!c.asked) {
            picks.clear();
            EXPECT_EQ(e->PatientId(), 0);
            continue;
        }
        std::string expected = c.conditions;
        for (auto [key, value] : {std::pair<std::string, std::string>{"{n}", name}, {"{m}", mobile}})
            if (const auto at = expected.find(key); at != std::string::npos) expected.replace(at, key.size(), value);
        ASSERT_EQ(pickParams.back().size(), 1u);
        EXPECT_EQ(pickParams.back()[0].asString(), expected);
        EXPECT_EQ(e->PatientId(), patient);
        EXPECT_EQ(e->Account().fieldValue("VAA01").asInt(), patient);
    }
    // A patient already chosen is not checked again.
    parameter(9999, 9999, 108, "VAA05;");
    auto e = prepared(EditorMode::Issue, 0);
    e->SetPatientId(static_cast<int>(patient));
    const std::size_t asked = pickParams.size();
    userEvent([&] { e->FindDuplicatePatient(); });
    EXPECT_EQ(pickParams.size(), asked);
}

}  // namespace
}  // namespace member_after_payment_test
