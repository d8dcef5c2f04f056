/*
 * Holds an editor's mode and key and builds its shared parts: a property grid bound to a table,
 * and the 确定/取消 pair, where 确定 either runs a handler or simply closes with OK.
 */
#include "module/frame/editor_dialog.h"

#include "module/frame/screen_guards.h"
#include "ui/controls.h"
#include "ui/property_grid.h"

namespace ksc {

TEditorDialog::TEditorDialog(std::string name, int mode, int key) : TDForm(std::move(name)), mode_(mode), key_(key) {}

void TEditorDialog::SetModeAndKey(int mode, int key) {
    mode_ = mode;
    key_ = key;
    // ModeChanged runs after both fields are set, so an override sees the new mode and key
    // together.
    ModeChanged();
}

ks::ui::PropertyGrid* TEditorDialog::CreateEditorGrid(std::string name, ks::MemTable& table) {
    auto* grid = create<ks::ui::PropertyGrid>(std::move(name));
    grid->setAlign(ks::ui::Align::Client);
    grid->setEnterMovesToNextRow(true);
    grid->setTable(&table);
    return grid;
}

void TEditorDialog::CreateOkCancel(int left, int top, std::function<void()> onOk) {
    btnOK_ = create<ks::ui::Button>("btnOK");
    btnOK_->setCaption("确定");
    btnOK_->setBounds(left, top, 75, 25);
    // With a handler, 确定 gets no modal result, so whether the dialog closes is up to the handler.
    if (onOk)
        btnOK_->onClick = [this, onOk = std::move(onOk)](ks::ui::Button&) {
            // Neither button answers while the work runs (its message boxes included).
            TControlsDisabled working({btnOK_, btnCancel_});
            onOk();
        };
    else
        btnOK_->setModalResult(ks::ui::mrOk);
    btnCancel_ = create<ks::ui::Button>("btnCancel");
    btnCancel_->setCaption("取消");
    btnCancel_->setBounds(left + 85, top, 75, 25);
    btnCancel_->setModalResult(ks::ui::mrCancel);
    btnCancel_->setCancel(true);
}

}  // namespace ksc
