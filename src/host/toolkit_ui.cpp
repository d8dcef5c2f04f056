/*
 * Builds the input and wait forms in code, turns message-box flag words into toolkit requests, and
 * implements the host UI calls on the current backend. showMessage returns the backend's
 * messageBox result unchanged. inputText runs a fresh modal input form on each call. waitMessage
 * creates one wait form on first use and reuses it. formNotified only records notices for later
 * reading.
 */
#include "host/toolkit_ui.h"

#include "ui/backend.h"

namespace ks::host {

TKsInputForm::TKsInputForm() : ui::Form("KsInputForm") {
    setBorderStyle(ui::BorderStyle::Dialog);
    setPosition(ui::FormPosition::ScreenCenter);
    setClientSize(320, 110);
    prompt = create<ui::Label>("lblPrompt");
    prompt->setParent(this);
    prompt->setBounds(12, 12, 296, 20);
    value = create<ui::Edit>("edtValue");
    value->setParent(this);
    value->setBounds(12, 36, 296, 22);
    ok = create<ui::Button>("btnOK");
    ok->setParent(this);
    ok->setCaption("确定");
    // This modal result is what inputText compares showModal's answer against.
    ok->setModalResult(ui::mrOk);
    ok->setDefault(true);
    ok->setBounds(152, 72, 75, 25);
    cancel = create<ui::Button>("btnCancel");
    cancel->setParent(this);
    cancel->setCaption("取消");
    cancel->setModalResult(ui::mrCancel);
    cancel->setCancel(true);
    cancel->setBounds(233, 72, 75, 25);
}

TKsWaitForm::TKsWaitForm() : ui::Form("KsWaitForm") {
    setBorderStyle(ui::BorderStyle::None);
    setPosition(ui::FormPosition::ScreenCenter);
    setClientSize(300, 60);
    text = create<ui::Label>("lblText");
    text->setParent(this);
    text->setBounds(12, 20, 276, 20);
    text->setAlignment(ui::TextAlign::Center);
}

ui::MessageBoxRequest messageBoxRequest(const MessageRequest& m) {
    ui::MessageBoxRequest r;
    r.caption = m.caption;
    r.text = m.text;
    // Bits 4 to 7 choose the icon, bits 0 to 3 the buttons, bits 8 to 11 the default button index.
    // Example: 0x124 gives a Question icon, Yes/No buttons, and index 1, so No is the default.
    switch (m.flags & 0xF0) {
        case 0x10: r.icon = ui::MessageIcon::Error; break;
        case 0x20: r.icon = ui::MessageIcon::Question; break;
        case 0x30: r.icon = ui::MessageIcon::Warning; break;
        case 0x40: r.icon = ui::MessageIcon::Information; break;
        default: r.icon = ui::MessageIcon::None; break;
    }
    const ui::MessageButton okB{"确定", ui::mrOk}, cancelB{"取消", ui::mrCancel}, yesB{"是(&Y)", ui::mrYes},
        noB{"否(&N)", ui::mrNo}, abortB{"中止(&A)", ui::mrAbort}, retryB{"重试(&R)", ui::mrRetry},
        ignoreB{"忽略(&I)", ui::mrIgnore};
    switch (m.flags & 0x0F) {
        case 0x01: r.buttons = {okB, cancelB}; break;
        case 0x02: r.buttons = {abortB, retryB, ignoreB}; break;
        case 0x03: r.buttons = {yesB, noB, cancelB}; break;
        case 0x04: r.buttons = {yesB, noB}; break;
        case 0x05: r.buttons = {retryB, cancelB}; break;
        default: r.buttons = {okB}; break;
    }
    const int defaultIndex = (m.flags >> 8) & 0x0F;  // 0x100 second, 0x200 third button
    // An index past the last button falls back to the first; 0x200 with only OK gives 0.
    r.defaultButton = defaultIndex < static_cast<int>(r.buttons.size()) ? defaultIndex : 0;
    return r;
}

ToolkitUi::ToolkitUi() = default;
ToolkitUi::~ToolkitUi() = default;

int ToolkitUi::showMessage(const MessageRequest& request) {
    return ui::Backend::current().messageBox(messageBoxRequest(request));
}

// value is written only when confirmed; a cancel leaves the caller's string untouched.
bool ToolkitUi::inputText(const InputRequest& request, std::string& value) {
    TKsInputForm form;
    form.setCaption(request.caption);
    form.prompt->setCaption(request.prompt);
    form.value->setText(request.value);
    // An empty password char shows the text in plain form.
    form.value->setPasswordChar(request.masked ? "*" : "");
    const bool confirmed = form.showModal() == ui::mrOk;
    if (confirmed) value = form.value->text();
    return confirmed;
}

void ToolkitUi::waitMessage(int action, const std::string& text) {
    // Action 1 creates or updates the form and shows it, 4 only updates its text, 2 hides it if it
    // exists, and other values do nothing. Keeping the form lets a later 4 or 2 reach the same
    // window.
    if (action == 1 || action == 4) {
        if (!wait_) wait_ = std::make_unique<TKsWaitForm>();
        wait_->text->setCaption(text);
        wait_->setCaption(text);
        if (action == 1) wait_->show();
    } else if (action == 2 && wait_) {
        wait_->hide();
    }
}

// Nothing here clears the list; callers read it through notices().
void ToolkitUi::formNotified(const FormNotice& notice) { notices_.push_back(notice); }

}  // namespace ks::host
