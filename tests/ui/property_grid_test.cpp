// The property grid: rows bound to a table or holding their own value, entry
// parsing per editor kind, validation that refuses and keeps the old value.
#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "ui/property_grid.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

// The fixture table holds two records with the cursor on the first. Two rows are bound to its
// fields inside a category, and "基本账户" holds its own value outside any category.
class PropertyGridTest : public UiTest {
protected:
    PropertyGridTest() {
        table.addField("VAA05", FieldType::String, 20);
        table.addField("VBU14", FieldType::Currency);
        table.addField("VBU21", FieldType::Integer);
        table.addField("VBU99", FieldType::String, 1);
        table.open();
        // VBU99 holds "1" here, which the check box test reads as checked.
        table.appendRow({"张三", Currency::parse("100.5"), 1, "1"});
        table.appendRow({"李四", Currency::parse("0"), 2, "0"});
        table.first();
        grid = form.create<PropertyGrid>("cg_VBU1");
        grid->setTable(&table);
        auto* cat = grid->addCategory("cg_VBU1CategoryRow1", "会员基本信息");
        name = grid->addBoundRow("col_VAA05", "姓名", "VAA05", EditorKind::Text, cat);
        balance = grid->addBoundRow("cg_VBU1DBEditorRow7", "基本余额", "VBU14", EditorKind::Currency, cat);
        amount = grid->addRow("cxVerticalGrid1EditorRow2", "基本账户", EditorKind::Currency);
    }
    Form form{"frmEdit"};
    MemTable table{"CdsVBU1"};
    PropertyGrid* grid;
    EditorRow* name;
    EditorRow* balance;
    EditorRow* amount;
};

// Bound rows show the current record, with a Currency field in two decimals. A search by caption
// can be limited to a category, and the unbound row is not under it.
TEST_F(PropertyGridTest, BoundRowsShowTheCurrentRecordAndFollowTheCursor) {
    EXPECT_EQ(name->displayText(), "张三");
    EXPECT_EQ(balance->displayText(), "100.50");
    EXPECT_EQ(&form.find<EditorRow>("col_VAA05"), name);
    EXPECT_EQ(&grid->row("cg_VBU1DBEditorRow7"), balance);
    EXPECT_EQ(grid->findRowByCaption("基本余额"), balance);
    EXPECT_EQ(grid->findRowByCaption("基本账户", &grid->anyRow("cg_VBU1CategoryRow1")), nullptr);

    // Counts only Value changes, so moving the cursor to the next record shows up as exactly one.
    ChangeCounter counter(prop::Value);
    name->subscribe(counter);
    table.next();
    EXPECT_EQ(name->displayText(), "李四");
    EXPECT_EQ(balance->displayText(), "0.00");
    EXPECT_EQ(counter.count, 1);
    name->unsubscribe(counter);
    // With the table closed, the bound row has no value and cannot be edited.
    table.close();
    EXPECT_TRUE(name->isNull());
    EXPECT_FALSE(name->editable());
}

TEST_F(PropertyGridTest, RefusedEntryKeepsTheOldValueAndSaysWhy) {
    // The range rule of the refund rows: 0 to the balance.
    int changes = 0;
    // The same checks run for the unbound row and for a bound row; onChange calls are counted over
    // both.
    for (EditorRow* row : {amount, balance}) {
        row->setValue(Currency::parse("100.5"));
        // Setting a bound row leaves the table out of Browse; posting lets each pass start from
        // Browse.
        if (table.state() != TableState::Browse) table.post();
        ASSERT_EQ(row->displayText(), "100.50");
        row->onValidate = [](EditorRow&, Value& v) {
            if (v.asCurrency() < Currency() || v.asCurrency() > Currency::parse("100.5"))
                throw Error("请输入在 0 和 100.5 之间的金额");
        };
        row->onChange = [&](EditorRow&) { ++changes; };
        // 120 breaks the range rule, so the value stays 100.5 and lastError keeps the thrown
        // message.
        EXPECT_FALSE(row->enterText("120")) << row->name();
        EXPECT_EQ(row->value().asCurrency(), Currency::parse("100.5")) << row->name();
        EXPECT_EQ(row->lastError(), "请输入在 0 和 100.5 之间的金额") << row->name();
        // Under the default settings ',' is not the decimal separator, so this text is refused as
        // unreadable.
        EXPECT_FALSE(row->enterText("12,5")) << row->name();  // not a number at all
        EXPECT_EQ(row->displayText(), "100.50") << row->name();
        EXPECT_TRUE(row->enterText("60")) << row->name();
        EXPECT_EQ(row->displayText(), "60.00") << row->name();
        EXPECT_TRUE(row->lastError().empty()) << row->name();
        // The "60" entry fired onChange; "60.00" parses to the same amount and fires nothing, so
        // changes rises by one per row and ends at 2.
        EXPECT_TRUE(row->enterText("60.00")) << row->name();  // same value: no change event
    }
    EXPECT_EQ(changes, 2);
    // The bound row's accepted entry is not posted yet; after post, the field holds 60.
    EXPECT_EQ(table.state(), TableState::Edit);  // the bound entry waits in the edit buffer
    table.post();
    EXPECT_EQ(table.fieldValue("VBU14").asCurrency(), Currency::fromUnits(60));
}

// Amounts of 100000000000 or more, of either sign, are refused and leave the row null. For the
// inputs shorter than 19 characters, the message names the row's caption and the amount. The
// largest accepted amount is 99999999999.9999.
TEST_F(PropertyGridTest, TypedAmountsTheDatabaseCannotHoldAreRefusedNamingTheRow) {
    for (const char* typed : {"100000000000", "-100000000000.5", "99999999999999999999"}) {
        EXPECT_FALSE(amount->enterText(typed)) << typed;
        EXPECT_TRUE(amount->isNull()) << typed;
        if (std::string(typed).size() < 19) {
            EXPECT_NE(amount->lastError().find("基本账户"), std::string::npos) << amount->lastError();
            EXPECT_NE(amount->lastError().find("100000000000"), std::string::npos) << amount->lastError();
        }
    }
    EXPECT_TRUE(amount->enterText("99999999999.9999"));
    EXPECT_EQ(amount->value().asCurrency(), Currency::parse("99999999999.9999"));
    // Money keeps four decimals: a fifth is refused, not rounded away.
    EXPECT_FALSE(amount->enterText("1.23456"));
    // The message joins the row's caption and the typed text.
    EXPECT_EQ(amount->lastError(), "基本账户最多四位小数: 1.23456");
    EXPECT_EQ(amount->value().asCurrency(), Currency::parse("99999999999.9999"));
}

// onValidate may replace the value it receives: 12.6 becomes 13 and shows as "13.00".
TEST_F(PropertyGridTest, ValidationMayAdjustTheEntry) {
    amount->onValidate = [](EditorRow&, Value& v) { v = Value(v.asCurrency().round(0)); };
    EXPECT_TRUE(amount->enterText("12.6"));
    EXPECT_EQ(amount->displayText(), "13.00");
}

// Traced cases: the age range clamps 250 to 200 and -3 to 0 instead of refusing them. Empty text
// is taken as null, and "2024-02-30" is refused as no such day. maxLength counts characters,
// cutting four to three, and a password shows one mask per character. The "0.0" picture rounds
// 1234567.891 to 1234567.9. A list stores the code and shows its text, and a check box stores
// checkedValue for true.
TEST_F(PropertyGridTest, EntriesAreReadForTheEditorKind) {
    struct Case {
        const char* name;
        EditorProperties editor;
        Value entered;
        bool accepted;
        std::string shown;
    };
    auto ed = [](EditorKind kind) {
        EditorProperties e;
        e.kind = kind;
        return e;
    };
    EditorProperties integer = ed(EditorKind::Integer);
    EditorProperties age = integer;
    age.minValue = 0;
    age.maxValue = 200;
    EditorProperties date = ed(EditorKind::Date);
    EditorProperties dateTime = ed(EditorKind::DateTime);
    EditorProperties shortText = ed(EditorKind::Text);
    shortText.maxLength = 3;
    EditorProperties password = ed(EditorKind::Password);
    EditorProperties money = ed(EditorKind::Currency);
    money.displayFormat = "0.0";
    EditorProperties sex = ed(EditorKind::DropDownList);
    sex.items = {{"1", "男"}, {"2", "女"}};
    EditorProperties flag = ed(EditorKind::CheckBox);
    flag.checkedValue = Value("1");
    flag.uncheckedValue = Value("0");
    const Case cases[] = {
        {"whole number", integer, Value("42"), true, "42"},
        {"not a whole number", integer, Value("4.5"), false, ""},
        {"number with letters", integer, Value("4x"), false, ""},
        {"age above the range is clamped", age, Value("250"), true, "200"},
        {"age below the range is clamped", age, Value(-3), true, "0"},
        {"empty number is null", integer, Value(""), true, ""},
        {"date drops the time", date, Value("2024-03-05 10:20:30"), true, "2024-03-05"},
        {"date and time", dateTime, Value("2024-03-05 10:20:30"), true, "2024-03-05 10:20:30"},
        {"not a date", date, Value("2024-02-30"), false, ""},
        {"text cut to characters", shortText, Value("会员卡号"), true, "会员卡"},
        {"password masked", password, Value("密码ab"), true, "****"},
        {"money with its picture", money, Value("1234567.891"), true, "1234567.9"},
        {"list value", sex, Value("2"), true, "女"},
        {"list value not listed", sex, Value("3"), false, ""},
        {"check value", flag, Value(true), true, "1"},
        {"not a check value", flag, Value("yes"), false, ""},
    };
    for (const Case& c : cases) {
        // Rows may share the empty name, so each case adds its own row to the same grid.
        EditorRow* row = grid->addRow("", c.name, c.editor.kind);
        row->setEditor(c.editor);
        EXPECT_EQ(row->enterValue(c.entered), c.accepted) << c.name << ": " << row->lastError();
        EXPECT_EQ(row->displayText(), c.shown) << c.name;
        EXPECT_EQ(row->lastError().empty(), c.accepted) << c.name;
        // A refused entry's message quotes what was entered.
        if (!c.accepted) {
            EXPECT_NE(row->lastError().find(c.entered.asString()), std::string::npos) << c.name;
        }
    }
}

// A list row takes its display text ("女") and stores the code "2" at index 1; text not in the list
// is refused and keeps the old code. A code set from code but not listed shows nothing and has
// index -1.
TEST_F(PropertyGridTest, ListsAndCheckBoxesAreEnteredTheWayPeopleUseThem) {
    EditorRow* sex = grid->addRow("col_ABW01", "性别", EditorKind::DropDownList);
    sex->setItems({{"1", "男"}, {"2", "女"}});
    EXPECT_TRUE(sex->enterText("女"));
    EXPECT_EQ(sex->value().asString(), "2");
    EXPECT_EQ(sex->itemIndex(), 1);
    EXPECT_FALSE(sex->enterText("未知"));
    EXPECT_EQ(sex->value().asString(), "2");
    sex->setValue("9");  // code may set a value before the list knows it
    EXPECT_EQ(sex->displayText(), "");
    EXPECT_EQ(sex->itemIndex(), -1);

    // The bound check box reads "1" as checked. With immediate post, Space on the focused row
    // toggles it and writes "0" straight to the table, leaving the table in Browse.
    EditorRow* cancel = grid->addBoundRow("Cancel_Row", "取消关联病人", "VBU99", EditorKind::CheckBox);
    cancel->setCheckValues("1", "0");
    cancel->setImmediatePost(true);
    EXPECT_TRUE(cancel->isChecked());
    grid->setFocusedRow(cancel);
    form.show();
    grid->setFocus();
    EXPECT_TRUE(form.keyDown(key::Space));
    EXPECT_FALSE(cancel->isChecked());
    EXPECT_EQ(table.state(), TableState::Browse);  // written at once
    EXPECT_EQ(table.fieldValue("VBU99").asString(), "0");
}

// A read-only row refuses typed entries, but its enabled buttons still fire. pressButton returns
// false for a disabled button or an index past the end. After a press the row is the focused one,
// and hiding the row drops the focus and stops its buttons.
TEST_F(PropertyGridTest, ReadOnlyRowsRefuseEntriesWhileTheirButtonsStillWork) {
    EditorRow* card = grid->addRow("Form_NewCard_VCB04", "卡号", EditorKind::ButtonEdit);
    card->setButtons({{}, {"读卡", true, false}});
    card->setReadOnly(true);
    std::vector<int> pressed;
    card->onButtonClick = [&](EditorRow&, int i) { pressed.push_back(i); };
    EXPECT_FALSE(card->enterText("0001"));
    EXPECT_TRUE(card->pressButton(0));
    EXPECT_FALSE(card->pressButton(1));  // disabled
    EXPECT_FALSE(card->pressButton(2));  // no such button
    EXPECT_EQ(grid->focusedRow(), card);
    card->setVisible(false);
    EXPECT_FALSE(card->pressButton(0));
    EXPECT_EQ(grid->focusedRow(), nullptr);  // a hidden row loses the focus
    EXPECT_EQ(pressed, (std::vector<int>{0}));

    card->setVisible(true);
    card->setReadOnly(false);
    // A row is editable only while the grid is not read-only, and a bound row also needs a
    // writable field; the card row is unbound, so the field's flag does not affect it.
    grid->setReadOnly(true);
    EXPECT_FALSE(card->editable());
    grid->setReadOnly(false);
    table.fieldByName("VAA05").setReadOnly(true);
    EXPECT_TRUE(card->editable());
    EXPECT_FALSE(name->editable());  // a read-only field makes its row read-only
}

// With enterPressesButton, Enter on the row clicks its button and leaves the focus there. On other
// rows, enterMovesToNextRow moves the focus to the next shown row, here from the amount row to the
// type row. focusNextRow skips the rows of a hidden category and returns false at the last row
// instead of wrapping.
TEST_F(PropertyGridTest, EnterPressesTheRowButtonOrMovesToTheNextShownRow) {
    grid->setEnterMovesToNextRow(true);
    EditorRow* type = grid->addRow("col_SAA04", "会员类型", EditorKind::ButtonEdit);
    EditorProperties picker;
    picker.kind = EditorKind::ButtonEdit;
    picker.buttons = {EditorButton{}};
    picker.enterPressesButton = true;
    type->setEditor(picker);
    int picks = 0;
    type->onButtonClick = [&](EditorRow&, int) { ++picks; };
    auto* hiddenCat = grid->addCategory("catHidden", "隐藏");
    grid->addRow("rowInHidden", "隐藏行", EditorKind::Text, hiddenCat);
    hiddenCat->setVisible(false);
    EditorRow* memo = grid->addRow("col_VBU28", "备注", EditorKind::Memo);
    form.show();
    grid->setFocus();

    grid->setFocusedRow(type);
    EXPECT_TRUE(form.keyDown(key::Enter));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(grid->focusedRow(), type);

    grid->setFocusedRow(amount);
    EXPECT_TRUE(form.keyDown(key::Enter));
    EXPECT_EQ(grid->focusedRow(), type);
    EXPECT_TRUE(form.keyDown(key::Enter));  // presses again, stays
    grid->setFocusedRow(type);
    EXPECT_TRUE(grid->focusNextRow());
    EXPECT_EQ(grid->focusedRow(), memo);  // the hidden category's row is skipped
    EXPECT_FALSE(grid->focusNextRow());
}

// clearRows empties the category before each rebuild, so two rounds leave one row. removeRow takes
// the category with its rows and frees its name on the form.
TEST_F(PropertyGridTest, RowsBuiltAtRunTimeCanBeClearedAndRebuilt) {
    auto* pending = grid->addCategory("CustomList", "待结账统计");
    for (int round = 0; round < 2; ++round) {
        grid->clearRows(pending);
        EditorRow* r = grid->addRow("", "金额", EditorKind::Text, pending);
        r->setValue("12");
        r->setReadOnly(true);
    }
    ASSERT_EQ(pending->childRows().size(), 1u);
    EXPECT_EQ(pending->childRows()[0]->caption(), "金额");
    grid->removeRow(*pending);
    EXPECT_EQ(grid->findRowByCaption("金额"), nullptr);
    EXPECT_EQ(form.findComponent("CustomList"), nullptr);
}

}  // namespace
}  // namespace ks::ui::test
