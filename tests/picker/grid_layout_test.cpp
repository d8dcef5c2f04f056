/*
 * Checks how stored grid layouts are parsed and applied to a DataGrid, and how footer summaries,
 * automatic column widths, tagged-column hiding, band visibility and widths, group footers, export
 * and host-stored settings behave. A layout is a Layout element with one Ie child per column. Each
 * test starts from the GridLayout fixture, which fills a member table with four fields (the third
 * a date) and two rows, then builds one captioned column per field; BandedGridLayout adds nested
 * bands over those same columns. ParseGridLayout turns the XML into a TGridLayout that
 * ApplyGridLayout puts on the grid, so most tests apply one XML string and then inspect the grid's
 * columns, bands and footer.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <pugixml.hpp>

#include "host/grid_config_service.h"
#include "module/data/grid_export.h"
#include "module/data/grid_view_helper.h"
#include "module/frame/ks_application.h"
#include "picker/member_grid_fixture.h"

namespace ksc::test {
namespace {

using ks::FieldType;
using ks::ui::GroupFooterMode;
using ks::ui::GroupSummaryLayout;
using ks::ui::SummaryKind;

// Lists the columns by field name in the grid's current order, so one check can compare the whole
// order.
std::vector<std::string> columnOrder(const ks::ui::DataGrid& g) {
    std::vector<std::string> names;
    for (auto* c : g.columns()) names.push_back(c->fieldName());
    return names;
}

class GridLayout : public MemberGridFixture {
protected:
    void SetUp() override {
        MemberGridFixture::SetUp();
        // The balances 100 and 50 sum to 150, the value the footer checks expect; the third field
        // is a date so the summary checks have a column that is not numeric.
        fillMembers({"VBU18", FieldType::DateTime},
                    {{"张三", ks::Currency::fromUnits(100), ks::DateTime::fromDate(2024, 1, 2), 1},
                     {"李四", ks::Currency::fromUnits(50), ks::DateTime::fromDate(2024, 3, 4), 2}});
        // Column names get the col_ prefix, but tests look columns up by field name through
        // columnByField, as col() does.
        screen.grid->createColumnsFromFields("col_");
        screen.grid->column("col_VAA05").setCaption("姓名");
        screen.grid->column("col_VBU14").setCaption("余额");
        screen.grid->column("col_VBU18").setCaption("有效日期");
        screen.grid->column("col_VAA01").setCaption("病人ID");
    }
    ks::ui::DataGrid& grid() { return *screen.grid; }
    // Dereferences the lookup without a check, so tests pass only field names that have a column.
    ks::ui::GridColumn& col(const char* field) { return *grid().columnByField(field); }
};

TEST_F(GridLayout, NodesFollowTheStoredOrderSkipUnknownFieldsAndApplyEachAttributeRule) {
    // Set before applying so the test can see what a node without Visible or Width leaves alone.
    col("VBU18").setVisible(false);
    col("VAA01").setWidth(77);
    // Remembered so the unparsable Width="x" on VAA05 can be shown to keep the old width.
    const int nameWidth = col("VAA05").width();
    const TGridLayout layout = ParseGridLayout(
        R"(<Layout Indicator_Serial="1" GroupBox="0" Footer="1" FooterFormat="1" CellMerg="1" Fixed="0">
             <Ie Name="VBU14" Caption="账户余额" Visible="1" Width="120" Sort="0" CellMerg="1" F_Sum="1"/>
             <Ie Name="NOPE" Caption="无此字段" Width="50"/>
             <Ie Name="VAA05" Width="x" Move="0" ByBox="0"/>
             <Ie Name="VBU18" Caption="有效日期" F_Max="1" F_Min="1" F_Sum="1" F_Average="1"/>
             <Ie Name="VAA01" Caption="病人ID" ByBox="zz" Visible="0" F_Sum="1" F_Count="1"/>
           </Layout>)");
    // The NOPE node names no column and is skipped, so the resulting order is the four known nodes
    // as listed.
    ApplyGridLayout(grid(), layout);

    EXPECT_EQ(columnOrder(grid()), (std::vector<std::string>{"VBU14", "VAA05", "VBU18", "VAA01"}));
    EXPECT_TRUE(grid().showIndicator());  // row numbers imply the indicator
    EXPECT_TRUE(grid().indicatorRowNumbers());
    EXPECT_FALSE(grid().showGroupBox());
    EXPECT_TRUE(grid().showFooter());

    EXPECT_EQ(col("VBU14").caption(), "账户余额");
    EXPECT_EQ(col("VBU14").width(), 120);
    EXPECT_FALSE(col("VBU14").sortable());
    EXPECT_TRUE(col("VBU14").cellMerging());
    // No Caption: empty; no Visible: kept; a width that is no number: kept.
    EXPECT_EQ(col("VAA05").caption(), "");
    EXPECT_TRUE(col("VAA05").visible());
    EXPECT_FALSE(col("VBU18").visible());
    EXPECT_EQ(col("VAA05").width(), nameWidth);
    EXPECT_FALSE(col("VAA05").movable());
    EXPECT_TRUE(col("VAA05").sortable());  // absent: kept
    // ByBox="0" parses as group index 0, which groups by VAA05 even though the layout's GroupBox
    // is off.
    EXPECT_EQ(col("VAA05").groupIndex(), 0);
    EXPECT_EQ(col("VAA01").groupIndex(), -1);  // not a number
    EXPECT_FALSE(col("VAA01").visible());
    EXPECT_EQ(col("VAA01").width(), 77);

    // Summaries: money sums; a date takes maximum and minimum only; formats used.
    std::vector<std::tuple<std::string, SummaryKind, std::string>> got;
    // Collects each footer summary as field, kind and format, so the whole list can be compared at
    // once in creation order.
    for (const auto& s : grid().footerSummaries()) got.emplace_back(s.column->fieldName(), s.kind, s.format);
    using T = std::tuple<std::string, SummaryKind, std::string>;
    // Per column the flags are taken in the order Sum, Average, Max, Min, Count whatever the
    // attribute order; the date column refuses Sum and Average, which stay in the list with kind
    // None but keep their FooterFormat text.
    EXPECT_EQ(got, (std::vector<T>{T{"VBU14", SummaryKind::Sum, "合计(0.######)"},
                                   T{"VBU18", SummaryKind::None, "合计(0.######)"},
                                   T{"VBU18", SummaryKind::None, "平均值(0.######)"},
                                   T{"VBU18", SummaryKind::Max, "最大值(0.######)"},
                                   T{"VBU18", SummaryKind::Min, "最小值(0.######)"},
                                   T{"VAA01", SummaryKind::Sum, "合计(0.######)"},
                                   T{"VAA01", SummaryKind::Count, "共(0)条"}}));
    // Footer 0 is the balance sum, 100 + 50 = 150; the optional # digits print nothing for a whole
    // number.
    EXPECT_EQ(grid().footerText(0), "合计(150)");
    EXPECT_EQ(grid().footerText(1), "合计(0.######)");  // a refused kind shows its text
}

// The fourth argument decides the format: with true the given text is stored, with false each kind
// gets its own default, 0.###### for Min and an empty format for Count and for a refused kind.
TEST_F(GridLayout, SummariesCheckTheColumnTypeAndFormatsFollowTheFlag) {
    // Sum on a text column is refused: the kind becomes None and the footer shows the format text
    // itself.
    const int text = AddFooterSummary(grid(), col("VAA05"), SummaryKind::Sum, true, true, "合计(0.######)");
    const int avgDate = AddFooterSummary(grid(), col("VBU18"), SummaryKind::Average, false, true, "x");
    const int minDate = AddFooterSummary(grid(), col("VBU18"), SummaryKind::Min, false, true, "x");
    const int countText = AddFooterSummary(grid(), col("VAA05"), SummaryKind::Count, false, true, "x");
    // Max over money with its default format shows the larger balance, 100, as plain digits.
    const int maxMoney = AddFooterSummary(grid(), col("VBU14"), SummaryKind::Max, false, true, "x");
    // An empty field name leaves this column without a value type, so even Sum is refused.
    auto& unbound = *grid().addColumn("col_Free", "备注", "");
    const int unboundSum = AddFooterSummary(grid(), unbound, SummaryKind::Sum, false, true, "x");
    const auto& s = grid().footerSummaries();
    EXPECT_EQ(s[text].kind, SummaryKind::None);
    EXPECT_EQ(grid().footerText(text), "合计(0.######)");
    EXPECT_EQ(s[avgDate].kind, SummaryKind::None);
    EXPECT_EQ(s[avgDate].format, "");
    EXPECT_EQ(s[minDate].kind, SummaryKind::Min);
    EXPECT_EQ(s[minDate].format, "0.######");
    EXPECT_EQ(s[countText].kind, SummaryKind::Count);
    EXPECT_EQ(s[countText].format, "");
    EXPECT_EQ(s[maxMoney].kind, SummaryKind::Max);
    EXPECT_EQ(grid().footerText(maxMoney), "100");
    EXPECT_EQ(s[unboundSum].kind, SummaryKind::None);  // no value type
}

// A width is the measured text plus 10, plus another 20 when the column is sortable: VAA05, made
// unsortable here, gets caption + 30 - 20, while VAA01 gets the full + 30.
TEST_F(GridLayout, AutoWidthMeasuresCaptionAndTheFirst21RowsOnly) {
    // With no rows, only the captions are measured.
    screen.table.emptyTable();
    col("VAA05").setSortable(false);
    AutoSizeColumns(grid());
    EXPECT_EQ(col("VAA05").width(), GridTextWidth("姓名") + 30 - 20);  // empty: the caption alone
    EXPECT_EQ(col("VAA01").width(), GridTextWidth("病人ID") + 30);

    // Rows 0 to 20 hold the short name; the much longer name sits at index 21, just past the
    // measured rows, so it must not widen the column.
    for (int i = 0; i < 21; ++i) screen.table.appendRow({"王小", ks::Value(), ks::Value(), i});
    screen.table.appendRow({"欧阳中华人民共和国", ks::Value(), ks::Value(), 99});  // row 21
    // A column marked not sizable keeps the width it has through auto-sizing.
    col("VAA01").setSizable(false);
    col("VAA01").setWidth(40);
    AutoSizeColumns(grid());
    // The width comes from the measured rows plus the unsortable padding of 10; the long name at
    // index 21 leaves no trace.
    EXPECT_EQ(col("VAA05").width(), GridTextWidth("王小") + 10);
    EXPECT_EQ(col("VAA01").width(), 40);  // not sizable

    // AutoWidth="1" makes the apply auto-size the columns, measuring the new caption instead of
    // using Width="300".
    const TGridLayout layout = ParseGridLayout(R"(<Layout AutoWidth="1"><Ie Name="VAA05" Caption="会员姓名" Width="300"/></Layout>)");
    ApplyGridLayout(grid(), layout);
    EXPECT_EQ(col("VAA05").width(), GridTextWidth("会员姓名") + 10);  // widths of the layout ignored
}

// HideTaggedColumns hides every column whose tag matches, visible or already hidden; the view
// description then lists only columns that have a caption.
TEST_F(GridLayout, TaggedColumnsHideAndTheDescriptionListsCaptionedColumns) {
    col("VBU14").setTag(1);
    col("VAA01").setTag(1);
    col("VAA01").setVisible(false);
    HideTaggedColumns(grid(), 1);
    EXPECT_FALSE(col("VBU14").visible());
    EXPECT_FALSE(col("VAA01").visible());
    EXPECT_TRUE(col("VAA05").visible());

    // An empty caption drops VBU18 from the description.
    col("VBU18").setCaption("");
    grid().addColumn("col_Free", "备注", "");
    AddFooterSummary(grid(), col("VBU14"), SummaryKind::Sum, false, true, "");
    grid().setReadOnly(true);
    pugi::xml_document doc;
    // The filter text passed here comes back as the CustomFilter child of Root.
    ASSERT_TRUE(doc.load_string(BuildViewDescription(grid(), false, "VBU21=1").c_str()));
    pugi::xml_node root = doc.child("Root");
    EXPECT_STREQ(root.attribute("Fixed").value(), "0");
    EXPECT_STREQ(root.attribute("ReadOnly").value(), "0");
    EXPECT_STREQ(root.child_value("CustomFilter"), "VBU21=1");
    std::vector<std::string> names;
    for (pugi::xml_node ie : root.children("Ie")) names.push_back(ie.attribute("Name").value());
    // Col_4 is the unbound column added above: having no field name, it is named by its zero-based
    // position among the five columns.
    EXPECT_EQ(names, (std::vector<std::string>{"VAA05", "VBU14", "VAA01", "Col_4"}));
    pugi::xml_node money = root.find_child_by_attribute("Ie", "Name", "VBU14");
    EXPECT_STREQ(money.attribute("F_Sum").value(), "1");
    EXPECT_STREQ(money.attribute("F_Count").value(), "0");
    EXPECT_STREQ(money.attribute("Visible").value(), "0");
    pugi::xml_node free = root.find_child_by_attribute("Ie", "Name", "Col_4");
    // The unbound column is marked non-numeric and carries no summary flags, while a bound column
    // writes each flag as 0 or 1.
    EXPECT_STREQ(free.attribute("IsNum").value(), "0");
    EXPECT_FALSE(free.attribute("F_Sum"));
}

// The same columns in bands: 会员 (name, patient id) and 账户 over 余额 (balance)
// and 日期 (valid date).
class BandedGridLayout : public GridLayout {
protected:
    void SetUp() override {
        GridLayout::SetUp();
        person = grid().addBand("bandPerson", "会员");
        account = grid().addBand("bandAccount", "账户");
        money = grid().addBand("bandMoney", "余额", account);
        dates = grid().addBand("bandDates", "日期", account);
        col("VAA05").setBand(person);
        col("VAA01").setBand(person);
        col("VBU14").setBand(money);
        col("VBU18").setBand(dates);
    }
    ks::ui::GridBand *person, *account, *money, *dates;
};

TEST_F(BandedGridLayout, BandsLeftWithoutVisibleColumnsOrChildBandsAreHiddenInnermostFirst) {
    struct Case {
        const char* what;
        const char* layout;
        bool person, account, money, dates;
    };
    // A band hides when none of its columns and none of its child bands is visible; the parent
    // account band hides only once both money and dates have hidden.
    const Case cases[] = {
        {"every band keeps a visible column",
         R"(<Layout><Ie Name="VAA05" Visible="1"/><Ie Name="VBU14" Visible="1"/></Layout>)", true, true, true, true},
        {"a band whose only column went hidden",
         R"(<Layout><Ie Name="VBU18" Visible="0"/></Layout>)", true, true, true, false},
        {"both child bands emptied hide their parent too",
         R"(<Layout><Ie Name="VBU14" Visible="0"/><Ie Name="VBU18" Visible="0"/></Layout>)", true, false, false,
         false},
        {"a band keeps showing while one of its columns does",
         R"(<Layout><Ie Name="VAA05" Visible="0"/></Layout>)", true, true, true, true},
    };
    for (const Case& c : cases) {
        // Every case starts from all columns and bands visible, so the outcome depends only on the
        // layout just applied.
        for (ks::ui::GridColumn* column : grid().columns()) column->setVisible(true);
        for (ks::ui::GridBand* band : grid().bands()) band->setVisible(true);
        ApplyGridLayout(grid(), ParseGridLayout(c.layout));
        EXPECT_EQ(person->visible(), c.person) << c.what;
        EXPECT_EQ(account->visible(), c.account) << c.what;
        EXPECT_EQ(money->visible(), c.money) << c.what;
        EXPECT_EQ(dates->visible(), c.dates) << c.what;
    }
    // A band with no columns at all hides as well; the shown columns follow the bands.
    for (ks::ui::GridColumn* column : grid().columns()) column->setVisible(true);
    // Added with no columns at all, so the next apply hides it for that alone.
    ks::ui::GridBand* empty = grid().addBand("bandEmpty", "空");
    ApplyGridLayout(grid(), ParseGridLayout(R"(<Layout><Ie Name="VAA01" Visible="0"/></Layout>)"));
    EXPECT_FALSE(empty->visible());
    std::vector<std::string> shown;
    for (auto* c : grid().visibleColumns()) shown.push_back(c->fieldName());
    EXPECT_EQ(shown, (std::vector<std::string>{"VAA05", "VBU14", "VBU18"}));
}

// A banded column whose Width is absent or not a number takes its band's width when the band has
// one and keeps its own otherwise; a numeric Width overrides the band's.
TEST_F(BandedGridLayout, ABandedColumnWithoutAWidthTakesItsBandsAndAutoWidthMeasuresTheBandCaption) {
    money->setWidth(150);
    col("VBU18").setWidth(81);  // its band has no width of its own
    col("VAA05").setWidth(90);
    ApplyGridLayout(grid(), ParseGridLayout(
                                R"(<Layout><Ie Name="VBU14" Width="x"/><Ie Name="VBU18"/><Ie Name="VAA05" Width="70"/></Layout>)"));
    EXPECT_EQ(col("VBU14").width(), 150);
    EXPECT_EQ(col("VBU18").width(), 81);
    EXPECT_EQ(col("VAA05").width(), 70);  // a number wins over the band

    money->setCaption("会员账户可用余额合计");
    // Emptied so only captions count; with AutoWidth the band caption, longer than the column's,
    // is measured with the sortable padding of 30.
    screen.table.emptyTable();
    ApplyGridLayout(grid(), ParseGridLayout(R"(<Layout AutoWidth="1"><Ie Name="VBU14" Caption="余额"/></Layout>)"));
    EXPECT_EQ(col("VBU14").width(), GridTextWidth("会员账户可用余额合计") + 30);
    // An unplaced column measures its own caption.
    col("VAA01").setBand(nullptr);
    AutoSizeColumns(grid());
    EXPECT_EQ(col("VAA01").width(), GridTextWidth("病人ID") + 30);
}

// GroupBox="1" turns group footers on (shown when expanded) and aligns group summaries with the
// columns; "0" or no attribute turns both off, and the last case checks that they come back on
// after being off.
TEST_F(GridLayout, TheGroupByBoxTurnsGroupFootersOnAndAlignsGroupSummariesWithTheColumns) {
    struct Case {
        const char* groupBox;
        GroupFooterMode footers;
        GroupSummaryLayout summaries;
    };
    const Case cases[] = {
        {R"(GroupBox="1")", GroupFooterMode::VisibleWhenExpanded, GroupSummaryLayout::AlignWithColumns},
        {R"(GroupBox="0")", GroupFooterMode::Hidden, GroupSummaryLayout::Standard},
        {"", GroupFooterMode::Hidden, GroupSummaryLayout::Standard},
        {R"(GroupBox="1")", GroupFooterMode::VisibleWhenExpanded, GroupSummaryLayout::AlignWithColumns},
    };
    for (const Case& c : cases) {
        // Every case also groups by VAA05 through ByBox="0".
        ApplyGridLayout(grid(), ParseGridLayout(std::string("<Layout ") + c.groupBox +
                                                R"(><Ie Name="VAA05" ByBox="0"/></Layout>)"));
        EXPECT_EQ(grid().groupFooterMode(), c.footers) << c.groupBox;
        EXPECT_EQ(grid().groupSummaryLayout(), c.summaries) << c.groupBox;
    }
    // With footers on, an expanded group ends with its footer line.
    grid().addGroupSummary(col("VBU14"), SummaryKind::Sum, "0.00", ks::ui::GroupSummaryPosition::Footer);
    const std::vector<ks::ui::ViewRow> rows = grid().viewRows();
    ASSERT_EQ(rows.size(), 6u);  // two groups of one record, each with its footer
    // Index 0 is the first group row, 1 its record and 2 its footer.
    EXPECT_EQ(rows[2].kind, ks::ui::ViewRow::Kind::GroupFooter);
    EXPECT_EQ(grid().groupSummaryTexts(*rows[2].group, col("VBU14"), ks::ui::GroupSummaryPosition::Footer),
              std::vector<std::string>{"100.00"});  // 张三 groups first
}

// A banded view exports its columns in band order with no header line; a plain view exports a
// caption header line even though headers are hidden on screen. Neither export changes the grid's
// header or indicator settings.
TEST_F(BandedGridLayout, ABandedViewExportsAsShownAPlainOneWithHeadersAndNoIndicator) {
    grid().setShowHeaders(false);
    grid().setShowIndicator(true);
    auto exportText = [&](const std::string& name) {
        // Answers the export's file dialog with a path under the fixture's directory; ExportGrid
        // returns the path it wrote, which is read back as raw bytes.
        backend.queueFileDialogAnswer((dir / "Export" / name).string(), 1);
        const std::string path = ExportGrid(grid(), "会员列表");
        std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string banded = exportText("banded");
    // Band order puts the person band first, so the first line reads name, patient id, balance,
    // then date.
    EXPECT_EQ(banded.substr(0, banded.find('\r')), "张三\t1\t100.00\t2024-01-02");  // no header line
    EXPECT_FALSE(grid().showHeaders());
    EXPECT_TRUE(grid().showIndicator());

    // Removing every band makes the view plain.
    for (ks::ui::GridBand* band : grid().bands()) grid().removeBand(*band);
    const std::string plain = exportText("plain");
    // The captions in column order, tab-separated, up to the first carriage return.
    EXPECT_EQ(plain.substr(0, plain.find('\r')), "姓名\t余额\t有效日期\t病人ID");
    EXPECT_FALSE(grid().showHeaders());  // restored
}

// Settings are stored under the user, module, form class name and grid name, so a second
// GridScreen of the same class finds them, while another view name does not.
TEST_F(GridLayout, TheHostStoresTheLayoutEditedInItsDialogPerScreenAndView) {
    // Nothing is stored yet for this user and screen.
    EXPECT_FALSE(LoadGridSettings(grid()));

    // The driver runs when the settings dialog opens and edits it as a person would.
    backend.setDriver("TKsGridSettingsForm", [](ks::ui::Form& form) {
        auto& f = dynamic_cast<ks::host::TKsGridSettingsForm&>(form);
        EXPECT_EQ(f.position(), ks::ui::FormPosition::OwnerFormCenter);
        ASSERT_EQ(f.columns.recordCount(), 4);
        ASSERT_TRUE(f.columns.locate("Name", ks::Value("VAA05")));
        f.columns.edit();
        f.columns.setFieldValue("Caption", ks::Value("会员姓名"));
        f.columns.post();
        // Moves the focused VAA05 record down one place, so the saved order starts with VBU14.
        f.moveFocused(1);  // after VBU14
        ASSERT_TRUE(f.columns.locate("Name", ks::Value("VBU14")));
        f.columns.edit();
        f.columns.setFieldValue("F_Sum", ks::Value(true));
        f.columns.setFieldValue("Visible", ks::Value(false));
        f.columns.post();
        f.footer->setChecked(true);
        f.ok->click();
    });
    EditGridSettings(grid(), false);
    EXPECT_EQ(columnOrder(grid()), (std::vector<std::string>{"VBU14", "VAA05", "VBU18", "VAA01"}));
    EXPECT_EQ(col("VAA05").caption(), "会员姓名");
    EXPECT_FALSE(col("VBU14").visible());
    EXPECT_TRUE(grid().showFooter());
    ASSERT_EQ(grid().footerSummaries().size(), 1u);
    // Only the F_Sum ticked in the dialog became a summary: 100 + 50 = 150.
    EXPECT_EQ(grid().footerText(0), "合计(150)");

    // Another screen object of the same class finds the layout; another view name does not.
    GridScreen again;
    // A fresh table with the same fields but no rows, on a form with the same class name.
    fillTable(again.table, {{"VAA05", FieldType::WideString}, {"VBU14", FieldType::Currency},
                            {"VBU18", FieldType::DateTime}, {"VAA01", FieldType::Integer}}, {});
    again.grid->createColumnsFromFields("col_");
    EXPECT_TRUE(LoadGridSettings(*again.grid));
    EXPECT_EQ(columnOrder(*again.grid), (std::vector<std::string>{"VBU14", "VAA05", "VBU18", "VAA01"}));
    EXPECT_FALSE(LoadGridSettings(*again.grid, "OtherView"));

    // A cancelled dialog changes nothing.
    backend.setDriver("TKsGridSettingsForm", [](ks::ui::Form& form) { form.setModalResult(ks::ui::mrCancel); });
    EditGridSettings(grid(), false);
    EXPECT_EQ(col("VAA05").caption(), "会员姓名");

    // Deleting reports success through the host UI and removes the stored row, so the second
    // screen then finds nothing.
    DeleteGridSettings(grid());
    ASSERT_FALSE(ui->messages.empty());
    EXPECT_EQ(ui->messages.back().text, "删除表格设置成功.");
    EXPECT_FALSE(LoadGridSettings(*again.grid));

    // A data-bound view needs an open dataset.
    screen.table.close();
    EditGridSettings(grid(), false);
    EXPECT_EQ(ui->messages.back().text, "没有打开数据集, 加载表格设置失败.");

    // A stored layout that is not well-formed is reported and leaves the view alone.
    host->core().db().exec("INSERT INTO KSGridLayout (UserId, ModuleName, FormName, ViewName, Layout) VALUES (?, ?, ?, ?, ?)",
                           {host->core().user().id, KsApp().ModuleName(), "Tfrm_PickerTest", "LeftGridDBTv", "<Layout"});
    // The row is written under the same keys the load reads, so the load reaches the broken text
    // and reports it.
    EXPECT_FALSE(LoadGridSettings(*again.grid));
    EXPECT_EQ(ui->messages.back().text, "加载表格设置失败.");
}

}  // namespace
}  // namespace ksc::test
