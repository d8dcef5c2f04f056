/*
 * Announces a main screen's life to the host through NotifyForm codes 0 (shown), 1 (activated) and
 * 2 (closed). It does this only for non-modal screens while a host is attached. On first show it
 * also moves the screen into the host's container unless the display mode is 2. HandleSysCommand
 * handles three codes itself and passes the others to the base form.
 */
#include "module/frame/main_screen.h"

#include "module/frame/ks_application.h"

namespace ksc {

int HostDisplayMode() {
    // Without a host the answer is 2, the same as independent windows, so no screen is reparented.
    if (!KsAppExists() || !KsApp().HostAttached()) return 2;
    return KsApp().GetConfigInfo().DisplayMode;
}

TCForm::TCForm(std::string name) : TKsForm(std::move(name)) { SetShowSizeGrip(false); }

void TCForm::FirstShow() {
    TKsForm::FirstShow();
    // A screen whose EmbedOnShow is false is neither announced nor embedded.
    if (isModal() || !EmbedOnShow() || !KsAppExists() || !KsApp().HostAttached()) return;
    TKsApplication& app = KsApp();
    app.NotifyForm(0, id(), caption(), iconNumber());
    if (HostDisplayMode() != 2) {
        // The old parent is remembered before the container replaces it.
        previousParent_ = parentId();
        setParentId(static_cast<int>(app.GetSystemInfo().Container));
    }
}

void TCForm::doActivate() {
    TKsForm::doActivate();
    if (isModal() || !KsAppExists() || !KsApp().HostAttached()) return;
    // Only a screen that really became active is reported.
    if (isActive()) KsApp().NotifyForm(1, id());
}

void TCForm::doClose(ks::ui::CloseAction& action) {
    TKsForm::doClose(action);
    // CloseAction None means the close was refused, so the host is not told.
    if (action == ks::ui::CloseAction::None || isModal() || !KsAppExists() || !KsApp().HostAttached()) return;
    KsApp().NotifyForm(2, id());
}

void TCForm::HandleSysCommand(int code) {
    switch (code) {
        case kScMinimize:
            if (!isModal()) hide();
            break;
        case kScApplyBorder:
            // When the host is configured to show a border, the screen gets a sizeable border and
            // is maximised; in every other case, including no host, it gets no border.
            if (KsAppExists() && KsApp().HostAttached() && KsApp().GetConfigInfo().ShowBorder) {
                setBorderStyle(ks::ui::BorderStyle::Sizeable);
                setWindowState(ks::ui::WindowState::Maximized);
            } else {
                setBorderStyle(ks::ui::BorderStyle::None);
            }
            break;
        case kScMove:
            // A maximised screen is not dragged around.
            if (windowState() == ks::ui::WindowState::Maximized) setEnabled(true);
            break;
        default:
            TKsForm::HandleSysCommand(code);
    }
}

}  // namespace ksc
