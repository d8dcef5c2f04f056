/*
 * Implements the simple controls. The user entry points (click, handleKey, typeText) check
 * showing, enabled and read-only state, then go through the same setters code uses, so onChange
 * and change reports fire alike for both. Button combines its own flags and caption with its bound
 * action's, and ComboBox keeps itemIndex and text in step with its item list.
 */
#include "ui/controls.h"

#include <algorithm>

#include "base/error.h"
#include "ui/form.h"
#include "ui/utf8_chars.h"

namespace ks::ui {

// ---- Label

Label::Label(Component* owner, std::string name) : Control(owner, std::move(name)) {}

// ---- Button

Button::Button(Component* owner, std::string name) : Control(owner, std::move(name)) { setTabStop(true); }

// Leaves the action's client list so the action keeps no pointer to a freed button.
Button::~Button() {
    if (action_) action_->removeClient(*this);
}

// An own caption wins; an empty one falls back to the bound action's caption, or stays empty
// without an action.
std::string Button::caption() const { return !caption_.empty() || !action_ ? caption_ : action_->caption(); }
void Button::setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }

void Button::setAction(Action* action) {
    // The same action again does nothing, so the button is never added twice to the action's
    // client list.
    if (action == action_) return;
    if (action_) action_->removeClient(*this);
    action_ = action;
    if (action_) action_->addClient(*this);
    changed(prop::Action);
}

// The action is already going away, so the pointer is just dropped without calling removeClient.
void Button::actionDestroyed() {
    action_ = nullptr;
    changed(prop::Action);
}

bool Button::effectiveVisible() const { return visible() && (!action_ || action_->visible()); }
bool Button::effectiveEnabled() const { return enabled() && (!action_ || action_->enabled()); }

bool Button::canFocus() const { return Control::canFocus() && effectiveVisible() && effectiveEnabled(); }

bool Button::click() {
    // Refused unless the parent chain is showing and enabled and both the button and its bound
    // action allow it.
    if (!showing() || !effectiveVisible() || !effectivelyEnabled() || !effectiveEnabled()) return false;
    // The form's modal result is set before onClick runs, so the handler already sees it.
    if (modalResult_ != mrNone)
        if (Form* f = form()) f->setModalResult(modalResult_);
    if (onClick)
        onClick(*this);
    else if (action_)
        action_->execute();
    return true;
}

bool Button::handleKey(KeyCode key, ShiftState shift) {
    if ((key == key::Enter || key == key::Space) && shift == shift::None) return click();
    return false;
}

// ---- CheckBox

CheckBox::CheckBox(Component* owner, std::string name) : Control(owner, std::move(name)) { setTabStop(true); }

void CheckBox::setChecked(bool checked) {
    // assign reports only a real change, so setting the current state again runs no onChange.
    if (assign(checked_, checked, prop::Checked) && onChange) onChange(*this);
}

bool CheckBox::click() {
    if (!showing() || !effectivelyEnabled() || readOnly_) return false;
    setChecked(!checked_);
    return true;
}

bool CheckBox::handleKey(KeyCode key, ShiftState shift) {
    if (key == key::Space && shift == shift::None) return click();
    return false;
}

// ---- Edit

Edit::Edit(Component* owner, std::string name) : Control(owner, std::move(name)) { setTabStop(true); }

void Edit::setText(std::string text) {
    if (assign(text_, text, prop::Text) && onChange) onChange(*this);
}

bool Edit::typeText(std::string text) {
    if (readOnly_ || !effectivelyEnabled()) return false;
    // maxLength counts characters, not bytes: with maxLength 3, typing "héllo" keeps "hél".
    if (maxLength_ > 0) text = utf8Left(text, static_cast<std::size_t>(maxLength_));
    setText(std::move(text));
    return true;
}

std::string Edit::displayText() const {
    if (passwordChar_.empty()) return text_;
    std::string out;
    // One mask string per character: "abc" with passwordChar "*" shows "***".
    for (std::size_t i = utf8Length(text_); i > 0; --i) out += passwordChar_;
    return out;
}

// ---- Memo

Memo::Memo(Component* owner, std::string name) : Edit(owner, std::move(name)) {}

std::vector<std::string> Memo::lines() const {
    std::vector<std::string> out;
    const std::string& t = text();
    // Empty text gives no lines rather than one empty line.
    if (t.empty()) return out;
    std::size_t start = 0;
    while (true) {
        std::size_t lf = t.find('\n', start);
        std::size_t end = lf == std::string::npos ? t.size() : lf;
        // A CR just before the LF is dropped, so CR LF and bare LF both split: "a\r\nb\n" gives
        // "a" and "b".
        std::size_t stop = (end > start && t[end - 1] == '\r') ? end - 1 : end;
        out.push_back(t.substr(start, stop - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
        if (start == t.size()) break;  // a final line break ends the last line
    }
    return out;
}

void Memo::setLines(const std::vector<std::string>& lines) {
    std::string t;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // CR LF goes between lines only, none after the last.
        if (i) t += "\r\n";
        t += lines[i];
    }
    setText(std::move(t));
}

bool Memo::handleKey(KeyCode key, ShiftState shift) {
    // Enter makes a new line here instead of pressing the default button.
    if (key == key::Enter && shift == shift::None && !readOnly()) {
        // Goes through typeText, so maxLength and the enabled check still apply; the key counts as
        // used even when typeText refuses it.
        typeText(text() + "\r\n");
        return true;
    }
    return false;
}

// ---- ComboBox

ComboBox::ComboBox(Component* owner, std::string name) : Control(owner, std::move(name)) { setTabStop(true); }

void ComboBox::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    changed(prop::Items);
    // The current text is looked up in the new list; an empty text never counts as a match.
    auto it = std::find(items_.begin(), items_.end(), text_);
    int index = (it == items_.end() || text_.empty()) ? -1 : static_cast<int>(it - items_.begin());
    // A DropDownList cannot keep a text that is no longer listed: text "b" with new items
    // {"a","c"} clears the text and sets itemIndex to -1.
    if (style_ == Style::DropDownList && index < 0 && !text_.empty()) {
        text_.clear();
        changed(prop::Text);
    }
    // onChange runs only when itemIndex actually moves.
    if (assign(itemIndex_, index, prop::ItemIndex) && onChange) onChange(*this);
}

void ComboBox::setItemIndex(int index) {
    // -1 is the only negative index allowed; it clears the text.
    if (index < -1 || index >= static_cast<int>(items_.size()))
        throw Error("Item index " + std::to_string(index) + " out of range in " + name());
    if (index == itemIndex_) return;
    itemIndex_ = index;
    text_ = index < 0 ? std::string() : items_[static_cast<std::size_t>(index)];
    changed(prop::ItemIndex);
    changed(prop::Text);
    if (onChange) onChange(*this);
}

void ComboBox::setText(std::string text) {
    auto it = std::find(items_.begin(), items_.end(), text);
    // The index follows the text: in DropDown style, text "x" not in the list gives itemIndex -1.
    int index = (it == items_.end() || text.empty()) ? -1 : static_cast<int>(it - items_.begin());
    if (style_ == Style::DropDownList && index < 0 && !text.empty())
        throw Error("\"" + text + "\" is not an item of " + name());
    if (text == text_ && index == itemIndex_) return;
    text_ = std::move(text);
    itemIndex_ = index;
    changed(prop::Text);
    changed(prop::ItemIndex);
    if (onChange) onChange(*this);
}

// ---- Panel, Splitter

Panel::Panel(Component* owner, std::string name) : Control(owner, std::move(name)) {}

Splitter::Splitter(Component* owner, std::string name) : Control(owner, std::move(name)) {}

}  // namespace ks::ui
