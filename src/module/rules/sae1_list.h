#pragma once
// Tfrm_SAE1_Update ("会员套餐组合", command 5): the list of service packages above
// a grid of package items that is bound to nothing. 新增 opens the package
// editor for a new package; 编辑 and 删除 do nothing; 刷新 loads the list. The
// screen makes no right check of its own and loads nothing when shown.
#include "module/frame/list_screen.h"

namespace ksc {

class Tfrm_SAE1_Update : public TMasterDetailScreen {
public:
    Tfrm_SAE1_Update();

    ks::MemTable& Packages() { return List(); }
    ks::ui::DataGrid& PackageGrid() const { return Grid(); }
    ks::ui::DataGrid& ItemGrid() const { return *grdItems_; }

    // 刷新: script 6487 into the list with the grid's updates suspended.
    void Refresh();
    void RunCommand() override { Refresh(); }

protected:
    // No right check: the registry's command number changes nothing here.
    void CommandChanged() override {}
    // 新增: the editor for a new package; its answer is not used and the list
    // stays as it is. 编辑 and 删除 keep the base's nothing.
    void AddRecord() override;

private:
    ks::ui::DataGrid* grdItems_;
};

}  // namespace ksc
