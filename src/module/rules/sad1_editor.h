#pragma once
// Tfrm_SAD1_Update: the modal editor of one rule application ("会员规则编辑"). The
// key is -1 for a new record, the row's SAD01 when editing, and 0 for each further
// record entered while "连续增加" is checked; the save procedure gets it unchanged.
#include "module/rules/settings_editor.h"

namespace ksc {

class Tfrm_SAD1_Update : public TSettingsEditForm {
public:
    explicit Tfrm_SAD1_Update(int key);

    static int Execute(int key) { return ExecuteDialog<Tfrm_SAD1_Update>(key); }

    // Loads the row of the key (script 6497); no row for a new record.
    void LoadRecord() override;
    // Validation, the save procedure, then the next record or OK.
    void Save() override;
    // "参数1" shows for n > 0, "参数2" for n > 1, "参数3" for n > 2.
    void FitParameterRows(long long n);

protected:
    void doShow() override;

private:
    void PickMemberType();
    void PickRuleType();
    void PickRule();
    void Validate();

    ks::ui::EditorRow* rowMemberType_;
    ks::ui::EditorRow* rowRuleType_;
    ks::ui::EditorRow* rowRule_;
    ks::ui::EditorRow* rowParams_[3];
};

}  // namespace ksc
