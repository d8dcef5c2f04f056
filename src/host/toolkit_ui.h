#pragma once
// The host's messages, input prompts and wait message shown through the screen
// toolkit's current backend: the Qt backend draws them on the desktop, the
// headless backend records them and lets a test drive the prompt.
//
// The prompt is the modal form TKsInputForm (label "lblPrompt", edit "edtValue",
// buttons "btnOK" and "btnCancel"); the wait message is the form TKsWaitForm
// (label "lblText"), shown without a modal loop.
#include <memory>
#include <vector>

#include "host/host_ui.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace ks::host {

class TKsInputForm : public ui::Form {
public:
    TKsInputForm();
    std::string className() const override { return "TKsInputForm"; }
    ui::Label* prompt;
    ui::Edit* value;
    ui::Button* ok;
    ui::Button* cancel;
};

class TKsWaitForm : public ui::Form {
public:
    TKsWaitForm();
    std::string className() const override { return "TKsWaitForm"; }
    ui::Label* text;
};

// Message-box flags as the toolkit's request: icon, buttons and default button.
ui::MessageBoxRequest messageBoxRequest(const MessageRequest& request);

class ToolkitUi : public HostUi {
public:
    ToolkitUi();
    ~ToolkitUi() override;

    int showMessage(const MessageRequest& request) override;
    bool inputText(const InputRequest& request, std::string& value) override;
    void waitMessage(int action, const std::string& text) override;
    void formNotified(const FormNotice& notice) override;

    const std::vector<FormNotice>& notices() const { return notices_; }
    TKsWaitForm* waitForm() const { return wait_.get(); }

private:
    std::unique_ptr<TKsWaitForm> wait_;
    std::vector<FormNotice> notices_;
};

}  // namespace ks::host
