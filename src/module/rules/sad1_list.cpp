/*
 * Lists rule applications from script 6493, grouped by member type, and opens Tfrm_SAD1_Update for
 * adding and editing; deletion runs Customer_SAD1_Delete after the confirm text.
 */
#include "module/rules/sad1_list.h"

#include "module/rules/sad1_editor.h"
#include "ui/data_grid.h"

namespace ksc {

Tfrm_SAD1::Tfrm_SAD1()
    : TSettingsListForm("frm_SAD1", {"会员规则应用", 6493, "SAD01", -1, "确定要删除当前会员规则吗？",
                                     "Exec Customer_SAD1_Delete :SAD01"}) {
    ks::ui::DataGrid& grid = Grid();
    grid.setLevelCaption("会员规则应用");
    ks::ui::GridColumn* memberType = grid.addColumn("col_SAA04", "会员类别", "SAA04");
    // Hidden yet grouping at level 0: the member type shows as the group heading rather than as a
    // column.
    memberType->setVisible(false);
    memberType->setGroupIndex(0);
    grid.addColumn("col_SAB04", "规则类型", "SAB04");
    grid.addColumn("col_SAC04", "规则描述", "SAC04");
    grid.addColumn("col_SAD05", "参数1", "SAD05");
    grid.addColumn("col_SAD06", "参数2", "SAD06");
    grid.addColumn("col_SAD07", "参数3", "SAD07");
}

int Tfrm_SAD1::OpenEditor(int key) { return Tfrm_SAD1_Update::Execute(key); }

void Tfrm_SAD1::ListLoaded() {
    // Groups open only when the list has rows.
    if (List().recordCount() > 0) Grid().expandAll();
}

}  // namespace ksc
