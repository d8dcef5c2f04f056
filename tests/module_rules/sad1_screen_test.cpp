// Rule applications (command 7): the list screen Tfrm_SAD1 and its editor
// Tfrm_SAD1_Update, driven as a person uses them.
#include <gtest/gtest.h>

#include <sstream>

#include "module/rules/sad1_list.h"
#include "module/rules/sad1_editor.h"
#include "support/screen_fixture.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace rules_test {
using namespace ks::test;
namespace {

using Editor = ksc::Tfrm_SAD1_Update;
using Strings = std::vector<std::string>;

class Sad1Screens : public ks::test::ScreenFixture {
protected:
    ksc::Tfrm_SAD1& openList() {
        // Command 7 answers 1 when the list opens. The throw stops a test from using a null screen
        // when it does not open.
        EXPECT_EQ(execute(7), 1) << lastError();
        auto* screen = dynamic_cast<ksc::Tfrm_SAD1*>(openScreen("Tfrm_SAD1"));
        if (!screen) throw std::runtime_error("Tfrm_SAD1 did not open: " + lastError());
        return *screen;
    }
    // Counts SAD1 rows matching a SQL condition; with no argument it counts every row.
    long long count(const std::string& where = "1=1") { return scalar("SELECT COUNT(*) FROM SAD1 WHERE " + where).asInt(); }

    static Step on(std::function<void(Editor&)> f) { return On<Editor>(std::move(f)); }
    static ks::ui::EditorRow& row(Editor& e, const char* name) { return e.Grid().row(name); }
    static void press(Editor& e, const char* name) { Press(e.Grid(), name); }
    static void click(Editor& e, const char* button) { Click(e, button); }
    // Picks a member type, a rule type and a rule through the host's pick dialog.
    void pickAll(const char* memberType, const char* ruleType, long long rule) {
        picks.push_back({"SAA04", ks::Value(memberType)});
        picks.push_back({"SAB04", ks::Value(ruleType)});
        picks.push_back({"SAC01", ks::Value(rule)});
    }
    static Step pickSteps() {
        // The presses run in the order the editor needs: pressing the rule before a rule type is
        // refused (see RuleBeforeRuleTypeFails...).
        return on([](Editor& e) {
            press(e, "row_SAA04");
            press(e, "row_SAB04");
            press(e, "row_SAC04");
        });
    }
};

TEST_F(Sad1Screens, ListShowsRuleApplicationsGroupedByMemberType) {
    ksc::Tfrm_SAD1& screen = openList();
    EXPECT_EQ(screen.caption(), "会员规则应用");
    ks::ui::DataGrid& grid = screen.Grid();
    Strings captions;
    for (const ks::ui::GridColumn* c : grid.visibleColumns()) captions.push_back(c->caption());
    EXPECT_EQ(captions, (Strings{"规则类型", "规则描述", "参数1", "参数2", "参数3"}));
    // The member type column is hidden and used as the only grouping column, so each distinct
    // SAA01 in SAD1 gives one group.
    ks::ui::GridColumn& group = grid.column("col_SAA04");
    EXPECT_EQ(group.caption(), "会员类别");
    EXPECT_FALSE(group.visible());
    ASSERT_EQ(grid.groupingColumns(), std::vector<ks::ui::GridColumn*>{&group});
    EXPECT_TRUE(grid.readOnly());
    EXPECT_FALSE(grid.allowFiltering());
    EXPECT_EQ(grid.levelCaption(), "会员规则应用");
    EXPECT_EQ(screen.Tools().visibleCaptions(), (Strings{"新增", "编辑", "删除", "-", "刷新", "-", "关闭"}));

    EXPECT_EQ(grid.recordCount(), count());
    ASSERT_EQ(grid.groups().size(), rows("SELECT DISTINCT SAA01 FROM SAD1").size());
    for (const auto& g : grid.groups()) EXPECT_TRUE(g->expanded) << g->caption;
    // Every record is on a line a person sees.
    int recordLines = 0;
    // Every group is expanded, so each record gets its own record line and their count equals the
    // table's row count.
    for (const ks::ui::ViewRow& r : grid.viewRows()) recordLines += r.kind == ks::ui::ViewRow::Kind::Record;
    EXPECT_EQ(recordLines, count());
}

TEST_F(Sad1Screens, RightsDecideWhetherTheScreenOpensAndWhichActionsShow) {
    addUser("clerk", "张三", {});
    addUser("editor", "李四", {"7", "Act_Edit"});
    // Both action names are registered as privileges that the editor does not hold, so those two
    // actions are hidden while Act_Edit, which is granted, stays visible.
    exec("INSERT OR IGNORE INTO KsPrivilege (Module, Name) VALUES ('KS.Customer', 'Act_Add'), "
         "('KS.Customer', 'Act_Delete')");
    restartAs("clerk");
    // Without right 7 the command answers 3, names the user and the screen, and opens nothing.
    EXPECT_EQ(execute(7), 3);
    EXPECT_EQ(lastError(), "[张三]:没有权限操作[会员规则应用].");
    EXPECT_EQ(openScreen("Tfrm_SAD1"), nullptr);

    restartAs("editor");
    ksc::Tfrm_SAD1& screen = openList();
    EXPECT_FALSE(screen.find<ks::ui::Action>("Act_Add").visible());
    EXPECT_TRUE(screen.find<ks::ui::Action>("Act_Edit").visible());
    EXPECT_FALSE(screen.find<ks::ui::Action>("Act_Delete").visible());
    EXPECT_EQ(screen.Tools().visibleCaptions(), (Strings{"编辑", "-", "刷新", "-", "关闭"}));
}

TEST_F(Sad1Screens, DeleteAsksRemovesTheRowAtOnceAndKeepsItWhenRefused) {
    ksc::Tfrm_SAD1& screen = openList();
    ks::MemTable& list = screen.List();
    const long long before = list.recordCount();
    ASSERT_TRUE(list.locate("SAD01", ks::Value(2)));

    // Answering No to the question leaves both the table row and the list untouched.
    boxAnswers = {ks::ui::mrNo};
    screen.find<ks::ui::Action>("Act_Delete").execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].text, "确定要删除当前会员规则吗？");
    EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Question);
    EXPECT_EQ(boxes[0].buttons, (Strings{"btnYes", "btnNo"}));
    EXPECT_EQ(count("SAD01 = 2"), 1);
    EXPECT_EQ(list.recordCount(), before);

    // A row added meanwhile by someone else stays out of the list: no reload.
    exec("INSERT INTO SAD1 (SAD01, SAA01, SAB01, SAC01, SAD05) VALUES (50, 5, 3, 5, NULL)");
    boxAnswers = {ks::ui::mrYes};
    screen.find<ks::ui::Action>("Act_Delete").execute();
    EXPECT_EQ(count("SAD01 = 2"), 0);
    EXPECT_EQ(list.recordCount(), before - 1);
    EXPECT_FALSE(list.locate("SAD01", ks::Value(2)));
    EXPECT_FALSE(list.locate("SAD01", ks::Value(50)));
    // The logged statement sets the key parameter to the deleted key, 2.
    const Strings sent = statements("Exec Customer_SAD1_Delete");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("SET @Debug_SAD01 =2"), std::string::npos) << sent[0];

    // Deleted elsewhere first: the procedure refuses, its text is shown, the row stays.
    ASSERT_TRUE(list.locate("SAD01", ks::Value(3)));
    // Row 3 is removed behind the screen's back, so the procedure refuses the delete. The second
    // box shows its error text, and row 3 stays in the list until 刷新 reloads it.
    exec("DELETE FROM SAD1 WHERE SAD01 = 3");
    boxes.clear();
    boxAnswers = {ks::ui::mrYes};
    screen.find<ks::ui::Action>("Act_Delete").execute();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "会员规则应用不存在，可能已被删除。");
    EXPECT_EQ(boxes[1].icon, ksc::TMsgIcon::Error);
    EXPECT_TRUE(list.locate("SAD01", ks::Value(3)));

    screen.find<ks::ui::BarItem>("btnRefresh").click();
    EXPECT_TRUE(list.locate("SAD01", ks::Value(50)));
    EXPECT_FALSE(list.locate("SAD01", ks::Value(3)));
}

TEST_F(Sad1Screens, EditOpensTheRowAndTheListReloadsOnlyAfterOK) {
    ksc::Tfrm_SAD1& screen = openList();
    ks::MemTable& list = screen.List();
    ASSERT_TRUE(list.locate("SAD01", ks::Value(2)));  // rule 1 takes two parameters
    exec("INSERT INTO SAD1 (SAD01, SAA01, SAB01, SAC01) VALUES (60, 5, 3, 5)");

    int key = 0;
    Strings shown;
    drive("Tfrm_SAD1_Update", {on([&](Editor& e) {
              // Execute passes the focused record's key, 2. That rule takes two parameters, so
              // only 参数1 and 参数2 show.
              key = e.Key();
              shown = ShownRowCaptions(e.Grid());
              row(e, "row_SAD05").enterText("1500");
              click(e, "btnCancel");
          })});
    // 取消 discards the typed 1500, and the list is not reloaded, so row 60 is still missing.
    screen.find<ks::ui::Action>("Act_Edit").execute();
    EXPECT_EQ(key, 2);
    EXPECT_EQ(shown, (Strings{"会员类型", "规则类型", "规则描述", "参数描述", "参数1", "参数2"}));
    EXPECT_EQ(scalar("SELECT SAD05 FROM SAD1 WHERE SAD01 = 2").asString(), "1000");
    EXPECT_FALSE(list.locate("SAD01", ks::Value(60)));

    ASSERT_TRUE(list.locate("SAD01", ks::Value(2)));
    drive("Tfrm_SAD1_Update", {on([&](Editor& e) {
              row(e, "row_SAD06").enterText("6");
              click(e, "btnOK");
          })});
    // OK saves only the edited SAD06, shows 保存成功！ and reloads the list, which now shows row 60.
    screen.find<ks::ui::Action>("Act_Edit").execute();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "保存成功！");
    EXPECT_EQ(boxes.back().icon, ksc::TMsgIcon::Information);
    EXPECT_EQ(rows("SELECT SAA01, SAB01, SAC01, SAD05, SAD06 FROM SAD1 WHERE SAD01 = 2"),
              (std::vector<std::vector<ks::Value>>{{2, 1, 1, "1000", "6"}}));
    EXPECT_TRUE(list.locate("SAD01", ks::Value(60)));
}

TEST_F(Sad1Screens, NewRecordShowsEveryRowAndFocusesTheMemberType) {
    Strings shown, headers;
    std::string focused, caption;
    drive("Tfrm_SAD1_Update", {on([&](Editor& e) {
              caption = e.caption();
              shown = ShownRowCaptions(e.Grid());
              // Only the three choices get the MustInput header, and the parameter rows do not.
              for (const ks::ui::EditorRow* r : e.Grid().shownEditorRows())
                  if (r->headerStyle() == ks::ui::HeaderStyle::MustInput) headers.push_back(r->caption());
              focused = e.Grid().focusedRow()->name();
              EXPECT_EQ(e.Grid().anyRow("cat_Rule").caption(), "应用规则");
              EXPECT_EQ(e.Grid().anyRow("cat_Param").caption(), "参数信息");
              EXPECT_EQ(e.find<ks::ui::CheckBox>("chkContinue").caption(), "连续增加");
              // Enter in a picker cell opens its pick list.
              e.keyDown(ks::ui::key::Enter);
          })});
    // A key of -1 opens the editor on a new record, and all three parameter rows show until a rule
    // is picked.
    EXPECT_EQ(Editor::Execute(-1), ks::ui::mrCancel);
    EXPECT_EQ(caption, "会员规则编辑");
    EXPECT_EQ(shown, (Strings{"会员类型", "规则类型", "规则描述", "参数描述", "参数1", "参数2", "参数3"}));
    EXPECT_EQ(headers, (Strings{"会员类型", "规则类型", "规则描述"}));
    EXPECT_EQ(focused, "row_SAA04");
    EXPECT_EQ(pickSearches, Strings{""});
}

TEST_F(Sad1Screens, RuleBeforeRuleTypeFailsAndFocusesTheRuleType) {
    std::string focused;
    // Pressing the rule before any rule type shows an error box and moves focus to the rule type
    // without opening a pick dialog.
    drive("Tfrm_SAD1_Update", {on([&](Editor& e) { press(e, "row_SAC04"); }), on([&](Editor& e) {
                                   focused = e.Grid().focusedRow()->name();
                                   click(e, "btnCancel");
                               })});
    Editor::Execute(-1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].text, "请选择会员规则类型。");
    EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Error);
    EXPECT_EQ(focused, "row_SAB04");
    EXPECT_TRUE(pickSearches.empty());
}

TEST_F(Sad1Screens, PickedRuleFitsTheParameterRows) {
    const struct {
        const char* ruleType;
        long long rule;
        Strings params;
    } cases[] = {
        {"积分规则", 5, {}},
        {"消费折扣", 3, {"参数1"}},
        {"充值赠送", 1, {"参数1", "参数2"}},
        {"消费折扣", 7, {"参数1", "参数2", "参数3"}},
    };
    for (const auto& c : cases) {
        pickAll("银卡会员", c.ruleType, c.rule);
        pickParams.clear();
        Strings shown;
        ks::Value paramText, memberType, ruleCount;
        // pickSteps runs in one modal round, and the inspecting step in the next.
        drive("Tfrm_SAD1_Update", {pickSteps(), on([&](Editor& e) {
                                       shown = ShownRowCaptions(e.Grid());
                                       paramText = row(e, "row_SAC08").value();
                                       memberType = e.Data().fieldValue("SAA01");
                                       ruleCount = e.Data().fieldValue("SAC07");
                                       click(e, "btnCancel");
                                   })});
        Editor::Execute(-1);
        // The first four shown rows are the fixed ones, so what follows them are the parameter
        // rows. Their count matches the picked rule's SAC07: rule 5 shows none and rule 7 shows
        // three.
        Strings params(shown.begin() + 4, shown.end());
        EXPECT_EQ(params, c.params) << c.rule;
        EXPECT_EQ(memberType, ks::Value(2)) << c.rule;
        EXPECT_EQ(ruleCount, ks::Value(static_cast<long long>(c.params.size()))) << c.rule;
        EXPECT_TRUE(paramText.isNull()) << "picking a rule leaves 参数描述 as loaded";
        // The member type pick gets no input parameters. The rule pick gets the rule type's SAB01,
        // so rules are offered only for the chosen type.
        ASSERT_EQ(pickParams.size(), 3u);
        EXPECT_TRUE(pickParams[0].empty());
        EXPECT_EQ(pickParams[2], std::vector<ks::Value>{ks::Value(scalar("SELECT SAB01 FROM SAC1 WHERE SAC01 = " +
                                                                         std::to_string(c.rule)))});
    }
}

TEST_F(Sad1Screens, ValidationNamesTheFirstMissingChoiceAndWritesNothing) {
    const long long before = count();
    const struct {
        int picked;  // how many of member type, rule type, rule were picked
        const char* message;
        const char* row;
    } cases[] = {
        {0, "请选择会员类型。", "row_SAA04"},
        {1, "请选择规则类型。", "row_SAB04"},
        {2, "请选择会员规则。", "row_SAC04"},
    };
    // Each case picks fewer of the three choices, and OK names the first one missing and moves
    // focus there away from row_SAD05.
    for (const auto& c : cases) {
        boxes.clear();
        if (c.picked > 0) picks.push_back({"SAA04", ks::Value("金卡会员")});
        if (c.picked > 1) picks.push_back({"SAB04", ks::Value("积分规则")});
        std::string focused;
        drive("Tfrm_SAD1_Update", {on([&](Editor& e) {
                  if (c.picked > 0) press(e, "row_SAA04");
                  if (c.picked > 1) press(e, "row_SAB04");
                  e.Grid().setFocusedRow(&row(e, "row_SAD05"));
                  click(e, "btnOK");
                  focused = e.Grid().focusedRow()->name();
                  click(e, "btnCancel");
              })});
        Editor::Execute(-1);
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Error);
        EXPECT_EQ(focused, c.row);
    }
    EXPECT_EQ(count(), before);
    // No case got as far as sending the update procedure.
    EXPECT_TRUE(statements("Customer_SAD1_Update").empty());
}

TEST_F(Sad1Screens, ContinuationSendsMinusOneThenZeroAndKeepsTheRowsAsTheyWere) {
    const long long before = count();
    pickAll("钻石会员", "消费折扣", 3);
    pickAll("员工卡", "消费折扣", 3);
    ks::Value afterSave;
    Strings shownAfterSave;
    int keyAfterSave = -5;
    // With 连续增加 checked, a successful OK keeps the editor open on an empty new record instead of
    // closing.
    drive("Tfrm_SAD1_Update",
          {on([](Editor& e) { e.find<ks::ui::CheckBox>("chkContinue").click(); }), pickSteps(), on([](Editor& e) {
               row(e, "row_SAD05").enterText("8.8");
               click(e, "btnOK");
           }),
           on([&](Editor& e) {
               // After the first save the key is 0 rather than -1, and the second save sends 0,
               // which still inserts a new row.
               keyAfterSave = e.Key();
               afterSave = e.Data().fieldValue("SAA04");
               shownAfterSave = ShownRowCaptions(e.Grid());
           }),
           pickSteps(), on([](Editor& e) { click(e, "btnOK"); }), on([](Editor& e) { click(e, "btnCancel"); })});
    // drive() only queues the steps, and Act_Add is what opens the editor that runs them.
    ksc::Tfrm_SAD1& screen = openList();
    const long long listed = screen.List().recordCount();
    screen.find<ks::ui::Action>("Act_Add").execute();

    EXPECT_EQ(keyAfterSave, 0);
    EXPECT_TRUE(afterSave.isNull()) << "the editor starts the next record empty";
    // The parameter rows stay as the saved rule left them, one row for rule 3, even though the
    // record was cleared.
    EXPECT_EQ(shownAfterSave, (Strings{"会员类型", "规则类型", "规则描述", "参数描述", "参数1"}));
    const Strings sent = statements("Exec Customer_SAD1_Update");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("SET @Debug_SAD01 =-1"), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find("SET @Debug_SAD01 =0"), std::string::npos) << sent[1];
    // A server binds Exec arguments by position: they follow the procedure's
    // parameters (member type, rule type, rule, 参数1, 参数2, 参数3, key).
    for (const std::string& text : sent) {
        const std::size_t exec = text.find("Exec Customer_SAD1_Update ");
        ASSERT_NE(exec, std::string::npos) << text;
        std::vector<std::string> order;
        // The offset 26 is the length of "Exec Customer_SAD1_Update " (5 + 20 + 1). substr(7)
        // removes the "@Debug_" prefix, which is seven characters.
        std::istringstream args(text.substr(exec + 26));
        for (std::string word; args >> word;)
            if (word.rfind("@Debug_", 0) == 0) order.push_back(word.substr(7));
        EXPECT_EQ(order, (Strings{"SAA01", "SAB01", "SAC01", "SAD05", "SAD06", "SAD07", "SAD01"})) << text;
    }
    // Parameters left blank are stored as empty texts. The second record got no 参数1, so SAD05 is
    // empty too.
    EXPECT_EQ(rows("SELECT SAA01, SAB01, SAC01, SAD05, SAD06, SAD07 FROM SAD1 WHERE SAD01 > 9 ORDER BY SAD01"),
              (std::vector<std::vector<ks::Value>>{{4, 2, 3, "8.8", "", ""}, {5, 2, 3, "", "", ""}}));
    EXPECT_EQ(count(), before + 2);
    // Left with 取消: the list shows the new records only after 刷新.
    EXPECT_EQ(screen.List().recordCount(), listed);
    screen.find<ks::ui::BarItem>("btnRefresh").click();
    EXPECT_EQ(screen.List().recordCount(), listed + 2);
}

// A member type typed and never picked names no member type: the editor asks
// for a pick (instead of sending the type "不限" or an old one) and keeps what
// was typed.
TEST_F(Sad1Screens, ATypedMemberTypeWithoutAPickIsAskedForAndKeptAsTyped) {
    picks.push_back({"SAB04", ks::Value("积分规则")});
    picks.push_back({"SAC01", ks::Value(4)});
    std::string typed;
    bool stillOpen = false;
    drive("Tfrm_SAD1_Update", {on([](Editor& e) {
                                   // Typed, never picked: the member type has no key.
                                   row(e, "row_SAA04").enterText("没有这种会员");
                                   press(e, "row_SAB04");
                                   press(e, "row_SAC04");
                                   row(e, "row_SAD05").enterText("20");
                                   click(e, "btnOK");
                               }),
                               on([&](Editor& e) {
                                   // mrNone means the refused OK left the editor open, with the
                                   // typed texts still in place.
                                   stillOpen = e.modalResult() == ks::ui::mrNone;
                                   typed = row(e, "row_SAA04").text() + "/" + row(e, "row_SAD05").text();
                                   click(e, "btnCancel");
                               })});
    const long long before = count();
    EXPECT_EQ(Editor::Execute(-1), ks::ui::mrCancel);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "请选择会员类型。");
    EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Error);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(typed, "没有这种会员/20");
    EXPECT_EQ(count(), before);
    EXPECT_TRUE(statements("Customer_SAD1_Update").empty());
}

// The typed text is trimmed before searching. A single match is taken without opening the dialog.
// Quotes and percent signs are searched as literal characters and match no rows.
TEST_F(Sad1Screens, SearchTextsKeepQuotesAndPercentSignsLiteral) {
    const struct {
        const char* typed;
        const char* search;
        int rows;  // -1: the one match is taken without the dialog
    } cases[] = {
        {"  金卡 ", "金卡", -1},
        {"O'Brien", "O'Brien", 0},
        {"%", "%", 0},
        {"", "", 5},
    };
    for (const auto& c : cases) {
        pickSearches.clear();
        pickRowCounts.clear();
        ks::Value picked;
        drive("Tfrm_SAD1_Update", {on([&](Editor& e) {
                  row(e, "row_SAA04").enterText(c.typed);
                  press(e, "row_SAA04");
                  picked = e.Data().fieldValue("SAA01");
                  click(e, "btnCancel");
              })});
        Editor::Execute(-1);
        if (c.rows < 0) {
            EXPECT_TRUE(pickSearches.empty());
            EXPECT_EQ(picked, ks::Value(3));
            continue;
        }
        ASSERT_EQ(pickSearches.size(), 1u) << c.typed;
        EXPECT_EQ(pickSearches[0], c.search);
        EXPECT_EQ(pickRowCounts[0], c.rows) << c.typed;
        // The pick dialog is cancelled because no choice is queued, so no member type key is set.
        EXPECT_TRUE(picked.isNull());
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

}  // namespace
}  // namespace rules_test
