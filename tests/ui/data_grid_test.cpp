// The data grid over a MemTable: grouping, sorting, footers, focus and editing.
#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "ui/data_grid.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

// Status values per record are 1, 2, 1, 5, 2, and the balances are 100.5, 20.25, 0, null and
// 0.0001. Record 4 has both balance and date null. first() leaves the table cursor on record 0.
class DataGridTest : public UiTest {
protected:
    DataGridTest() {
        table.addField("VCB01", FieldType::Integer);
        table.addField("VCB04", FieldType::String, 20);
        table.addField("VCB12", FieldType::Integer);
        table.addField("VBU14", FieldType::Currency);
        table.addField("VCB17", FieldType::DateTime);
        table.open();
        table.appendRow({1, "A001", 1, Currency::parse("100.5"), DateTime::fromDate(2024, 1, 10)});
        table.appendRow({2, "A002", 2, Currency::parse("20.25"), DateTime::fromDate(2024, 3, 1)});
        table.appendRow({3, "A003", 1, Currency::parse("0"), DateTime::fromDate(2023, 12, 31)});
        table.appendRow({4, "A004", 5, Value(), Value()});
        table.appendRow({5, "A005", 2, Currency::parse("0.0001"), DateTime::parse("2024-03-01 08:00:00")});
        table.first();
        grid = form.create<DataGrid>("cxGrid1DBTableView1");
        grid->setTable(&table);
        id = grid->addColumn("colVCB01", "序号ID", "VCB01");
        card = grid->addColumn("colVCB04", "卡号", "VCB04");
        status = grid->addColumn("colVCB12", "状态", "VCB12");
        status->setValueCaptions({{1, "发卡"}, {2, "失效"}, {5, "挂失"}});
        balance = grid->addColumn("colVBU14", "基本余额", "VBU14");
        valid = grid->addColumn("colVCB17", "有效日期", "VCB17");
    }
    // Each view row becomes one string, indented two spaces per level: a group line as caption
    // plus record count in brackets, a record line as its card number.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const ViewRow& r : grid->viewRows())
            out.push_back(r.kind == ViewRow::Kind::Group
                              ? std::string(static_cast<std::size_t>(r.level) * 2, ' ') + r.group->caption + " (" +
                                    std::to_string(r.group->recordCount) + ")"
                              : std::string(static_cast<std::size_t>(r.level) * 2, ' ') +
                                    grid->displayText(r.record, *card));
        return out;
    }
    Form form{"TfrmKSMme_VCB1"};
    MemTable table{"CdsVcb1"};
    DataGrid* grid;
    GridColumn *id, *card, *status, *balance, *valid;
};

TEST_F(DataGridTest, GroupsCarryCaptionsCountsAndKeepTheirExpandedStateAcrossReloads) {
    status->setGroupIndex(0);
    // Groups are ordered by value, 1, 2, 5, with captions from the value captions, and all start
    // collapsed.
    EXPECT_EQ(lines(), (std::vector<std::string>{"状态 : 发卡 (2)", "状态 : 失效 (2)", "状态 : 挂失 (1)"}));
    grid->expandAll();
    EXPECT_EQ(lines(), (std::vector<std::string>{"状态 : 发卡 (2)", "  A001", "  A003", "状态 : 失效 (2)", "  A002",
                                                 "  A005", "状态 : 挂失 (1)", "  A004"}));
    // Collapses the "失效" group to show that this state survives the reload below.
    grid->setGroupExpanded(*grid->groups()[1], false);

    // A new row reloads the view: known groups keep their state, a new group
    // starts collapsed.
    table.appendRow({6, "A006", 2, Value(), Value()});
    // Value 3 has no caption, so its group shows "3". The new group is collapsed and ordered
    // between 2 and 5, "失效" stays collapsed with its count now 3, and the other groups keep their
    // expanded state.
    table.appendRow({7, "A007", 3, Value(), Value()});
    EXPECT_EQ(lines(), (std::vector<std::string>{"状态 : 发卡 (2)", "  A001", "  A003", "状态 : 失效 (3)",
                                                 "状态 : 3 (1)", "状态 : 挂失 (1)", "  A004"}));

    // Groups nest in group-index order; sorting orders the records inside.
    table.emptyTable();
    table.appendRow({1, "B1", 1, Currency::parse("1"), Value()});
    table.appendRow({2, "B2", 1, Currency::parse("2"), Value()});
    table.appendRow({3, "B3", 1, Currency::parse("1"), Value()});
    // Adds a second grouping level by balance inside status; all three rows have status 1.
    balance->setGroupIndex(1);
    grid->expandAll();
    EXPECT_TRUE(grid->clickHeader(*card));
    // The first header click sorts ascending and the second descending, so B3 comes before B1
    // inside the 1.00 subgroup.
    EXPECT_TRUE(grid->clickHeader(*card));
    EXPECT_EQ(card->sortOrder(), SortOrder::Descending);
    EXPECT_EQ(lines(), (std::vector<std::string>{"状态 : 发卡 (3)", "  基本余额 : 1.00 (2)", "    B3", "    B1",
                                                 "  基本余额 : 2.00 (1)", "    B2"}));
    card->setSortable(false);
    // A column that is not sortable refuses header clicks.
    EXPECT_FALSE(grid->clickHeader(*card));
}

TEST_F(DataGridTest, FooterSummariesComputeOverEveryRecord) {
    struct Case {
        GridColumn* column;
        SummaryKind kind;
        const char* format;
        const char* text;
    };
    // The balances sum to 120.7501. "0.00" and an empty format round this to 120.75, while
    // "0.######" shows all four decimals. Count gives 5, the null balance included. Average gives
    // 30.1875, which is 120.7501 divided by the four non-null balances. A string Sum gives empty
    // text, and None shows the format text unchanged.
    const Case cases[] = {
        {balance, SummaryKind::Sum, "0.00", "120.75"},
        {balance, SummaryKind::Sum, "合计(0.######)", "合计(120.7501)"},
        {balance, SummaryKind::Sum, "", "120.75"},
        {balance, SummaryKind::Count, "共0个", "共5个"},
        {balance, SummaryKind::Min, "0.00", "0.00"},
        {balance, SummaryKind::Max, "", "100.50"},
        {balance, SummaryKind::Average, "0.####", "30.1875"},
        {valid, SummaryKind::Min, "", "2023-12-31"},
        {valid, SummaryKind::Max, "最大值(0.######)", "2024-03-01 08:00:00"},
        {id, SummaryKind::Sum, "", "15"},
        {id, SummaryKind::Average, "0.0", "3.0"},
        {card, SummaryKind::Sum, "0.00", ""},
        {card, SummaryKind::None, "合计", "合计"},
    };
    for (const Case& c : cases) {
        // Clearing first makes each summary index 0, so the cases do not affect each other.
        grid->clearFooterSummaries();
        int i = grid->addFooterSummary(*c.column, c.kind, c.format);
        EXPECT_EQ(grid->footerText(i), c.text) << c.column->caption() << " kind " << static_cast<int>(c.kind);
    }
    grid->clearFooterSummaries();
    grid->addFooterSummary(*balance, SummaryKind::Sum, "0.00");
    grid->addFooterSummary(*balance, SummaryKind::Count, "共0个");
    // The footer value is the exact currency total; rounding happens only in the text.
    EXPECT_EQ(grid->footerValue(0), Value(Currency::parse("120.7501")));  // exact, not a double
    table.emptyTable();
    // On an empty table Sum has no value and shows empty text, while Count still formats 0.
    EXPECT_EQ(grid->footerTexts(*balance), (std::vector<std::string>{"", "共0个"}));
}

TEST_F(DataGridTest, FocusFollowsTheTableCursorAndMovesIt) {
    int focusChanges = 0;
    grid->onFocusedRecordChanged = [&](DataGrid&) { ++focusChanges; };
    std::vector<int> scrolledTo;
    table.afterScroll = [&](MemTable& t) { scrolledTo.push_back(t.recNo()); };
    // Focus is a 0-based record index while recNo is 1-based, so setRecNo(3) focuses record 2 and
    // focusing record 4 moves recNo to 5.
    EXPECT_EQ(grid->focusedRecord(), 0);
    table.setRecNo(3);
    EXPECT_EQ(grid->focusedRecord(), 2);
    EXPECT_TRUE(grid->setFocusedRecord(4));
    EXPECT_EQ(table.recNo(), 5);
    EXPECT_EQ(table.fieldValue("VCB04").asString(), "A005");
    // Index 5 is past the last record, so it is refused and adds no focus change.
    EXPECT_FALSE(grid->setFocusedRecord(5));
    EXPECT_EQ(focusChanges, 2);

    // With groups, keys walk the view order and group lines take the focus
    // without moving the table.
    status->setGroupIndex(0);
    grid->expandAll();
    form.show();
    grid->setFocus();
    EXPECT_TRUE(grid->setFocusedRecord(0));
    EXPECT_TRUE(form.keyDown(key::Down));
    EXPECT_EQ(grid->focusedRecord(), 2);  // A003 follows A001 in the "发卡" group
    EXPECT_TRUE(form.keyDown(key::Down));
    EXPECT_EQ(grid->focusedRecord(), 1);
    EXPECT_EQ(grid->focusedRowIndex(), 4);
    EXPECT_TRUE(grid->setFocusedRowIndex(3));
    EXPECT_EQ(grid->focusedRowIndex(), 3);
    // Focusing the group line leaves the table on A002 at recNo 2, and no scroll is recorded for
    // it.
    EXPECT_EQ(table.recNo(), 2);
    // The scrolls are recorded from setRecNo(3), focusing record 4, focusing record 0, then the
    // two Down keys.
    EXPECT_EQ(scrolledTo, (std::vector<int>{3, 5, 1, 3, 2}));
}

TEST_F(DataGridTest, CellsShowCaptionsFormatsAndMoney) {
    EXPECT_EQ(grid->displayText(0, *status), "发卡");
    // A null currency shows empty, while 0.0001 shows with two decimals as "0.00".
    EXPECT_EQ(grid->displayText(3, *balance), "");
    EXPECT_EQ(grid->displayText(4, *balance), "0.00");
    EXPECT_EQ(grid->displayText(1, *valid), "2024-03-01");  // midnight: the date alone
    EXPECT_EQ(grid->displayText(4, *valid), "2024-03-01 08:00:00");
    table.fieldByName("VCB17").setDisplayFormat("yyyy年mm月dd日");
    EXPECT_EQ(grid->displayText(4, *valid), "2024年03月01日");
    // The column's display format overrides the field's.
    valid->setDisplayFormat("yyyy-mm-dd");  // the column's picture wins
    EXPECT_EQ(grid->displayText(4, *valid), "2024-03-01");
    status->setValueCaptions({});
    EditorProperties check;
    check.kind = EditorKind::CheckBox;
    check.checkedValue = Value(1);
    check.uncheckedValue = Value(0);
    // With the value captions cleared, the check editor reads status 1 as checked and any other
    // value as unchecked.
    status->setEditor(check);
    EXPECT_TRUE(grid->isChecked(0, *status));
    EXPECT_FALSE(grid->isChecked(1, *status));
    GridColumn* unbound = grid->addColumn("colMissing", "无", "NOPE");
    // A column bound to a missing field shows empty text instead of throwing.
    EXPECT_EQ(grid->displayText(0, *unbound), "");
    EXPECT_EQ(grid->value(0, "VCB04"), Value("A001"));
}

TEST_F(DataGridTest, EditingGoesThroughTheTableAndRefusalsKeepTheOldValue) {
    // Entering a value puts the table into Edit on that record and moves the focus there. Until
    // post, the display reads from the edit buffer.
    EXPECT_TRUE(grid->enterValue(1, *balance, Value("12.3")));
    EXPECT_EQ(table.state(), TableState::Edit);
    EXPECT_EQ(grid->focusedRecord(), 1);
    EXPECT_EQ(grid->displayText(1, *balance), "12.30");  // the edit buffer shows
    // The unparsable value is refused, the buffer keeps 12.30, and lastError holds the reason.
    EXPECT_FALSE(grid->enterValue(1, *balance, Value("x")));
    EXPECT_EQ(grid->displayText(1, *balance), "12.30");
    EXPECT_FALSE(grid->lastError().empty());
    card->setEditing(false);
    // A column with editing turned off refuses input.
    EXPECT_FALSE(grid->enterValue(1, *card, Value("Z")));
    table.post();
    EXPECT_EQ(grid->value(1, *balance), Value(Currency::parse("12.3")));

    card->setEditing(true);
    // appendRecord adds record 5 and focuses it; cancel removes it again.
    EXPECT_TRUE(grid->appendRecord());
    EXPECT_EQ(grid->recordCount(), 6);
    EXPECT_EQ(grid->focusedRecord(), 5);
    EXPECT_TRUE(grid->enterValue(5, *card, Value("A009")));
    EXPECT_EQ(grid->displayText(5, *card), "A009");
    table.cancel();
    EXPECT_EQ(grid->recordCount(), 5);

    grid->setReadOnly(true);
    // A read-only grid refuses both entering values and appending records.
    EXPECT_FALSE(grid->enterValue(0, *balance, Value("1")));
    EXPECT_FALSE(grid->appendRecord());
}

TEST_F(DataGridTest, AColumnValidatesEnteredValuesOnTheirRecordAndHearsStoredOnes) {
    std::vector<int> validatedOn;
    int changes = 0;
    // onValidate runs with the focus already on the record being entered. Throwing refuses the
    // value, and its message becomes lastError. The handler may also replace the value, here 7
    // becoming 8.
    balance->onValidate = [&](GridColumn&, Value& v) {
        validatedOn.push_back(grid->focusedRecord());
        if (v.asCurrency() > Currency::parse("100")) throw Error("太多");
        if (v.asCurrency() == Currency::parse("7")) v = Value(Currency::parse("8"));  // may change it
    };
    balance->onChange = [&](GridColumn&) { ++changes; };
    table.first();
    table.edit();
    table.fieldByName("VBU14").setValue(Value(Currency::parse("5")));
    // This edit goes straight through the table, so it neither calls onValidate nor counts as a
    // change.
    table.post();
    EXPECT_FALSE(grid->enterValue(0, *balance, Value("100.01")));
    EXPECT_EQ(grid->lastError(), "太多");
    EXPECT_EQ(grid->value(0, *balance), Value(Currency::parse("5")));
    // The refused value leaves the stored 5 in place and fires no onChange.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(grid->enterValue(2, *balance, Value("7")));
    EXPECT_EQ(grid->value(2, *balance), Value(Currency::parse("8")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(validatedOn, (std::vector<int>{0, 2}));
}

TEST_F(DataGridTest, RowStylesComeFromTheScreen) {
    // The handler is asked for each record's style; only status 2 gets red text, and other records
    // keep the default style.
    grid->onRowStyle = [](const DataGrid& g, int record, RowStyle& style) {
        if (g.value(record, "VCB12").asInt() == 2) style.textColor = color::Red;
    };
    EXPECT_EQ(grid->rowStyle(1).textColor, color::Red);
    EXPECT_EQ(grid->rowStyle(0), RowStyle{});
}

TEST_F(DataGridTest, WhileTheTableHoldsItsControlsTheGridWaitsForOneRefresh) {
    ChangeCounter counter("data");
    grid->subscribe(counter);
    // While controls are disabled, appended rows and cursor moves neither reach the grid nor
    // notify subscribers.
    table.disableControls();
    table.appendRow({6, "A006", 1, Value(), Value()});
    table.appendRow({7, "A007", 1, Value(), Value()});
    table.last();
    EXPECT_EQ(grid->recordCount(), 5);
    EXPECT_EQ(counter.count, 0);
    table.enableControls();
    EXPECT_EQ(grid->recordCount(), 7);
    // Enabling controls brings one refresh: all seven records appear, focus follows last() to
    // record 6, and a single "data" notification is sent.
    EXPECT_EQ(grid->focusedRecord(), 6);
    EXPECT_EQ(counter.count, 1);
    grid->unsubscribe(counter);
}

}  // namespace
}  // namespace ks::ui::test
