/*
 * Builds and runs the dialog that edits a TDefineInterface's field settings, plus a helper that
 * lists input method names found in the environment. The constructor lays out the tool bar and the
 * grid. On each show, doShow fills the input-method choices, shows only the columns the owner's
 * switches enable, refills the owner's field list and binds the grid to it. The tool bar buttons
 * and the save path call back into the owner, which holds the data, and the destructor unbinds the
 * grid from the owner's table.
 */
#include "module/rules/define_interface_dialog.h"

#include <algorithm>
#include <cstdlib>

#include "base/text_codec.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/rules/define_interface.h"
#include "module/frame/list_screen.h"
#include "ui/bars.h"

namespace ksc {

// Reads QT_IM_MODULE and GTK_IM_MODULE, then the part of XMODIFIERS after "@im=". Unset variables
// add nothing, so the list may be empty.
std::vector<std::string> InstalledInputMethods() {
    std::vector<std::string> out;
    // Trims each name and drops blanks and repeats, so a module named in both QT_IM_MODULE and
    // GTK_IM_MODULE appears once.
    auto add = [&](std::string name) {
        name = ks::trim(name);
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    };
    for (const char* var : {"QT_IM_MODULE", "GTK_IM_MODULE"})
        if (const char* v = std::getenv(var)) add(v);
    if (const char* v = std::getenv("XMODIFIERS")) {
        const std::string text = v;
        const std::size_t at = text.find("@im=");
        // For XMODIFIERS "@im=abc" the name taken is "abc". Text without "@im=" contributes
        // nothing.
        if (at != std::string::npos) add(text.substr(at + 4));
    }
    return out;
}

TfrmKSCRM_Define_Interface::TfrmKSCRM_Define_Interface(TDefineInterface& Owner)
    : TDForm("frmKSCRM_Define_Interface"), owner_(Owner) {
    setCaption("自定义界面");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::MainFormCenter);
    setClientSize(520, 480);

    tools_ = create<ks::ui::ToolBar>("BarTools");
    tools_->setCaption("工具条");
    tools_->setAlign(ks::ui::Align::Top);
    tools_->setAllowUndock(false);
    // Each button gets its caption, a shortcut only when the string is non-empty, and a click
    // handler that runs the given action.
    auto item = [this](const char* name, const char* caption, const char* shortCut, std::function<void()> run) {
        auto* i = create<ks::ui::BarItem>(name);
        i->setCaption(caption);
        if (*shortCut) i->setShortCut(shortCut);
        i->onClick = [run = std::move(run)](ks::ui::BarItem&) { run(); };
        tools_->addItem(*i);
    };
    item("btnSelectAll", "全选", "Ctrl+Y", [this] { owner_.SelectAll(); });
    item("btnInvert", "反选", "", [this] { owner_.InvertSelection(); });
    item("btnSave", "保存", "Ctrl+E", [this] { SaveSettings(); });
    item("btnCancel", "取消", "Ctrl+Delete", [this] { close(); });

    grid_ = create<ks::ui::DataGrid>("grdFields");
    grid_->setAlign(ks::ui::Align::Client);
    grid_->setLevelCaption("基本设置");
    grid_->setAllowFiltering(false);
    grid_->setShowGroupBox(false);
    // Check columns store 1/0 in the owner's fields through AddCheckColumn.
    colSelected_ = AddCheckColumn(*grid_, "col_Selected", "显示", "Selected");
    colDes_ = grid_->addColumn("col_Des", "界面元素", "Des");
    colDes_->setEditing(false);
    colCanEdit_ = AddCheckColumn(*grid_, "col_CanEdit", "允许编辑", "CanEdit");
    colImeName_ = grid_->addColumn("col_ImeName", "输入法", "ImeName");
    ks::ui::EditorProperties ime = colImeName_->editor();
    ime.kind = ks::ui::EditorKind::DropDownList;
    colImeName_->setEditor(ime);
    colMustInput_ = AddCheckColumn(*grid_, "col_MustInput", "必输项", "MustInput");
    for (ks::ui::GridColumn* c : grid_->columns()) c->setFilterable(false);

    grid_->onFocusedRecordChanged = [this](ks::ui::DataGrid&) { RowFocused(); };
    // The focused record always takes the highlight colours whatever its values are. Other rows
    // get the window background, and rows marked must-input also get red text.
    grid_->onRowStyle = [this](const ks::ui::DataGrid& grid, int record, ks::ui::RowStyle& style) {
        if (record == grid.focusedRecord()) {
            style.textColor = kHighlightTextColor;
            style.background = kHighlightColor;
            return;
        }
        style.background = kWindowColor;
        if (grid.isChecked(record, *colMustInput_)) style.textColor = ks::ui::color::Red;
    };
}

// Detaches the grid from the owner's field list before the form's controls go away.
TfrmKSCRM_Define_Interface::~TfrmKSCRM_Define_Interface() { grid_->setTable(nullptr); }

void TfrmKSCRM_Define_Interface::doShow() {
    TDForm::doShow();
    // The choices are rebuilt on every show, so the list follows the environment at that moment.
    if (owner_.Switch(TDefineInterface::kSwitchImeName)) {
        ks::ui::EditorProperties ime = colImeName_->editor();
        // "无" first: the row keeps whatever input method is on.
        ime.items = {{ks::Value(std::string()), std::string("无")}};
        for (const std::string& name : InstalledInputMethods())
            if (!ks::trim(name).empty()) ime.items.push_back({ks::Value(name), name});
        colImeName_->setEditor(ime);
    }
    colSelected_->setVisible(owner_.Switch(TDefineInterface::kSwitchVisible));
    colMustInput_->setVisible(owner_.Switch(TDefineInterface::kSwitchMustInput));
    colCanEdit_->setVisible(owner_.Switch(TDefineInterface::kSwitchCanEdit));
    colImeName_->setVisible(owner_.Switch(TDefineInterface::kSwitchImeName));
    // The owner's list is refilled from the settings before the grid is bound to it, so the grid
    // opens on the stored state.
    owner_.FillFieldListFromSettings();
    grid_->setTable(&owner_.FieldList());
    // Applies the editing rule to whichever record has focus after binding, so the first row
    // follows the same rule as rows focused later.
    RowFocused();
}

void TfrmKSCRM_Define_Interface::RowFocused() {
    const int record = grid_->focusedRecord();
    // With no focused record (-1) or an unchecked 显示 box, 允许编辑 and 必输项 become read-only for that
    // row.
    const bool shown = record >= 0 && grid_->isChecked(record, *colSelected_);
    colCanEdit_->setEditing(shown);
    colMustInput_->setEditing(shown);
}

bool TfrmKSCRM_Define_Interface::CellDrawnInactive(int record, const ks::ui::GridColumn& column) const {
    // True only for the 必输项 column when the record's value is null. A stored 0 is drawn as a
    // normal unchecked box.
    return &column == colMustInput_ && grid_->value(record, column).isNull();
}

void TfrmKSCRM_Define_Interface::SaveSettings() {
    TKsApplication& app = KsApp();
    // HideWait runs on both paths before any message box appears, so the wait message never stays
    // up behind the result.
    app.ShowWait("系统正在保存参数，请稍候......");
    try {
        owner_.Save();
    } catch (const std::exception& e) {
        app.HideWait();
        MsgBox(e.what(), "提示", kMbIconError);
        return;
    }
    app.HideWait();
    MsgBox("保存成功.", "提示", kMbIconInformation);
    // The OK result is set only after owner_.Save returned without throwing.
    setModalResult(ks::ui::mrOk);
}

}  // namespace ksc
