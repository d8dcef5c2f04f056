#include "ui/component.h"

#include <algorithm>

#include "base/error.h"
#include "ui/form.h"

namespace ks::ui {

Component::Component(Component* owner, std::string name)
    : owner_(owner), form_(owner ? owner->form_ : nullptr), name_(std::move(name)) {
    if (form_ && !name_.empty()) form_->registerName(*this);
}

Component::~Component() {
    // Listeners of the component itself and of its form hear it first; a form
    // being destroyed told its own listeners already.
    auto own = listeners_;
    for (ChangeListener* l : own) l->componentDestroying(*this);
    if (form_ && form_ != this && !form_->destroying_) {
        auto formListeners = form_->listeners_;
        for (ChangeListener* l : formListeners) l->componentDestroying(*this);
    }
    destroyChildren();
    if (form_ && form_ != this && !name_.empty()) form_->unregisterName(*this);
}

std::string Component::className() const { return shortTypeName(typeid(*this)); }

void Component::adopt(std::unique_ptr<Component> child) {
    children_.push_back(std::move(child));
    changed(prop::Children);
}

void Component::destroyChild(Component& child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const std::unique_ptr<Component>& c) { return c.get() == &child; });
    if (it == children_.end()) throw Error("Component \"" + child.name() + "\" is not owned by \"" + name_ + "\"");
    // Take it out of the list first, so that nothing finds it while it dies.
    std::unique_ptr<Component> doomed = std::move(*it);
    children_.erase(it);
    doomed.reset();
    changed(prop::Children);
}

void Component::destroyChildren() {
    while (!children_.empty()) {
        std::unique_ptr<Component> doomed = std::move(children_.back());
        children_.pop_back();
        doomed.reset();
    }
}

void Component::subscribe(ChangeListener& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
        listeners_.push_back(&listener);
}

void Component::unsubscribe(ChangeListener& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void Component::endUpdate() {
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        changed(prop::All);
    }
}

void Component::changed(std::string_view property) {
    // A component whose owner is updating reports with its owner, once, at the end.
    for (Component* c = this; c; c = c->owner_) {
        if (c->updateCount_ > 0) {
            c->pendingChange_ = true;
            return;
        }
    }
    // Copies: a listener may subscribe or unsubscribe while it is told.
    if (!listeners_.empty()) {
        auto own = listeners_;
        for (ChangeListener* l : own) l->componentChanged(*this, property);
    }
    if (form_ && form_ != this && !form_->listeners_.empty() && !form_->destroying_) {
        auto formListeners = form_->listeners_;
        for (ChangeListener* l : formListeners) l->componentChanged(*this, property);
    }
}

}  // namespace ks::ui
