// Bands of the data grid, group summaries and group footer lines.
#include <string>
#include <vector>

#include "base/error.h"
#include "memtable/mem_table.h"
#include "ui/data_grid.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

std::vector<std::string> captions(const std::vector<GridColumn*>& columns) {
    std::vector<std::string> out;
    for (const GridColumn* c : columns) out.push_back(c->caption());
    return out;
}
std::vector<std::string> captions(const std::vector<GridBand*>& bands) {
    std::vector<std::string> out;
    for (const GridBand* b : bands) out.push_back(b->caption());
    return out;
}

class GridBands : public UiTest {
protected:
    GridBands() {
        table.addField("VAA05", FieldType::String, 20);
        table.addField("VBU10", FieldType::Integer);
        table.addField("VBU14", FieldType::Currency);
        table.addField("VBU15", FieldType::Currency);
        table.open();
        table.appendRow({"张三", 1, Currency::parse("100.5"), Currency::parse("1")});
        table.appendRow({"李四", 2, Currency::parse("20.25"), Value()});
        table.appendRow({"王五", 1, Currency::parse("30"), Currency::parse("2.5")});
        grid = form.create<DataGrid>("bvMembers");
        grid->setTable(&table);
        name = grid->addColumn("colVAA05", "姓名", "VAA05");
        type = grid->addColumn("colVBU10", "类型", "VBU10");
        type->setValueCaptions({{1, "普通"}, {2, "金卡"}});
        basic = grid->addColumn("colVBU14", "基本余额", "VBU14");
        gift = grid->addColumn("colVBU15", "赠送余额", "VBU15");
    }
    Form form{"frmBands"};
    MemTable table{"Cds_VBU1"};
    DataGrid* grid;
    GridColumn *name, *type, *basic, *gift;
};

TEST_F(GridBands, ColumnsShowBandByBandAndHiddenBandsHideTheirColumns) {
    EXPECT_FALSE(grid->banded());
    EXPECT_EQ(captions(grid->visibleColumns()), (std::vector<std::string>{"姓名", "类型", "基本余额", "赠送余额"}));

    GridBand* person = grid->addBand("bandPerson", "会员");
    GridBand* money = grid->addBand("bandMoney", "余额");
    GridBand* extra = grid->addBand("bandExtra", "其他", money);
    EXPECT_TRUE(grid->banded());
    // Columns follow their bands, not the column order; an unplaced column is not shown.
    gift->setBand(person);
    basic->setBand(extra);
    name->setBand(person);
    EXPECT_EQ(captions(grid->visibleColumns()), (std::vector<std::string>{"姓名", "赠送余额", "基本余额"}));
    EXPECT_EQ(captions(person->columns()), (std::vector<std::string>{"姓名", "赠送余额"}));
    EXPECT_EQ(money->childBands(), std::vector<GridBand*>{extra});
    EXPECT_EQ(extra->level(), 1);
    EXPECT_EQ(&grid->band("bandExtra"), extra);
    EXPECT_THROW(grid->band("bandNone"), Error);

    // Hiding a parent band hides the bands and columns under it.
    ChangeCounter visible(prop::Visible), children(prop::Children);
    money->subscribe(visible);
    grid->subscribe(children);
    money->setVisible(false);
    EXPECT_EQ(visible.count, 1);
    EXPECT_EQ(children.count, 1);
    EXPECT_TRUE(extra->visible());
    EXPECT_FALSE(extra->shown());
    EXPECT_EQ(captions(grid->shownBands()), std::vector<std::string>{"会员"});
    EXPECT_EQ(captions(grid->visibleColumns()), (std::vector<std::string>{"姓名", "赠送余额"}));
    money->setVisible(false);  // no change, no report
    EXPECT_EQ(visible.count, 1);
    money->setVisible(true);
    EXPECT_EQ(captions(grid->shownBands()), (std::vector<std::string>{"会员", "余额", "其他"}));
    money->unsubscribe(visible);
    grid->unsubscribe(children);

    // A band cannot go inside itself, nor take a band or column of another grid.
    EXPECT_THROW(money->setParentBand(extra), Error);
    EXPECT_THROW(money->setParentBand(money), Error);
    DataGrid* other = form.create<DataGrid>("bvOther");
    GridBand* foreign = other->addBand("bandForeign", "外部");
    EXPECT_THROW(name->setBand(foreign), Error);
    EXPECT_THROW(extra->setParentBand(foreign), Error);

    // A removed band lets its columns go and hands its child bands to its parent.
    GridBand* inner = grid->addBand("bandInner", "内部", extra);
    grid->removeBand(*extra);
    EXPECT_EQ(basic->band(), nullptr);
    EXPECT_EQ(inner->parentBand(), money);
    EXPECT_EQ(captions(grid->bands()), (std::vector<std::string>{"会员", "余额", "内部"}));
    grid->removeColumn(*name);
    EXPECT_EQ(captions(person->columns()), std::vector<std::string>{"赠送余额"});
}

TEST_F(GridBands, GroupSummariesComputeOverEachGroupAndItsSubgroups) {
    type->setGroupIndex(0);
    const int sum = grid->addGroupSummary(*basic, SummaryKind::Sum, "合计0.00");
    const int count = grid->addGroupSummary(*name, SummaryKind::Count, "共0人");
    const int max = grid->addGroupSummary(*gift, SummaryKind::Max, "0.00", GroupSummaryPosition::Footer);
    const int label = grid->addGroupSummary(*gift, SummaryKind::None, "小计");
    ASSERT_EQ(grid->groups().size(), 2u);
    const GroupNode& common = *grid->groups()[0];  // 普通: 张三, 王五
    const GroupNode& gold = *grid->groups()[1];    // 金卡: 李四
    EXPECT_EQ(grid->groupSummaryValue(common, sum), Value(Currency::parse("130.5")));
    EXPECT_EQ(grid->groupSummaryText(common, sum), "合计130.50");
    EXPECT_EQ(grid->groupSummaryText(gold, count), "共1人");
    EXPECT_EQ(grid->groupSummaryText(common, max), "2.50");
    EXPECT_EQ(grid->groupSummaryText(gold, max), "");  // only nulls
    EXPECT_EQ(grid->groupSummaryText(gold, label), "小计");
    EXPECT_EQ(grid->groupSummaryTexts(common, *gift, GroupSummaryPosition::Footer), std::vector<std::string>{"2.50"});
    EXPECT_EQ(grid->groupSummaryTexts(common, *gift, GroupSummaryPosition::GroupLine),
              std::vector<std::string>{"小计"});

    // The standard layout puts the group-line summaries after the caption; aligned
    // with the columns the caption stands alone.
    EXPECT_EQ(grid->groupLineText(common), "类型 : 普通 (合计130.50, 共2人, 小计)");
    grid->setGroupSummaryLayout(GroupSummaryLayout::AlignWithColumns);
    EXPECT_EQ(grid->groupLineText(common), "类型 : 普通");

    // Nested groups: an outer group sums the records of all its subgroups.
    name->setGroupIndex(1);
    const GroupNode& outer = *grid->groups()[0];
    ASSERT_EQ(outer.children.size(), 2u);
    EXPECT_EQ(grid->groupRecords(outer).size(), 2u);
    EXPECT_EQ(grid->groupSummaryText(outer, sum), "合计130.50");
    EXPECT_EQ(grid->groupSummaryText(*outer.children[1], sum), "合计30.00");  // 王五 after 张三

    // A removed column takes its summaries along.
    grid->removeColumn(*gift);
    EXPECT_EQ(grid->groupSummaries().size(), 2u);
}

TEST_F(GridBands, AnExpandedGroupEndsWithAFooterLineOnlyWhenGroupFootersShow) {
    type->setGroupIndex(0);
    grid->expandAll();
    auto kinds = [&] {
        std::string out;
        for (const ViewRow& r : grid->viewRows())
            out += r.kind == ViewRow::Kind::Group ? 'G' : r.kind == ViewRow::Kind::Record ? 'r' : 'F';
        return out;
    };
    grid->addGroupSummary(*basic, SummaryKind::Sum, "0.00", GroupSummaryPosition::Footer);
    EXPECT_EQ(kinds(), "GrrGr");  // footers hidden
    grid->setGroupFooterMode(GroupFooterMode::VisibleWhenExpanded);
    EXPECT_EQ(kinds(), "GrrFGrF");
    grid->setGroupExpanded(*grid->groups()[1], false);
    EXPECT_EQ(kinds(), "GrrFG");
    const std::vector<ViewRow> rows = grid->viewRows();
    EXPECT_EQ(rows[3].group, grid->groups()[0].get());
    EXPECT_EQ(rows[3].level, 1);
    EXPECT_FALSE(grid->setFocusedRowIndex(3));  // a footer line takes no focus
    EXPECT_TRUE(grid->setFocusedRowIndex(4));
    EXPECT_EQ(grid->focusedRowIndex(), 4);

    // Without summaries for the footer there is no footer line to show.
    grid->clearGroupSummaries();
    grid->addGroupSummary(*basic, SummaryKind::Sum);
    EXPECT_EQ(kinds(), "GrrG");
}

}  // namespace
}  // namespace ks::ui::test
