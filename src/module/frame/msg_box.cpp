/*
 * Implements the module's message box. Flags are split into an icon group base and a button
 * offset, which map to an icon, a button set and button names. TMsgBoxEx lays itself out from a
 * rough text measure, logs its report text and shows itself modally. Setup must run before
 * Execute, because Layout and Execute use the buttons it creates. The MsgBox functions each create
 * a box, set it up and execute it.
 */
#include "module/frame/msg_box.h"

#include <algorithm>
#include <memory>

#include "base/text_codec.h"
#include "module/frame/ks_application.h"
#include "ui/application.h"
#include "ui/backend.h"
#include "ui/controls.h"

namespace ksc {

namespace {

// Screen columns of a text: two for a wide (non-ASCII) character, one otherwise.
std::size_t columnsOf(std::string_view line) {
    // The lead byte sets the sequence length (below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, else four). For example, "ab中" counts 1 + 1 + 2 = 4 columns.
    std::size_t cols = 0;
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cols += c < 0x80 ? 1 : 2;
        i += len;
    }
    return cols;
}

// CR, LF and CRLF each end a line, and CRLF counts once: "a\r\nb" gives {"a", "b"}, and empty text
// gives one empty line.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    lines.push_back(cur);
    return lines;
}

// Every '&' is dropped: "是(&Y)" becomes "是(Y)".
std::string withoutAccelerator(std::string_view caption) {
    std::string out;
    for (char c : caption)
        if (c != '&') out += c;
    return out;
}

// Text size in pixels at a font size, wrapped at maxWidth: a half-width column
// is about 0.75 of the point size, a line 1.8 of it.
struct Extent {
    int width = 0, height = 0;
};
Extent measure(std::string_view text, int pointSize, int maxWidth) {
    const int column = std::max(1, pointSize * 3 / 4);
    const int lineHeight = std::max(1, pointSize * 9 / 5);
    const int maxColumns = std::max(1, maxWidth / column);
    Extent e;
    int rows = 0;
    for (const std::string& line : linesOf(text)) {
        const int cols = static_cast<int>(columnsOf(line));
        // An empty line still takes one row.
        const int wrapped = std::max(1, (cols + maxColumns - 1) / maxColumns);
        rows += wrapped;
        e.width = std::max(e.width, std::min(cols, maxColumns) * column);
    }
    e.height = rows * lineHeight;
    return e;
}

// Text wraps against this fixed width rather than the real screen.
constexpr int kWorkAreaWidth = 1024;

}  // namespace

// Flags 16-21 give Error, 32-37 Question, 48-53 Warning, and 1-5 or 128-133 Application; anything
// else, including 0 and 64-69, gives Information.
TMsgIcon MsgBoxIconOf(int flags) {
    if (flags >= 16 && flags <= 21) return TMsgIcon::Error;
    if (flags >= 32 && flags <= 37) return TMsgIcon::Question;
    if (flags >= 48 && flags <= 53) return TMsgIcon::Warning;
    if ((flags >= 1 && flags <= 5) || (flags >= 128 && flags <= 133)) return TMsgIcon::Application;
    return TMsgIcon::Information;
}

// Subtracting the base from flags gives the button offset: kMbQuestionYesNo (36) has base 32 and
// offset 4, Yes/No. Flags 0 has base 64 and so a negative offset.
int MsgBoxGroupBase(int flags) {
    if (flags >= 16 && flags <= 21) return 16;
    if (flags >= 32 && flags <= 37) return 32;
    if (flags >= 48 && flags <= 53) return 48;
    if (flags >= 1 && flags <= 5) return 0;
    if (flags >= 128 && flags <= 133) return 128;
    return 64;
}

std::vector<TMsgButtonSpec> MsgBoxButtonsOf(int flags) {
    // Any offset outside 1-5 gives a single OK button.
    switch (flags - MsgBoxGroupBase(flags)) {
        case 1: return {{"确定(&O)", 1}, {"取消(&C)", 2}};
        case 2: return {{"终止(&A)", 3}, {"重试(&R)", 4}, {"忽略(&I)", 5}};
        case 3: return {{"是(&Y)", 6}, {"否(&N)", 7}, {"取消(&C)", 2}};
        case 4: return {{"是(&Y)", 6}, {"否(&N)", 7}};
        case 5: return {{"重试(&R)", 4}, {"取消(&C)", 2}};
        default: return {{"确定(&O)", 1}};
    }
}

ks::ui::MessageIcon ToolkitIconOf(TMsgIcon icon) {
    switch (icon) {
        case TMsgIcon::Information: return ks::ui::MessageIcon::Information;
        case TMsgIcon::Error: return ks::ui::MessageIcon::Error;
        case TMsgIcon::Question: return ks::ui::MessageIcon::Question;
        case TMsgIcon::Warning: return ks::ui::MessageIcon::Warning;
        case TMsgIcon::Application: return ks::ui::MessageIcon::Application;
        // An explicit picture has no toolkit icon.
        case TMsgIcon::Picture: break;
    }
    return ks::ui::MessageIcon::None;
}

std::string MsgBoxButtonName(int result) {
    switch (result) {
        case 1: return "btnOK";
        case 2: return "btnCancel";
        case 3: return "btnAbort";
        case 4: return "btnRetry";
        case 5: return "btnIgnore";
        case 6: return "btnYes";
        case 7: return "btnNo";
        // Other results are named by their number, for example 8 becomes "btn8".
        default: return "btn" + std::to_string(result);
    }
}

TMsgBoxEx::TMsgBoxEx() : TKsBaseForm("MsgBoxEx") {
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setKeyPreview(true);
    setPosition(ks::ui::FormPosition::ScreenCenter);
    setCaption(ks::ui::application().title());
    setClientSize(350, 120);
    // The box is not shown yet, so the active form is the window it is opened from.
    if (ks::ui::Form* active = ks::ui::Form::activeForm()) ownerId_ = active->id();
    textLabel_ = create<ks::ui::Label>("lblText");
    textLabel_->setWordWrap(true);
    detailsMemo_ = create<ks::ui::Memo>("memDetails");
    detailsMemo_->setReadOnly(true);
    detailsMemo_->setVerticalScrollBar(true);
    // The memo stays hidden until Setup gives some details.
    detailsMemo_->setVisible(false);
}

void TMsgBoxEx::Setup(std::string_view text, std::string_view details, std::string_view caption,
                      const TIcon* picture, int flags) {
    text_ = std::string(text);
    details_ = std::string(details);
    std::string oneLine;
    for (char c : caption)
        if (c != '\r' && c != '\n') oneLine += c;
    setCaption(oneLine);
    textLabel_->setCaption(text_);
    detailsMemo_->setText(details_);
    detailsMemo_->setVisible(!details_.empty());

    iconKind_ = MsgBoxIconOf(flags);
    // A nonempty picture overrides the icon chosen from flags.
    if (picture && !picture->Empty()) {
        picture_ = *picture;
        iconKind_ = TMsgIcon::Picture;
    }
    // The form's tag holds the toolkit icon value, None for a picture.
    setTag(static_cast<std::int64_t>(ToolkitIconOf(iconKind_)));
    // Earlier buttons are destroyed, so Setup can be called again on the same box.
    for (ks::ui::Button* b : buttons_) destroyChild(*b);
    buttons_.clear();
    buttonsKind_ = flags - MsgBoxGroupBase(flags);
    for (const TMsgButtonSpec& button : MsgBoxButtonsOf(flags)) {
        auto* b = create<ks::ui::Button>(MsgBoxButtonName(button.Result));
        b->setCaption(button.Caption);
        b->setModalResult(button.Result);
        buttons_.push_back(b);
    }
    // MsgBoxButtonsOf always returns at least one button, so front() exists; the first button is
    // the default.
    buttons_.front()->setDefault(true);
    Layout();
}

void TMsgBoxEx::Layout() {
    const bool withDetails = !details_.empty();
    const int n = static_cast<int>(buttons_.size());
    // For example, three buttons take 3 × 90 − 15 = 255 pixels, with no gap after the last.
    const int buttonsWidth = n * kButtonStep - (kButtonStep - kButtonWidth);
    // The text starts at 15 + 32 + 15 = 62, to the right of the icon.
    const int textLeft = kMargin + kIconSize + kMargin;
    // The text wraps at 1024 − 62 − 30 = 932 pixels.
    const Extent text = measure(text_, font().size, kWorkAreaWidth - textLeft - 2 * kMargin);
    // Text shorter than the icon is centred against it: a 16-pixel text starts at 15 + 8 = 23.
    const int textTop = text.height < kIconSize ? kMargin + (kIconSize - text.height) / 2 : kMargin;
    const int contentBottom = std::max(kMargin + kIconSize, textTop + text.height);

    // The box is at least 400 pixels wide with details and 320 without.
    int width = std::max(withDetails ? 400 : 320, textLeft + text.width + kMargin);
    width = std::max(width, buttonsWidth + 2 * kMargin);

    int buttonTop = contentBottom + kMargin;
    if (withDetails) {
        detailsMemo_->setBounds(kMargin, buttonTop, width - 2 * kMargin, kDetailsHeight);
        buttonTop += kDetailsHeight + kMargin;
    }
    // The space from the button top to the bottom edge is 47 pixels with details and 40 without.
    const int height = buttonTop + (withDetails ? 47 : 40);
    setClientSize(width, height);
    textLabel_->setBounds(textLeft, textTop, text.width, text.height);

    int left = std::max(kMargin, (width - buttonsWidth) / 2);
    // A single button with details goes to the right: width − 90 leaves a 15-pixel margin after
    // its 75-pixel width.
    if (withDetails && n == 1) left = width - kButtonStep;
    for (ks::ui::Button* b : buttons_) {
        b->setBounds(left, buttonTop, kButtonWidth, kButtonHeight);
        left += kButtonStep;
    }
}

std::string TMsgBoxEx::ReportText() const {
    // The separator is as wide, in columns, as the widest line of the text.
    std::size_t cols = 0;
    for (const std::string& line : linesOf(text_)) cols = std::max(cols, columnsOf(line));
    const std::string sep = std::string(cols, '-') + "\r\n";
    std::string buttons;
    for (const ks::ui::Button* b : buttons_) buttons += withoutAccelerator(b->caption()) + "   ";
    // The sections are the caption, the text, the details or "无详细信息", the creation time and the
    // button captions without accelerators.
    return sep + caption() + "\r\n" + sep + text_ + "\r\n" + sep +
           (details_.empty() ? std::string("无详细信息") : details_) + "\r\n" + sep + "消息创建时间：" +
           CreatedAt().toDateTimeText() + "\r\n" + sep + buttons + "\r\n" + sep;
}

int TMsgBoxEx::Execute() {
    // Construction is completed first if it has not run yet.
    if (!Constructed()) AfterConstruction();
    // The report is logged only when the application object exists.
    if (KsAppExists()) KsApp().WriteLog(7, "消息窗口", ReportText(), "对话框");
    // The beep needs a backend; without one the box shows silently.
    if (ks::ui::Backend* backend = ks::ui::Backend::currentOrNull()) backend->beep();
    if (!buttons_.empty()) buttons_.front()->setFocus();
    return showModal();
}

void TMsgBoxEx::doKeyDown(ks::ui::KeyCode& key, ks::ui::ShiftState shift) {
    TKsBaseForm::doKeyDown(key, shift);
    // Plain Escape answers mrCancel whatever the buttons are, and the key is consumed.
    if (key == ks::ui::key::Escape && shift == ks::ui::shift::None) {
        key = ks::ui::key::None;
        setModalResult(ks::ui::mrCancel);
    } else if (key == 'C' && shift == ks::ui::shift::Ctrl) {
        key = ks::ui::key::None;
        ks::ui::Backend& backend = ks::ui::Backend::current();
        backend.beep();
        backend.setClipboardText(detailsMemo_->focused() ? details_ : ReportText());
    }
}

int MsgBoxEx(std::string_view text, std::string_view details, std::string_view caption, const TIcon* picture,
             int flags) {
    auto box = NewForm<TMsgBoxEx>();
    box->Setup(text, details, caption, picture, flags);
    return box->Execute();
}

int MsgBoxDetails(std::string_view text, std::string_view details, std::string_view caption, int flags) {
    return MsgBoxEx(text, details, caption, nullptr, flags);
}

int MsgBox(std::string_view text, std::string_view caption, int flags) {
    return MsgBoxEx(text, {}, caption, nullptr, flags);
}

// The caption is the application title.
int MsgBoxTitle(std::string_view text, int flags) { return MsgBox(text, ks::ui::application().title(), flags); }

void ShowHostError(std::string_view text) {
    // The host shows the message when it is attached; otherwise the module's own box is used with
    // the caption "提示".
    if (KsAppExists() && KsApp().HostAttached())
        KsApp().ShowMessage(text, kMbIconError);
    else
        MsgBox(text, "提示", kMbIconError);
}

}  // namespace ksc
