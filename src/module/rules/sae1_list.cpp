/*
 * Builds the package screen on the master-detail base: the base gives the list, its grid and the
 * toolbar, and this adds the package columns and an item grid bound to nothing. 新增 opens the
 * package editor for key 0 and 刷新 reloads the list with script 6487.
 */
#include "module/rules/sae1_list.h"

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/rules/settings_editor.h"
#include "module/rules/sae1_editor.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"

namespace ksc {

Tfrm_SAE1_Update::Tfrm_SAE1_Update()
    : TMasterDetailScreen("frm_SAE1_Update",
                          {.Caption = "会员套餐组合", .Width = 800, .Height = 520, .TableName = "Cds_SAE1",
                           .GridName = "grdPackages"}) {
    Tools().setCaption("工具栏");
    ks::ui::DataGrid& packages = PackageGrid();
    packages.addColumn("col_SAE02", "编码", "SAE02");
    packages.addColumn("col_SAE03", "名称", "SAE03");
    packages.addColumn("col_SAE07", "有效期", "SAE07");
    // No field: the 备注 column has no source.
    packages.addColumn("col_Remark", "备注", "");

    // The package items: a grid bound to nothing.
    grdItems_ = AddDetail("grdItems", nullptr, nullptr);
    packages.setHeight(280);
    grdItems_->addColumn("col_SAF04", "数量", "SAF04");
    grdItems_->addColumn("col_SAF05", "价格", "SAF05");
    grdItems_->addColumn("col_BBY05", "收费项目", "BBY05");
}

void Tfrm_SAE1_Update::AddRecord() { Tfrm_SAE1_Edit::Execute(0); }

void Tfrm_SAE1_Update::Refresh() {
    // LoadHeld keeps the grid's updates suspended while the script loads.
    LoadHeld([this] { SettingsDM().LoadScript(List(), 6487); });
}

}  // namespace ksc
