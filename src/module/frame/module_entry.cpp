/*
 * Holds the module's entry points that the host calls. CreateModuleInstance makes the application
 * object, attaches the host, builds the case package with every command in kCommands and hands it
 * back through result. ReleaseModuleInstance destroys the application object.
 */
#include "module/frame/module_entry.h"

#include "module/frame/case_package.h"
#include "module/frame/ks_application.h"
#include "ui/application.h"

namespace ksc {

namespace {
// A command number, the form class it opens and its caption; the numbers need not be consecutive.
struct TCommandEntry {
    std::uint16_t Command;
    const char* FormClass;
    const char* Caption;
};
constexpr TCommandEntry kCommands[] = {
    {1, "Tfrm_KSMem_Main", "会员管理"},       {2, "Tfrm_KSRate_VBU1_Edit", "会员发卡"},
    {3, "TfrmKSMme_VCB1", "会员卡管理"},      {5, "Tfrm_SAE1_Update", "会员套餐组合"},
    {6, "Tfrm_VDN1", "会员折扣卡"},           {7, "Tfrm_SAD1", "会员规则应用"},
    {8, "Tfrm_SAM1", "会员账户使用范围"},
};
}  // namespace

ks::KsResult CreateModuleInstance(ks::IKSExtention** result, ks::IKsApplication* host) {
    // A null result slot is rejected before any object is created.
    if (!result) return ks::kPointer;
    try {
        TKsApplication& app = CreateKsApp();
        app.SetHost(host);
        TCasePackageEx* package = TCasePackageEx::Create(kModuleName, kModuleNumber, kHostProductName);
        // The ComPtr holds a reference, so if registration throws, the package is released.
        ks::ComPtr<ks::IKSExtention> hold(package);
        for (const TCommandEntry& c : kCommands) package->RegisterCommand(c.Command, c.FormClass, c.Caption, true, "");
        // An interface already in the slot is released after the slot is cleared.
        if (ks::IKSExtention* old = *result) {
            *result = nullptr;
            old->Release();
        }
        *result = hold.detach();
        return ks::kOk;
    } catch (const std::bad_alloc&) {
        return ks::kOutOfMemory;
    } catch (...) {
        return ks::kFail;
    }
}

std::int32_t ReleaseModuleInstance() {
    DestroyKsApp();
    // The toolkit's exception handler is cleared after the application object is destroyed.
    ks::ui::application().onException = nullptr;
    return 0;
}

}  // namespace ksc
