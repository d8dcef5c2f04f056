/*
 * Builds the discount-card list screen on TListScreen. The constructor sets up a grid of eight
 * columns, each bound to a Cds_VDN1 field, and makes every column read-only and unfilterable. The
 * list screen's add, edit, delete and command hooks forward to AddCard, EditCard, DeleteCard and
 * Query. Edit and delete act on the current row's VDN01 and do nothing when there is no current
 * row.
 */
#include "module/rules/vdn1_list.h"

#include <memory>
#include <tuple>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/rules/settings_editor.h"
#include "module/frame/msg_box.h"
#include "module/rules/vdn1_editor.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/data_grid.h"

namespace ksc {

Tfrm_VDN1::Tfrm_VDN1()
    : TListScreen("frm_VDN1", {.Caption = "会员折扣卡",
                               .Width = 820,
                               .Height = 520,
                               .TableName = "Cds_VDN1",
                               .AddCaption = "发放",
                               .CommandName = "btnQuery",
                               .CommandCaption = "查询"}) {
    Grid().setAllowFiltering(false);
    // Each tuple holds a column name, a header caption and a field name, and the columns appear in
    // the grid in this order.
    for (auto [name, caption, field] :
         {std::tuple{"col_NVDN10", "状态", "NVDN10"}, {"col_VAA05", "姓名", "VAA05"}, {"col_SAA04", "类型", "SAA04"},
          {"col_ABC02", "费别", "ABC02"}, {"col_VDN05", "业务员", "VDN05"}, {"col_VDN09", "发放日期", "VDN09"},
          {"col_VDN06", "有效日期", "VDN06"}, {"col_BCE03", "操作员", "BCE03"}}) {
        ks::ui::GridColumn* column = Grid().addColumn(name, caption, field);
        column->setHeaderAlignment(ks::ui::TextAlign::Center);
        column->setEditing(false);
        column->setFilterable(false);
    }
}

void Tfrm_VDN1::Query() {
    LoadHeld([this] { SettingsDM().RunHostQuery(&List(), "ZD.RbateCard", false, ""); });
}

// AddCard passes 0, where EditCard passes the current row's VDN01.
void Tfrm_VDN1::AddCard() { Tfrm_VDN1_Update::Execute(0); }

void Tfrm_VDN1::EditCard() {
    if (!HasCurrentRow()) return;
    Tfrm_VDN1_Update::Execute(CurrentInt("VDN01"));
}

void Tfrm_VDN1::DeleteCard() {
    if (!HasCurrentRow()) return;
    if (MsgBox("你确定要删除当前记录吗？", "提示", kMbQuestionYesNo) != ks::ui::mrYes) return;
    RunKeyProcedure("Exec Customer_VDN1_Delete :VDN01 ", "VDN01", CurrentInt("VDN01"));
    // The in-memory row changes only after the procedure has returned, so if the procedure throws,
    // the list keeps its old status.
    List().edit();
    List().fieldByName("NVDN10").setValue(ks::Value("作废"));
    List().post();
}

}  // namespace ksc
