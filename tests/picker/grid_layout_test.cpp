#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "host/grid_config_service.h"
#include "module/data/grid_view_helper.h"
#include "module/frame/ks_application.h"
#include "picker/picker_fixture.h"

namespace ksc::test {
namespace {

using ks::FieldType;
using ks::ui::SummaryKind;

std::vector<std::string> columnOrder(const ks::ui::DataGrid& g) {
    std::vector<std::string> names;
    for (auto* c : g.columns()) names.push_back(c->fieldName());
    return names;
}

class GridLayout : public PickerFixture {
protected:
    void SetUp() override {
        PickerFixture::SetUp();
        fillTable(screen.table,
                  {{"VAA05", FieldType::WideString},
                   {"VBU14", FieldType::Currency},
                   {"VBU18", FieldType::DateTime},
                   {"VAA01", FieldType::Integer}},
                  {{"张三", ks::Currency::fromUnits(100), ks::DateTime::fromDate(2024, 1, 2), 1},
                   {"李四", ks::Currency::fromUnits(50), ks::DateTime::fromDate(2024, 3, 4), 2}});
        screen.grid->createColumnsFromFields("col_");
        screen.grid->column("col_VAA05").setCaption("姓名");
        screen.grid->column("col_VBU14").setCaption("余额");
        screen.grid->column("col_VBU18").setCaption("有效日期");
        screen.grid->column("col_VAA01").setCaption("病人ID");
    }
    ks::ui::DataGrid& grid() { return *screen.grid; }
    ks::ui::GridColumn& col(const char* field) { return *grid().columnByField(field); }

    GridScreen screen;
};

TEST_F(GridLayout, NodesFollowTheStoredOrderSkipUnknownFieldsAndApplyEachAttributeRule) {
    col("VBU18").setVisible(false);
    col("VAA01").setWidth(77);
    const int nameWidth = col("VAA05").width();
    const TGridLayout layout = ParseGridLayout(
        R"(<Layout Indicator_Serial="1" GroupBox="0" Footer="1" FooterFormat="1" CellMerg="1" Fixed="0">
             <Ie Name="VBU14" Caption="账户余额" Visible="1" Width="120" Sort="0" CellMerg="1" F_Sum="1"/>
             <Ie Name="NOPE" Caption="无此字段" Width="50"/>
             <Ie Name="VAA05" Width="x" Move="0" ByBox="0"/>
             <Ie Name="VBU18" Caption="有效日期" F_Max="1" F_Min="1" F_Sum="1" F_Average="1"/>
             <Ie Name="VAA01" Caption="病人ID" ByBox="zz" Visible="0" F_Sum="1" F_Count="1"/>
           </Layout>)");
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
    EXPECT_EQ(col("VAA05").groupIndex(), 0);
    EXPECT_EQ(col("VAA01").groupIndex(), -1);  // not a number
    EXPECT_FALSE(col("VAA01").visible());
    EXPECT_EQ(col("VAA01").width(), 77);

    // Summaries: money sums; a date takes maximum and minimum only; formats used.
    std::vector<std::tuple<std::string, SummaryKind, std::string>> got;
    for (const auto& s : grid().footerSummaries()) got.emplace_back(s.column->fieldName(), s.kind, s.format);
    using T = std::tuple<std::string, SummaryKind, std::string>;
    EXPECT_EQ(got, (std::vector<T>{T{"VBU14", SummaryKind::Sum, "合计(0.######)"},
                                   T{"VBU18", SummaryKind::None, "合计(0.######)"},
                                   T{"VBU18", SummaryKind::None, "平均值(0.######)"},
                                   T{"VBU18", SummaryKind::Max, "最大值(0.######)"},
                                   T{"VBU18", SummaryKind::Min, "最小值(0.######)"},
                                   T{"VAA01", SummaryKind::Sum, "合计(0.######)"},
                                   T{"VAA01", SummaryKind::Count, "共(0)条"}}));
    EXPECT_EQ(grid().footerText(0), "合计(150)");
    EXPECT_EQ(grid().footerText(1), "合计(0.######)");  // a refused kind shows its text
}

TEST_F(GridLayout, SummariesCheckTheColumnTypeAndFormatsFollowTheFlag) {
    const int text = AddFooterSummary(grid(), col("VAA05"), SummaryKind::Sum, true, true, "合计(0.######)");
    const int avgDate = AddFooterSummary(grid(), col("VBU18"), SummaryKind::Average, false, true, "x");
    const int minDate = AddFooterSummary(grid(), col("VBU18"), SummaryKind::Min, false, true, "x");
    const int countText = AddFooterSummary(grid(), col("VAA05"), SummaryKind::Count, false, true, "x");
    const int maxMoney = AddFooterSummary(grid(), col("VBU14"), SummaryKind::Max, false, true, "x");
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

TEST_F(GridLayout, AutoWidthMeasuresCaptionAndTheFirst21RowsOnly) {
    screen.table.emptyTable();
    col("VAA05").setSortable(false);
    AutoSizeColumns(grid());
    EXPECT_EQ(col("VAA05").width(), GridTextWidth("姓名") + 30 - 20);  // empty: the caption alone
    EXPECT_EQ(col("VAA01").width(), GridTextWidth("病人ID") + 30);

    for (int i = 0; i < 21; ++i) screen.table.appendRow({"王小", ks::Value(), ks::Value(), i});
    screen.table.appendRow({"欧阳中华人民共和国", ks::Value(), ks::Value(), 99});  // row 21
    col("VAA01").setSizable(false);
    col("VAA01").setWidth(40);
    AutoSizeColumns(grid());
    EXPECT_EQ(col("VAA05").width(), GridTextWidth("王小") + 10);
    EXPECT_EQ(col("VAA01").width(), 40);  // not sizable

    const TGridLayout layout = ParseGridLayout(R"(<Layout AutoWidth="1"><Ie Name="VAA05" Caption="会员姓名" Width="300"/></Layout>)");
    ApplyGridLayout(grid(), layout);
    EXPECT_EQ(col("VAA05").width(), GridTextWidth("会员姓名") + 10);  // widths of the layout ignored
}

TEST_F(GridLayout, TaggedColumnsHideAndTheDescriptionListsCaptionedColumns) {
    col("VBU14").setTag(1);
    col("VAA01").setTag(1);
    col("VAA01").setVisible(false);
    HideTaggedColumns(grid(), 1);
    EXPECT_FALSE(col("VBU14").visible());
    EXPECT_FALSE(col("VAA01").visible());
    EXPECT_TRUE(col("VAA05").visible());

    col("VBU18").setCaption("");
    grid().addColumn("col_Free", "备注", "");
    AddFooterSummary(grid(), col("VBU14"), SummaryKind::Sum, false, true, "");
    grid().setReadOnly(true);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(BuildViewDescription(grid(), false, "VBU21=1").c_str()));
    pugi::xml_node root = doc.child("Root");
    EXPECT_STREQ(root.attribute("Fixed").value(), "0");
    EXPECT_STREQ(root.attribute("ReadOnly").value(), "0");
    EXPECT_STREQ(root.child_value("CustomFilter"), "VBU21=1");
    std::vector<std::string> names;
    for (pugi::xml_node ie : root.children("Ie")) names.push_back(ie.attribute("Name").value());
    EXPECT_EQ(names, (std::vector<std::string>{"VAA05", "VBU14", "VAA01", "Col_4"}));
    pugi::xml_node money = root.find_child_by_attribute("Ie", "Name", "VBU14");
    EXPECT_STREQ(money.attribute("F_Sum").value(), "1");
    EXPECT_STREQ(money.attribute("F_Count").value(), "0");
    EXPECT_STREQ(money.attribute("Visible").value(), "0");
    pugi::xml_node free = root.find_child_by_attribute("Ie", "Name", "Col_4");
    EXPECT_STREQ(free.attribute("IsNum").value(), "0");
    EXPECT_FALSE(free.attribute("F_Sum"));
}

TEST_F(GridLayout, TheHostStoresTheLayoutEditedInItsDialogPerScreenAndView) {
    EXPECT_FALSE(LoadGridSettings(grid()));

    backend.setDriver("TKsGridSettingsForm", [](ks::ui::Form& form) {
        auto& f = dynamic_cast<ks::host::TKsGridSettingsForm&>(form);
        ASSERT_EQ(f.columns.recordCount(), 4);
        ASSERT_TRUE(f.columns.locate("Name", ks::Value("VAA05")));
        f.columns.edit();
        f.columns.setFieldValue("Caption", ks::Value("会员姓名"));
        f.columns.post();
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
    EXPECT_EQ(grid().footerText(0), "合计(150)");

    // Another screen object of the same class finds the layout; another view name does not.
    GridScreen again;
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
    EXPECT_FALSE(LoadGridSettings(*again.grid));
    EXPECT_EQ(ui->messages.back().text, "加载表格设置失败.");
}

}  // namespace
}  // namespace ksc::test
