#include "module/screen_catalogue.h"

#include <array>

#include "module/cards/vcb1_manage.h"
#include "module/frame/case_package.h"
#include "module/frame/form_classes.h"
#include "module/member/account_editor_open.h"
#include "module/member/mem_main.h"
#include "module/member/vbu1_edit.h"
#include "module/rules/main_setup.h"
#include "module/rules/sad1_list.h"
#include "module/rules/sae1_list.h"
#include "module/rules/sam1_list.h"
#include "module/rules/vdn1_list.h"
#include "ui/form.h"

namespace ksc {

namespace {

template <class T>
std::unique_ptr<ks::ui::Form> make() {
    return std::make_unique<T>();
}

// Adding a screen: one row here (and its row in docs/screens.md).
constexpr std::array kScreens = {
    TScreenEntry{1, "Tfrm_KSMem_Main", "会员管理", &make<Tfrm_KSMem_Main>, true},
    TScreenEntry{2, "Tfrm_KSRate_VBU1_Edit", "会员发卡", &make<Tfrm_KSRate_VBU1_Edit>, true},
    TScreenEntry{3, "TfrmKSMme_VCB1", "会员卡管理", &make<TfrmKSMme_VCB1>, true},
    TScreenEntry{5, "Tfrm_SAE1_Update", "会员套餐组合", &make<Tfrm_SAE1_Update>, true},
    TScreenEntry{6, "Tfrm_VDN1", "会员折扣卡", &make<Tfrm_VDN1>, true},
    TScreenEntry{7, "Tfrm_SAD1", "会员规则应用", &make<Tfrm_SAD1>, true},
    TScreenEntry{8, "Tfrm_SAM1", "会员账户使用范围", &make<Tfrm_SAM1>, true},
    // Not in the command list the host reads: the member screen opens it, and a
    // host reaches it by number.
    TScreenEntry{kMainSetupCommand, "Tfrm_Main_Setup", "会员 - 参数设置", &make<Tfrm_Main_Setup>, false},
};

}  // namespace

std::span<const TScreenEntry> ScreenCatalogue() { return kScreens; }

const TScreenEntry* FindScreenEntry(int command) {
    for (const TScreenEntry& e : kScreens)
        if (e.Command == command) return &e;
    return nullptr;
}

void RegisterScreenClasses() {
    for (const TScreenEntry& e : kScreens)
        if (e.Factory) RegisterFormClass(e.FormClass, e.Factory);
    // The member screen and the service commands reach the account editor.
    InstallAccountEditor();
}

void UnregisterScreenClasses() {
    for (const TScreenEntry& e : kScreens)
        if (e.Factory) UnregisterFormClass(e.FormClass);
    UninstallAccountEditor();
}

void RegisterScreenCommands(TCasePackage& package) {
    for (const TScreenEntry& e : kScreens) package.RegisterCommand(e.Command, e.FormClass, e.Caption, e.Listed, "");
}

}  // namespace ksc
