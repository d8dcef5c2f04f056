#pragma once
// Tfrm_SAD1: the list of rule applications ("会员规则应用", command 7), grouped by
// member type. Records are entered and changed in Tfrm_SAD1_Update.
#include "module/rules/settings_list.h"

namespace ksc {

class Tfrm_SAD1 : public TSettingsListForm {
public:
    Tfrm_SAD1();

protected:
    int OpenEditor(int key) override;
    void ListLoaded() override;
};

}  // namespace ksc
