/*
 * Edits one service package: a property grid bound to header_ above a data grid bound to items_,
 * both loaded on show by scripts 6488 and 6489 for the key. A new header row gets a valid-until
 * date of 9999-12-31, and every header post refreshes the name's spell codes ABBRP and ABBRW. The
 * 收费项目 ellipsis picks a charge item into the current item row; no code here writes either table
 * back to the store.
 */
#include "module/rules/sae1_editor.h"

#include "base/text_codec.h"
#include "module/data/core_dm.h"
#include "module/frame/screen_guards.h"
#include "module/rules/settings_editor.h"
#include "module/data/data_picker.h"
#include "module/rules/common_util.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace ksc {

Tfrm_SAE1_Edit::Tfrm_SAE1_Edit(int key) : TEditorDialog("frm_SAE1_Edit", EditModeOfKey(key), key) {
    setCaption("会员组合套餐");
    setPosition(ks::ui::FormPosition::MainFormCenter);
    setClientSize(520, 460);

    vgrdSAE1_ = create<ks::ui::PropertyGrid>("vgrdSAE1");
    vgrdSAE1_->setAlign(ks::ui::Align::Top);
    vgrdSAE1_->setHeight(170);
    vgrdSAE1_->setTable(&header_);
    ks::ui::CategoryRow* category = vgrdSAE1_->addCategory("cat_SAE1", "套餐信息");
    struct Row {
        const char* field;
        const char* caption;
        ks::ui::EditorKind kind;
    };
    for (const Row& r : {Row{"SAE02", "编码", ks::ui::EditorKind::Text}, Row{"SAE03", "名称", ks::ui::EditorKind::Text},
                         Row{"SAE07", "有效期", ks::ui::EditorKind::Date}}) {
        // Each of 编码, 名称 and 有效期 is marked as a must-input row.
        ks::ui::EditorRow* row = vgrdSAE1_->addBoundRow(std::string("col_") + r.field, r.caption, r.field, r.kind, category);
        row->setHeaderStyle(ks::ui::HeaderStyle::MustInput);
    }
    ks::ui::EditorRow* note = vgrdSAE1_->addBoundRow("col_SAE06", "备注", "SAE06", ks::ui::EditorKind::Memo, category);
    // editor() gives a copy of the properties, so the four-line memo only takes effect through
    // setEditor; the same holds for the button column below.
    ks::ui::EditorProperties memo = note->editor();
    memo.memoLines = 4;
    note->setEditor(memo);

    auto* splitter = create<ks::ui::Splitter>("Splitter1");
    splitter->setAlign(ks::ui::Align::Top);

    grdItems_ = create<ks::ui::DataGrid>("grdItems");
    grdItems_->setAlign(ks::ui::Align::Client);
    grdItems_->setAllowFiltering(false);
    grdItems_->setShowGroupBox(false);
    grdItems_->setTable(&items_);
    ks::ui::GridColumn* item = grdItems_->addColumn("col_BBY05", "收费项目", "BBY05");
    ks::ui::EditorProperties button = item->editor();
    button.kind = ks::ui::EditorKind::ButtonEdit;
    button.buttons = {ks::ui::EditorButton{}};
    item->setEditor(button);
    grdItems_->addColumn("col_SAF05", "价格", "SAF05");
    grdItems_->addColumn("col_SAF04", "数量", "SAF04");
    grdItems_->addColumn("col_AMoney", "金额", "AMoney");
    for (ks::ui::GridColumn* c : grdItems_->columns()) c->setFilterable(false);
    // Only the 收费项目 column starts a pick.
    grdItems_->onButtonClick = [this](ks::ui::DataGrid&, ks::ui::GridColumn& column, int) {
        if (column.name() == "col_BBY05") PickChargeItem();
    };

    // 确定 only closes: what was entered is not stored.
    CreateOkCancel(350, 428, nullptr);

    header_.onNewRecord = [](ks::MemTable& t) {
        // Runs on every append, including the one LoadPackage makes when the key has no header.
        SetFieldDate(t.fieldByName("SAE07"), ks::DateTime::fromDate(9999, 12, 31));
    };
    header_.beforePost = [](ks::MemTable& t) {
        // A null name gives empty spell codes; Abbreviation with 1 fills ABBRP, with 2 ABBRW.
        const std::string name = t.fieldValue("SAE03").isNull() ? std::string() : t.fieldValue("SAE03").asString();
        t.fieldByName("ABBRP").setValue(ks::Value(CommonUtil().Abbreviation(name, 1)));
        t.fieldByName("ABBRW").setValue(ks::Value(CommonUtil().Abbreviation(name, 2)));
    };
}

Tfrm_SAE1_Edit::~Tfrm_SAE1_Edit() {
    // Members are destroyed before the base class, so the grids are unbound while header_ and
    // items_ still exist.
    vgrdSAE1_->setTable(nullptr);
    grdItems_->setTable(nullptr);
}

int Tfrm_SAE1_Edit::Execute(int key) { return ExecuteDialog<Tfrm_SAE1_Edit>(key); }

void Tfrm_SAE1_Edit::doShow() {
    TDForm::doShow();
    LoadPackage();
}

void Tfrm_SAE1_Edit::LoadPackage() {
    // Both tables' updates stay held until this scope ends, also when a load throws.
    THeldUpdates held({&header_, &items_});
    SettingsDM().LoadScript(header_, 6488, {ks::Value(key_)});
    SettingsDM().LoadScript(items_, 6489, {ks::Value(key_)});
    if (header_.isEmpty()) header_.append();
}

void Tfrm_SAE1_Edit::PickChargeItem() {
    // However the pick ends (cancel, pick or throw), focus returns to the 价格 column of the items
    // grid.
    struct FocusPrice {
        ks::ui::DataGrid& grid;
        ~FocusPrice() {
            grid.setFocus();
            grid.setFocusedColumn(&grid.column("col_SAF05"));
        }
    } focusPrice{*grdItems_};
    const int record = grdItems_->focusedRecord();
    // With no focused item the pick list opens with an empty search text.
    const std::string text =
        record < 0 ? std::string() : ks::trim(grdItems_->displayText(record, grdItems_->column("col_BBY05")));
    TKSDataPicker& picker = DataPicker();
    if (!picker.Pick(grdItems_, kChargeItemList, kSettingsPickMode, text)) return;
    // A completed pick writes the item's key and name into the current item row, which is put in
    // edit and not posted here.
    items_.edit();
    items_.fieldByName("BBY01").setValue(ks::Value(static_cast<long long>(picker.PickedValue("BBY01").asInt())));
    items_.fieldByName("BBY05").setValue(ks::Value(picker.PickedValue("BBY05").asString()));
}

}  // namespace ksc
