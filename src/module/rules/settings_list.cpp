/*
 * Implements the settings list screen on top of TListScreen. Showing the screen loads the list.
 * Add and edit open the subclass's editor and reload only when it answers OK. Delete asks first,
 * runs the delete procedure through RunKeyProcedure and removes the row locally.
 */
#include "module/rules/settings_list.h"

#include <memory>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/frame/msg_box.h"
#include "module/frame/list_screen.h"
#include "module/frame/procedure_run.h"
#include "module/rules/settings_editor.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/form.h"

namespace ksc {

TSettingsListForm::TSettingsListForm(std::string name, TSetup setup)
    : TListScreen(std::move(name), {.Caption = setup.Caption, .Width = 800, .Height = 500}), setup_(std::move(setup)) {
    Grid().setAllowFiltering(false);
}

void TSettingsListForm::doShow() {
    TListScreen::doShow();
    LoadList();
}

void TSettingsListForm::LoadList() {
    // The script run goes through LoadHeld, so the grid's updates are held while the list fills.
    LoadHeld([this] { SettingsDM().LoadScript(List(), setup_.ListScript); });
}

void TSettingsListForm::AddRecord() {
    if (OpenEditor(setup_.NewKey) == ks::ui::mrOk) LoadList();
}

void TSettingsListForm::EditRecord() {
    if (!HasCurrentRow()) return;
    if (OpenEditor(CurrentInt(setup_.KeyField)) == ks::ui::mrOk) LoadList();
}

void TSettingsListForm::DeleteRecord() {
    if (!HasCurrentRow()) return;
    if (MsgBox(setup_.DeleteQuestion, "提示", kMbQuestionYesNo) != ks::ui::mrYes) return;
    const int key = CurrentInt(setup_.KeyField);
    // The key is read before the procedure runs. RunReported answers false on failure, and then
    // the row stays in the list.
    const bool deleted = RunReported([&] { RunKeyProcedure(setup_.DeleteStatement, setup_.KeyField, key); });
    if (deleted) List().deleteRecord();
}

}  // namespace ksc
