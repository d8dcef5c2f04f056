/*
 * Tests grid search. TKSFindEventAdapter searches a grid's rows for a pattern and moves the
 * focused record and column to a match. ShowFind runs the host find form against a grid, a
 * replacement search callback or a dataset. The adapter keeps state between calls: its first
 * search tests the focused row itself, and later ones start from the next row in the chosen
 * direction. A failed search shows a module message and clears that state, so the next search
 * starts afresh. Backend drivers fill in and click the dialog's controls.
 */
#include <gtest/gtest.h>

#include "base/text_codec.h"
#include "host/find_dialog.h"
#include "module/data/grid_find.h"
#include "picker/picker_fixture.h"

namespace ksc::test {
namespace {

using ks::FieldType;

class GridFind : public PickerFixture {
protected:
    void SetUp() override {
        PickerFixture::SetUp();
        // "王" occurs in rows 2 and 5 (0-based).
        fillTable(screen.table, {{"VAA05", FieldType::WideString}, {"VAA35", FieldType::String}},
                  {{"张三", "13800000001"},
                   {"李四", "13800000002"},
                   {"王小明", "13800000003"},
                   {"赵六", "13800000004"},
                   {"abc", "13800000005"},
                   {"王芳", "13900000006"},
                   {"钱七", "13800000007"},
                   {"孙八", "13800000008"}});
        // Builds one column per field, named with the col_ prefix, as in col_VAA35.
        screen.grid->createColumnsFromFields("col_");
        screen.grid->setFocusedRecord(0);
    }

    // Wraps Find, converting the text to UTF-16 and the flags to KsBool; true means kOk, that is,
    // a match was found.
    bool find(TKSFindEventAdapter& f, const std::string& text, bool forward = true, bool matchCase = false,
              bool onlyFocused = false) {
        const ks::KsString t(ks::utf8ToUtf16(text));
        return f.Find(t.in(), ks::toKsBool(onlyFocused), ks::toKsBool(forward), ks::toKsBool(matchCase)) == ks::kOk;
    }

    GridScreen screen;
};

TEST_F(GridFind, ForwardTwiceThenNotFoundThenAfreshFromTheFocusedRow) {
    auto event = ks::makeComObject<TKSFindEventAdapter>(screen.grid, "查找");
    auto* f = event.get();
    EXPECT_TRUE(find(*f, "王%"));
    EXPECT_EQ(screen.grid->focusedRecord(), 2);
    EXPECT_TRUE(find(*f, "王%"));
    EXPECT_EQ(screen.grid->focusedRecord(), 5);
    // Row 5 is the last match, so this search fails and shows the not-found message.
    EXPECT_FALSE(find(*f, "王%"));
    EXPECT_EQ(moduleMessages(), std::vector<std::string>{"没有找到内容 \"王%\""});
    // The failure clears the search state.
    EXPECT_FALSE(f->SearchStarted());
    EXPECT_EQ(screen.grid->focusedRecord(), 5);
    EXPECT_TRUE(find(*f, "王%"));  // afresh: the focused row itself matches
    EXPECT_EQ(screen.grid->focusedRecord(), 5);
    EXPECT_EQ(moduleMessages().size(), 1u);
}

TEST_F(GridFind, EndsTopEmptyGridsCaseAndColumnsHaveTheirRules) {
    auto event = ks::makeComObject<TKSFindEventAdapter>(screen.grid, "查找");
    auto* f = event.get();

    // Backward from row 2 on a later search reaches the top.
    screen.grid->setFocusedRecord(5);
    EXPECT_TRUE(find(*f, "王%", false));
    EXPECT_EQ(screen.grid->focusedRecord(), 5);  // first search starts at the focused row
    EXPECT_TRUE(find(*f, "王%", false));
    EXPECT_EQ(screen.grid->focusedRecord(), 2);
    // From row 0, a later backward search has no rows left and reports reaching the top.
    screen.grid->setFocusedRecord(0);
    EXPECT_FALSE(find(*f, "王%", false));

    // A later forward search on the last row.
    EXPECT_TRUE(find(*f, "孙八"));
    // From the last row, a later forward search reports reaching the end.
    screen.grid->setFocusedRecord(7);
    EXPECT_FALSE(find(*f, "孙八"));

    // Upper-cased unless the case must match; the message shows the searched text.
    screen.grid->setFocusedRecord(0);
    // "ABC" finds "abc" in row 4 because, without matching case, both sides are upper-cased.
    EXPECT_TRUE(find(*f, "ABC"));
    EXPECT_EQ(screen.grid->focusedRecord(), 4);
    screen.grid->setFocusedRecord(0);
    // A new adapter, so the case-matching search starts afresh at row 0.
    ks::ComPtr<ks::IKSFindEvent> fresh = ks::makeComObject<TKSFindEventAdapter>(screen.grid, "查找");
    auto* g = static_cast<TKSFindEventAdapter*>(fresh.get());
    EXPECT_FALSE(find(*g, "ABC", true, true));

    // Any visible column matches and becomes the focused column.
    screen.grid->setFocusedRecord(0);
    ks::ComPtr<ks::IKSFindEvent> byPhone = ks::makeComObject<TKSFindEventAdapter>(screen.grid, "查找");
    auto* p = static_cast<TKSFindEventAdapter*>(byPhone.get());
    // Only row 5's phone starts with 139, so that row and the phone column take the focus.
    EXPECT_TRUE(find(*p, "139%"));
    EXPECT_EQ(screen.grid->focusedRecord(), 5);
    EXPECT_EQ(screen.grid->focusedColumn(), &screen.grid->column("col_VAA35"));
    // Only the focused column: the name column does not hold phone numbers.
    screen.grid->setFocusedColumn(&screen.grid->column("col_VAA05"));
    screen.grid->setFocusedRecord(0);
    ks::ComPtr<ks::IKSFindEvent> byName = ks::makeComObject<TKSFindEventAdapter>(screen.grid, "查找");
    EXPECT_FALSE(find(*static_cast<TKSFindEventAdapter*>(byName.get()), "139%", true, false, true));

    // Emptying the table makes the search fail with the empty-content message.
    screen.table.emptyTable();
    ks::ComPtr<ks::IKSFindEvent> empty = ks::makeComObject<TKSFindEventAdapter>(screen.grid, "查找");
    EXPECT_FALSE(find(*static_cast<TKSFindEventAdapter*>(empty.get()), "王%"));

    EXPECT_EQ(moduleMessages(), (std::vector<std::string>{"已经到了顶部。", "已经到了末尾。", "没有找到内容 \"ABC\"",
                                                          "没有找到内容 \"139%\"", "内容为空，查找失败。"}));
}

TEST_F(GridFind, TheHostDialogSearchesTheGridThroughTheModuleOrADatasetItself) {
    int searches = 0;
    // The first step types the pattern and clicks find; the second clicks again. Two searches land
    // on row 5, the second match.
    backend.setDriverSteps("TKsFindForm", {[&](ks::ui::Form& form) {
                                               auto& f = dynamic_cast<ks::host::TKsFindForm&>(form);
                                               f.text->setText("王%");
                                               f.find->click();
                                               ++searches;
                                           },
                                           [&](ks::ui::Form& form) {
                                               dynamic_cast<ks::host::TKsFindForm&>(form).find->click();
                                               ++searches;
                                           }});
    ShowFind(*screen.grid, "查找会员");
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(screen.grid->focusedRecord(), 5);
    ASSERT_FALSE(backend.shownForms().empty());
    EXPECT_EQ(backend.shownForms().back().caption, "查找会员");

    // A screen's own search replaces the grid search.
    std::vector<std::string> seen;
    backend.setDriver("TKsFindForm", [&](ks::ui::Form& form) {
        auto& f = dynamic_cast<ks::host::TKsFindForm&>(form);
        EXPECT_EQ(f.position(), ks::ui::FormPosition::OwnerFormCenter);
        f.text->setText("abc");
        f.backward->setChecked(true);
        f.find->click();
        f.setModalResult(ks::ui::mrCancel);
    });
    // The callback receives the grid, the text and the direction; the backward box gives "<".
    ShowFind(*screen.grid, "查找", [&](ks::ui::DataGrid* view, const std::string& text, bool, bool forward, bool) {
        seen.push_back(text + (forward ? ">" : "<") + (view == screen.grid ? "" : "?"));
    });
    EXPECT_EQ(seen, std::vector<std::string>{"abc<"});

    // Over a dataset the dialog searches it: the record after the current one.
    screen.table.first();
    backend.setDriver("TKsFindForm", [&](ks::ui::Form& form) {
        auto& f = dynamic_cast<ks::host::TKsFindForm&>(form);
        f.text->setText("1390");
        f.find->click();
        f.setModalResult(ks::ui::mrCancel);
    });
    // The dataset search starts after the current record, which is the first. RecNo counts from 1,
    // so 6 is the record whose phone begins with 1390.
    ShowFind(screen.table, "查找");
    EXPECT_EQ(screen.table.recNo(), 6);
}

}  // namespace
}  // namespace ksc::test
