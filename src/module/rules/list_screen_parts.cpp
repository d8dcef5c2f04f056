/*
 * Builds the shared parts of the settings list screens on a given form. CreateListTools makes an
 * action list and a tool bar whose first three buttons follow those actions. AddCheckColumn turns
 * a grid column into a 1/0 check box.
 */
#include "module/rules/list_screen_parts.h"

#include <utility>

#include "base/value.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/form.h"

namespace ksc {

TListTools CreateListTools(ks::ui::Form& form, const char* addCaption, const char* commandName,
                           const char* commandCaption, std::function<void()> command) {
    TListTools out;
    out.Actions = form.create<ks::ui::ActionList>("ActionList1");
    out.Add = out.Actions->add("Act_Add", addCaption);
    out.Edit = out.Actions->add("Act_Edit", "编辑");
    out.Delete = out.Actions->add("Act_Delete", "删除");

    out.Tools = form.create<ks::ui::ToolBar>("BarTools");
    out.Tools->setAlign(ks::ui::Align::Top);
    out.Tools->setAllowUndock(false);
    // Each of these buttons is bound to its action instead of getting a caption or handler of its
    // own.
    for (auto [name, action] : {std::pair{"btnAdd", out.Add}, {"btnEdit", out.Edit}, {"btnDelete", out.Delete}}) {
        auto* item = form.create<ks::ui::BarItem>(name);
        item->setAction(action);
        out.Tools->addItem(*item);
    }
    // The screen's own command and closing are no rights: plain bar items.
    auto* run = form.create<ks::ui::BarItem>(commandName);
    run->setCaption(commandCaption);
    // The command is moved into the click handler, so the caller's function object is consumed
    // here.
    run->onClick = [command = std::move(command)](ks::ui::BarItem&) { command(); };
    out.Tools->addItem(*run, true);
    auto* close = form.create<ks::ui::BarItem>("btnClose");
    close->setCaption("关闭");
    close->onClick = [&form](ks::ui::BarItem&) { form.close(); };
    out.Tools->addItem(*close, true);
    return out;
}

ks::ui::GridColumn* AddCheckColumn(ks::ui::DataGrid& grid, const char* name, const char* caption, const char* field) {
    ks::ui::GridColumn* column = grid.addColumn(name, caption, field);
    ks::ui::EditorProperties editor = column->editor();
    editor.kind = ks::ui::EditorKind::CheckBox;
    // The values are the integers 1 and 0, not the strings "1"/"0" that Tfrm_Main_Setup's check
    // rows use.
    editor.checkedValue = ks::Value(1);
    editor.uncheckedValue = ks::Value(0);
    column->setEditor(editor);
    return column;
}

}  // namespace ksc
