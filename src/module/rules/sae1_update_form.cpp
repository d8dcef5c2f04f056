/*
 * Builds the package screen by hand: a toolbar whose 新增 opens the package editor for key 0 and
 * whose 刷新 runs Refresh, a read-only package grid bound to packages_, and a read-only item grid
 * bound to nothing. Refresh loads script 6487 with the table's controls disabled.
 */
#include "module/rules/sae1_update_form.h"

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/rules/list_screen_parts.h"
#include "module/rules/settings_editor.h"
#include "module/rules/sae1_edit_form.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"

namespace ksc {

Tfrm_SAE1_Update::Tfrm_SAE1_Update() : TCForm("frm_SAE1_Update") {
    setCaption("会员套餐组合");
    setClientSize(800, 520);

    const TListTools tools = CreateListTools(*this, "新增", "btnRefresh", "刷新", [this] { Refresh(); });
    actions_ = tools.Actions;
    tools_ = tools.Tools;
    tools_->setCaption("工具栏");
    // 新增: the editor for a new package; its answer is not used and the list
    // stays as it is.
    tools.Add->onExecute = [](ks::ui::Action&) { Tfrm_SAE1_Edit::Execute(0); };

    grdPackages_ = create<ks::ui::DataGrid>("grdPackages");
    grdPackages_->setAlign(ks::ui::Align::Top);
    grdPackages_->setHeight(280);
    grdPackages_->setReadOnly(true);
    grdPackages_->setTable(&packages_);
    grdPackages_->addColumn("col_SAE02", "编码", "SAE02");
    grdPackages_->addColumn("col_SAE03", "名称", "SAE03");
    grdPackages_->addColumn("col_SAE07", "有效期", "SAE07");
    grdPackages_->addColumn("col_Remark", "备注", "");

    auto* splitter = create<ks::ui::Splitter>("Splitter1");
    splitter->setAlign(ks::ui::Align::Top);

    grdItems_ = create<ks::ui::DataGrid>("grdItems");
    grdItems_->setAlign(ks::ui::Align::Client);
    grdItems_->setReadOnly(true);
    grdItems_->addColumn("col_SAF04", "数量", "SAF04");
    grdItems_->addColumn("col_SAF05", "价格", "SAF05");
    grdItems_->addColumn("col_BBY05", "收费项目", "BBY05");
}

// packages_ is a member destroyed before the base class, so the grid is unbound first.
Tfrm_SAE1_Update::~Tfrm_SAE1_Update() { grdPackages_->setTable(nullptr); }

void Tfrm_SAE1_Update::Refresh() {
    // Controls stay disabled during the load; both the normal path and the rethrowing catch enable
    // them again, so a failed load does not leave the grid frozen.
    packages_.disableControls();
    try {
        SettingsDM().LoadScript(packages_, 6487);
    } catch (...) {
        packages_.enableControls();
        throw;
    }
    packages_.enableControls();
}

}  // namespace ksc
