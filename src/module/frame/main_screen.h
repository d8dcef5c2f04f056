#pragma once
// TCForm: a main screen. Shown non-modally it announces itself to the host and
// sits in the host's container (unless the host shows screens as independent
// windows, display mode 2); it checks the user's right to its command.
#include "module/frame/ks_form.h"

namespace ksc {

class TCForm : public TKsForm {
public:
    explicit TCForm(std::string name = {});

    // The window the screen was in before it was placed in the host container.
    int PreviousParent() const { return previousParent_; }

    void HandleSysCommand(int code) override;

protected:
    void CommandChanged() override { CheckCommandPrivilege(); }
    void FirstShow() override;
    void doActivate() override;
    void doClose(ks::ui::CloseAction& action) override;

private:
    int previousParent_ = 0;
};

// The host's display mode (2: screens are independent windows); 2 without a host.
int HostDisplayMode();

}  // namespace ksc
