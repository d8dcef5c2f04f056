/*
 * Edits one account use-scope record: member type, account type, business type, fee class, charge
 * item and two allow flags, all bound to data_. The record loads on show by script 6499, and a new
 * one starts as any member type for any business. Save posts, validates the three required
 * choices, wraps the row in an XML document, keeps a copy named SAM1.xml and runs
 * Customer_SAM1_Update with the document and the key.
 */
#include "module/rules/sam1_editor.h"

#include <memory>

#include "base/error.h"
#include "base/sql_text.h"
#include "module/data/core_dm.h"
#include "module/data/row_document.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/rules/settings_editor.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {

ks::ui::EditorRow* ListRow(ks::ui::PropertyGrid& grid, const char* field, const char* caption,
                           std::vector<ks::ui::ListItem> items) {
    ks::ui::EditorRow* row = grid.addBoundRow(std::string("row_") + field, caption, field,
                                              ks::ui::EditorKind::DropDownList);
    // Each item pairs a stored number with its text: account type 2 is stored for 赠送账户.
    row->setItems(std::move(items));
    row->setHeaderStyle(ks::ui::HeaderStyle::MustInput);
    return row;
}

void CheckRow(ks::ui::PropertyGrid& grid, const char* field, const char* caption) {
    ks::ui::EditorRow* row = grid.addBoundRow(std::string("row_") + field, caption, field,
                                              ks::ui::EditorKind::CheckBox);
    // Checked stores 1, unchecked 0; immediate post sends each click to the table.
    row->setCheckValues(ks::Value(1), ks::Value(0));
    row->setImmediatePost(true);
}
}  // namespace

Tfrm_SAM1_Update::Tfrm_SAM1_Update(int key)
    : TSettingsEditForm("frm_SAM1_Update", "会员账户使用范围", key, "vgrdSAM1", "连续新增", 300) {
    rowMemberType_ = AddPickerRow(*grid_, nullptr, "SAA04", "会员类型", true, {"SAA01"});
    rowAccountType_ = ListRow(*grid_, "SAM03", "账户类型",
                              {{0, "不限"}, {1, "基本账户"}, {2, "赠送账户"}, {3, "积分账户"}});
    rowBusinessType_ = ListRow(*grid_, "ACF01", "业务类型",
                               {{0, "挂号"}, {1, "门诊"}, {2, "住院"}, {3, "门诊+住院"}, {4, "不限"}});
    rowFeeClass_ = AddPickerRow(*grid_, nullptr, "BCH02", "折扣费别", false, {"BCH01"});
    rowChargeItem_ = AddPickerRow(*grid_, nullptr, "BBY05", "收费项目", false, {"BBY01"});
    CheckRow(*grid_, "SAM07", "允许支付");
    CheckRow(*grid_, "SAM08", "允许积分");

    rowMemberType_->onButtonClick = [this](ks::ui::EditorRow&, int) { PickMemberType(); };
    rowFeeClass_->onButtonClick = [this](ks::ui::EditorRow&, int) { PickFeeClass(); };
    rowChargeItem_->onButtonClick = [this](ks::ui::EditorRow&, int) { PickChargeItem(); };
}

void Tfrm_SAM1_Update::doShow() {
    TSettingsEditForm::doShow();
    LoadRecord();
}

void Tfrm_SAM1_Update::LoadRecord() {
    SettingsDM().LoadScript(data_, 6499, {ks::Value(key_)});
    // Only a new record (key 0 or less) gets defaults: member type 0 shown as 不限 and business type
    // 4 (不限); 账户类型 gets no default here.
    if (key_ > 0) return;
    data_.edit();
    data_.fieldByName("SAA01").setValue(ks::Value(0));
    data_.fieldByName("SAA04").setValue(ks::Value("不限"));
    data_.fieldByName("ACF01").setValue(ks::Value(4));
}

std::string Tfrm_SAM1_Update::ChargeItemPattern(std::string_view typed) {
    // A prefix search: what was typed is matched literally, the screen adds "%".
    return ks::quoteSql(ks::escapeLikeText(typed) + "%");
}

std::string Tfrm_SAM1_Update::FeeClassCondition(const ks::Value& feeClass) {
    // No fee class chosen gives no condition, so items of every fee class are listed; fee class 01
    // gives the fragment a.BCH01= with the quoted 01 and a trailing and, passed to script 6502 as
    // its second value.
    if (feeClass.isNull() || feeClass.asString().empty()) return {};
    return " a.BCH01=" + ks::quoteSql(feeClass.asString()) + " and ";
}

void Tfrm_SAM1_Update::PickMemberType() {
    PickIntoTable(*grid_, data_, 6500, PickerSearchText(*rowMemberType_), {}, {{"SAA01", true}, {"SAA04", false}});
}

void Tfrm_SAM1_Update::PickFeeClass() {
    PickIntoTable(*grid_, data_, 6501, PickerSearchText(*rowFeeClass_), {}, {{"BCH01", false}, {"BCH02", false}});
}

void Tfrm_SAM1_Update::PickChargeItem() {
    // The pattern goes both as the search text and as the script's first value, and the fee class
    // chosen so far narrows the list.
    const std::string pattern = ChargeItemPattern(PickerSearchText(*rowChargeItem_));
    const std::string condition = FeeClassCondition(data_.fieldValue("BCH01"));
    PickIntoTable(*grid_, data_, 6502, pattern, {ks::Value(pattern), ks::Value(condition)},
                  {{"BBY01", true}, {"BBY05", false}});
}

void Tfrm_SAM1_Update::Validate() {
    // Fee class and charge item are optional; of the three required choices the first missing one
    // gives the message and the row.
    const auto missing = FirstMissingChoice(data_, {{"SAA01", rowMemberType_, "请选择会员类型。"},
                                                    {"SAM03", rowAccountType_, "请选择账户类型。"},
                                                    {"ACF01", rowBusinessType_, "请选择业务类型。"}});
    if (missing) throw TRowError(missing->Row, missing->Message);
}

void Tfrm_SAM1_Update::Save() {
    const bool saved = RunReported(
        [this] {
            // A value still being edited is posted first so validation and the document see it.
            if (data_.state() == ks::TableState::Edit || data_.state() == ks::TableState::Insert) data_.post();
            Validate();
            // The document holds data_'s rows under /Root/SAM1; its XML goes as a wide string in
            // :XML, with the key in :SAM01.
            ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
            AppendRows(data_, document.get(), "/Root/SAM1");
            SaveDocumentCopy(document.get(), "SAM1.xml");
            std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
            query->setSql("Exec Customer_SAM1_Update :XML , :SAM01 out");
            query->paramByName("XML").setAsWideString(RootXml(document.get()));
            query->paramByName("SAM01").setAsInteger(key_);
            SettingsDM().ExecQuery(*query, false);
            MsgBox("保存成功。", "提示", kMbIconInformation);
            NextOrClose();
        },
        grid_);
    // Any failure leaves the person in the editor's grid.
    if (!saved) grid_->setFocus();
}

}  // namespace ksc
