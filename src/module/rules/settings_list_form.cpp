#include "module/rules/settings_list_form.h"

#include <memory>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/frame/msg_box.h"
#include "module/rules/settings_editor.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/form.h"

namespace ksc {

namespace {
constexpr int kMbQuestionYesNo = 32 + 4;
constexpr int kMbIconError = 16;

}  // namespace

TSettingsListForm::TSettingsListForm(std::string name, TSetup setup)
    : TCForm(std::move(name)), setup_(std::move(setup)), list_("Cds_List") {
    setCaption(setup_.Caption);
    setClientSize(800, 500);

    actions_ = create<ks::ui::ActionList>("ActionList1");
    ks::ui::Action* add = actions_->add("Act_Add", "新增");
    ks::ui::Action* edit = actions_->add("Act_Edit", "编辑");
    ks::ui::Action* remove = actions_->add("Act_Delete", "删除");
    add->onExecute = [this](ks::ui::Action&) { AddRecord(); };
    edit->onExecute = [this](ks::ui::Action&) { EditRecord(); };
    remove->onExecute = [this](ks::ui::Action&) { DeleteRecord(); };

    tools_ = create<ks::ui::ToolBar>("BarTools");
    tools_->setAlign(ks::ui::Align::Top);
    tools_->setAllowUndock(false);
    for (auto [itemName, action] : {std::pair{"btnAdd", add}, {"btnEdit", edit}, {"btnDelete", remove}}) {
        auto* item = create<ks::ui::BarItem>(itemName);
        item->setAction(action);
        tools_->addItem(*item);
    }
    // Refreshing and closing are no rights of their own: plain bar items.
    auto* refresh = create<ks::ui::BarItem>("btnRefresh");
    refresh->setCaption("刷新");
    refresh->onClick = [this](ks::ui::BarItem&) { LoadList(); };
    tools_->addItem(*refresh, true);
    auto* close = create<ks::ui::BarItem>("btnClose");
    close->setCaption("关闭");
    close->onClick = [this](ks::ui::BarItem&) { this->close(); };
    tools_->addItem(*close, true);

    grid_ = create<ks::ui::DataGrid>("grdList");
    grid_->setAlign(ks::ui::Align::Client);
    grid_->setReadOnly(true);
    grid_->setAllowFiltering(false);
    grid_->setTable(&list_);
}

TSettingsListForm::~TSettingsListForm() { grid_->setTable(nullptr); }

void TSettingsListForm::doShow() {
    TCForm::doShow();
    LoadList();
}

void TSettingsListForm::LoadList() {
    list_.disableControls();
    try {
        SettingsDM().LoadScript(list_, setup_.ListScript);
    } catch (...) {
        list_.enableControls();
        throw;
    }
    list_.enableControls();
    ListLoaded();
}

void TSettingsListForm::AddRecord() {
    if (OpenEditor(setup_.NewKey) == ks::ui::mrOk) LoadList();
}

void TSettingsListForm::EditRecord() {
    if (!list_.active() || list_.isEmpty()) return;
    const int key = static_cast<int>(list_.fieldByName(setup_.KeyField).asInt());
    if (OpenEditor(key) == ks::ui::mrOk) LoadList();
}

void TSettingsListForm::DeleteRecord() {
    if (!list_.active() || list_.isEmpty()) return;
    if (MsgBox(setup_.DeleteQuestion, "提示", kMbQuestionYesNo) != ks::ui::mrYes) return;
    try {
        std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
        query->setSql(setup_.DeleteStatement);
        query->paramByName(setup_.KeyField).setAsInteger(list_.fieldByName(setup_.KeyField).asInt());
        SettingsDM().ExecQuery(*query, false);
    } catch (const std::exception& e) {
        MsgBox(e.what(), "提示", kMbIconError);
        return;
    }
    list_.deleteRecord();
}

}  // namespace ksc
