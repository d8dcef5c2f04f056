#pragma once
// Pieces the settings list screens are built from: the action list and tool bar
// of a list (新增/编辑/删除 bound to actions, one command of the screen and 关闭 in
// groups of their own), and check-box columns over 1/0 fields.
#include <functional>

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

}  // namespace ksc
