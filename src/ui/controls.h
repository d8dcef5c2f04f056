#pragma once
// The simple controls: label, button, check box, edit box, memo, combo box, panel
// (also as an overlay), splitter.
#include <functional>
#include <string>
#include <vector>

#include "ui/action.h"
#include "ui/control.h"

namespace ks::ui {

// Reports prop::Caption, prop::Color, "wordWrap", "alignment".
class Label : public Control {
public:
    Label(Component* owner, std::string name);

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on) { assign(wordWrap_, on, "wordWrap"); }
    TextAlign alignment() const { return alignment_; }
    void setAlignment(TextAlign a) { assign(alignment_, a, "alignment"); }

private:
    std::string caption_;
    bool wordWrap_ = false;
    TextAlign alignment_ = TextAlign::Left;
};

// A push button. Clicking it sets the form's modal result to the button's own
// (when not mrNone), then runs onClick, else its action. With isDefault it is
// pressed by Enter, with isCancel by Escape. Bound to an action it shows the
// action's caption, hint, visibility and state. Reports prop::Caption,
// prop::Action, "default", "cancel", "modalResult".
class Button : public Control, public ActionClient {
public:
    Button(Component* owner, std::string name);
    ~Button() override;

    std::string caption() const;
    void setCaption(std::string caption);
    int modalResult() const { return modalResult_; }
    void setModalResult(int result) { assign(modalResult_, result, "modalResult"); }
    bool isDefault() const { return default_; }
    void setDefault(bool on) { assign(default_, on, "default"); }
    bool isCancel() const { return cancel_; }
    void setCancel(bool on) { assign(cancel_, on, "cancel"); }

    Action* action() const { return action_; }
    void setAction(Action* action);
    // Own flags combined with the bound action's.
    bool effectiveVisible() const;
    bool effectiveEnabled() const;

    // As the user clicks it: nothing when it is not showing or not enabled.
    // Answers whether it ran.
    bool click();
    std::function<void(Button&)> onClick;

    bool handleKey(KeyCode key, ShiftState shift) override;  // Enter and Space click
    bool canFocus() const override;

    void actionChanged() override { changed(prop::Action); }
    void actionDestroyed() override;

private:
    std::string caption_;
    int modalResult_ = 0;
    bool default_ = false;
    bool cancel_ = false;
    Action* action_ = nullptr;
};

// Reports prop::Caption, prop::Checked.
class CheckBox : public Control {
public:
    CheckBox(Component* owner, std::string name);

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    bool checked() const { return checked_; }
    // Runs onChange when the state changes (from code too, as the toolkit does).
    void setChecked(bool checked);
    // As the user clicks it: toggles unless hidden, disabled or read-only.
    bool click();
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { assign(readOnly_, on, prop::ReadOnly); }
    std::function<void(CheckBox&)> onChange;

    bool handleKey(KeyCode key, ShiftState shift) override;  // Space toggles

private:
    std::string caption_;
    bool checked_ = false;
    bool readOnly_ = false;
};

// A one-line text box. maxLength (characters, 0 = none) and readOnly bind what
// the user types (typeText); setText from code takes any text. A passwordChar
// masks the display. Reports prop::Text, prop::ReadOnly, "maxLength",
// "passwordChar", "textHint".
class Edit : public Control {
public:
    Edit(Component* owner, std::string name);

    const std::string& text() const { return text_; }
    // Runs onChange when the text changes.
    void setText(std::string text);
    // As the user types a whole new text: refused (false) when read-only or
    // disabled; cut to maxLength characters.
    bool typeText(std::string text);
    // What a person sees: the text, or one passwordChar per character.
    std::string displayText() const;

    int maxLength() const { return maxLength_; }
    void setMaxLength(int chars) { assign(maxLength_, chars, "maxLength"); }
    const std::string& passwordChar() const { return passwordChar_; }  // "" = plain
    void setPasswordChar(std::string ch) { assign(passwordChar_, ch, "passwordChar"); }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { assign(readOnly_, on, prop::ReadOnly); }
    // Grey text shown while the box is empty.
    const std::string& textHint() const { return textHint_; }
    void setTextHint(std::string hint) { assign(textHint_, hint, "textHint"); }

    std::function<void(Edit&)> onChange;

private:
    std::string text_;
    int maxLength_ = 0;
    std::string passwordChar_;
    bool readOnly_ = false;
    std::string textHint_;
};

// A multi-line text box; lines are separated by CR LF in text(). Reports as Edit
// plus "scrollBars".
class Memo : public Edit {
public:
    Memo(Component* owner, std::string name);

    std::vector<std::string> lines() const;
    void setLines(const std::vector<std::string>& lines);
    bool verticalScrollBar() const { return vScroll_; }
    void setVerticalScrollBar(bool on) { assign(vScroll_, on, "scrollBars"); }

    bool handleKey(KeyCode key, ShiftState shift) override;  // keeps Enter

private:
    bool vScroll_ = false;
};

// A list of texts to choose one from (DropDownList), or to type into (DropDown).
// Reports prop::Items, prop::ItemIndex, prop::Text.
class ComboBox : public Control {
public:
    enum class Style { DropDown, DropDownList };
    ComboBox(Component* owner, std::string name);

    Style style() const { return style_; }
    void setStyle(Style style) { assign(style_, style, prop::Style); }
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items);  // keeps the text when still listed
    int itemIndex() const { return itemIndex_; }
    // -1 clears; ks::Error when out of range. Runs onChange when it changes.
    void setItemIndex(int index);
    const std::string& text() const { return text_; }
    // DropDown: any text (the index follows the list); DropDownList: the text must
    // be an item (ks::Error otherwise) or empty.
    void setText(std::string text);

    std::function<void(ComboBox&)> onChange;

private:
    Style style_ = Style::DropDown;
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    std::string text_;
};

// A container with an optional caption; shown above its siblings it serves as an
// overlay (a "please wait" panel). Reports prop::Caption, prop::Color.
class Panel : public Control {
public:
    Panel(Component* owner, std::string name);

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    Color color() const { return color_; }
    void setColor(Color c) { assign(color_, c, "background"); }
    bool overlay() const { return overlay_; }
    // An overlay panel covers its parent's client area, above its siblings.
    void setOverlay(bool on) { assign(overlay_, on, "overlay"); }

private:
    std::string caption_;
    Color color_ = color::Default;
    bool overlay_ = false;
};

// Lets the user resize the control next to it; layout only.
class Splitter : public Control {
public:
    Splitter(Component* owner, std::string name);

    int minSize() const { return minSize_; }
    void setMinSize(int px) { assign(minSize_, px, "minSize"); }

private:
    int minSize_ = 30;
};

}  // namespace ks::ui
