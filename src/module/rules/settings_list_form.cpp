/*
 * Implements the settings list screen as a form of its own: it builds its tool bar through
 * CreateListTools, a read-only grid over list_, and runs the list script, the editor and the
 * delete procedure itself. Add and edit reload the list only when the editor answers OK. Delete
 * asks Yes/No, then runs DeleteStatement with the current key. On success it removes the row
 * without reloading; on failure it shows the message and keeps the row.
 */
#include "module/rules/settings_list_form.h"

#include <memory>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/frame/msg_box.h"
#include "module/rules/list_screen_parts.h"
#include "module/rules/settings_editor.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/form.h"

namespace ksc {

namespace {
// Message box flags: the question icon plus Yes/No buttons.
constexpr int kMbQuestionYesNo = 32 + 4;
constexpr int kMbIconError = 16;

}  // namespace

TSettingsListForm::TSettingsListForm(std::string name, TSetup setup)
    : TCForm(std::move(name)), setup_(std::move(setup)), list_("Cds_List") {
    setCaption(setup_.Caption);
    setClientSize(800, 500);

    const TListTools tools = CreateListTools(*this, "新增", "btnRefresh", "刷新", [this] { LoadList(); });
    actions_ = tools.Actions;
    tools_ = tools.Tools;
    tools.Add->onExecute = [this](ks::ui::Action&) { AddRecord(); };
    tools.Edit->onExecute = [this](ks::ui::Action&) { EditRecord(); };
    tools.Delete->onExecute = [this](ks::ui::Action&) { DeleteRecord(); };

    grid_ = create<ks::ui::DataGrid>("grdList");
    grid_->setAlign(ks::ui::Align::Client);
    grid_->setReadOnly(true);
    grid_->setAllowFiltering(false);
    grid_->setTable(&list_);
}

TSettingsListForm::~TSettingsListForm() { grid_->setTable(nullptr); }

void TSettingsListForm::doShow() {
    TCForm::doShow();
    LoadList();
}

void TSettingsListForm::LoadList() {
    // Controls are disabled for the load and re-enabled on both paths. The catch re-enables them
    // before rethrowing, so a failing script does not leave the grid frozen.
    list_.disableControls();
    try {
        SettingsDM().LoadScript(list_, setup_.ListScript);
    } catch (...) {
        list_.enableControls();
        throw;
    }
    list_.enableControls();
    // ListLoaded runs only after a successful load.
    ListLoaded();
}

void TSettingsListForm::AddRecord() {
    if (OpenEditor(setup_.NewKey) == ks::ui::mrOk) LoadList();
}

void TSettingsListForm::EditRecord() {
    if (!list_.active() || list_.isEmpty()) return;
    // The key column's value is narrowed to int for the editor.
    const int key = static_cast<int>(list_.fieldByName(setup_.KeyField).asInt());
    if (OpenEditor(key) == ks::ui::mrOk) LoadList();
}

void TSettingsListForm::DeleteRecord() {
    if (!list_.active() || list_.isEmpty()) return;
    if (MsgBox(setup_.DeleteQuestion, "提示", kMbQuestionYesNo) != ks::ui::mrYes) return;
    try {
        std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
        query->setSql(setup_.DeleteStatement);
        // The parameter is named after the key field itself, so DeleteStatement must end in
        // :<KeyField>.
        query->paramByName(setup_.KeyField).setAsInteger(list_.fieldByName(setup_.KeyField).asInt());
        SettingsDM().ExecQuery(*query, false);
    } catch (const std::exception& e) {
        MsgBox(e.what(), "提示", kMbIconError);
        return;
    }
    list_.deleteRecord();
}

}  // namespace ksc
