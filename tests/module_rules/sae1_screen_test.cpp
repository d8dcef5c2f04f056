// Package combinations (command 5): the list Tfrm_SAE1_Update and the package
// editor Tfrm_SAE1_Edit, driven as a person uses them.
#include <gtest/gtest.h>

#include "module/rules/sae1_editor.h"
#include "module/rules/sae1_list.h"
#include "support/screen_fixture.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace rules_test {
using namespace ks::test;
namespace {

using Strings = std::vector<std::string>;
using Editor = ksc::Tfrm_SAE1_Edit;

// Collects the captions of the grid's visible columns in display order, so a test can compare a
// whole grid header against one expected list.
Strings Captions(const ks::ui::DataGrid& grid) {
    Strings out;
    for (const ks::ui::GridColumn* c : grid.visibleColumns()) out.push_back(c->caption());
    return out;
}

// Screen tests for command 5. openList is the entry point every list test uses, and item finds a
// toolbar entry by its component name so it can be clicked as a person would.
class Sae1Screens : public ks::test::ScreenFixture {
protected:
    ksc::Tfrm_SAE1_Update& openList() {
        // Command 5 answers 1 when it opens the list. A failure is reported with the module's last
        // error, but the lookup below still runs.
        EXPECT_EQ(execute(5), 1) << lastError();
        auto* screen = dynamic_cast<ksc::Tfrm_SAE1_Update*>(openScreen("Tfrm_SAE1_Update"));
        // Throwing instead of asserting lets a helper that returns a reference stop the test when
        // the form is missing, rather than hand back a null reference.
        if (!screen) throw std::runtime_error("Tfrm_SAE1_Update did not open: " + lastError());
        return *screen;
    }
    static ks::ui::BarItem& item(ksc::Tfrm_SAE1_Update& s, const char* name) { return s.find<ks::ui::BarItem>(name); }
};

TEST_F(Sae1Screens, ListLoadsOnlyOnRefreshAndItsLowerGridStaysEmpty) {
    ksc::Tfrm_SAE1_Update& screen = openList();
    EXPECT_EQ(screen.caption(), "会员套餐组合");
    EXPECT_EQ(screen.Tools().caption(), "工具栏");
    EXPECT_EQ(screen.Tools().visibleCaptions(), (Strings{"新增", "编辑", "删除", "-", "刷新", "-", "关闭"}));
    EXPECT_EQ(Captions(screen.PackageGrid()), (Strings{"编码", "名称", "有效期", "备注"}));
    EXPECT_EQ(Captions(screen.ItemGrid()), (Strings{"数量", "价格", "收费项目"}));
    EXPECT_FALSE(screen.Packages().active()) << "nothing is loaded when the screen shows";

    // Only refresh loads the package table. Comparing the count with SAE1 shows that every stored
    // package is listed, and the first row must be TC001.
    userEvent([&] { item(screen, "btnRefresh").click(); });
    ks::ui::DataGrid& grid = screen.PackageGrid();
    ASSERT_EQ(grid.recordCount(), scalar("SELECT COUNT(*) FROM SAE1").asInt());
    ASSERT_GT(grid.recordCount(), 0);
    EXPECT_EQ(grid.displayText(0, grid.column("col_SAE02")), "TC001");
    EXPECT_EQ(grid.displayText(0, grid.column("col_SAE03")), "基础体检套餐");
    EXPECT_EQ(grid.displayText(0, grid.column("col_Remark")), "") << "备注 is bound to no column";
    // The item grid still has no table after the refresh, so loading the packages never fills it.
    EXPECT_EQ(screen.ItemGrid().table(), nullptr);
    EXPECT_EQ(screen.ItemGrid().recordCount(), 0);

    // 编辑 and 删除 do nothing at all.
    userEvent([&] { item(screen, "btnEdit").click(); });
    userEvent([&] { item(screen, "btnDelete").click(); });
    EXPECT_TRUE(boxes.empty());
    // No message box appears and only one form has been shown, which is how the test proves that
    // neither button opens an editor or asks anything.
    EXPECT_EQ(backend.shownForms().size(), 1u);
}

TEST_F(Sae1Screens, CommandFiveMakesNoRightCheckOfItsOwn) {
    // The clerk is signed in with no rights at all. Command 5 still opens and shows every action,
    // while command 6 for the same user answers 3 with a rights message, so the check is made per
    // command.
    signInAs("clerk", "张三", {});
    ksc::Tfrm_SAE1_Update& screen = openList();
    EXPECT_EQ(screen.Tools().visibleCaptions(), (Strings{"新增", "编辑", "删除", "-", "刷新", "-", "关闭"}))
        << "the actions are not hidden by rights either";
    EXPECT_EQ(execute(6), 3) << "the discount cards do check";
    EXPECT_EQ(lastError(), "[张三]:没有权限操作[会员折扣卡].");
}

TEST_F(Sae1Screens, ANewPackageIsFilledInButNotStored) {
    ksc::Tfrm_SAE1_Update& screen = openList();
    userEvent([&] { item(screen, "btnRefresh").click(); });
    // The list count and full copies of SAE1 and SAF1 are taken before the editor runs, so the end
    // of the test can show that OK stored nothing and did not reload the list.
    const int listed = screen.PackageGrid().recordCount();
    const auto packagesBefore = rows("SELECT * FROM SAE1 ORDER BY SAE01");
    const auto itemsBefore = rows("SELECT * FROM SAF1 ORDER BY SAF01");

    Strings captions;
    std::vector<ks::ui::HeaderStyle> styles;
    std::string shownDate, focusedColumn;
    int memoLines = 0;
    // The steps run in turn as the editor's modal loop goes round. The first only records what is
    // shown, the second edits the header, the third adds an item through a pick, and the last
    // presses OK.
    drive("Tfrm_SAE1_Edit",
          {On<Editor>([&](Editor& e) {
               EXPECT_EQ(e.caption(), "会员组合套餐");
               for (const ks::ui::EditorRow* r : e.HeaderGrid().shownEditorRows()) {
                   captions.push_back(r->caption());
                   styles.push_back(r->headerStyle());
               }
               shownDate = e.HeaderGrid().row("col_SAE07").displayText();
               memoLines = e.HeaderGrid().row("col_SAE06").editor().memoLines;
               EXPECT_EQ(Captions(e.ItemsGrid()), (Strings{"收费项目", "价格", "数量", "金额"}));
               EXPECT_TRUE(e.ItemsGrid().recordCount() == 0);
           }),
           On<Editor>([&](Editor& e) {
               ks::ui::PropertyGrid& g = e.HeaderGrid();
               ASSERT_TRUE(g.row("col_SAE02").enterText("TC900"));
               ASSERT_TRUE(g.row("col_SAE03").enterText("基础套餐"));
               // Posting the header derives ABBRP and ABBRW from the name, so the name 基础套餐 gives
               // JCTC and ADDH here.
               e.Header().post();
               EXPECT_EQ(e.Header().fieldValue("ABBRP").asString(), "JCTC");
               EXPECT_EQ(e.Header().fieldValue("ABBRW").asString(), "ADDH");
               // Only the note changes: the codes are still made again from the name.
               e.Header().edit();
               // The hand-set XX and YY are the values that must be lost when the next post is
               // made.
               e.Header().fieldByName("ABBRP").setValue(ks::Value("XX"));
               e.Header().fieldByName("ABBRW").setValue(ks::Value("YY"));
               ASSERT_TRUE(g.row("col_SAE06").enterText("只改备注"));
               e.Header().post();
               EXPECT_EQ(e.Header().fieldValue("ABBRP").asString(), "JCTC");
               EXPECT_EQ(e.Header().fieldValue("ABBRW").asString(), "ADDH");
           }),
           On<Editor>([&](Editor& e) {
               ks::ui::DataGrid& items = e.ItemsGrid();
               ASSERT_TRUE(items.appendRecord());
               // The cell text is padded with spaces. The pick dialog must be searched with the
               // text trimmed, and the queued pick selects the 血常规 row by BBY05.
               ASSERT_TRUE(items.enterValue(0, items.column("col_BBY05"), ks::Value("  血  ")));
               picks.push_back({"BBY05", ks::Value("血常规")});
               ASSERT_TRUE(items.pressButton(items.column("col_BBY05")));
               // Focus is read inside the step, after the pick dialog has closed and moved focus
               // on from the charge item column.
               focusedColumn = items.focusedColumn() ? items.focusedColumn()->name() : "";
           }),
           [](ks::ui::Form& f) { f.find<ks::ui::Button>("btnOK").click(); }});
    // The steps registered above run only once 新增 opens the editor.
    userEvent([&] { item(screen, "btnAdd").click(); });

    ASSERT_FALSE(backend.shownForms().empty());
    // The last shown form is the editor, and mrOk confirms that the OK step closed it.
    EXPECT_EQ(backend.shownForms().back().modalResult, ks::ui::mrOk);
    EXPECT_EQ(captions, (Strings{"编码", "名称", "有效期", "备注"}));
    EXPECT_EQ(styles, (std::vector<ks::ui::HeaderStyle>{ks::ui::HeaderStyle::MustInput, ks::ui::HeaderStyle::MustInput,
                                                        ks::ui::HeaderStyle::MustInput, ks::ui::HeaderStyle::Normal}));
    // A new package shows its validity as 9999-12-31, and its note editor is four lines tall.
    EXPECT_EQ(shownDate, "9999-12-31");
    EXPECT_EQ(memoLines, 4);
    EXPECT_EQ(pickSearches, (Strings{"血"})) << "the cell's text without its spaces";
    EXPECT_EQ(focusedColumn, "col_SAF05") << "价格 is focused after a pick";

    EXPECT_EQ(rows("SELECT * FROM SAE1 ORDER BY SAE01"), packagesBefore);
    EXPECT_EQ(rows("SELECT * FROM SAF1 ORDER BY SAF01"), itemsBefore);
    EXPECT_EQ(screen.PackageGrid().recordCount(), listed) << "the list is not reloaded";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Sae1Screens, AnExistingPackageShowsItsItemsAndAPickFillsTheCurrentItem) {
    std::vector<std::vector<std::string>> shown;
    std::vector<ks::Value> picked;
    drive("Tfrm_SAE1_Edit",
          {On<Editor>([&](Editor& e) {
               EXPECT_EQ(e.HeaderGrid().row("col_SAE03").text(), "心血管筛查套餐");
               EXPECT_EQ(e.HeaderGrid().row("col_SAE07").displayText(), "9999-12-31");
               ks::ui::DataGrid& items = e.ItemsGrid();
               // Each item is read as price, quantity and amount. The second item shows 30.00 and
               // 2, giving an amount of 60.00.
               for (int r = 0; r < items.recordCount(); ++r)
                   shown.push_back({items.displayText(r, items.column("col_SAF05")),
                                    items.displayText(r, items.column("col_SAF04")),
                                    items.displayText(r, items.column("col_AMoney"))});
               // The second item becomes another charge item; cancelling a pick changes nothing.
               ASSERT_TRUE(items.enterValue(1, items.column("col_BBY05"), ks::Value("血 ")));
               // An empty pick entry makes the dialog cancel, so BBY01 must still read 10
               // afterwards.
               picks.push_back({});
               e.PickChargeItem();
               picked = {e.Items().fieldValue("BBY01")};
               // The second pick selects charge item 4 by BBY01. It changes the item's name to 血常规
               // but leaves the price at 30, and both searches read 血 because the trailing space
               // is trimmed.
               picks.push_back({"BBY01", ks::Value(4)});
               e.PickChargeItem();
               for (const char* f : {"BBY01", "BBY05", "SAF05"}) picked.push_back(e.Items().fieldValue(f));
           }),
           [](ks::ui::Form& f) { f.find<ks::ui::Button>("btnCancel").click(); }});
    // Execute(2) opens the editor straight on package 2 without the list, and it answers mrCancel
    // because the last step presses Cancel.
    EXPECT_EQ(Editor::Execute(2), ks::ui::mrCancel);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], (std::vector<std::string>{"30.00", "2", "60.00"}));
    EXPECT_EQ(pickSearches, (Strings{"血", "血"}));
    ASSERT_EQ(picked.size(), 4u);
    EXPECT_EQ(picked[0].asInt(), 10) << "a cancelled pick changes nothing";
    EXPECT_EQ(picked[1].asInt(), 4);
    EXPECT_EQ(picked[2].asString(), "血常规");
    EXPECT_EQ(picked[3].asDouble(), 30) << "the price stays as it was";
    // Row 6 of SAF1 still holds item 10, because cancelling the editor writes nothing back.
    EXPECT_EQ(scalar("SELECT BBY01 FROM SAF1 WHERE SAF01 = 6").asInt(), 10) << "nothing is stored";
}

}  // namespace
}  // namespace rules_test
