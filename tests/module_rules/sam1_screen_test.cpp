// Account usage scopes (command 8): the list screen Tfrm_SAM1 and its editor
// Tfrm_SAM1_Update, driven as a person uses them.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "module/rules/sam1_list.h"
#include "module/rules/sam1_editor.h"
#include "support/screen_fixture.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace rules_test {
using namespace ks::test;
namespace {

using Editor = ksc::Tfrm_SAM1_Update;
using Strings = std::vector<std::string>;
using Rows = std::vector<std::vector<ks::Value>>;

// Screen tests for command 8. openList opens and returns the list, count and newRows read SAM1
// directly, on wraps a step typed for the editor, and row finds an editor grid row by name.
class Sam1Screens : public ks::test::ScreenFixture {
protected:
    ksc::Tfrm_SAM1& openList() {
        // Command 8 answers 1 on success. A missing form throws so that a reference can be
        // returned.
        EXPECT_EQ(execute(8), 1) << lastError();
        auto* screen = dynamic_cast<ksc::Tfrm_SAM1*>(openScreen("Tfrm_SAM1"));
        if (!screen) throw std::runtime_error("Tfrm_SAM1 did not open: " + lastError());
        return *screen;
    }
    long long count() { return scalar("SELECT COUNT(*) FROM SAM1").asInt(); }
    Rows newRows() {
        // Keys above 4 are the rows the tests add. The columns are the stored choices in editor
        // order, from member type to the two flags.
        return rows("SELECT SAA01, SAM03, ACF01, BCH01, BBY01, SAM07, SAM08 FROM SAM1 WHERE SAM01 > 4 ORDER BY SAM01");
    }
    static Step on(std::function<void(Editor&)> f) { return On<Editor>(std::move(f)); }
    static ks::ui::EditorRow& row(Editor& e, const char* name) { return e.Grid().row(name); }
};

TEST_F(Sam1Screens, ListShowsUsageScopesWithCaptionsAndCheckBoxes) {
    ksc::Tfrm_SAM1& screen = openList();
    EXPECT_EQ(screen.caption(), "会员账户使用范围");
    ks::ui::DataGrid& grid = screen.Grid();
    Strings captions;
    for (const ks::ui::GridColumn* c : grid.visibleColumns()) captions.push_back(c->caption());
    EXPECT_EQ(captions, (Strings{"会员类型", "账户类型", "业务类型", "折扣费别", "收费项目", "允许支付", "允许积分"}));
    // The list is read-only, ungrouped and unfiltered, and its record count equals the table's, so
    // every row of SAM1 is listed.
    EXPECT_TRUE(grid.groupingColumns().empty());
    EXPECT_TRUE(grid.readOnly());
    EXPECT_FALSE(grid.allowFiltering());
    EXPECT_EQ(screen.Tools().visibleCaptions(), (Strings{"新增", "编辑", "删除", "-", "刷新", "-", "关闭"}));
    ASSERT_EQ(grid.recordCount(), count());

    // Code table rows 1 and 2: any member type and business, any account with both
    // flags / the gift account for registration without them.
    Strings shown;
    // Six texts come out row by row, three columns for each row, which is the order of the
    // expected list below.
    for (int record : {0, 1})
        for (const char* c : {"col_SAA04", "col_NSAM03", "col_NACF01"})
            shown.push_back(grid.displayText(record, grid.column(c)));
    EXPECT_EQ(shown, (Strings{"不限", "不限", "不限", "不限", "赠送账户", "挂号"}));
    EXPECT_TRUE(grid.isChecked(0, grid.column("col_SAM07")));
    EXPECT_TRUE(grid.isChecked(0, grid.column("col_SAM08")));
    EXPECT_FALSE(grid.isChecked(1, grid.column("col_SAM07")));
    EXPECT_FALSE(grid.isChecked(1, grid.column("col_SAM08")));

    // The clerk holds right 7 only, and command 8 still answers 3 with a rights message, so right
    // 7 does not open this screen.
    addUser("clerk", "张三", {"7"});
    restartAs("clerk");
    EXPECT_EQ(execute(8), 3);
    EXPECT_EQ(lastError(), "[张三]:没有权限操作[会员账户使用范围].");
}

TEST_F(Sam1Screens, NewRowStartsFromTheDefaultsAndSavesItsDocument) {
    ksc::Tfrm_SAM1& screen = openList();
    const long long listed = screen.List().recordCount();
    int key = -1;
    Strings shown, headers, texts;
    bool payChecked = true, pointsChecked = true;
    // One step records what the new editor shows, fills the only empty required row with 不限 and
    // presses OK. Act_Add below is what opens the editor.
    drive("Tfrm_SAM1_Update", {on([&](Editor& e) {
              key = e.Key();
              shown = ShownRowCaptions(e.Grid());
              for (const ks::ui::EditorRow* r : e.Grid().shownEditorRows()) {
                  if (r->headerStyle() == ks::ui::HeaderStyle::MustInput) headers.push_back(r->caption());
                  texts.push_back(r->displayText());
              }
              payChecked = row(e, "row_SAM07").isChecked();
              pointsChecked = row(e, "row_SAM08").isChecked();
              EXPECT_EQ(e.find<ks::ui::CheckBox>("chkContinue").caption(), "连续新增");
              row(e, "row_SAM03").enterText("不限");
              Click(e, "btnOK");
          })});
    screen.find<ks::ui::Action>("Act_Add").execute();

    // A new row has key 0. Member, account and business type are the required rows; the member and
    // business types start as 不限, the account type starts empty, and both flags start cleared.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(shown, (Strings{"会员类型", "账户类型", "业务类型", "折扣费别", "收费项目", "允许支付", "允许积分"}));
    EXPECT_EQ(headers, (Strings{"会员类型", "账户类型", "业务类型"}));
    EXPECT_EQ(texts[0], "不限");
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[2], "不限");
    EXPECT_FALSE(payChecked);
    EXPECT_FALSE(pointsChecked);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "保存成功。");
    EXPECT_EQ(boxes.back().icon, ksc::TMsgIcon::Information);

    // 不限 is stored as 0 for both member and account type, and the business type default as ACF01
    // 4. Fee class and item stay null, and both flags are 0.
    EXPECT_EQ(newRows(), (Rows{{0, 0, 4, ks::Value(), ks::Value(), 0, 0}}));
    const Strings sent = statements("Exec Customer_SAM1_Update");
    ASSERT_EQ(sent.size(), 1u);
    // Exactly one update call is sent, and it carries key 0 for the new row.
    EXPECT_NE(sent[0].find("SET @Debug_SAM01 =0"), std::string::npos) << sent[0];
    EXPECT_EQ(screen.List().recordCount(), listed + 1) << "OK reloads the list";

    // The copy of the sent document in the working folder.
    pugi::xml_document doc;
    // The sent document is also written to SAM1.xml in the working folder. It has one Ie record,
    // numbered 1, under Root/SAM1, and no operator block.
    ASSERT_TRUE(doc.load_file((dir / "SAM1.xml").c_str()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "Root");
    EXPECT_FALSE(root.child("OperInfo"));
    const pugi::xml_node ie = root.child("SAM1").child("Ie");
    ASSERT_TRUE(ie);
    EXPECT_FALSE(ie.next_sibling("Ie"));
    EXPECT_STREQ(ie.attribute("RecordID").value(), "1");
    EXPECT_STREQ(ie.attribute("SAA01").value(), "0");
    EXPECT_STREQ(ie.attribute("SAA04").value(), "不限");
    EXPECT_STREQ(ie.attribute("SAM03").value(), "0");
    EXPECT_STREQ(ie.attribute("ACF01").value(), "4");
    EXPECT_FALSE(ie.attribute("SAM01")) << "a new row has no key yet";
    EXPECT_FALSE(ie.attribute("SAM07")) << "an untouched check box stays empty";
}

TEST_F(Sam1Screens, ValidationNamesTheFirstMissingChoiceAndFocusesItsRow) {
    // Each case either empties one row or types text over the member type before OK, and names the
    // expected message and focused row. The account type stays empty unless the step fills it.
    const struct {
        const char* clear;  // the row emptied before 确定 (account type is left empty)
        const char* message;
        const char* row;
        const char* typed = "";  // text typed over the member type's "不限" without a pick
    } cases[] = {
        {"row_SAA04", "请选择会员类型。", "row_SAA04"},
        {nullptr, "请选择账户类型。", "row_SAM03"},
        {"row_ACF01", "请选择业务类型。", "row_ACF01"},
        {nullptr, "请选择会员类型。", "row_SAA04", "钻石会员"},
    };
    for (const auto& c : cases) {
        boxes.clear();
        std::string focused;
        drive("Tfrm_SAM1_Update", {on([&](Editor& e) {
                  // Typed text with no pick must count as no choice. The account type is filled so
                  // that the member type is the only missing choice.
                  if (*c.typed) {
                      row(e, "row_SAA04").enterText(c.typed);
                      row(e, "row_SAM03").enterText("积分账户");
                  }
                  if (c.clear) row(e, c.clear).enterText("");
                  // Clearing the business type also fills the account type, so the business type
                  // is the first missing choice. In the first case both member and account type
                  // are empty and the member type is named, so the first missing row is the one
                  // reported.
                  if (c.clear && std::string(c.clear) == "row_ACF01") row(e, "row_SAM03").enterText("积分账户");
                  // Focus is first moved away to the charge item row, so reading it after OK
                  // proves that validation moved it to the missing row.
                  e.Grid().setFocusedRow(&row(e, "row_BBY05"));
                  Click(e, "btnOK");
                  focused = e.Grid().focusedRow()->name();
                  Click(e, "btnCancel");
              })});
        // Each run ends with Cancel, so Execute answers mrCancel, and exactly one error box must
        // have been shown.
        EXPECT_EQ(Editor::Execute(0), ks::ui::mrCancel);
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].caption, "提示");
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Error);
        EXPECT_EQ(focused, c.row);
    }
    // No failed OK writes a row, sends the update procedure or writes the document.
    EXPECT_TRUE(newRows().empty());
    EXPECT_TRUE(statements("Customer_SAM1_Update").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "SAM1.xml"));
}

TEST_F(Sam1Screens, ChargeItemSearchIsQuotedAndLimitedToTheFeeClass) {
    // Each case gives an optional fee class to pick first, the text typed into the charge item
    // row, the pattern and condition expected in the pick query, and the number of rows it finds.
    const struct {
        const char* feeClass;  // picked fee class name, or none
        const char* typed;
        ks::Value pattern, condition;
        int rows;
    } cases[] = {
        {"会员九五折", "", "'%'", " a.BCH01='02' and ", 4},
        {nullptr, "", "'%'", "", 14},
        {nullptr, " 健康体检 ", "'健康体检%'", "", 2},
        {nullptr, "ab'c", "'ab''c%'", "", 0},
        {"普通", "%d%s'", "'\\%d\\%s''%'", " a.BCH01='01' and ", 0},
        {nullptr, "%", "'\\%%'", "", 0},  // a prefix search: typed wildcards are text
    };
    // Worked cases: " 健康体检 " is trimmed and gets a trailing % to give '健康体检%', and ab'c has its
    // quote doubled to 'ab''c%'. Each typed % is escaped with a backslash so it matches itself,
    // and picking 会员九五折 adds a.BCH01='02', which cuts 14 items down to 4.
    for (const auto& c : cases) {
        pickSearches.clear();
        pickParams.clear();
        pickRowCounts.clear();
        // Picks are used in queue order. The fee class pick is taken first when there is one, and
        // then the empty entry cancels the charge item dialog.
        if (c.feeClass) picks.push_back({"BCH02", ks::Value(c.feeClass)});
        picks.push_back({});
        drive("Tfrm_SAM1_Update", {on([&](Editor& e) {
                  if (c.feeClass) Press(e.Grid(), "row_BCH02");
                  row(e, "row_BBY05").enterText(c.typed);
                  Press(e.Grid(), "row_BBY05");
                  Click(e, "btnCancel");
              })});
        Editor::Execute(0);
        // Each press opens one dialog: two when a fee class was picked and one otherwise. The last
        // dialog is always the charge item search.
        ASSERT_EQ(pickSearches.size(), c.feeClass ? 2u : 1u) << c.typed;
        EXPECT_EQ(pickSearches.back(), c.pattern.asString()) << c.typed;
        EXPECT_EQ(pickParams.back(), (std::vector<ks::Value>{c.pattern, c.condition})) << c.typed;
        EXPECT_EQ(pickRowCounts.back(), c.rows) << c.typed;
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

TEST_F(Sam1Screens, PicksFillTheRowAndContinuationStartsAgainFromTheDefaults) {
    // The queued picks serve the fee class and charge item presses. The member type press needs
    // none.
    picks.push_back({"BCH02", ks::Value("会员九折")});
    picks.push_back({"BBY05", ks::Value("彩超")});
    Rows afterSave;
    ks::TableState stateAfterCheck = ks::TableState::Inactive;
    drive("Tfrm_SAM1_Update", {on([&](Editor& e) {
                                   // Continuous adding is on, so after a save the editor opens a
                                   // second round instead of closing. The third round cancels.
                                   e.find<ks::ui::CheckBox>("chkContinue").click();
                                   // One member type matches: taken without the dialog.
                                   row(e, "row_SAA04").enterText("金卡");
                                   Press(e.Grid(), "row_SAA04");
                                   row(e, "row_SAM03").enterText("基本账户");
                                   row(e, "row_ACF01").enterText("门诊+住院");
                                   Press(e.Grid(), "row_BCH02");
                                   Press(e.Grid(), "row_BBY05");
                                   row(e, "row_SAM07").setChecked(true);
                                   stateAfterCheck = e.Data().state();
                                   Click(e, "btnOK");
                               }),
                               on([&](Editor& e) {
                                   // This is read at the start of the second round: key 0, member
                                   // type 不限, business type 4 and every other choice empty, the
                                   // same start as a fresh editor.
                                   std::vector<ks::Value> values{ks::Value(e.Key())};
                                   for (const char* f : {"SAA01", "SAA04", "SAM03", "ACF01", "BCH02", "BBY05", "SAM07"})
                                       values.push_back(e.Data().fieldValue(f));
                                   afterSave.push_back(values);
                                   row(e, "row_SAM03").enterText("赠送账户");
                                   row(e, "row_SAM08").setChecked(true);
                                   Click(e, "btnOK");
                               }),
                               on([](Editor& e) { Click(e, "btnCancel"); })});
    ksc::Tfrm_SAM1& screen = openList();
    const long long listed = screen.List().recordCount();
    screen.find<ks::ui::Action>("Act_Add").execute();

    EXPECT_EQ(stateAfterCheck, ks::TableState::Browse) << "a check box posts the row at once";
    EXPECT_EQ(afterSave, (Rows{{0, 0, "不限", ks::Value(), 4, ks::Value(), ks::Value(), ks::Value()}}));
    // The first save stored member type 3, account 1, business 3, fee class 03, item 9 and the pay
    // flag. The second reused the defaults with account type 2 and the points flag set.
    EXPECT_EQ(newRows(), (Rows{{3, 1, 3, "03", 9, 1, 0}, {0, 2, 4, ks::Value(), ks::Value(), 0, 1}}));
    const Strings sent = statements("Exec Customer_SAM1_Update");
    ASSERT_EQ(sent.size(), 2u);
    // Each save sends its own update call, and each call carries key 0.
    for (const std::string& s : sent) EXPECT_NE(s.find("SET @Debug_SAM01 =0"), std::string::npos) << s;
    EXPECT_EQ(screen.List().recordCount(), listed) << "取消 leaves the list as it was";
}

TEST_F(Sam1Screens, RefusedSaveShowsTheProcedureTextAndKeepsWhatWasEntered) {
    picks.push_back({"BBY05", ks::Value("推拿")});
    std::string kept;
    bool stillOpen = false;
    drive("Tfrm_SAM1_Update", {on([&](Editor& e) {
                                   row(e, "row_SAM03").enterText("积分账户");
                                   Press(e.Grid(), "row_BBY05");
                                   // Someone removes the charge item before the save.
                                   exec("DELETE FROM BBY1 WHERE BBY01 = 14");
                                   // OK now runs the update against a charge item that no longer
                                   // exists, and the procedure refuses it.
                                   Click(e, "btnOK");
                               }),
                               on([&](Editor& e) {
                                   // This round runs only because the editor stayed open after the
                                   // refusal. mrNone shows it was not closed, and both the typed
                                   // account type and the picked item are still there.
                                   stillOpen = e.modalResult() == ks::ui::mrNone;
                                   kept = row(e, "row_SAM03").displayText() + "/" + row(e, "row_BBY05").text();
                                   Click(e, "btnCancel");
                               })});
    EXPECT_EQ(Editor::Execute(0), ks::ui::mrCancel);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "收费项目不存在。");
    EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Error);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kept, "积分账户/推拿");
    EXPECT_TRUE(newRows().empty());
}

TEST_F(Sam1Screens, EditChangesTheRowAndDeleteAsksFirst) {
    ksc::Tfrm_SAM1& screen = openList();
    ks::MemTable& list = screen.List();
    // The cursor is placed on row 4 so that Act_Edit opens that row, and the editor's key shows
    // which row it took.
    ASSERT_TRUE(list.locate("SAM01", ks::Value(4)));
    int key = 0;
    Strings texts;
    drive("Tfrm_SAM1_Update", {on([&](Editor& e) {
              key = e.Key();
              for (const ks::ui::EditorRow* r : e.Grid().shownEditorRows()) texts.push_back(r->displayText());
              // Only the points flag is cleared, so the stored row keeps every other value and
              // SAM08 becomes 0.
              row(e, "row_SAM08").setChecked(false);
              Click(e, "btnOK");
          })});
    screen.find<ks::ui::Action>("Act_Edit").execute();
    EXPECT_EQ(key, 4);
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(Strings(texts.begin(), texts.begin() + 5),
              (Strings{"钻石会员", "不限", "不限", "VIP八五折", "健康体检套餐A"}));
    EXPECT_EQ(rows("SELECT SAA01, SAM03, ACF01, BCH01, BBY01, SAM07, SAM08 FROM SAM1 WHERE SAM01 = 4"),
              (Rows{{4, 0, 4, "04", 11, 1, 0}}));

    // OK reloads the list, so row 4 is located again before the delete.
    ASSERT_TRUE(list.locate("SAM01", ks::Value(4)));
    const long long listed = list.recordCount();
    boxes.clear();
    // The queued mrYes answers the confirmation box, which must offer Yes and No buttons.
    // Afterwards the row is gone from SAM1 and the list is one row shorter.
    boxAnswers = {ks::ui::mrYes};
    screen.find<ks::ui::Action>("Act_Delete").execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].text, "是否删除当前会员账户使用范围？");
    EXPECT_EQ(boxes[0].buttons, (Strings{"btnYes", "btnNo"}));
    EXPECT_TRUE(rows("SELECT 1 FROM SAM1 WHERE SAM01 = 4").empty());
    EXPECT_EQ(list.recordCount(), listed - 1);
    EXPECT_FALSE(list.locate("SAM01", ks::Value(4)));
}

}  // namespace
}  // namespace rules_test
