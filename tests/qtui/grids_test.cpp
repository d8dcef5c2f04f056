// The Qt views of the property grid and the data grid.
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "base/error.h"
#include "memtable/mem_table.h"
#include "qt_test_support.h"
#include "qtui/data_grid_view.h"
#include "qtui/property_grid_view.h"
#include "ui/application.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/property_grid.h"

namespace ks::qtui::test {
namespace {

using ui::EditorKind;

// Reports errors of user events into a list instead of message boxes.
class ErrorsCaught {
public:
    // The lambda captures this, so the object must stay alive while any event it covers can throw;
    // the destructor clears the handler for that reason.
    ErrorsCaught() {
        ui::application().onException = [this](const std::exception& e) { messages.push_back(e.what()); };
    }
    // Clearing the handler keeps the application from calling into a destroyed object once the
    // test ends. Two objects alive at once would share one handler: the second replaces the first,
    // and the first one's destructor clears it for both.
    ~ErrorsCaught() { ui::application().onException = nullptr; }
    std::vector<std::string> messages;
};

// Each test starts with one shown property grid holding one category and five editor rows of
// different kinds, plus the Qt tree that draws them.
class QtPropertyGrid : public QtUiTest {
protected:
    // Every row is added under base in this order. The values set here are what the first test
    // reads back as cell text and check state.
    QtPropertyGrid() {
        grid = form.create<ui::PropertyGrid>("vgMember");
        grid->setAlign(ui::Align::Client);
        base = grid->addCategory("catBase", "基本信息");
        name = grid->addRow("col_VAA05", "姓名", EditorKind::Text, base);
        name->setHeaderStyle(ui::HeaderStyle::MustInput);
        name->setNullText("请输入姓名");
        balance = grid->addRow("col_VBU14", "基本余额", EditorKind::Currency, base);
        balance->setContentStyle(ui::ContentStyle::Money);
        balance->setReadOnly(true);
        // The value is parsed from "12.5"; the first test expects the money cell to show "12.50".
        balance->setValue(Value(Currency::parse("12.5")));
        kind = grid->addRow("col_VBU10", "会员类型", EditorKind::DropDownList, base);
        kind->setItems({{Value(1), "普通"}, {Value(2), "金卡"}});
        vip = grid->addRow("col_Vip", "贵宾", EditorKind::CheckBox, base);
        // The first value stands for checked and the second for unchecked. Setting "0" therefore
        // shows Qt::Unchecked, and the later "1" shows Qt::Checked.
        vip->setCheckValues(Value("1"), Value("0"));
        vip->setValue(Value("0"));
        card = grid->addRow("col_VCB04", "卡号", EditorKind::ButtonEdit, base);
        card->setButtons({{"读卡"}});
        // The handler ignores the button index and writes a fixed text. The editor test clicks the
        // single button and expects that text both in the row and in the open editor's line edit.
        card->onButtonClick = [this](ui::EditorRow& r, int) { r.setValue(Value("0001")); };
        form.setClientSize(400, 300);
        form.show();
        // The tree is looked up after form.show(); the first test asserts that it was found.
        tree = widgetAs<QTreeWidget>(*grid);
    }
    // Column 0 of each item holds the caption and column 1 the value, throughout these tests.
    QTreeWidgetItem* item(const ui::GridRow& row) const { return propertyGridItem(tree, row); }
    // Opens the row's editor as a click on its value does.
    QWidget* openEditor(const ui::EditorRow& row) {
        // Making the value cell current may already open an editor. editItem is called only when
        // no visible editor exists, so the editor is not opened a second time.
        tree->setCurrentItem(item(row), 1);
        if (!openEditorOf(row)) tree->editItem(item(row), 1);
        return openEditorOf(row);
    }
    // A closed editor lingers hidden until it is deleted.
    QWidget* openEditorOf(const ui::EditorRow& row) const {
        // Editors are found by object name, the row name plus "_editor". Hidden ones are skipped,
        // because a closed editor that is still a child would otherwise be handed back as if it
        // were open.
        for (QWidget* w : tree->findChildren<QWidget*>(QString::fromStdString(row.name() + "_editor")))
            if (!w->isHidden()) return w;
        return nullptr;
    }

    ui::Form form{"frmGrid"};
    // The grid and row pointers come from form.create and addRow, and are used only while form
    // lives.
    ui::PropertyGrid* grid;
    ui::CategoryRow* base;
    ui::EditorRow *name, *balance, *kind, *vip, *card;
    // This stays null when widgetAs finds no QTreeWidget; the first test asserts it before
    // anything else.
    QTreeWidget* tree = nullptr;
};

TEST_F(QtPropertyGrid, RowsShowCaptionsValuesAndStyles) {
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(item(*base), nullptr);
    EXPECT_EQ(item(*base)->text(0), QStringLiteral("基本信息"));
    EXPECT_TRUE(item(*base)->isFirstColumnSpanned());
    EXPECT_EQ(item(*name)->parent(), item(*base));
    EXPECT_EQ(item(*name)->text(1), QStringLiteral("请输入姓名"));  // null text
    EXPECT_TRUE(item(*name)->font(1).italic());
    EXPECT_TRUE(item(*name)->font(0).bold());                     // must input
    EXPECT_EQ(item(*balance)->text(1), QStringLiteral("12.50"));
    EXPECT_TRUE(item(*balance)->font(1).bold());                  // money
    EXPECT_FALSE(item(*balance)->flags() & Qt::ItemIsEditable);   // read-only
    EXPECT_TRUE(item(*name)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(item(*vip)->checkState(1), Qt::Unchecked);

    // Only the ui rows are changed here. The checks below confirm that the Qt items follow: the
    // drop-down cell shows the caption paired with Value(2), not the number, and the null text's
    // italics go once a value is set.
    name->setValue(Value("张三"));
    kind->setValue(Value(2));
    vip->setValue(Value("1"));
    balance->setVisible(false);
    // Turning an editable row read-only must clear Qt::ItemIsEditable on its item.
    name->setReadOnly(true);
    EXPECT_EQ(item(*name)->text(1), QStringLiteral("张三"));
    EXPECT_FALSE(item(*name)->font(1).italic());
    EXPECT_FALSE(item(*name)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(item(*kind)->text(1), QStringLiteral("金卡"));
    EXPECT_EQ(item(*vip)->checkState(1), Qt::Checked);
    EXPECT_TRUE(item(*balance)->isHidden());

    // Before any setCaptionWidth call, the caption section is 130 pixels wide. Setting 180 must
    // resize the header section at once.
    EXPECT_EQ(tree->header()->sectionSize(0), 130) << "the renderer's caption width";
    grid->setCaptionWidth(180);
    EXPECT_EQ(tree->header()->sectionSize(0), 180);

    // A row added after the form is shown still gets an item under its category.
    auto* extra = grid->addRow("col_Memo", "备注", EditorKind::Memo, base);
    ASSERT_NE(item(*extra), nullptr);
    EXPECT_EQ(item(*extra)->text(0), QStringLiteral("备注"));
    // This checks the ui-to-Qt direction of focus; the editor test checks the reverse through
    // focusedRow().
    grid->setFocusedRow(kind);
    EXPECT_EQ(tree->currentItem(), item(*kind));
}

TEST_F(QtPropertyGrid, EditorsEnterValuesAndRefusalsRestoreThem) {
    ErrorsCaught errors;
    // The validator sees the committed value and throws for one text. The Error goes to
    // ErrorsCaught, and the row keeps its previous value.
    name->onValidate = [](ui::EditorRow&, Value& v) {
        if (v.asString() == "王五") throw Error("姓名不能为王五");
    };

    // dynamic_cast yields null when the Text editor is not a QLineEdit, which the assert then
    // catches.
    auto* editor = dynamic_cast<QLineEdit*>(openEditor(*name));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(grid->focusedRow(), name);
    EXPECT_EQ(editor->text(), QString());  // starts from the value, not the null text
    editor->setText(QStringLiteral("李四"));
    // Return commits the edit; the new value must reach both the row and the item's text.
    sendKey(editor, Qt::Key_Return);
    EXPECT_EQ(name->value(), Value("李四"));
    EXPECT_EQ(item(*name)->text(1), QStringLiteral("李四"));

    editor = dynamic_cast<QLineEdit*>(openEditor(*name));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("王五"));
    sendKey(editor, Qt::Key_Return);
    // After the refusal, both the row value and the cell text stay at the last accepted value.
    EXPECT_EQ(name->value(), Value("李四"));
    EXPECT_EQ(item(*name)->text(1), QStringLiteral("李四"));
    // The error message is polled with waitUntil rather than checked at once.
    EXPECT_TRUE(waitUntil([&] { return !errors.messages.empty(); }));
    EXPECT_EQ(errors.messages, std::vector<std::string>{"姓名不能为王五"});

    // A check box toggles in its cell; a button editor runs its button.
    item(*vip)->setCheckState(1, Qt::Checked);
    // Setting the check state on the item, with no editor open, stores the row's checked value
    // "1".
    EXPECT_EQ(vip->value(), Value("1"));
    QWidget* cardEditor = openEditor(*card);
    ASSERT_NE(cardEditor, nullptr);
    // A button editor's buttons are named "button" plus their index; button0 is the single button
    // given by setButtons.
    auto* read = cardEditor->findChild<QToolButton*>(QStringLiteral("button0"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(), QStringLiteral("读卡"));
    read->click();
    EXPECT_EQ(card->value(), Value("0001"));
    // findChild returns the editor's first QLineEdit. Its text must follow the value that
    // onButtonClick wrote into the row.
    EXPECT_EQ(cardEditor->findChild<QLineEdit*>()->text(), QStringLiteral("0001"));
}

// Each test gets an in-memory table with four fields and three records, and a shown data grid with
// three columns, a footer sum and count, and a row-style rule.
class QtDataGrid : public QtUiTest {
protected:
    QtDataGrid() {
        table.addField("VBU01", FieldType::Integer);
        table.addField("VAA05", FieldType::String, 20);
        table.addField("VBU10", FieldType::Integer);
        table.addField("VBU14", FieldType::Currency);
        // The table is opened before any appendRow.
        table.open();
        // The three balances sum to 100.5 − 20.25 + 30 = 110.25, the footer text the first test
        // expects. Only the second record is negative, so only its line is expected in red.
        table.appendRow({1, "张三", 1, Currency::parse("100.5")});
        table.appendRow({2, "李四", 2, Currency::parse("-20.25")});
        table.appendRow({3, "王五", 1, Currency::parse("30")});
        // The cursor is put on the first record before the grid is attached.
        table.first();
        grid = form.create<ui::DataGrid>("tvMembers");
        grid->setAlign(ui::Align::Client);
        // The table is attached before the columns are added. VBU01 gets no column, so the grid
        // shows three of the four fields.
        grid->setTable(&table);
        nameCol = grid->addColumn("colVAA05", "姓名", "VAA05");
        typeCol = grid->addColumn("colVBU10", "类型", "VBU10");
        // The type cells show the caption paired with 1 or 2 instead of the stored number.
        typeCol->setValueCaptions({{Value(1), "普通"}, {Value(2), "金卡"}});
        moneyCol = grid->addColumn("colVBU14", "基本余额", "VBU14");
        grid->setShowFooter(true);
        // Sum and count footers go under the balance and name columns. The count's format yields
        // the text with 3 for three records, as the first test expects.
        grid->addFooterSummary(*moneyCol, ui::SummaryKind::Sum, "0.00");
        grid->addFooterSummary(*nameCol, ui::SummaryKind::Count, "共0个");
        // record is the grid's record index. Text turns red when the balance is below a
        // default-constructed Currency; the tests expect only the −20.25 line in red.
        grid->onRowStyle = [](const ui::DataGrid& g, int record, ui::RowStyle& style) {
            if (g.value(record, "VBU14").asCurrency() < Currency()) style.textColor = ui::color::Red;
        };
        form.setClientSize(500, 300);
        form.show();
        // The tree is fetched only after the form is shown.
        tree = dataGridTree(widgetOf(*grid));
    }
    QAbstractItemModel* model() const { return tree->model(); }
    // The index of the record line whose name cell shows `name`.
    QModelIndex recordIndex(const QString& name, const QModelIndex& parent = {}) const {
        for (int r = 0; r < model()->rowCount(parent); ++r) {
            QModelIndex i = model()->index(r, 0, parent);
            if (i.data().toString() == name) return i;
            QModelIndex inner = recordIndex(name, i);
            if (inner.isValid()) return inner;
        }
        return {};
    }

    ui::Form form{"frmList"};
    MemTable table{"Cds_VBU1"};
    ui::DataGrid* grid;
    ui::GridColumn *nameCol, *typeCol, *moneyCol;
    QTreeView* tree = nullptr;
};

TEST_F(QtDataGrid, ColumnsRecordsFootersAndRowStyles) {
    ASSERT_NE(tree, nullptr);
    QStringList headers;
    // The header texts are read through the model, in column order.
    for (int c = 0; c < model()->columnCount({}); ++c) headers << model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("姓名"), QStringLiteral("类型"), QStringLiteral("基本余额")}));
    ASSERT_EQ(model()->rowCount({}), 3);
    // The second record's type is 2, so its type cell shows that value's caption.
    EXPECT_EQ(model()->index(1, 1, {}).data().toString(), QStringLiteral("金卡"));
    EXPECT_EQ(model()->index(1, 2, {}).data().toString(), QStringLiteral("-20.25"));
    // The red comes from onRowStyle through Qt::ForegroundRole. A line with no style gives an
    // invalid variant, not a default brush.
    EXPECT_EQ(model()->index(1, 0, {}).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(model()->index(0, 0, {}).data(Qt::ForegroundRole).isValid());
    // dataGridFooterTexts takes the column number: 2 is the balance sum and 0 the name count.
    EXPECT_EQ(dataGridFooterTexts(widgetOf(*grid), 2), QStringList{QStringLiteral("110.25")});
    EXPECT_EQ(dataGridFooterTexts(widgetOf(*grid), 0), QStringList{QStringLiteral("共3个")});

    // A sized column keeps its width; one nobody sized fits what it shows.
    moneyCol->setWidth(90);
    typeCol->setCaption("会员类型（卡种）说明文字");
    EXPECT_EQ(tree->header()->sectionSize(2), 90);
    EXPECT_GT(tree->header()->sectionSize(1), ui::GridColumn::kDefaultWidth);
    EXPECT_EQ(model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("会员类型（卡种）说明文字"));

    // New data in the table reaches the rows and the footer.
    table.appendRow({4, "赵六", 2, Currency::parse("9.75")});
    grid->setFocusedRecord(0);  // any cursor move lets the grid read again
    table.setRecNo(1);
    EXPECT_EQ(model()->rowCount({}), 4);
    // The footer rises from 110.25 by the new 9.75 to 120.00.
    EXPECT_EQ(dataGridFooterTexts(widgetOf(*grid), 2), QStringList{QStringLiteral("120.00")});

    // A header click sorts the view by that column.
    emit tree->header()->sectionClicked(2);
    EXPECT_EQ(moneyCol->sortOrder(), ui::SortOrder::Ascending);
    EXPECT_EQ(model()->index(0, 0, {}).data().toString(), QStringLiteral("李四"));
    EXPECT_TRUE(tree->header()->isSortIndicatorShown());
}

TEST_F(QtDataGrid, GroupLinesExpandBothWays) {
    // Grouping by type gives one group line per type value: the first holds the two records of
    // type 1, the second the single record of type 2.
    typeCol->setGroupIndex(0);
    ASSERT_EQ(model()->rowCount({}), 2);
    QModelIndex first = model()->index(0, 0, {});
    // A group line shows the column caption, " : " and the value's caption, spanning the whole row
    // while no summaries are aligned.
    EXPECT_EQ(first.data().toString(), QStringLiteral("类型 : 普通"));
    EXPECT_TRUE(tree->isFirstColumnSpanned(0, {}));
    EXPECT_EQ(model()->rowCount(first), 2);
    // The grouping column leaves the columns; it shows in the group strip.
    EXPECT_EQ(model()->columnCount({}), 2);
    // Groups start collapsed.
    EXPECT_FALSE(tree->isExpanded(first));

    // The index is fetched again after expandAll rather than kept from before it.
    grid->expandAll();
    first = model()->index(0, 0, {});
    EXPECT_TRUE(tree->isExpanded(first));
    // Collapsing in the view must flow back to the ui group's expanded flag. Only group 0 changes;
    // group 1 stays expanded.
    tree->collapse(first);
    EXPECT_TRUE(waitUntil([&] { return !grid->groups()[0]->expanded; }));
    EXPECT_TRUE(grid->groups()[1]->expanded);
    EXPECT_FALSE(tree->isExpanded(model()->index(0, 0, {})));
}

TEST_F(QtDataGrid, FocusAndCellEditsGoBothWays) {
    ErrorsCaught errors;
    // Records count from 0 here, so record 2 is the third record.
    grid->setFocusedRecord(2);
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("王五"));

    // Picking the second line's balance cell sets focusedRecord to 1 while table.recNo() reads 2:
    // recNo counts from 1. The focused column follows column 2 to moneyCol.
    tree->setCurrentIndex(recordIndex(QStringLiteral("李四")).siblingAtColumn(2));
    EXPECT_EQ(grid->focusedRecord(), 1);
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(grid->focusedColumn(), moneyCol);

    const QModelIndex cell = recordIndex(QStringLiteral("张三"));
    tree->setCurrentIndex(cell);
    tree->edit(cell);
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("张三丰"));
    sendKey(editor, Qt::Key_Return);  // the view commits on its next round
    // The editor's commit only puts the table into Edit state. post() writes the record, after
    // which the line is found under its new name.
    EXPECT_TRUE(waitUntil([&] { return table.state() == TableState::Edit; }));
    table.post();
    EXPECT_EQ(table.fieldValue("VAA05"), Value("张三丰"));
    EXPECT_EQ(recordIndex(QStringLiteral("张三丰")).isValid(), true);

    // A value the field cannot take is refused and the cell shows the old one.
    const QModelIndex money = recordIndex(QStringLiteral("张三丰")).siblingAtColumn(2);
    tree->setCurrentIndex(money);
    tree->edit(money);
    editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // "abc" is no currency. It is refused with a reported error, and the cell keeps the first
    // record's 100.5, shown as "100.50".
    editor->setText(QStringLiteral("abc"));
    sendKey(editor, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !errors.messages.empty(); }));
    EXPECT_EQ(recordIndex(QStringLiteral("张三丰")).siblingAtColumn(2).data().toString(), QStringLiteral("100.50"));
}

TEST_F(QtDataGrid, BandCaptionsShowOverTheHeadersForShownBandsOnly) {
    EXPECT_EQ(dataGridBandCaptions(widgetOf(*grid)), QStringList());  // a plain view has no band line
    // account and money form a parent and child pair. person and unused are top-level bands, and
    // unused never gets a column.
    ui::GridBand* person = grid->addBand("bandPerson", "会员");
    ui::GridBand* account = grid->addBand("bandAccount", "账户");
    ui::GridBand* money = grid->addBand("bandMoney", "余额", account);
    ui::GridBand* unused = grid->addBand("bandUnused", "未用");  // no columns: nothing to stand over
    nameCol->setBand(person);
    typeCol->setBand(money);
    moneyCol->setBand(money);
    // account shows although no column is set to it directly, because its child band has two
    // columns. unused does not show. Parents come before their children.
    EXPECT_EQ(dataGridBandCaptions(widgetOf(*grid)),
              (QStringList{QStringLiteral("会员"), QStringLiteral("账户"), QStringLiteral("余额")}));
    // Bands add a caption line but leave the number of columns unchanged.
    EXPECT_EQ(model()->columnCount({}), 3);

    // A hidden band takes its child bands and their columns along.
    account->setVisible(false);
    EXPECT_EQ(dataGridBandCaptions(widgetOf(*grid)), QStringList{QStringLiteral("会员")});
    // Hiding account hides money and money's two columns, which leaves only the name column.
    ASSERT_EQ(model()->columnCount({}), 1);
    EXPECT_EQ(model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    account->setVisible(true);
    // A renamed band shows at once on the band line, and re-showing account brings back all three
    // columns.
    person->setCaption("会员资料");
    EXPECT_EQ(dataGridBandCaptions(widgetOf(*grid)),
              (QStringList{QStringLiteral("会员资料"), QStringLiteral("账户"), QStringLiteral("余额")}));
    EXPECT_EQ(model()->columnCount({}), 3);
    (void)unused;
}

TEST_F(QtDataGrid, GroupSummariesShowOnGroupLinesAndInFootersUnderExpandedGroups) {
    typeCol->setGroupIndex(0);
    // The sum goes to the group line and the count to the group footer. The count does not show
    // until group footers are turned on.
    grid->addGroupSummary(*moneyCol, ui::SummaryKind::Sum, "0.00");
    grid->addGroupSummary(*nameCol, ui::SummaryKind::Count, "共0个", ui::GroupSummaryPosition::Footer);
    // Standard layout, no group footers: the summary follows the caption.
    grid->expandAll();
    QModelIndex first = model()->index(0, 0, {});
    // In group 1 the balances are 100.5 + 30 = 130.50, appended to the caption in parentheses. The
    // group has no footer line yet, so it holds two children.
    EXPECT_EQ(first.data().toString(), QStringLiteral("类型 : 普通 (130.50)"));
    EXPECT_EQ(model()->rowCount(first), 2);

    // Footers shown and summaries aligned: the sum stands under its column and
    // an expanded group closes with a footer line.
    grid->setGroupFooterMode(ui::GroupFooterMode::VisibleWhenExpanded);
    grid->setGroupSummaryLayout(ui::GroupSummaryLayout::AlignWithColumns);
    first = model()->index(0, 0, {});
    EXPECT_EQ(first.data().toString(), QStringLiteral("类型 : 普通"));
    EXPECT_FALSE(tree->isFirstColumnSpanned(0, {}));
    EXPECT_EQ(first.siblingAtColumn(1).data().toString(), QStringLiteral("130.50"));
    // Two record lines plus the footer line make three children. The footer shows the count for
    // two records and cannot be selected.
    ASSERT_EQ(model()->rowCount(first), 3);
    const QModelIndex footer = model()->index(2, 0, first);
    EXPECT_EQ(footer.data().toString(), QStringLiteral("共2个"));
    EXPECT_FALSE(model()->flags(footer) & Qt::ItemIsSelectable);
    // Group 2 holds its one record and a footer.
    EXPECT_EQ(model()->rowCount(model()->index(1, 0, {})), 2);  // 金卡: one record and its footer
}

// A destroyed form's window is deleted later; until then Qt may still lay out
// its trees, which must no longer reach the grids' freed columns and rows.
using QtGridTeardown = QtUiTest;

TEST_F(QtGridTeardown, TreesOfADestroyedFormReadNothingOfIt) {
    MemTable table;
    table.addField("VAA05", FieldType::String, 20);
    table.open();
    table.appendRow({"张三"});
    auto form = std::make_unique<ui::Form>("frmGone");
    auto* grid = form->create<ui::DataGrid>("tvGone");
    grid->setTable(&table);
    grid->addColumn("colVAA05", "姓名", "VAA05");
    auto* props = form->create<ui::PropertyGrid>("vgGone");
    props->addRow("col_VAA05", "姓名", EditorKind::Text)->setValue(Value("张三"));
    form->show();
    // QPointer turns null when Qt deletes the widget, which lets the test watch the delayed
    // deletion.
    QPointer<QTreeView> tree = dataGridTree(widgetOf(*grid));
    QPointer<QTreeWidget> propTree = widgetAs<QTreeWidget>(*props);
    ASSERT_TRUE(tree && propTree);
    ASSERT_EQ(tree->model()->rowCount(), 1);

    // Destroying the form frees the grids' columns and rows while their Qt trees still exist.
    form.reset();
    ASSERT_TRUE(tree && propTree);  // deleted on a later round of the event loop
    // The surviving models must report no rows and no header data, and the property tree must
    // report no items.
    EXPECT_EQ(tree->model()->rowCount(), 0);
    EXPECT_FALSE(tree->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_EQ(propTree->topLevelItemCount(), 0);
    // The header's sizeHint asks the model for header data, as a delayed layout pass would; this
    // must not reach the freed columns.
    tree->header()->sizeHint();  // what the tree's delayed layout asks
    // Both trees must be deleted by a later event-loop round.
    EXPECT_TRUE(waitUntil([&] { return !tree && !propTree; }));
}

}  // namespace
}  // namespace ks::qtui::test
