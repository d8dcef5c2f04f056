#pragma once
// Control: a component that sits somewhere on a form: visible, enabled, a hint,
// a place in a parent container, bounds, focus and key handling.
#include <functional>
#include <string>

#include "ui/component.h"
#include "ui/graphics.h"
#include "ui/keys.h"

namespace ks::ui {

class PopupMenu;

class Control : public Component {
public:
    // The parent container defaults to the owner when that is a control (a form,
    // a panel, a page), else to the owner's form.
    Control(Component* owner, std::string name);
    ~Control() override;

    bool visible() const { return visible_; }
    virtual void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { assign(enabled_, enabled, prop::Enabled); }
    // Visible itself and every parent up to the form (the form's own visibility
    // is not asked: a control on a hidden form still "shows" within it).
    bool showing() const;
    // Enabled itself and every parent.
    bool effectivelyEnabled() const;

    const std::string& hint() const { return hint_; }
    void setHint(std::string hint) { assign(hint_, hint, prop::Hint); }

    Control* parent() const { return parent_; }
    void setParent(Control* parent);

    Align align() const { return align_; }
    void setAlign(Align align) { assign(align_, align, prop::Align); }
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void setBounds(int left, int top, int width, int height);
    void setWidth(int width) { setBounds(left_, top_, width, height_); }
    void setHeight(int height) { setBounds(left_, top_, width_, height); }

    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { assign(textColor_, color, prop::Color); }

    PopupMenu* popupMenu() const { return popupMenu_; }
    void setPopupMenu(PopupMenu* menu) { assign(popupMenu_, menu, "popupMenu"); }

    // Focus. A control can take the focus when it is showing and enabled and its
    // form is not being destroyed; setFocus answers whether it did.
    virtual bool canFocus() const;
    bool setFocus();
    bool focused() const;

    // Whether Tab stops at this control (input controls say yes).
    bool tabStop() const { return tabStop_; }
    void setTabStop(bool on) { tabStop_ = on; }

    // A key pressed while this control has the focus (after the form's shortcuts
    // and key preview). Answers whether the control used it.
    virtual bool handleKey(KeyCode key, ShiftState shift);

    std::function<void(Control&)> onEnter;  // took the focus
    std::function<void(Control&)> onExit;   // lost the focus

protected:
    // Sets the initial visibility without reporting it (forms start hidden).
    void initVisible(bool visible) { visible_ = visible; }

private:
    bool visible_ = true;
    bool tabStop_ = false;
    bool enabled_ = true;
    std::string hint_;
    Control* parent_ = nullptr;
    Align align_ = Align::None;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    Color textColor_ = color::Default;
    PopupMenu* popupMenu_ = nullptr;
};

}  // namespace ks::ui
