#pragma once
// TKsForm: the screen base. It carries the command number the registry gives it,
// writes creation, first show and close to the host log, frees itself when it
// closes non-modally, leaves the registry when it is destroyed and runs its own
// modal loop, which ends with Cancel once the application object is terminated.
#include <string>

#include "module/frame/ks_base_form.h"
#include "module/frame/ks_res.h"

namespace ks::ui {
class ActionList;
}

namespace ksc {

// System commands a screen handles.
inline constexpr int kScMinimize = 0xF020;
inline constexpr int kScMove = 0xF010;
inline constexpr int kScShowAndFront = 3023;  // show and bring to the front
inline constexpr int kScApplyBorder = 3024;   // apply the host's border setting

class TKsForm : public TKsBaseForm {
public:
    explicit TKsForm(std::string name = {});
    ~TKsForm() override;

    int Command() const { return command_; }
    int ProgramNo() const { return programNo_; }
    int IconNo() const { return iconNo_; }
    bool EmbedOnShow() const { return embedOnShow_; }
    void SetEmbedOnShow(bool on) { embedOnShow_ = on; }
    bool Closing() const { return closing_; }
    // The icon of the command, from the host's resource library.
    const TIcon& Icon() const { return icon_; }

    // The registry gives the screen its command: program and icon numbers come
    // from the host, then CommandChanged runs.
    void SetCommand(int command);
    // The request text of the command (the account editor reads it).
    virtual void ReceiveParams(const std::string& text) { (void)text; }
    // The reply text after the screen closed with OK.
    virtual std::string GetResultText() { return {}; }
    bool SelectNextControl() { return selectNext(true); }
    std::string GetScriptText(int no) const;

    // A system command sent to the screen's window (3023 shows it and brings it
    // to the front).
    virtual void HandleSysCommand(int code);

    int showModal() override;

protected:
    virtual void CommandChanged() {}
    // Fails with "[%s]:没有权限操作[%s]." when the user may not open the command;
    // otherwise hides the actions the user may not use.
    void CheckCommandPrivilege();

    void Created() override;
    void FirstShow() override;
    void doClose(ks::ui::CloseAction& action) override;

private:
    int command_ = 0;
    int programNo_ = 0;
    int iconNo_ = 0;
    bool embedOnShow_ = true;
    bool closing_ = false;
    TIcon icon_;
};

}  // namespace ksc
