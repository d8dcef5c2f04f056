/*
 * Implements the Control base: the constructor picks the parent container, showing and
 * effectivelyEnabled walk the parent chain, and focus lives only as the form's active control, so
 * setFocus, focused and setVisible all go through the form.
 */
#include "ui/control.h"

#include "ui/form.h"

namespace ks::ui {

Control::Control(Component* owner, std::string name) : Component(owner, std::move(name)) {
    // A control owner becomes the parent; any other owner gives the form itself; a null owner (a
    // form) leaves no parent.
    if (auto* c = dynamic_cast<Control*>(owner))
        parent_ = c;
    else if (owner)
        parent_ = form();
}

Control::~Control() {
    if (Form* f = form(); f && f != this) f->forgetControl(*this);
}

void Control::setVisible(bool visible) {
    // Hiding the focused control first clears the form's active control, so focus never stays on a
    // hidden control.
    if (!visible && form() && form() != this && focused()) form()->setActiveControl(nullptr);
    assign(visible_, visible, prop::Visible);
}

bool Control::showing() const {
    for (const Control* c = this; c; c = c->parent_) {
        if (c == form()) return true;
        if (!c->visible_) return false;
    }
    return true;
}

bool Control::effectivelyEnabled() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

void Control::setParent(Control* parent) {
    if (parent == this) return;
    assign(parent_, parent, prop::Parent);
}

void Control::setBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    changed(prop::Bounds);
}

bool Control::canFocus() const {
    Form* f = form();
    return f && f != this && !f->destroying() && showing() && effectivelyEnabled();
}

bool Control::setFocus() {
    if (!canFocus()) return false;
    form()->setActiveControl(this);
    // Checks the form's active control afterwards instead of assuming the call took effect.
    return form()->activeControl() == this;
}

bool Control::focused() const { return form() && form()->activeControl() == this; }

bool Control::handleKey(KeyCode, ShiftState) { return false; }

}  // namespace ks::ui
