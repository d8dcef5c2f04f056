#pragma once
// TSettingsListForm: the main screen of a settings table (rule applications,
// usage scopes): a read-only grid over one list loaded from a numbered script and
// a tool bar with 新增, 编辑 and 删除 (actions Act_Add, Act_Edit, Act_Delete, shown
// only with the user's right of their names) and, in groups of their own, 刷新
// and 关闭. Adding and editing open the screen's modal editor and reload the list
// only when it answers OK; deleting asks first, runs the table's delete procedure
// with the current row's key and removes the row without reloading.
#include <string>

#include "module/frame/list_screen.h"

namespace ks::ui {
class Action;
class ActionList;
class BarItem;
class DataGrid;
class ToolBar;
}  // namespace ks::ui

namespace ksc {

class TSettingsListForm : public TListScreen {
public:
    struct TSetup {
        std::string Caption;
        int ListScript = 0;          // numbered script of the list, no arguments
        std::string KeyField;        // the key column, also the delete procedure's parameter
        int NewKey = 0;              // the editor key of a new record
        std::string DeleteQuestion;  // asked (Yes/No) before deleting
        std::string DeleteStatement; // "Exec <procedure> :<KeyField>"
    };

    // Runs the list script into the list with the grid's updates suspended.
    void LoadList();
    // 刷新.
    void RunCommand() override { LoadList(); }

protected:
    TSettingsListForm(std::string name, TSetup setup);

    // Shows the editor of the screen modally with a key; answers its modal result.
    virtual int OpenEditor(int key) = 0;

    void doShow() override;
    void AddRecord() override;
    void EditRecord() override;
    void DeleteRecord() override;

private:
    TSetup setup_;
};

}  // namespace ksc
