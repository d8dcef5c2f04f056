#pragma once
// TListScreen: the base of a main screen over one list: a read-only grid over an
// in-memory table, the action list with 新增/编辑/删除 (Act_Add, Act_Edit,
// Act_Delete, shown only with the user's right of their names) and a tool bar
// with them, the screen's own command (刷新, 查询 ...) and 关闭 in groups of their
// own. TMasterDetailScreen adds detail lists that follow the focused row of the
// list. Also the pieces these are made of: the list tools and check-box columns.
#include <functional>
#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "module/frame/main_screen.h"

namespace ks::ui {
class Action;
class ActionList;
class DataGrid;
class Form;
class GridColumn;
class ToolBar;
}  // namespace ks::ui

namespace ksc {

struct TListTools {
    ks::ui::ActionList* Actions = nullptr;
    ks::ui::Action* Add = nullptr;
    ks::ui::Action* Edit = nullptr;
    ks::ui::Action* Delete = nullptr;
    ks::ui::ToolBar* Tools = nullptr;
};

// Creates on the form the action list "ActionList1" with Act_Add (addCaption),
// Act_Edit "编辑" and Act_Delete "删除", and the tool bar "BarTools" (top, not
// undockable) with btnAdd, btnEdit and btnDelete bound to them; then, each
// beginning a group, the bar item commandName (commandCaption, running command
// when clicked) and btnClose "关闭", which closes the form. The actions get no
// handler here.
TListTools CreateListTools(ks::ui::Form& form, const char* addCaption, const char* commandName,
                           const char* commandCaption, std::function<void()> command);

// A column whose editor is a check box: checked for 1, unchecked for 0.
ks::ui::GridColumn* AddCheckColumn(ks::ui::DataGrid& grid, const char* name, const char* caption, const char* field);

class TListScreen : public TCForm {
public:
    struct TListSetup {
        std::string Caption;
        int Width = 800;
        int Height = 500;
        std::string TableName = "Cds_List";
        std::string GridName = "grdList";
        const char* AddCaption = "新增";
        const char* CommandName = "btnRefresh";
        const char* CommandCaption = "刷新";
    };

    ks::MemTable& List() { return list_; }
    ks::ui::DataGrid& Grid() const { return *grid_; }
    ks::ui::ActionList& Actions() const { return *actions_; }
    ks::ui::ToolBar& Tools() const { return *tools_; }

    // The screen's own command of the tool bar (refresh, query).
    virtual void RunCommand() = 0;

protected:
    TListScreen(std::string name, TListSetup setup);
    ~TListScreen() override;

    // 新增, 编辑 and 删除; each does nothing unless the screen gives it a meaning.
    virtual void AddRecord() {}
    virtual void EditRecord() {}
    virtual void DeleteRecord() {}

    // True when the list holds a current row (编辑 and 删除 need one).
    bool HasCurrentRow() const;
    // The current row's integer value of a field.
    int CurrentInt(std::string_view field) const;
    // Runs a load of the list with the grid's updates and scroll reactions held,
    // so that it repaints and its detail lists reload once; then ListLoaded.
    void LoadHeld(const std::function<void()>& load);
    // After every held load.
    virtual void ListLoaded() {}
    // True while a held load runs.
    bool Loading() const { return loading_; }

private:
    bool loading_ = false;
    ks::MemTable list_;
    ks::ui::ActionList* actions_;
    ks::ui::ToolBar* tools_;
    ks::ui::DataGrid* grid_;
};

// A list screen whose detail lists follow the list's focused row: after every
// scroll of the list (and after a held load, once) each detail reloads for the
// current row, or is emptied when there is none.
class TMasterDetailScreen : public TListScreen {
public:
    struct TDetail {
        ks::MemTable* Table = nullptr;     // may be null: a grid bound to nothing
        ks::ui::DataGrid* Grid = nullptr;
        std::function<void()> Load;        // loads Table for the list's current row
    };

    const std::vector<TDetail>& Details() const { return details_; }
    // Reloads every detail for the current row of the list.
    void LoadDetails();

protected:
    TMasterDetailScreen(std::string name, TListSetup setup);
    ~TMasterDetailScreen() override;

    // A detail grid below the list (the first one after a splitter).
    ks::ui::DataGrid* AddDetail(const std::string& gridName, ks::MemTable* table, std::function<void()> load);
    void ListLoaded() override { LoadDetails(); }

private:
    std::vector<TDetail> details_;
};

}  // namespace ksc
