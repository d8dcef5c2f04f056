/*
 * Builds the standard list screen. CreateListTools puts actions and a tool bar on a form,
 * TListScreen connects the actions to its virtual record handlers and binds a read-only grid to
 * its own memory table, and TMasterDetailScreen adds detail grids that reload when the list
 * scrolls. LoadHeld raises the loading flag and holds the table's updates while a load runs, so
 * scroll reactions skip, then calls ListLoaded once, which in a master-detail screen reloads the
 * details. Destructors unbind grids from their tables before the tables are destroyed.
 */
#include "module/frame/list_screen.h"

#include <utility>

#include "base/value.h"
#include "ui/action.h"
#include "module/frame/screen_guards.h"
#include "ui/bars.h"
#include "ui/controls.h"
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
    // Each pair gives a bar item's name and the action it is bound to, in the order Add, Edit,
    // Delete.
    for (auto [name, action] : {std::pair{"btnAdd", out.Add}, {"btnEdit", out.Edit}, {"btnDelete", out.Delete}}) {
        auto* item = form.create<ks::ui::BarItem>(name);
        item->setAction(action);
        out.Tools->addItem(*item);
    }
    // The screen's own command and closing are no rights: plain bar items.
    auto* run = form.create<ks::ui::BarItem>(commandName);
    run->setCaption(commandCaption);
    // The command is moved into the handler, so the bar item's callback owns it.
    run->onClick = [command = std::move(command)](ks::ui::BarItem&) { command(); };
    // The second argument true starts a new group on the bar, for this item and for the close
    // item.
    out.Tools->addItem(*run, true);
    auto* close = form.create<ks::ui::BarItem>("btnClose");
    close->setCaption("关闭");
    // The form is captured by reference; the item is created on that form.
    close->onClick = [&form](ks::ui::BarItem&) { form.close(); };
    out.Tools->addItem(*close, true);
    return out;
}

ks::ui::GridColumn* AddCheckColumn(ks::ui::DataGrid& grid, const char* name, const char* caption, const char* field) {
    ks::ui::GridColumn* column = grid.addColumn(name, caption, field);
    // The editor properties are copied, changed and written back with setEditor.
    ks::ui::EditorProperties editor = column->editor();
    editor.kind = ks::ui::EditorKind::CheckBox;
    editor.checkedValue = ks::Value(1);
    editor.uncheckedValue = ks::Value(0);
    column->setEditor(editor);
    return column;
}

// list_ is declared before the grid pointers, so the table exists before the body binds the grid
// to it.
TListScreen::TListScreen(std::string name, TListSetup setup) : TCForm(std::move(name)), list_(setup.TableName) {
    setCaption(setup.Caption);
    setClientSize(setup.Width, setup.Height);

    const TListTools tools =
        CreateListTools(*this, setup.AddCaption, setup.CommandName, setup.CommandCaption, [this] { RunCommand(); });
    actions_ = tools.Actions;
    tools_ = tools.Tools;
    tools.Add->onExecute = [this](ks::ui::Action&) { AddRecord(); };
    tools.Edit->onExecute = [this](ks::ui::Action&) { EditRecord(); };
    tools.Delete->onExecute = [this](ks::ui::Action&) { DeleteRecord(); };

    grid_ = create<ks::ui::DataGrid>(setup.GridName);
    grid_->setAlign(ks::ui::Align::Client);
    grid_->setReadOnly(true);
    grid_->setTable(&list_);
}

// The grid is unbound before list_ is destroyed with the screen, so it never refers to a destroyed
// table.
TListScreen::~TListScreen() { grid_->setTable(nullptr); }

// A current row needs the table to be both active and nonempty.
bool TListScreen::HasCurrentRow() const { return list_.active() && !list_.isEmpty(); }

int TListScreen::CurrentInt(std::string_view field) const {
    // The field's integer value is narrowed to int.
    return static_cast<int>(list_.fieldValue(field).asInt());
}

void TListScreen::LoadHeld(const std::function<void()>& load) {
    {
        // Both guards end with this block, so ListLoaded runs with Loading() false and the table's
        // updates released.
        TFlagRaised loading(loading_);
        THeldUpdates held(list_);
        load();
    }
    ListLoaded();
}

TMasterDetailScreen::TMasterDetailScreen(std::string name, TListSetup setup)
    : TListScreen(std::move(name), std::move(setup)) {
    // Scrolls during a held load are skipped; ListLoaded then reloads the details once.
    List().afterScroll = [this](ks::MemTable&) {
        if (!Loading()) LoadDetails();
    };
}

TMasterDetailScreen::~TMasterDetailScreen() {
    // The handler captures this, so it is cleared before the screen goes; each detail grid is
    // unbound the same way.
    List().afterScroll = nullptr;
    for (TDetail& d : details_) d.Grid->setTable(nullptr);
}

ks::ui::DataGrid* TMasterDetailScreen::AddDetail(const std::string& gridName, ks::MemTable* table,
                                                 std::function<void()> load) {
    // Only the first detail moves the list grid to the top and puts a splitter below it; later
    // details just add client-aligned grids.
    if (details_.empty()) {
        Grid().setAlign(ks::ui::Align::Top);
        auto* splitter = create<ks::ui::Splitter>("Splitter1");
        splitter->setAlign(ks::ui::Align::Top);
    }
    auto* grid = create<ks::ui::DataGrid>(gridName);
    grid->setAlign(ks::ui::Align::Client);
    grid->setReadOnly(true);
    // With a null table the grid stays unbound, and LoadDetails skips that detail.
    if (table) grid->setTable(table);
    details_.push_back({table, grid, std::move(load)});
    return grid;
}

void TMasterDetailScreen::LoadDetails() {
    for (TDetail& d : details_) {
        if (!d.Table) continue;
        // With a current row and a loader, the table loads under held updates; otherwise an active
        // table is emptied, which also happens to a detail that has a table but no loader.
        if (HasCurrentRow() && d.Load) {
            THeldUpdates held(*d.Table);
            d.Load();
        } else if (d.Table->active()) {
            d.Table->emptyTable();
        }
    }
}

}  // namespace ksc
