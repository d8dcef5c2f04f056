#pragma once
// Tfrm_SAM1: the list of account usage scopes ("会员账户使用范围", command 8). Rows
// are entered and changed in Tfrm_SAM1_Update.
#include "module/rules/settings_list.h"

namespace ksc {

class Tfrm_SAM1 : public TSettingsListForm {
public:
    Tfrm_SAM1();

protected:
    int OpenEditor(int key) override;
};

}  // namespace ksc
