/*
 * Keeps a process-wide registry of forms keyed by ever-growing ids, tracks which form is active,
 * and drives each form through showing, activation, closing, deferred release and a modal loop.
 * Each lifecycle step calls a virtual do* hook whose default runs the matching on* handler. A form
 * also indexes its components by case-insensitive name, moves focus among its controls and routes
 * keys. Pending releases and modal bookkeeping store ids rather than pointers, so a form destroyed
 * in the meantime is simply not found by byId.
 */
#include "ui/form.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/text_codec.h"
#include "ui/action.h"
#include "ui/application.h"
#include "ui/backend.h"
#include "ui/bars.h"
#include "ui/controls.h"

namespace ks::ui {
namespace {

// Ids start at 1 and only grow, so 0 can mean no form in g_activeId and previousActiveId_.
int g_nextId = 1;
int g_activeId = 0;

// The map is ordered by id, so allForms lists forms oldest first.
std::map<int, Form*>& forms() {
    static std::map<int, Form*> all;
    return all;
}

}  // namespace

// Falls back to the mangled name when demangling fails. "ks::ui::Button" gives "Button"; for
// "std::vector<ks::ui::Button>" the search for "::" stops at "<", giving "vector<ks::ui::Button>".
std::string shortTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string full = (status == 0 && demangled) ? demangled.get() : type.name();
    // Drop the namespaces of the outer name; template arguments stay as they are.
    std::size_t end = full.find('<');
    if (end == std::string::npos) end = full.size();
    std::size_t sep = full.rfind("::", end);
    return sep == std::string::npos ? full : full.substr(sep + 2);
}

// The string_view overloads together with is_transparent let names_.find take a string_view
// without building a std::string.
bool Form::NameLess::operator()(const std::string& a, const std::string& b) const { return ks::compareIgnoreCase(a, b) < 0; }
bool Form::NameLess::operator()(std::string_view a, const std::string& b) const { return ks::compareIgnoreCase(a, b) < 0; }
bool Form::NameLess::operator()(const std::string& a, std::string_view b) const { return ks::compareIgnoreCase(a, b) < 0; }

Form::Form(std::string name) : Control(nullptr, std::move(name)), id_(g_nextId++) {
    form_ = this;
    initVisible(false);
    forms()[id_] = this;
}

Form::~Form() {
    // Set first, so activate and keyDown refuse to act while the form is being torn down.
    destroying_ = true;
    if (onDestroy) {
        auto handler = onDestroy;
        application().run([&] { handler(*this); });
    }
    if (g_activeId == id_) g_activeId = 0;
    if (visible())
        if (Backend* b = Backend::currentOrNull()) b->hideForm(*this);
    // Listeners are copied and cleared before they are told, so one that unregisters during
    // componentDestroying cannot disturb the loop.
    auto listeners = listeners_;
    listeners_.clear();
    for (ChangeListener* l : listeners) l->componentDestroying(*this);
    activeControl_ = nullptr;
    destroyChildren();
    // Erased last, so byId still finds the form while its children are destroyed.
    forms().erase(id_);
}

std::vector<Form*> Form::allForms() {
    std::vector<Form*> out;
    for (const auto& [id, form] : forms()) out.push_back(form);
    return out;
}

bool Form::anyModal() {
    for (const auto& [id, form] : forms())
        if (form->isModal()) return true;
    return false;
}

Form* Form::byId(int id) {
    auto it = forms().find(id);
    return it == forms().end() ? nullptr : it->second;
}

Form* Form::activeForm() { return g_activeId ? byId(g_activeId) : nullptr; }

void Form::setClientSize(int width, int height) {
    if (width == clientWidth_ && height == clientHeight_) return;
    clientWidth_ = width;
    clientHeight_ = height;
    changed("clientSize");
}

void Form::setFont(const ui::Font& font) {
    if (font == font_) return;
    font_ = font;
    changed(prop::Font);
    fontChanged();
}

// ---- names

void Form::registerName(Component& component) {
    auto [it, inserted] = names_.emplace(component.name(), &component);
    if (!inserted)
        throw Error("A component named \"" + component.name() + "\" already exists on form \"" + name() + "\"");
}

void Form::unregisterName(Component& component) {
    auto it = names_.find(component.name());
    // Erases only an entry that points to this component, so another component holding the same
    // name stays registered.
    if (it != names_.end() && it->second == &component) names_.erase(it);
}

Component* Form::findComponent(std::string_view name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : it->second;
}

void Form::throwNotFound(std::string_view name) const {
    throw Error("Component \"" + std::string(name) + "\" not found on form " + className() +
                (this->name().empty() ? "" : " \"" + this->name() + "\""));
}

void Form::throwWrongClass(const Component& c, const std::type_info& wanted) const {
    throw Error("Component \"" + c.name() + "\" on form " + className() + " is a " + c.className() + ", not a " +
                shortTypeName(wanted));
}

// ---- focus

void Form::forgetControl(Control& control) {
    if (activeControl_ == &control) activeControl_ = nullptr;
}

void Form::setActiveControl(Control* control) {
    if (control == activeControl_) return;
    // activeControl_ changes before onExit runs, and onEnter runs only if onExit did not move the
    // focus elsewhere.
    Control* old = activeControl_;
    activeControl_ = control;
    if (old && old->onExit) old->onExit(*old);
    if (control && activeControl_ == control && control->onEnter) control->onEnter(*control);
    changed(prop::Focus);
}

bool Form::selectNext(bool forward) {
    std::vector<Control*> order;
    for (Control* c : componentsOf<Control>())
        if (c->tabStop() && c->canFocus()) order.push_back(c);
    if (order.empty()) return false;
    // With no current focus, forward starts at the first control and backward at the last. With
    // three controls and focus on the first, going back gives (0 + 3 - 1) % 3 = 2, the last.
    auto it = std::find(order.begin(), order.end(), activeControl_);
    std::size_t next;
    if (it == order.end())
        next = forward ? 0 : order.size() - 1;
    else {
        std::size_t at = static_cast<std::size_t>(it - order.begin());
        next = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
    }
    return order[next]->setFocus();
}

// ---- showing and activation

void Form::setVisible(bool visible) {
    if (visible == this->visible()) return;
    if (visible) {
        // Fetched before any state changes, so if it throws the form stays hidden.
        Backend& backend = Backend::current();
        Control::setVisible(true);
        if (!shownOnce_) {
            shownOnce_ = true;
            doFirstShow();
        }
        doShow();
        backend.showForm(*this);
    } else {
        Control::setVisible(false);
        deactivateSelf();
        doHide();
        if (Backend* b = Backend::currentOrNull()) b->hideForm(*this);
    }
}

void Form::show() {
    setVisible(true);
    activate();
}

void Form::activate() {
    if (destroying_ || !visible()) return;
    Form* previous = activeForm();
    if (previous == this) return;
    // The previous form is deactivated before this one becomes active; doFirstActivate runs once,
    // before the first doActivate.
    if (previous) previous->deactivateSelf();
    g_activeId = id_;
    if (!activatedOnce_) {
        activatedOnce_ = true;
        doFirstActivate();
    }
    doActivate();
}

void Form::deactivateSelf() {
    if (g_activeId != id_) return;
    g_activeId = 0;
    doDeactivate();
}

void Form::doFirstShow() {
    if (onFirstShow) onFirstShow(*this);
}
void Form::doShow() {
    if (onShow) onShow(*this);
}
void Form::doHide() {
    if (onHide) onHide(*this);
}
void Form::doActivate() {
    if (onActivate) onActivate(*this);
}
void Form::doDeactivate() {
    if (onDeactivate) onDeactivate(*this);
}
bool Form::closeQuery() {
    bool canClose = true;
    if (onCloseQuery) onCloseQuery(*this, canClose);
    return canClose;
}
void Form::doClose(CloseAction& action) {
    if (onClose) onClose(*this, action);
}
void Form::doKeyDown(KeyCode& key, ShiftState shift) {
    if (onKeyDown) onKeyDown(*this, key, shift);
}

// ---- closing

bool Form::close() {
    // The modal loop in showModal sees mrCancel and runs closeModal.
    if (modal_) {
        setModalResult(mrCancel);
        return true;
    }
    if (!closeQuery()) return false;
    CloseAction action = CloseAction::Hide;
    doClose(action);
    switch (action) {
        case CloseAction::None:
            return false;
        case CloseAction::Hide:
            hide();
            break;
        case CloseAction::Minimize:
            setWindowState(WindowState::Minimized);
            break;
        case CloseAction::Free:
            release();
            break;
    }
    return true;
}

void Form::release() {
    // A second call made before the posted task runs does nothing.
    if (releasePending_) return;
    releasePending_ = true;
    const int id = id_;
    Backend::current().post([id] {
        Form* f = Form::byId(id);
        if (!f) return;
        // Cleared before the handler runs, so a form that survives can be released again. The
        // handler is copied because deleting the form destroys onRelease during the call.
        f->releasePending_ = false;
        if (f->visible() && !f->modal_) f->hide();
        if (f->onRelease) {
            auto handler = f->onRelease;
            handler(*f);
        }
    });
}

// ---- modal showing

void Form::enterModal() {
    if (visible() || modal_) throw Error("Cannot make a visible window modal (" + className() + ")");
    // Reached before modal_ is set, so if it throws the form is left unchanged.
    Backend::current();
    Form* previous = activeForm();
    previousActiveId_ = previous ? previous->id_ : 0;
    modal_ = true;
    setModalResult(mrNone);
    try {
        setVisible(true);
        activate();
    } catch (...) {
        if (visible()) setVisible(false);
        modal_ = false;
        throw;
    }
}

void Form::closeModal() {
    try {
        // Starts as None, so a refused close query resets the result to mrNone and the loop keeps
        // running; Hide and Minimize keep the result and end the loop, and Free also posts a
        // release.
        CloseAction action = CloseAction::None;
        if (closeQuery()) {
            action = CloseAction::Hide;
            doClose(action);
        }
        if (action == CloseAction::None)
            setModalResult(mrNone);
        else if (action == CloseAction::Free)
            release();
    } catch (const std::exception& e) {
        setModalResult(mrNone);
        application().handleException(e);
    }
}

void Form::leaveModal() {
    deactivateSelf();
    if (visible()) setVisible(false);
    modal_ = false;
    if (Form* previous = byId(previousActiveId_); previous && previous->visible()) previous->activate();
    previousActiveId_ = 0;
}

int Form::showModal() {
    enterModal();
    try {
        // Each pass handles one backend message; a result set by close, a button or a handler ends
        // the loop unless closeModal puts it back to mrNone.
        do {
            Backend::current().handleModalMessage(*this);
            if (modalResult_ != mrNone) closeModal();
        } while (modalResult_ == mrNone);
    } catch (...) {
        // leaveModal runs on the error path too, so the form is not left visible and modal after
        // an exception.
        leaveModal();
        throw;
    }
    leaveModal();
    return modalResult_;
}

// ---- keys

bool Form::dispatchShortCut(KeyCode key, ShiftState shift) {
    // Actions are tried before bar items, and a match whose execute or click answers false lets
    // the search go on.
    for (Action* a : componentsOf<Action>())
        if (a->shortCut().matches(key, shift) && a->execute()) return true;
    for (BarItem* item : componentsOf<BarItem>())
        if (item->ownShortCut().matches(key, shift) && item->click()) return true;
    return false;
}

bool Form::keyDown(KeyCode key, ShiftState shift) {
    if (destroying_ || key == key::None) return false;
    if (dispatchShortCut(key, shift)) return true;
    if (keyPreview_) {
        // doKeyDown takes the key by reference: setting it to key::None swallows it, and any other
        // change passes the new key on to the focused control and the buttons.
        doKeyDown(key, shift);
        if (key == key::None) return true;
    }
    if (activeControl_ && activeControl_->handleKey(key, shift)) return true;
    // Only unshifted Enter and Escape look for buttons; the first default or cancel button, in
    // component order, whose click succeeds takes the key.
    if ((key == key::Enter || key == key::Escape) && shift == shift::None) {
        for (Button* b : componentsOf<Button>()) {
            bool wanted = key == key::Enter ? b->isDefault() : b->isCancel();
            if (wanted && b->click()) return true;
        }
    }
    return false;
}

}  // namespace ks::ui
