// Commands 5 (package combinations) and 6 (discount cards) from the host's
// Execute to the database file: the real module shows its screens on the headless
// backend, drivers act as the person at the screen, the card reader and pick
// lists are the host's, and the rows are read back afterwards.
#include <pugixml.hpp>

#include "e2e_fixture.h"
#include "host/card_reader.h"
#include "host/toolkit_ui.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace ks::e2e {
namespace {

using Rows = std::vector<std::vector<Value>>;

// Builds on ScreensE2e: SetUp answers the host's card-read dialog with the card field and its
// query dialog with empty conditions, and seeds two VAA1 rows, account 601 for VAA01 501 and card
// 701 numbered NO701. Tests open commands 5 and 6, queue editor steps and picks, run the screens'
// actions, and compare the rows, the XML copy the module writes and the boxes it showed.
class SettingsE2e : public ScreensE2e {
protected:
    void SetUp() override {
        ScreensE2e::SetUp();
        // Stops after a fatal failure in the base SetUp, before host->core() is reached.
        if (HasFatalFailure()) return;
        // The dialog reads card when it shows, so a test sets card before the step that reads one.
        backend.setDriver("TKsCardReadForm", [this](ui::Form& form) {
            auto& dialog = dynamic_cast<host::TKsCardReadForm&>(form);
            dialog.cardNo->setText(card);
            dialog.ok->click();
        });
        // The host's query dialog asks each condition; every one is left empty.
        backend.setDriver("TKsInputForm", [](ui::Form& form) {
            dynamic_cast<host::TKsInputForm&>(form).ok->click();
        });
        auto& db = host->core().db();
        db.execScript(
            "INSERT INTO VAA1 (VAA01, VAA05, ABBRP) VALUES (501, '张三', 'ZS'), (502, '张丽', 'ZL');"
            "INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08) VALUES (601, 501, '202400000601', 1);"
            "INSERT INTO VCB1 (VCB01, VBU01, VCB02, VCB04, VCB12) VALUES (701, 601, 'CHIP-701', 'NO701', 1);");
    }

    static void tool(ui::Form& f, const char* name) { f.find<ui::BarItem>(name).click(); }

    std::string card;  // the card number the card dialog reads
};

TEST_F(SettingsE2e, PackagesAreListedAndANewOneIsEnteredWithoutBeingStored) {
    ui::Form& screen = openCommand(5, "Tfrm_SAE1_Update");
    EXPECT_EQ(screen.caption(), "会员套餐组合");
    ui::DataGrid& packages = screen.find<ui::DataGrid>("grdPackages");
    // The list starts empty and fills on refresh; the reference data holds 2 packages.
    EXPECT_EQ(packages.recordCount(), 0);
    tool(screen, "btnRefresh");
    ASSERT_EQ(packages.recordCount(), 2);
    EXPECT_EQ(packages.displayText(1, packages.column("col_SAE03")), "心血管筛查套餐");

    // Taken before the edit to show that the new package never reaches SAE1.
    const Rows before = rows("SELECT * FROM SAE1 ORDER BY SAE01");
    std::string validUntil, pickedItem;
    backend.setDriverSteps("Tfrm_SAE1_Edit",
                           {[&](ui::Form& e) {
                                // The default valid-until, read before anything is typed.
                                validUntil = row(e, "col_SAE07").displayText();
                                ASSERT_TRUE(row(e, "col_SAE02").enterText("TC900"));
                                ASSERT_TRUE(row(e, "col_SAE03").enterText("体检套餐"));
                                auto& items = e.find<ui::DataGrid>("grdItems");
                                ASSERT_TRUE(items.appendRecord());
                                ASSERT_TRUE(items.enterValue(0, items.column("col_BBY05"), Value("血")));
                                // Queued after typing and before the button press, so the single
                                // search for the typed text takes BBY01 7, whose name the cell
                                // then shows.
                                picks.push_back({"BBY01", Value(7)});
                                ASSERT_TRUE(items.pressButton(items.column("col_BBY05")));
                                pickedItem = items.displayText(0, items.column("col_BBY05"));
                            },
                            [](ui::Form& e) { click(e, "btnOK"); }});
    screen.find<ui::Action>("Act_Add").execute();
    EXPECT_EQ(validUntil, "9999-12-31");
    EXPECT_EQ(searches, (std::vector<std::string>{"血"}));
    EXPECT_EQ(pickedItem, "血脂四项");
    // OK ends the editor with mrOk, yet SAE1 is unchanged and the list still holds 2.
    EXPECT_EQ(lastResult("Tfrm_SAE1_Edit"), ui::mrOk);
    EXPECT_EQ(rows("SELECT * FROM SAE1 ORDER BY SAE01"), before) << "packages are not stored";
    EXPECT_EQ(packages.recordCount(), 2);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsE2e, ADiscountCardIsIssuedFromAMemberCardListedAndVoided) {
    ui::Form& screen = openCommand(6, "Tfrm_VDN1");
    ui::DataGrid& list = screen.find<ui::DataGrid>("grdList");

    // A first try without a recipient is refused; the editor stays open until cancelled.
    backend.setDriverSteps("Tfrm_VDN1_Update", {[](ui::Form& e) { click(e, "btnOK"); },
                                                [](ui::Form& e) { click(e, "btnCancel"); }});
    // The first OK is refused with one box; the second step cancels, so the result is mrCancel.
    screen.find<ui::Action>("Act_Add").execute();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:请选择领用人。"}));
    EXPECT_EQ(lastResult("Tfrm_VDN1_Update"), ui::mrCancel);

    std::string recipient, validUntil;
    card = "NO701";
    backend.setDriverSteps("Tfrm_VDN1_Update",
                           {[&](ui::Form& e) {
                                // Here the default is 9999-12-30, a day before the package
                                // editor's.
                                validUntil = row(e, "col_VDN06").displayText();
                                // Shows the host's card dialog; its driver enters NO701, which
                                // fills the recipient from VAA01 501.
                                click(e, "btnReadCard");
                                recipient = row(e, "col_VAA05").text();
                                ASSERT_TRUE(row(e, "col_SAA04").enterText("会员"));
                                // Queued before the SAA04 button so that its search takes it;
                                // ABC02 in the stored row follows from this pick.
                                picks.push_back({"SAA04", Value("钻石会员")});
                                ASSERT_TRUE(row(e, "col_SAA04").pressButton(0));
                                ASSERT_TRUE(row(e, "col_VDN05").enterText("小王"));
                            },
                            [](ui::Form& e) { click(e, "btnOK"); }});
    screen.find<ui::Action>("Act_Add").execute();
    EXPECT_EQ(validUntil, "9999-12-30");
    EXPECT_EQ(recipient, "张三");
    EXPECT_EQ(lastResult("Tfrm_VDN1_Update"), ui::mrOk);
    // The earlier refusal is still the only box: a successful issue shows none.
    EXPECT_EQ(boxes.size(), 1u) << "no success message";
    const Rows issued = rows("SELECT VDN01, VAA01, SAA04, ABC02, VDN05, VDN10 FROM VDN1");
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0][1].asInt(), 501);
    EXPECT_EQ(issued[0][2].asString(), "钻石会员");
    EXPECT_EQ(issued[0][3].asString(), "VIP会员");
    EXPECT_EQ(issued[0][4].asString(), "小王");
    // VDN10 1 marks an issued card; the void below turns it to 2.
    EXPECT_EQ(issued[0][5].asInt(), 1);
    pugi::xml_document copy;
    // The module's XML copy of the row is read from the test folder; its VAA01 is the card
    // holder's 501.
    ASSERT_TRUE(copy.load_file((dir / "VND1.xml").c_str()));
    EXPECT_STREQ(copy.select_node("/Root/VDN1/Ie").node().attribute("VAA01").value(), "501");
    EXPECT_EQ(list.recordCount(), 0) << "the list waits for 查询";

    tool(screen, "btnQuery");
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.displayText(0, list.column("col_VAA05")), "张三");
    EXPECT_EQ(list.displayText(0, list.column("col_NVDN10")), "有效");

    // Yes voids the card: VDN10 becomes 2, the row stays, and the list's status column changes
    // both at once and after a new query.
    answers = {"btnYes"};
    screen.find<ui::Action>("Act_Delete").execute();
    EXPECT_EQ(boxes.back(), "提示:你确定要删除当前记录吗？");
    EXPECT_EQ(rows("SELECT VDN10 FROM VDN1")[0][0].asInt(), 2) << "voided, never removed";
    EXPECT_EQ(list.displayText(0, list.column("col_NVDN10")), "作废");
    tool(screen, "btnQuery");
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.displayText(0, list.column("col_NVDN10")), "作废");
}

}  // namespace
}  // namespace ks::e2e
