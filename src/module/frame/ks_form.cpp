/*
 * Implements the screen base: logging goes to the host only when the application object exists,
 * the command pulls program and icon numbers from the host, privileges gate opening and hide
 * actions, and showModal runs its own message loop.
 */
#include "module/frame/ks_form.h"

#include "base/error.h"
#include "base/format.h"
#include "module/frame/case_package.h"
#include "module/frame/ks_application.h"
#include "module/frame/privileges.h"
#include "ui/action.h"
#include "ui/backend.h"

namespace ksc {

namespace {
void logForm(const TKsForm& form, std::string_view action) {
    if (KsAppExists()) KsApp().WriteLog(0, form.className(), form.caption(), action);
}
}  // namespace

TKsForm::TKsForm(std::string name) : TKsBaseForm(std::move(name)) {}

TKsForm::~TKsForm() {
    if (TCasePackage* package = CasePackage()) package->RemoveForm(this);
}

void TKsForm::Created() {
    if (CasePackage() && KsAppExists() && KsApp().HostAttached()) SetImeName(KsApp().GetConfigInfo().ImeName);
    logForm(*this, "创建窗体");
}

void TKsForm::FirstShow() { logForm(*this, "显示窗体"); }

void TKsForm::doClose(ks::ui::CloseAction& action) {
    closing_ = true;
    TKsBaseForm::doClose(action);
    logForm(*this, "关闭窗体");
    // A non-modal screen closed with any action but None is freed, not hidden.
    if (!isModal() && action != ks::ui::CloseAction::None) action = ks::ui::CloseAction::Free;
}

void TKsForm::SetCommand(int command) {
    if (command == command_) return;
    command_ = command;
    // Without the application object the old program and icon numbers stay and may reload the old
    // icon.
    if (KsAppExists()) KsApp().GetProgramInfo(command, programNo_, iconNo_);
    if (iconNo_ > 0) {
        setIconNumber(iconNo_);
        if (TKsRes* res = KsRes()) res->LoadIcon(icon_, iconNo_, 16);
    }
    CommandChanged();
}

std::string TKsForm::GetScriptText(int no) const { return KsApp().GetScript(no); }

void TKsForm::CheckCommandPrivilege() {
    TKsPrivileges& privileges = RequirePrivileges();
    // A result of 0 denies access; the user name is empty when no host is attached.
    if (privileges.CheckPrivilege(command_) == 0) {
        const std::string user = KsAppExists() && KsApp().HostAttached() ? KsApp().GetUserInfo().UserName : "";
        throw ks::Error(ks::format("[%s]:没有权限操作[%s].", {user, caption()}));
    }
    for (ks::ui::ActionList* list : componentsOf<ks::ui::ActionList>()) privileges.ApplyPrivileges(*list);
}

void TKsForm::HandleSysCommand(int code) {
    if (code == kScShowAndFront) {
        show();
        activate();
    }
}

int TKsForm::showModal() {
    if (!Constructed()) AfterConstruction();
    closing_ = false;
    enterModal();
    try {
        ks::ui::Backend& backend = ks::ui::Backend::current();
        // Each pass handles one message: termination forces Cancel, a set result closes the modal
        // state and ends the loop, and a close request without OK becomes Cancel.
        do {
            backend.handleModalMessage(*this);
            if (KsAppExists() && KsApp().Terminated())
                setModalResult(ks::ui::mrCancel);
            else if (modalResult() != ks::ui::mrNone)
                closeModal();
            else if (closing_ && modalResult() != ks::ui::mrOk)
                setModalResult(ks::ui::mrCancel);
        } while (modalResult() == ks::ui::mrNone);
    } catch (...) {
        // Leaves the modal state when message handling throws, then rethrows.
        leaveModal();
        throw;
    }
    leaveModal();
    return modalResult();
}

}  // namespace ksc
