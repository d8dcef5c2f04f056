/*
 * Implements the discount card list. The tool bar's 发放, edit, delete and 查询 actions drive it, and
 * only the host query ZD.RbateCard fills it. Issuing and editing open Tfrm_VDN1_Update, with key 0
 * or the row's VDN01, and do not reload the list afterwards. Deleting asks Yes/No, runs
 * Customer_VDN1_Delete and marks the row 作废 locally instead of removing it.
 */
#include "module/rules/vdn1_form.h"

#include <memory>
#include <tuple>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/rules/list_screen_parts.h"
#include "module/rules/settings_editor.h"
#include "module/frame/msg_box.h"
#include "module/rules/vdn1_update_form.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/data_grid.h"

namespace ksc {

namespace {
constexpr int kMbQuestionYesNo = 32 + 4;

}  // namespace

Tfrm_VDN1::Tfrm_VDN1() : TCForm("frm_VDN1") {
    setCaption("会员折扣卡");
    setClientSize(820, 520);

    const TListTools tools = CreateListTools(*this, "发放", "btnQuery", "查询", [this] { Query(); });
    actions_ = tools.Actions;
    tools_ = tools.Tools;
    tools.Add->onExecute = [this](ks::ui::Action&) { AddCard(); };
    tools.Edit->onExecute = [this](ks::ui::Action&) { EditCard(); };
    tools.Delete->onExecute = [this](ks::ui::Action&) { DeleteCard(); };

    grdList_ = create<ks::ui::DataGrid>("grdList");
    grdList_->setAlign(ks::ui::Align::Client);
    grdList_->setReadOnly(true);
    grdList_->setAllowFiltering(false);
    grdList_->setTable(&list_);
    for (auto [name, caption, field] :
         {std::tuple{"col_NVDN10", "状态", "NVDN10"}, {"col_VAA05", "姓名", "VAA05"}, {"col_SAA04", "类型", "SAA04"},
          {"col_ABC02", "费别", "ABC02"}, {"col_VDN05", "业务员", "VDN05"}, {"col_VDN09", "发放日期", "VDN09"},
          {"col_VDN06", "有效日期", "VDN06"}, {"col_BCE03", "操作员", "BCE03"}}) {
        // Each column has a centered header and can be neither edited nor filtered.
        ks::ui::GridColumn* column = grdList_->addColumn(name, caption, field);
        column->setHeaderAlignment(ks::ui::TextAlign::Center);
        column->setEditing(false);
        column->setFilterable(false);
    }
}

Tfrm_VDN1::~Tfrm_VDN1() { grdList_->setTable(nullptr); }

void Tfrm_VDN1::Query() {
    // Controls stay disabled during the query and are re-enabled on success and on failure; the
    // exception still propagates.
    list_.disableControls();
    try {
        SettingsDM().RunHostQuery(&list_, "ZD.RbateCard", false, "");
    } catch (...) {
        list_.enableControls();
        throw;
    }
    list_.enableControls();
}

// The editor's result is ignored, so a newly issued card appears only after the next 查询.
void Tfrm_VDN1::AddCard() { Tfrm_VDN1_Update::Execute(0); }

void Tfrm_VDN1::EditCard() {
    if (!list_.active() || list_.isEmpty()) return;
    Tfrm_VDN1_Update::Execute(static_cast<int>(list_.fieldByName("VDN01").asInt()));
}

void Tfrm_VDN1::DeleteCard() {
    // Nothing happens when the list is empty or not open.
    if (!list_.active() || list_.isEmpty()) return;
    if (MsgBox("你确定要删除当前记录吗？", "提示", kMbQuestionYesNo) != ks::ui::mrYes) return;
    std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
    query->setSql("Exec Customer_VDN1_Delete :VDN01 ");
    query->paramByName("VDN01").setAsInteger(list_.fieldByName("VDN01").asInt());
    // Nothing here catches an exception, so if the procedure throws, the row is not marked.
    SettingsDM().ExecQuery(*query, false);
    // The row stays in the list, with its status set to 作废 and posted locally.
    list_.edit();
    list_.fieldByName("NVDN10").setValue(ks::Value("作废"));
    list_.post();
}

}  // namespace ksc
