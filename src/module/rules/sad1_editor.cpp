/*
 * Edits one member-rule application: three picker rows choose member type, rule type and rule into
 * data_, and up to three parameter rows follow the rule's parameter count (SAC07). The record
 * loads on show by script 6497; picking a rule needs a rule type first and re-fits the parameter
 * rows. Save validates the three choices, then runs Customer_SAD1_Update with their keys, the
 * three parameter texts and the editor's key.
 */
#include "module/rules/sad1_editor.h"

#include <memory>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/rules/settings_editor.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {

constexpr const char* kSaveStatement =
    "Exec Customer_SAD1_Update :SAA01 , :SAB01 , :SAC01 , :SAD05 , :SAD06 , :SAD07 ,  :SAD01";

// A null field counts as 0, so an unpicked key is sent and checked as 0.
long long IntOf(const ks::MemTable& table, std::string_view field) {
    const ks::Value& v = table.fieldValue(field);
    return v.isNull() ? 0 : v.asInt();
}
}  // namespace

Tfrm_SAD1_Update::Tfrm_SAD1_Update(int key)
    : TSettingsEditForm("frm_SAD1_Update", "会员规则编辑", key, "vgrdSAD1", "连续增加", 320) {
    ks::ui::CategoryRow* rule = grid_->addCategory("cat_Rule", "应用规则");
    rowMemberType_ = AddPickerRow(*grid_, rule, "SAA04", "会员类型", true, {"SAA01"});
    rowRuleType_ = AddPickerRow(*grid_, rule, "SAB04", "规则类型", true, {"SAB01"});
    rowRule_ = AddPickerRow(*grid_, rule, "SAC04", "规则描述", true, {"SAC01"});
    ks::ui::CategoryRow* params = grid_->addCategory("cat_Param", "参数信息");
    // The rule's own description of its parameters: shown, never saved.
    grid_->addBoundRow("row_SAC08", "参数描述", "SAC08", ks::ui::EditorKind::Text, params)->setReadOnly(true);
    rowParams_[0] = grid_->addBoundRow("row_SAD05", "参数1", "SAD05", ks::ui::EditorKind::Text, params);
    rowParams_[1] = grid_->addBoundRow("row_SAD06", "参数2", "SAD06", ks::ui::EditorKind::Text, params);
    rowParams_[2] = grid_->addBoundRow("row_SAD07", "参数3", "SAD07", ks::ui::EditorKind::Text, params);

    rowMemberType_->onButtonClick = [this](ks::ui::EditorRow&, int) { PickMemberType(); };
    rowRuleType_->onButtonClick = [this](ks::ui::EditorRow&, int) { PickRuleType(); };
    rowRule_->onButtonClick = [this](ks::ui::EditorRow&, int) { PickRule(); };
}

void Tfrm_SAD1_Update::doShow() {
    TSettingsEditForm::doShow();
    LoadRecord();
    // Only an existing record has a rule loaded whose SAC07 can size the parameter rows; e.g.
    // SAC07 = 2 shows 参数1 and 参数2 and hides 参数3. A new record starts with focus on 会员类型.
    if (key_ > 0) {
        FitParameterRows(IntOf(data_, "SAC07"));
    } else {
        grid_->setFocus();
        grid_->setFocusedRow(rowMemberType_);
    }
}

void Tfrm_SAD1_Update::LoadRecord() { SettingsDM().LoadScript(data_, 6497, {ks::Value(key_)}); }

void Tfrm_SAD1_Update::FitParameterRows(long long n) {
    for (int i = 0; i < 3; ++i) rowParams_[i]->setVisible(n > i);
}

void Tfrm_SAD1_Update::PickMemberType() {
    PickIntoTable(*grid_, data_, 6494, PickerSearchText(*rowMemberType_), {}, {{"SAA01", true}, {"SAA04", false}});
}

void Tfrm_SAD1_Update::PickRuleType() {
    PickIntoTable(*grid_, data_, 6495, PickerSearchText(*rowRuleType_), {}, {{"SAB01", true}, {"SAB04", false}});
}

void Tfrm_SAD1_Update::PickRule() {
    const long long ruleType = IntOf(data_, "SAB01");
    // The rule list (script 6496) is filtered by the rule type, so without one the person is sent
    // to 规则类型 and the error abandons the pick.
    if (ruleType == 0) {
        grid_->setFocus();
        grid_->setFocusedRow(rowRuleType_);
        throw ks::Error("请选择会员规则类型。");
    }
    // Only a completed pick re-fits the rows to the new rule's SAC07; a cancelled pick leaves them
    // as they were.
    if (PickIntoTable(*grid_, data_, 6496, PickerSearchText(*rowRule_), {ks::Value(ruleType)},
                      {{"SAC01", true}, {"SAC04", false}, {"SAC07", true}}))
        FitParameterRows(IntOf(data_, "SAC07"));
}

void Tfrm_SAD1_Update::Validate() {
    // The first missing choice in this order gives the message and the row.
    const auto missing = FirstMissingChoice(data_, {{"SAA01", rowMemberType_, "请选择会员类型。"},
                                                    {"SAB01", rowRuleType_, "请选择规则类型。"},
                                                    {"SAC01", rowRule_, "请选择会员规则。"}});
    if (missing) throw TRowError(missing->Row, missing->Message);
}

void Tfrm_SAD1_Update::Save() {
    RunReported(
        [this] {
            // Validation runs inside the reported run, so a missing choice stops the save before
            // any query is built.
            Validate();
            std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
            query->setSql(kSaveStatement);
            for (const char* f : {"SAA01", "SAB01", "SAC01"}) query->paramByName(f).setAsInteger(IntOf(data_, f));
            for (const char* f : {"SAD05", "SAD06", "SAD07"})
                query->paramByName(f).setAsString(data_.fieldValue(f).asString());
            // SAD01 carries the key unchanged: -1, 0 or the record's own.
            query->paramByName("SAD01").setAsInteger(key_);
            SettingsDM().ExecQuery(*query, false);
            MsgBox("保存成功！", "提示", kMbIconInformation);
            NextOrClose();
        },
        grid_);
}

}  // namespace ksc
