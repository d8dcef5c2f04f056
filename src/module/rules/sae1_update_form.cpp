#include "module/rules/sae1_update_form.h"

#include "base/error.h"
#include "module/data/core_dm.h"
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

    actions_ = create<ks::ui::ActionList>("ActionList1");
    ks::ui::Action* add = actions_->add("Act_Add", "新增");
    ks::ui::Action* edit = actions_->add("Act_Edit", "编辑");
    ks::ui::Action* remove = actions_->add("Act_Delete", "删除");
    // 新增: the editor for a new package; its answer is not used and the list
    // stays as it is.
    add->onExecute = [](ks::ui::Action&) { Tfrm_SAE1_Edit::Execute(0); };

    tools_ = create<ks::ui::ToolBar>("BarTools");
    tools_->setCaption("工具栏");
    tools_->setAlign(ks::ui::Align::Top);
    tools_->setAllowUndock(false);
    for (auto [name, action] : {std::pair{"btnAdd", add}, {"btnEdit", edit}, {"btnDelete", remove}}) {
        auto* item = create<ks::ui::BarItem>(name);
        item->setAction(action);
        tools_->addItem(*item);
    }
    auto* refresh = create<ks::ui::BarItem>("btnRefresh");
    refresh->setCaption("刷新");
    refresh->onClick = [this](ks::ui::BarItem&) { Refresh(); };
    tools_->addItem(*refresh, true);
    auto* close = create<ks::ui::BarItem>("btnClose");
    close->setCaption("关闭");
    close->onClick = [this](ks::ui::BarItem&) { this->close(); };
    tools_->addItem(*close, true);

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

Tfrm_SAE1_Update::~Tfrm_SAE1_Update() { grdPackages_->setTable(nullptr); }

void Tfrm_SAE1_Update::Refresh() {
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
