/*
 * Sets up the account usage scope list. The shared settings list runs script 6498, keys rows by
 * SAM01, opens new rows with key 0 and deletes them through Customer_SAM1_Delete. This screen adds
 * its grid columns and hands each key to Tfrm_SAM1_Update.
 */
#include "module/rules/sam1_list.h"

#include "module/frame/list_screen.h"
#include "module/rules/sam1_editor.h"
#include "ui/data_grid.h"

namespace ksc {

Tfrm_SAM1::Tfrm_SAM1()
    : TSettingsListForm("frm_SAM1", {"会员账户使用范围", 6498, "SAM01", 0, "是否删除当前会员账户使用范围？",
                                     "Exec Customer_SAM1_Delete :SAM01"}) {
    ks::ui::DataGrid& grid = Grid();
    grid.addColumn("col_SAA04", "会员类型", "SAA04");
    grid.addColumn("col_NSAM03", "账户类型", "NSAM03");
    grid.addColumn("col_NACF01", "业务类型", "NACF01");
    grid.addColumn("col_BCH02", "折扣费别", "BCH02");
    grid.addColumn("col_BBY05", "收费项目", "BBY05");
    // 允许支付 and 允许积分 are shown as check columns rather than as text.
    AddCheckColumn(grid, "col_SAM07", "允许支付", "SAM07");
    AddCheckColumn(grid, "col_SAM08", "允许积分", "SAM08");
}

int Tfrm_SAM1::OpenEditor(int key) { return Tfrm_SAM1_Update::Execute(key); }

}  // namespace ksc
