#pragma once
// Tfrm_SAE1_Update ("会员套餐组合", command 5): the list of service packages above
// a grid of package items that is bound to nothing. 新增 opens the package
// editor for a new package; 编辑 and 删除 do nothing; 刷新 loads the list. The
// screen makes no right check of its own and loads nothing when shown.
#include "memtable/mem_table.h"
#include "module/frame/c_form.h"

namespace ks::ui {
class ActionList;
class DataGrid;
class ToolBar;
}  // namespace ks::ui

namespace ksc {

class Tfrm_SAE1_Update : public TCForm {
public:
    Tfrm_SAE1_Update();
    ~Tfrm_SAE1_Update() override;

    ks::MemTable& Packages() { return packages_; }
    ks::ui::DataGrid& PackageGrid() const { return *grdPackages_; }
    ks::ui::DataGrid& ItemGrid() const { return *grdItems_; }
    ks::ui::ActionList& Actions() const { return *actions_; }
    ks::ui::ToolBar& Tools() const { return *tools_; }

    // 刷新: script 6487 into the list with the grid's updates suspended.
    void Refresh();

protected:
    // No right check: the registry's command number changes nothing here.
    void CommandChanged() override {}

private:
    ks::MemTable packages_{"Cds_SAE1"};
    ks::ui::ActionList* actions_;
    ks::ui::ToolBar* tools_;
    ks::ui::DataGrid* grdPackages_;
    ks::ui::DataGrid* grdItems_;
};

}  // namespace ksc
