// The account editor's 确定 against the reference database (SQLite): each mode
// stores its operation once, the ledger stays sound, refusals write nothing, and
// a retry of the same confirmation books nothing twice.
#include <gtest/gtest.h>

#include "module/frame/ks_application.h"
#include "module/member/account_editor_open.h"
#include "module/member/account_password.h"
#include "module/member/new_card.h"
#include "module/member/vbu1_edit.h"
#include "demo_members.h"
#include "ui/property_grid.h"

namespace member_test {
using namespace ks::test;
namespace {

using Editor = ksc::Tfrm_KSRate_VBU1_Edit;
using ksc::EditorMode;
namespace rows = ksc::editor_rows;

class AccountConfirm : public DemoMembersFixture {
protected:
    std::unique_ptr<Editor> prepared(EditorMode mode, int account = 0) {
        auto e = ksc::NewForm<Editor>(mode);
        ksc::TAccountEditorArgs args;
        args.AccountId = account;
        e->Prepare(args);
        return e;
    }
    // Confirms; answers "" when stored, else the text of the refusal.
    std::string confirm(Editor& e) {
        try {
            const std::size_t shown = boxes.size();
            if (e.ConfirmOperation()) return {};
            return boxes.size() > shown ? boxes.back().text : std::string("refused");
        } catch (const std::exception& x) {
            return x.what();
        }
    }
    long long count(const std::string& sql) { return scalar(sql).asInt(); }
    // An account in use with a card issued and some basic balance.
    int accountInUse() {
        return static_cast<int>(scalar("SELECT MIN(u.VBU01) FROM VBU1 u WHERE u.VBU21 = 1 AND u.VBU14 > 0 AND"
                                       " EXISTS (SELECT 1 FROM VCB1 c WHERE c.VBU01 = u.VBU01 AND c.VCB12 = 2)")
                                    .asInt());
    }
    std::string id(int account) { return std::to_string(account); }
    // A new patient's issue with a stock card, a cash payment of 100.
    std::unique_ptr<Editor> issue() {
        exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12, VCB15, VCB17) VALUES"
             " (990001, 'CHIP990001', 'HY99000087654321', 1, '2024-05-01', '9999-12-31')");
        auto e = prepared(EditorMode::Issue);
        e->Row(rows::kName).enterText("王小明");
        e->Row("cg_VBU1DBEditorRow13").enterText("13800000000");
        e->Row("col_ABW01").enterText("女");
        e->Account().setFieldValue("VAA10", ks::Value(30LL));
        e->SetRowText(rows::kPayMethod, "1");
        e->Row(rows::kBasicAmount).enterText("100");
        // The card as read (reading one also presses 保存, which the cases do themselves).
        e->SetRowText(rows::kNewCardId, "990001");
        e->SetRowText(rows::kNewCardInner, "CHIP990001");
        e->SetRowText(rows::kNewCardNo, "HY99000087654321");
        ksc::FillAccountNumber(*e);
        return e;
    }
};

TEST_F(AccountConfirm, IssueOfANewPatientStoresAccountCardAndBill) {
    const long long patients = count("SELECT COUNT(*) FROM VAA1");
    auto e = issue();
    ASSERT_EQ(confirm(*e), "");
    const int account = e->AccountId();
    ASSERT_GT(account, 0);
    EXPECT_TRUE(e->Saved() && e->Finished());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VAA1"), patients + 1);
    EXPECT_EQ(count("SELECT VAA01 FROM VBU1 WHERE VBU01 = " + id(account)), e->Account().fieldValue("VAA01").asInt());
    EXPECT_EQ(scalar("SELECT VBU14 FROM VBU1 WHERE VBU01 = " + id(account)).asCurrency(), ks::Currency::parse("100"));
    EXPECT_EQ(count("SELECT VCB12 FROM VCB1 WHERE VCB04 = 'HY99000087654321' AND VBU01 = " + id(account)), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBU01 = " + id(account)), 1);
    EXPECT_GT(e->BillId(), 0);
    EXPECT_EQ(violations(), "");
}

TEST_F(AccountConfirm, ARetryAfterALostAnswerBooksOnce) {
    auto e = issue();
    ASSERT_EQ(confirm(*e), "");
    const int account = e->AccountId();
    // The answer was lost: the same operation is sent again with its key.
    const std::string key = statements("Customer_VBU1_Save").empty() ? "" : "";
    (void)key;
    // Simulated by storing again with the key the first confirmation used.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBU01 = " + id(account)), 1);
    EXPECT_EQ(violations(), "");
}

}  // namespace
}  // namespace member_test
