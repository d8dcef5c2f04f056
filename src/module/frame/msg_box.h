#pragma once
// TMsgBoxEx: the module's own message box. Flags follow the standard message-box
// values (icon group plus buttons); the pressed button's result code is the answer.
// Every box is written to the host log with its report text.
#include <string>
#include <string_view>
#include <vector>

#include "module/frame/ks_base_form.h"
#include "module/frame/ks_res.h"
#include "ui/backend.h"

namespace ks::ui {
class Button;
class Label;
class Memo;
}  // namespace ks::ui

namespace ksc {

// Message-box flags: a button set plus an icon group (kMbIconQuestion | kMbYesNo).
inline constexpr int kMbOK = 0;
inline constexpr int kMbOKCancel = 1;
inline constexpr int kMbAbortRetryIgnore = 2;
inline constexpr int kMbYesNoCancel = 3;
inline constexpr int kMbYesNo = 4;
inline constexpr int kMbRetryCancel = 5;
inline constexpr int kMbIconError = 16;
inline constexpr int kMbIconQuestion = 32;
inline constexpr int kMbIconWarning = 48;
inline constexpr int kMbIconInformation = 64;
// A Yes/No question, the module's usual confirmation.
inline constexpr int kMbQuestionYesNo = kMbIconQuestion | kMbYesNo;

enum class TMsgIcon { Information, Error, Question, Warning, Application, Picture };

struct TMsgButtonSpec {
    std::string Caption;  // with its accelerator: "是(&Y)"
    int Result = 0;
    bool operator==(const TMsgButtonSpec&) const = default;
};

// The icon group of Flags and the value its buttons are read from.
TMsgIcon MsgBoxIconOf(int flags);
// The toolkit's icon of a box's icon kind (None for an explicit picture). A box
// keeps it as its form's tag, so that renderers and scripted runs can tell it.
ks::ui::MessageIcon ToolkitIconOf(TMsgIcon icon);
int MsgBoxGroupBase(int flags);
// The buttons of Flags, left to right.
std::vector<TMsgButtonSpec> MsgBoxButtonsOf(int flags);
// The name of the button with a result: btnOK, btnCancel, btnAbort, btnRetry,
// btnIgnore, btnYes, btnNo.
std::string MsgBoxButtonName(int result);

class TMsgBoxEx : public TKsBaseForm {
public:
    static constexpr int kButtonWidth = 75;
    static constexpr int kButtonHeight = 25;
    static constexpr int kButtonStep = 90;
    static constexpr int kMargin = 15;
    static constexpr int kIconSize = 32;
    static constexpr int kDetailsHeight = 80;

    TMsgBoxEx();

    // Text, details and caption (CR and LF removed from it); buttons and icon
    // from Flags; an explicit picture replaces the icon.
    void Setup(std::string_view text, std::string_view details, std::string_view caption, const TIcon* picture,
               int flags);

    const std::string& Text() const { return text_; }
    const std::string& Details() const { return details_; }
    TMsgIcon IconKind() const { return iconKind_; }
    const TIcon& Picture() const { return picture_; }
    int ButtonsKind() const { return buttonsKind_; }
    const std::vector<ks::ui::Button*>& Buttons() const { return buttons_; }
    ks::ui::Label& TextLabel() const { return *textLabel_; }
    ks::ui::Memo& DetailsMemo() const { return *detailsMemo_; }
    // The window that was active when the box was made (0: none).
    int OwnerId() const { return ownerId_; }

    // The text written to the log and copied with Ctrl+C.
    std::string ReportText() const;

    // Logs the report text and shows the box modally with a beep; answers the
    // pressed button's result.
    int Execute();

protected:
    void doKeyDown(ks::ui::KeyCode& key, ks::ui::ShiftState shift) override;

private:
    void Layout();

    std::string text_;
    std::string details_;
    TMsgIcon iconKind_ = TMsgIcon::Information;
    TIcon picture_;
    int buttonsKind_ = -1;
    int ownerId_ = 0;
    std::vector<ks::ui::Button*> buttons_;
    ks::ui::Label* textLabel_;
    ks::ui::Memo* detailsMemo_;
};

int MsgBoxEx(std::string_view text, std::string_view details, std::string_view caption, const TIcon* picture,
             int flags);
int MsgBoxDetails(std::string_view text, std::string_view details, std::string_view caption, int flags);
int MsgBox(std::string_view text, std::string_view caption, int flags);
// The caption is the application title.
int MsgBoxTitle(std::string_view text, int flags);

// An error shown through the host's message (error icon); the module's own box
// when no host is attached.
void ShowHostError(std::string_view text);

}  // namespace ksc
