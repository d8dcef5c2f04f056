// Commands 7 (rule applications) and 8 (account usage scopes) from the host's
// Execute to the database file: the real module drives its screens headlessly, a
// person's answers come from drivers, and the rows are read back afterwards.
#include <pugixml.hpp>

#include "e2e_fixture.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace ks::e2e {
namespace {

using Rows = std::vector<std::vector<Value>>;

// Opens commands 7 and 8 through openCommand and works their list screens with actions, while the
// editor forms are driven by setDriverSteps. The steps run in the given order on the editor while
// it stays open, each one a round of actions; picks supplies pick-list answers in order, answers
// the message-box buttons, and boxes and searches record what the module showed and searched.
// After each action the rows are read from the database and the list's record count is compared
// with them.
class RulesE2e : public ScreensE2e {
protected:
    static void act(ui::Form& screen, const char* action) { screen.find<ui::Action>(action).execute(); }
    // The table behind grdList, whose recordCount shows whether the screen has reloaded the list.
    static MemTable& list(ui::Form& screen) { return *screen.find<ui::DataGrid>("grdList").table(); }
    // Captions of the rows the editor's first property grid shows now, in order; after a rule pick
    // they include the rule's parameter rows.
    static std::vector<std::string> shownRows(ui::Form& f) {
        std::vector<std::string> out;
        for (auto* r : f.componentsOf<ui::PropertyGrid>().front()->shownEditorRows()) out.push_back(r->caption());
        return out;
    }
};

TEST_F(RulesE2e, RuleApplicationsAreAddedEditedAndDeletedFromTheScreen) {
    ui::Form& screen = openCommand(7, "Tfrm_SAD1");
    EXPECT_EQ(screen.caption(), "会员规则应用");
    EXPECT_EQ(list(screen).recordCount(), 9);

    // Taken in order, a rule-type pick then an SAC01 pick for each save: the first save stores
    // SAC01 4, the second 5.
    picks = {{"SAB04", Value("积分规则")}, {"SAC01", Value(4)}, {"SAB04", Value("积分规则")}, {"SAC01", Value(5)}};
    std::vector<std::string> paramRows;
    backend.setDriverSteps(
        "Tfrm_SAD1_Update",
        {[](ui::Form& e) {
             e.find<ui::CheckBox>("chkContinue").click();
             // The press uses no pick and shows the first refusal box.
             press(e, "row_SAC04");  // no rule type yet: refused
         },
         [](ui::Form& e) { click(e, "btnOK"); },  // nothing chosen: refused
         [&](ui::Form& e) {
             row(e, "row_SAA04").enterText("金卡");  // one match: taken at once
             press(e, "row_SAA04");
             press(e, "row_SAB04");
             press(e, "row_SAC04");
             // Read after the rule pick: five rows, the last a parameter row whose value 20 is
             // then typed.
             paramRows = shownRows(e);
             row(e, "row_SAD05").enterText("20");
             click(e, "btnOK");
         },
         [](ui::Form& e) {
             row(e, "row_SAA04").enterText("钻石");
             press(e, "row_SAA04");
             press(e, "row_SAB04");
             press(e, "row_SAC04");
             click(e, "btnOK");
         },
         [](ui::Form& e) {
             // A member type typed, never picked: refused before anything is sent.
             row(e, "row_SAA04").enterText("临时会员");
             click(e, "btnOK");
         },
         [](ui::Form& e) {
             EXPECT_EQ(row(e, "row_SAA04").text(), "临时会员");
             click(e, "btnCancel");
         }});
    act(screen, "Act_Add");
    // Five boxes in step order: two early refusals, two saves, the unpicked member type; the final
    // cancel shows none.
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:请选择会员规则类型。", "提示:请选择会员类型。", "提示:保存成功！",
                                               "提示:保存成功！", "提示:请选择会员类型。"}));
    EXPECT_EQ(paramRows, (std::vector<std::string>{"会员类型", "规则类型", "规则描述", "参数描述", "参数1"}));
    // Rows past the 9 seeded ones: SAD05 holds the typed 20 on the first save and stays empty on
    // the second.
    EXPECT_EQ(rows("SELECT SAA01, SAB01, SAC01, SAD05, SAD06, SAD07 FROM SAD1 WHERE SAD01 > 9 ORDER BY SAD01"),
              (Rows{{3, 3, 4, "20", "", ""}, {4, 3, 5, "", "", ""}}));
    EXPECT_EQ(list(screen).recordCount(), 9) << "取消: no reload";
    // Refresh reloads the list: 9 plus the two saves gives 11.
    screen.find<ui::BarItem>("btnRefresh").click();
    EXPECT_EQ(list(screen).recordCount(), 11);

    // A member type typed but never picked names none: the editor asks for a pick
    // (nothing is sent) and keeps the text.
    boxes.clear();
    // Both picks are queued for the presses; the refusal comes from the typed member type alone.
    picks = {{"SAB04", Value("充值赠送")}, {"SAC01", Value(2)}};
    backend.setDriverSteps("Tfrm_SAD1_Update", {[](ui::Form& e) {
                                                    row(e, "row_SAA04").enterText("临时会员");
                                                    press(e, "row_SAB04");
                                                    press(e, "row_SAC04");
                                                    click(e, "btnOK");
                                                },
                                                [](ui::Form& e) {
                                                    EXPECT_EQ(row(e, "row_SAA04").text(), "临时会员");
                                                    click(e, "btnCancel");
                                                }});
    act(screen, "Act_Add");
    EXPECT_EQ(boxes, std::vector<std::string>{"提示:请选择会员类型。"});

    // locate makes SAD01 1 the current record, which Act_Edit opens; SAD05 changes to 15 and the
    // other checked columns stay.
    ASSERT_TRUE(list(screen).locate("SAD01", Value(1)));
    backend.setDriverSteps("Tfrm_SAD1_Update", {[](ui::Form& e) {
                                                    row(e, "row_SAD05").enterText("15");
                                                    click(e, "btnOK");
                                                }});
    act(screen, "Act_Edit");
    EXPECT_EQ(rows("SELECT SAA01, SAB01, SAC01, SAD05 FROM SAD1 WHERE SAD01 = 1"), (Rows{{1, 3, 4, "15"}}));

    ASSERT_TRUE(list(screen).locate("SAD01", Value(10)));
    // One answer per delete: No keeps row 10, Yes removes it, and the list drops to 10.
    answers = {"btnNo", "btnYes"};
    act(screen, "Act_Delete");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SAD1 WHERE SAD01 = 10"), (Rows{{1}}));
    act(screen, "Act_Delete");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SAD1 WHERE SAD01 = 10"), (Rows{{0}}));
    EXPECT_EQ(list(screen).recordCount(), 10);
}

TEST_F(RulesE2e, UsageScopesStartFromAnyMemberTypeAndKeepSearchTextsLiteral) {
    ui::Form& screen = openCommand(8, "Tfrm_SAM1");
    EXPECT_EQ(screen.caption(), "会员账户使用范围");
    // The reference database starts with 4 usage scopes, so the first save below becomes SAM01 5.
    EXPECT_EQ(list(screen).recordCount(), 4);

    backend.setDriverSteps("Tfrm_SAM1_Update", {[](ui::Form& e) { click(e, "btnOK"); },
                                                [](ui::Form& e) {
                                                    row(e, "row_SAM03").enterText("基本账户");
                                                    click(e, "btnOK");
                                                }});
    act(screen, "Act_Add");
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:请选择账户类型。", "提示:保存成功。"}));
    // SAA01 0 stands for any member type; fee class and charge item stay null.
    EXPECT_EQ(rows("SELECT SAA01, SAM03, ACF01, BCH01, BBY01, SAM07, SAM08 FROM SAM1 WHERE SAM01 > 4"),
              (Rows{{0, 1, 4, Value(), Value(), 0, 0}}));
    EXPECT_EQ(list(screen).recordCount(), 5);
    pugi::xml_document copy;
    // The module writes an XML copy of the saved row into the test folder; its member-type text
    // and ACF01 are checked.
    ASSERT_TRUE(copy.load_file((dir / "SAM1.xml").c_str()));
    const pugi::xml_node ie = copy.select_node("/Root/SAM1/Ie").node();
    EXPECT_STREQ(ie.attribute("SAA04").value(), "不限");
    EXPECT_STREQ(ie.attribute("ACF01").value(), "4");

    // Continued rows, a fee class limiting the charge items, typed quotes and
    // percent signs, and a charge item removed before the save.
    boxes.clear();
    // Taken in order by the presses: the BCH02 pick, nothing for the search with 0 rows, the
    // charge item found by the trimmed text, nothing for the first empty search, and the item for
    // the second.
    picks = {{"BCH02", Value("会员九五折")}, {}, {"BBY05", Value("血脂四项")}, {}, {"BBY05", Value("推拿")}};
    backend.setDriverSteps(
        "Tfrm_SAM1_Update",
        {[](ui::Form& e) {
             e.find<ui::CheckBox>("chkContinue").click();
             press(e, "row_BCH02");
             // The quote is doubled and the percent escaped before the trailing wildcard, so the
             // text is matched literally and finds 0 rows.
             row(e, "row_BBY05").enterText("O'x%");
             press(e, "row_BBY05");
             // The leading space is dropped: the search is '血%' and finds 2 rows.
             row(e, "row_BBY05").enterText(" 血");
             press(e, "row_BBY05");
             row(e, "row_SAM03").enterText("积分账户");
             row(e, "row_SAM07").setChecked(true);
             click(e, "btnOK");
         },
         [](ui::Form& e) {
             // Continue kept the editor open after the save, reset to any member type and no
             // charge item.
             EXPECT_EQ(row(e, "row_SAA04").text(), "不限");
             EXPECT_EQ(row(e, "row_ACF01").displayText(), "不限");
             EXPECT_TRUE(row(e, "row_BBY05").isNull());
             row(e, "row_SAM03").enterText("赠送账户");
             row(e, "row_ACF01").enterText("挂号");
             row(e, "row_BBY05").enterText("");
             // An empty text searches with '%' alone, 14 rows both times; the second press picks
             // the item.
             press(e, "row_BBY05");
             press(e, "row_BBY05");
         },
         [this](ui::Form& e) {
             // Charge item 14 is removed under the open editor, so this OK is refused with the
             // second box and its row is not stored.
             host->core().db().exec("DELETE FROM BBY1 WHERE BBY01 = 14");
             click(e, "btnOK");
         },
         [](ui::Form& e) {
             EXPECT_EQ(row(e, "row_BBY05").text(), "推拿");
             click(e, "btnCancel");
         }});
    act(screen, "Act_Add");
    EXPECT_EQ(searches, (std::vector<std::string>{"", "'O''x\\%%'", "'血%'", "'%'", "'%'"}));
    EXPECT_EQ(searchRows, (std::vector<int>{4, 0, 2, 14, 14}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:保存成功。", "提示:收费项目不存在。"}));
    // Only the first continued save is stored: SAM03 3, fee class "02", charge item 7, SAM07 set.
    EXPECT_EQ(rows("SELECT SAA01, SAM03, ACF01, BCH01, BBY01, SAM07, SAM08 FROM SAM1 WHERE SAM01 > 5"),
              (Rows{{0, 3, 4, "02", 7, 1, 0}}));
    EXPECT_EQ(list(screen).recordCount(), 5) << "取消: no reload";

    ASSERT_TRUE(list(screen).locate("SAM01", Value(1)));
    backend.setDriverSteps("Tfrm_SAM1_Update", {[](ui::Form& e) {
                                                    row(e, "row_SAM08").setChecked(false);
                                                    click(e, "btnOK");
                                                }});
    act(screen, "Act_Edit");
    // Clearing SAM08 leaves SAM07 at 1.
    EXPECT_EQ(rows("SELECT SAM07, SAM08 FROM SAM1 WHERE SAM01 = 1"), (Rows{{1, 0}}));

    ASSERT_TRUE(list(screen).locate("SAM01", Value(2)));
    // A single Yes removes scope 2 outright.
    answers = {"btnYes"};
    act(screen, "Act_Delete");
    EXPECT_TRUE(rows("SELECT 1 FROM SAM1 WHERE SAM01 = 2").empty());
}

}  // namespace
}  // namespace ks::e2e
