// Field settings: TCommonUtil, TDefineInterface over the account editor's field
// list and the user's saved parameters, and the dialog TfrmKSCRM_Define_Interface.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

#include "db/procedure.h"
#include "module/frame/ks_application.h"
#include "module/rules/common_util.h"
#include "module/rules/define_interface.h"
#include "module/rules/define_interface_dialog.h"
#include "support/scoped_env.h"
#include "support/screen_fixture.h"
#include "refdb/settings_procedures.h"
#include "ui/bars.h"
#include "ui/property_grid.h"

namespace rules_test {
using namespace ks::test;
namespace {

using Strings = std::vector<std::string>;
using ksc::TDefineInterface;
using H = ks::ui::HeaderStyle;

// The delimiter must be exactly one character. The multi-byte "，" counts as one, while ";;"
// throws. A trailing delimiter yields a trailing empty part, and empty text yields one empty part.
TEST(CommonUtil, SplitsAtEachDelimiterCharacter) {
    struct Case {
        const char* text;
        const char* delimiter;
        Strings parts;
    } cases[] = {
        {"1;0;1", ";", {"1", "0", "1"}},
        {"a;b;", ";", {"a", "b", ""}},
        {"", ";", {""}},
        {"姓名;性别", ";", {"姓名", "性别"}},
        {"甲，乙，", "，", {"甲", "乙", ""}},
        {"无分隔", ";", {"无分隔"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ksc::TCommonUtil::Split(c.text, c.delimiter), c.parts) << c.text;
    EXPECT_THROW(ksc::TCommonUtil::Split("a;b", ";;"), ks::Error);
}

// The result lists fcitx once even though both QT_IM_MODULE and the @im= part of XMODIFIERS name
// it. A blank value, an unset variable, or an XMODIFIERS without @im= contributes nothing.
TEST(DefineInterfaceDialog, InputMethodsAreTheDesktopsOwn) {
    struct Env {
        const char *qt, *gtk, *x;
        Strings names;
    } cases[] = {
        {"fcitx", "ibus", "@im=fcitx", {"fcitx", "ibus"}},
        {nullptr, nullptr, "@im=ibus", {"ibus"}},
        {" ", nullptr, "no-method", {}},
    };
    // The three variables are restored when the test ends, so the values set here do not reach
    // other tests.
    const ks::test::ScopedEnv restore({"QT_IM_MODULE", "GTK_IM_MODULE", "XMODIFIERS"});
    for (const Env& c : cases) {
        // Every case sets all three variables, so nothing from the previous case carries over.
        for (auto [var, value] : {std::pair{"QT_IM_MODULE", c.qt}, {"GTK_IM_MODULE", c.gtk}, {"XMODIFIERS", c.x}})
            ks::test::ScopedEnv::set(var, value);
        EXPECT_EQ(ksc::InstalledInputMethods(), c.names) << (c.x ? c.x : "");
    }
}

// The host form holds one property grid whose rows are named like the field list's entries.
// col_ABW01 is made a check box, while the other rows keep the default text editor.
class DefineInterface : public ks::test::ScreenFixture {
protected:
    // The user id is taken from the logged-in user, because saved parameters are keyed by it.
    void SetUp() override {
        ks::test::ScreenFixture::SetUp();
        grid = form.create<ks::ui::PropertyGrid>("vgrdVBU1");
        for (const char* name : {"col_VAA05", "col_ABW01", "col_VAA16", "col_VAA33", "tvedtAge"}) grid->addRow(name, name);
        grid->row("col_ABW01").setKind(ks::ui::EditorKind::CheckBox);
        userId = ksc::KsApp().GetUserInfo().UserId;
    }
    // Every test builds the object in this order: load the field list for script 6477, set the
    // switch bits, then load the saved settings for system 100 and program 116001.
    std::unique_ptr<TDefineInterface> make(int switches) {
        auto d = std::make_unique<TDefineInterface>(100, grid, 0, 116001);
        d->LoadFieldList(6477);
        d->SetSwitches(switches);
        d->LoadSettings();
        return d;
    }
    // INSERT OR REPLACE lets a loop save the same item again with a new value.
    void saveSetting(int paramNo, const std::string& name, const std::string& value) {
        exec("INSERT OR REPLACE INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (100, 116001, " +
             std::to_string(paramNo) + ", " + std::to_string(userId) + ", '" + name + "', '" + value + "')");
    }
    ks::ui::EditorRow& row(const char* name) { return grid->row(name); }

    ks::ui::Form form{"frmHost"};
    ks::ui::PropertyGrid* grid = nullptr;
    int userId = 0;
};

// With no saved row, each setting comes from the field list in the form
// "shown;must-input;can-edit". So "0;0;1" hides col_VAA16 on Apply, and "1;1;1" makes col_VAA05
// must-input.
TEST_F(DefineInterface, WithoutSavedSettingsTheFieldListDecidesAndSavingWritesEveryRow) {
    auto d = make(3);
    EXPECT_EQ(d->Settings().value("col_VAA05"), "1;1;1");
    EXPECT_EQ(d->Settings().value("col_VAA16"), "0;0;1");
    d->Apply();
    EXPECT_TRUE(row("col_VAA05").visible());
    EXPECT_FALSE(row("col_VAA16").visible());
    EXPECT_EQ(row("col_VAA05").headerStyle(), H::MustInput);
    EXPECT_EQ(row("col_VAA33").headerStyle(), H::Normal);

    // The check: the first shown must-input row without a value; "tvedtAge" never.
    row("tvedtAge").setHeaderStyle(H::MustInput);
    row("col_VAA16").setHeaderStyle(H::MustInput);  // hidden: skipped
    row("col_VAA05").setValue(ks::Value("  "));
    // A value of only spaces counts as empty, and the failed check moves focus to that row.
    EXPECT_FALSE(d->CheckMustInput());
    EXPECT_EQ(grid->focusedRow(), &row("col_VAA05"));
    row("col_VAA05").setValue(ks::Value("张三"));
    EXPECT_FALSE(d->CheckMustInput()) << "性别 is must-input too";
    EXPECT_EQ(grid->focusedRow(), &row("col_ABW01"));
    row("col_ABW01").setValue(ks::Value(true));
    EXPECT_TRUE(d->CheckMustInput());

    // Save writes two items per field-list row: 100 plus the row number for the setting, and 200
    // plus the row number for the input method. col_VAA05 is row 2, so it gets items 102 and 202.
    // The second item's description gains "--输入法" and it is saved with privilege 1.
    d->Save();
    const long long fields = scalar("SELECT COUNT(*) FROM KSFieldDefine WHERE ProgramId = 116001").asInt();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KsParameter WHERE SystemNo = 100 AND ProgramNo = 116001 AND UserId = " +
                     std::to_string(userId))
                  .asInt(),
              2 * fields);
    const auto saved = rows("SELECT ParamNo, Name, Value, Description, Privilege FROM KsParameter WHERE SystemNo = 100"
                            " AND ParamNo IN (102, 202) ORDER BY ParamNo");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], (std::vector<ks::Value>{ks::Value(102), ks::Value("col_VAA05"), ks::Value("1;1;1"),
                                                ks::Value("姓名"), ks::Value(0)}));
    EXPECT_EQ(saved[1], (std::vector<ks::Value>{ks::Value(202), ks::Value("col_VAA05"), ks::Value(""),
                                                ks::Value("姓名--输入法"), ks::Value(1)}));
}

// Switch bits: 1 applies visibility, 2 must-input, 4 the CanEdit hint, and 8 the input method, so
// 31 enables them all. With switch 4 on, a can-edit part of 0 sets the hint "CanEdit". A missing
// must-input part gives the Normal style, as "1" and "" show.
TEST_F(DefineInterface, SavedSettingsApplyByTheSwitchesAndMissingPartsCountAsAbsent) {
    struct Case {
        const char* value;
        int switches;
        bool visible;
        H style;
        std::string hint;
    } cases[] = {
        {"0;1;1", 31, false, H::Normal, ""},  // hidden, and no longer must-input
        {"1;1;0", 31, true, H::MustInput, "CanEdit"},
        {"1;1;0", 3, true, H::MustInput, ""},  // switch 4 off: no hint
        {"1;1", 31, true, H::MustInput, ""},
        {"1", 31, true, H::Normal, ""},
        {"", 31, true, H::Normal, ""},
        {"0;1;1", 2, true, H::Normal, ""},  // switch 1 off: the row keeps its visibility
    };
    for (const Case& c : cases) {
        // Each case resets the row first, because Apply changes only what the setting and the
        // switches cover.
        row("col_VAA33").setVisible(true);
        row("col_VAA33").setHint("");
        row("col_VAA33").setHeaderStyle(H::MustInput);
        // Item 107 is row 7, which is col_VAA33.
        saveSetting(107, "col_VAA33", c.value);
        auto d = make(c.switches);
        d->Apply();
        EXPECT_EQ(row("col_VAA33").visible(), c.visible) << c.value << " / " << c.switches;
        EXPECT_EQ(row("col_VAA33").headerStyle(), c.style) << c.value << " / " << c.switches;
        EXPECT_EQ(row("col_VAA33").hint(), c.hint) << c.value << " / " << c.switches;
    }
    // 0;1;1 hides the row and drops its style, so the check passes over it.
    saveSetting(107, "col_VAA33", "0;1;1");
    auto d = make(31);
    d->Apply();
    // The other two must-input rows are filled, so only col_VAA33 could make the check fail.
    for (const char* r : {"col_VAA05", "col_ABW01"}) row(r).setValue(ks::Value(r));
    EXPECT_TRUE(d->CheckMustInput());

    // Items 100 to 200 are field settings, from 201 input methods; only editors
    // that take text get one.
    saveSetting(200, "col_VAA16", "1;0;1");
    saveSetting(201, "col_VAA05", "fcitx");
    saveSetting(203, "col_ABW01", "fcitx");
    // Item 200 still reads as a field setting, so col_VAA16 gets no input method from it. Item 203
    // names a check box row, so it is ignored on Apply.
    d = make(31);
    EXPECT_EQ(d->Settings().value("col_VAA16"), "1;0;1");
    EXPECT_FALSE(d->ImeNames().contains("col_VAA16"));
    d->Apply();
    EXPECT_EQ(row("col_VAA05").editor().imeMode, ks::ui::ImeMode::Open);
    EXPECT_EQ(row("col_VAA05").editor().imeName, "fcitx");
    EXPECT_EQ(row("col_VAA05").kind(), ks::ui::EditorKind::Text) << "the rest of the editor stays";
    EXPECT_EQ(row("col_ABW01").editor().imeMode, ks::ui::ImeMode::DontCare) << "a check box takes no input method";
    EXPECT_EQ(row("col_ABW01").editor().imeName, "");
    // The editor is cleared so that the next Apply's effect, or its absence, shows.
    row("col_VAA05").setEditor({});
    // 7 lacks bit 8, so no input method is applied.
    d = make(7);
    d->Apply();
    EXPECT_EQ(row("col_VAA05").editor().imeMode, ks::ui::ImeMode::DontCare) << "switch 8 off";
    EXPECT_EQ(row("col_VAA05").editor().imeName, "");

    // The field list is loaded once per script number.
    d->FieldList().first();
    d->FieldList().edit();
    d->FieldList().fieldByName("Des").setValue(ks::Value("改过"));
    d->FieldList().post();
    // Loading the same script number again keeps the in-memory list and its edit rather than
    // reading the table anew.
    d->LoadFieldList(6477);
    d->FieldList().first();
    EXPECT_EQ(d->FieldList().fieldValue("Des").asString(), "改过");
}

// Records every change the form's components report.
struct ChangeLog : ks::ui::ChangeListener {
    // Each change is logged as the component's name paired with the property reported.
    void componentChanged(ks::ui::Component& component, std::string_view property) override {
        changes.emplace_back(component.name(), std::string(property));
    }
    std::vector<std::pair<std::string, std::string>> changes;
};

// Apply brackets its row changes in a grid update. The grid and the form each see a single
// prop::All entry from vgrdVBU1 instead of one entry per row.
TEST_F(DefineInterface, TheGridReportsAppliedSettingsOnceEvenWhenApplyingFails) {
    saveSetting(101, "col_VAA05", "0;1;1");
    saveSetting(103, "col_VAA16", "1;1;0");
    saveSetting(107, "col_VAA33", "0;0;0");
    saveSetting(201, "col_VAA05", "fcitx");
    auto d = make(31);
    ChangeLog onGrid, onForm;
    grid->subscribe(onGrid);
    form.subscribe(onForm);
    d->Apply();
    const std::vector<std::pair<std::string, std::string>> once = {{"vgrdVBU1", std::string(ks::ui::prop::All)}};
    EXPECT_EQ(onGrid.changes, once);
    EXPECT_EQ(onForm.changes, once) << "the rows report with their grid";
    EXPECT_FALSE(row("col_VAA05").visible());
    EXPECT_EQ(row("col_VAA16").hint(), "CanEdit");

    // A handler that fails while a row is hidden: the error reaches the caller
    // and the grid reports again.
    row("col_VAA05").setVisible(true);
    // col_VAA05 gets focus, and setting 101 hides it again, so Apply must move the focus and so
    // calls the throwing handler.
    ASSERT_TRUE(grid->setFocusedRow(&row("col_VAA05")));
    grid->onFocusedRowChanged = [](ks::ui::PropertyGrid&, ks::ui::EditorRow*) { throw ks::Error("焦点"); };
    onGrid.changes.clear();
    // The error escapes Apply, yet the update still ends and reports once, so the grid does not
    // stay in updating mode.
    EXPECT_THROW(d->Apply(), ks::Error);
    EXPECT_FALSE(grid->updating());
    EXPECT_EQ(onGrid.changes, once);
    grid->onFocusedRowChanged = nullptr;
    onForm.changes.clear();
    // Once the update is over, a single row change reaches the form under that row's own name and
    // the Hint property.
    row("col_VAA33").setHint("x");
    EXPECT_EQ(onForm.changes, (std::vector<std::pair<std::string, std::string>>{
                                  {"col_VAA33", std::string(ks::ui::prop::Hint)}}))
        << "rows report on their own again";
    // The listeners are locals of this test, so they are removed before they go out of scope.
    grid->unsubscribe(onGrid);
    form.unsubscribe(onForm);
}

TEST_F(DefineInterface, AHundredRowsFitTheItemNumbersAndMoreAreRefused) {
    const long long fields = scalar("SELECT COUNT(*) FROM KSFieldDefine WHERE ProgramId = 116001").asInt();
    // This pads the field list to exactly 100 rows, the most that items 101 to 200 can hold.
    for (long long no = fields + 1; no <= 100; ++no)
        exec("INSERT INTO KSFieldDefine (ProgramId, RowNo, FieldName, Des) VALUES (116001, " + std::to_string(no) +
             ", 'row" + std::to_string(no) + "', '')");
    auto d = make(31);
    d->Save();
    EXPECT_EQ(scalar("SELECT Name || '=' || Value || '/' || Description FROM KsParameter WHERE SystemNo = 100"
                     " AND ParamNo = 200")
                  .asString(),
              "row100=1;0;1/row100") << "a blank description falls back to the row's name";
    d = make(31);
    EXPECT_EQ(d->Settings().value("row100"), "1;0;1") << "item 200 reads back as a field setting";

    // A 101st row would need item 201, which belongs to input methods, so Save throws.
    exec("INSERT INTO KSFieldDefine (ProgramId, RowNo, FieldName, Des) VALUES (116001, 101, 'row101', '')");
    // Clearing the earlier save first lets the zero count below prove that the refused save wrote
    // nothing at all.
    exec("DELETE FROM KsParameter WHERE SystemNo = 100");
    // Only the field list is loaded here, since Save needs nothing else to be refused.
    d = std::make_unique<TDefineInterface>(100, grid, 0, 116001);
    d->LoadFieldList(6477);
    EXPECT_THROW(d->Save(), ks::Error);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KsParameter WHERE SystemNo = 100").asInt(), 0);
}

// With switches 3 the dialog shows only the shown, element and must-input columns. The saved
// "1;0;0" for item 102 makes 姓名 no longer must-input when the dialog opens.
TEST_F(DefineInterface, TheDialogShowsTheSwitchedColumnsAndSavesTheUsersChoices) {
    saveSetting(102, "col_VAA05", "1;0;0");
    saveSetting(202, "col_VAA05", "");
    auto d = make(3);
    // The inactive check below finds this emptied must-input on the grid's record 3, so setRecNo
    // counts from 1 here.
    d->FieldList().setRecNo(4);  // 出生日期
    d->FieldList().edit();
    d->FieldList().fieldByName("MustInput").setValue(ks::Value());
    d->FieldList().post();
    std::vector<bool> inactive;
    Strings columns, tools, shortCuts;
    std::vector<bool> editable;
    std::vector<ks::ui::RowStyle> styles;
    std::vector<int> selected;
    int focusedAfter = -1;
    // The handler runs when the dialog named here is shown, which happens inside Customize below.
    drive("TfrmKSCRM_Define_Interface",
          {On<ksc::TfrmKSCRM_Define_Interface>([&](ksc::TfrmKSCRM_Define_Interface& f) {
               EXPECT_EQ(f.caption(), "自定义界面");
               ks::ui::DataGrid& g = f.Grid();
               for (const ks::ui::GridColumn* c : g.visibleColumns()) columns.push_back(c->caption());
               tools = f.Tools().visibleCaptions();
               inactive = {f.CellDrawnInactive(3, g.column("col_MustInput")),
                           f.CellDrawnInactive(2, g.column("col_MustInput")),
                           f.CellDrawnInactive(3, g.column("col_Selected"))};
               for (ks::ui::BarItem* i : f.Tools().items()) shortCuts.push_back(i->shortCut().text());
               // The settings reached the field list: 姓名 (second row) is no longer must-input.
               EXPECT_EQ(ksc::FlagText(g.value(1, "MustInput")), "0");
               EXPECT_EQ(ksc::FlagText(g.value(1, "CanEdit")), "0");
               // 允许编辑 / 必输项 follow 显示 of the focused row.
               ASSERT_TRUE(g.setFocusedRecord(7));  // 其他证件: not shown
               editable.push_back(g.column("col_MustInput").editing());
               ASSERT_TRUE(g.setFocusedRecord(1));
               editable.push_back(g.column("col_MustInput").editing());
               // Setting 姓名 to must-input here is what later saves item 102 as "1;1;0".
               EXPECT_TRUE(g.enterValue(1, g.column("col_MustInput"), ks::Value(true)));
               // Styles are read for the focused record 1 and for records 0 and 2.
               styles = {g.rowStyle(1), g.rowStyle(0), g.rowStyle(2)};
               // 反选 twice and 全选 keep the current row.
               f.find<ks::ui::BarItem>("btnInvert").click();
               selected.push_back(static_cast<int>(f.Owner().FieldList().fieldValue("Selected").asInt()));
               f.find<ks::ui::BarItem>("btnInvert").click();
               f.find<ks::ui::BarItem>("btnSelectAll").click();
               focusedAfter = g.focusedRecord();
               f.find<ks::ui::BarItem>("btnSave").click();
           })});
    // Earlier waits are cleared so that only the save's show and hide are counted.
    ui->waits.clear();
    EXPECT_EQ(d->Customize(), ks::ui::mrOk);

    EXPECT_EQ(columns, (Strings{"显示", "界面元素", "必输项"}));
    EXPECT_EQ(tools, (Strings{"全选", "反选", "保存", "取消"}));
    EXPECT_EQ(shortCuts, (Strings{"Ctrl+Y", "", "Ctrl+E", "Ctrl+Del"}));
    EXPECT_EQ(editable, (std::vector<bool>{false, true}));
    EXPECT_EQ(inactive, (std::vector<bool>{true, false, false})) << "only an empty 必输项 is drawn inactive";
    EXPECT_EQ(styles[0].textColor, ks::ui::color::White) << "the focused row";
    EXPECT_EQ(styles[0].background, ksc::TfrmKSCRM_Define_Interface::kHighlightColor);
    EXPECT_EQ(styles[1].textColor, ks::ui::color::Default) << "身份证号码 is not must-input";
    EXPECT_EQ(styles[2].textColor, ks::ui::color::Red) << "性别 is must-input";
    EXPECT_EQ(selected, (std::vector<int>{0}));
    EXPECT_EQ(focusedAfter, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "保存成功.");
    EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Information);
    // The second wait entry has action 2, which hides the wait message shown first.
    ASSERT_EQ(ui->waits.size(), 2u);
    EXPECT_EQ(ui->waits[0].text, "系统正在保存参数，请稍候......");
    EXPECT_EQ(ui->waits[1].action, 2);
    EXPECT_EQ(scalar("SELECT Value FROM KsParameter WHERE SystemNo = 100 AND ParamNo = 102").asString(), "1;1;0");
    EXPECT_EQ(scalar("SELECT Value FROM KsParameter WHERE SystemNo = 100 AND ParamNo = 108").asString(), "1;0;1")
        << "全选 showed 其他证件";

    // A refused save keeps the dialog open and shows why.
    ks::ProcedureRegistry::instance().add("SavedOneUserParameters", [](ks::ProcedureCall&) {
        throw ks::Error("参数表只读。");
    });
    boxes.clear();
    int result = -1;
    drive("TfrmKSCRM_Define_Interface", {On<ksc::TfrmKSCRM_Define_Interface>([&](ksc::TfrmKSCRM_Define_Interface& f) {
                                              f.SaveSettings();
                                              result = f.modalResult();
                                          })});
    EXPECT_EQ(d->Customize(), ks::ui::mrCancel);
    ks::refdb::registerSettingsProcedures();
    // A modal result of 0 after SaveSettings means the refused save left the dialog open.
    EXPECT_EQ(result, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("参数表只读。"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Error);
    EXPECT_EQ(ui->waits.back().action, 2) << "the wait message is hidden";
}

}  // namespace
}  // namespace rules_test

namespace rules_test {
namespace {

// The input-method column offers "无" first (keep whatever is on), then the
// installed input methods; the dialog is a dialog of the dialog base.
TEST_F(DefineInterface, InputMethodsBeginWithNone) {
    // Two input methods on the desktop, so that the order shows.
    const ks::test::ScopedEnv restore({"QT_IM_MODULE", "GTK_IM_MODULE", "XMODIFIERS"});
    // fcitx and ibus come from two different variables, and XMODIFIERS is left unset, so the order
    // of the list can be checked.
    ks::test::ScopedEnv::set("QT_IM_MODULE", "fcitx");
    ks::test::ScopedEnv::set("GTK_IM_MODULE", "ibus");
    ks::test::ScopedEnv::set("XMODIFIERS", nullptr);
    // Only the input-method switch is set, so the dialog has an input-method column to read.
    auto d = make(ksc::TDefineInterface::kSwitchImeName);
    // This fails at compile time unless the dialog derives from TDForm.
    static_assert(std::is_base_of_v<ksc::TDForm, ksc::TfrmKSCRM_Define_Interface>);
    std::vector<std::string> captions;
    drive("TfrmKSCRM_Define_Interface", {On<ksc::TfrmKSCRM_Define_Interface>([&](ksc::TfrmKSCRM_Define_Interface& f) {
              for (const auto& item : f.Grid().column("col_ImeName").editor().items) captions.push_back(item.text);
              // Closing the dialog lets Customize return once the items are read.
              f.close();
          })});
    d->Customize();
    EXPECT_EQ(captions, (Strings{"无", "fcitx", "ibus"}));
}

}  // namespace
}  // namespace rules_test
