#pragma once
// Screens the frame's tests register under the class names of the module's
// commands, and a record of the order in which screens die.
#include <string>
#include <vector>

#include "module/frame/main_screen.h"
#include "module/frame/dialog_screen.h"
#include "module/frame/form_classes.h"
#include "ui/action.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace testscreens {

inline std::vector<std::string>& destroyed() {
    static std::vector<std::string> names;
    return names;
}

class Tfrm_KSMem_Main : public ksc::TCForm {
public:
    Tfrm_KSMem_Main() {
        setCaption("会员管理");
        auto* list = create<ks::ui::ActionList>("ActionList1");
        list->add("Act_Recharge", "充值");
        list->add("Act_Refund", "退费");
        // Editors with and without an input method, for the input-method name.
        auto* fields = create<ks::ui::PropertyGrid>("vgFields");
        fields->addRow("rowName", "姓名");
        fields->addRow("rowBirthDay", "出生日期", ks::ui::EditorKind::Date);
        auto* grid = create<ks::ui::DataGrid>("gridMembers");
        grid->addColumn("col_Name", "姓名", "Name");
    }
    ~Tfrm_KSMem_Main() override { destroyed().push_back("Tfrm_KSMem_Main"); }
    std::vector<std::string> params;
    int commandChanges = 0;
    void ReceiveParams(const std::string& text) override { params.push_back(text); }

protected:
    void CommandChanged() override {
        ++commandChanges;
        ksc::TCForm::CommandChanged();
    }
};

class Tfrm_VDN1 : public ksc::TCForm {
public:
    Tfrm_VDN1() { setCaption("会员折扣卡"); }
    ~Tfrm_VDN1() override { destroyed().push_back("Tfrm_VDN1"); }
};

// A dialog command: answers a result text after OK.
class Tfrm_SAD1 : public ksc::TDForm {
public:
    Tfrm_SAD1() { setCaption("会员规则应用"); }
    ~Tfrm_SAD1() override { destroyed().push_back("Tfrm_SAD1"); }
    std::string GetResultText() override { return "SAD1=1"; }
};

// Registers the test screens for the duration of a test.
struct Registered {
    Registered() {
        destroyed().clear();
        ksc::RegisterFormClass("Tfrm_KSMem_Main", [] { return std::make_unique<Tfrm_KSMem_Main>(); });
        ksc::RegisterFormClass("Tfrm_VDN1", [] { return std::make_unique<Tfrm_VDN1>(); });
        ksc::RegisterFormClass("Tfrm_SAD1", [] { return std::make_unique<Tfrm_SAD1>(); });
    }
    ~Registered() {
        for (const char* name : {"Tfrm_KSMem_Main", "Tfrm_VDN1", "Tfrm_SAD1"}) ksc::UnregisterFormClass(name);
    }
};

}  // namespace testscreens
