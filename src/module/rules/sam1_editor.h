#pragma once
// Tfrm_SAM1_Update: the modal editor of one account usage scope ("会员账户使用范围").
// The key is 0 for a new row (also for each further row entered while "连续新增"
// is checked) and the row's SAM01 when editing. A new row starts as any member
// type ("不限", SAA01 0) and any business type (4).
#include <string>
#include <string_view>

#include "module/rules/settings_editor.h"

namespace ksc {

class Tfrm_SAM1_Update : public TSettingsEditForm {
public:
    explicit Tfrm_SAM1_Update(int key);

    static int Execute(int key) { return ExecuteDialog<Tfrm_SAM1_Update>(key); }

    // Loads the row of the key (script 6499) and gives a new row its defaults.
    void LoadRecord() override;
    // Post, validation, the row document and its copy "SAM1.xml", the save
    // procedure, then the next row or OK.
    void Save() override;

    // The two arguments of the charge-item pick list for a typed text and a fee
    // class code: the quoted name pattern (also the picker's search text) and the
    // leading fee-class condition (empty without a fee class).
    static std::string ChargeItemPattern(std::string_view typed);
    static std::string FeeClassCondition(const ks::Value& feeClass);

protected:
    void doShow() override;

private:
    void PickMemberType();
    void PickFeeClass();
    void PickChargeItem();
    void Validate();

    ks::ui::EditorRow* rowMemberType_;
    ks::ui::EditorRow* rowAccountType_;
    ks::ui::EditorRow* rowBusinessType_;
    ks::ui::EditorRow* rowFeeClass_;
    ks::ui::EditorRow* rowChargeItem_;
};

}  // namespace ksc
