/*
 * Actions hold presentation state and notify their registered clients after each change that
 * assign reports. ActionList owns actions as child components and routes shortcuts to them.
 * Running always goes through execute, which checks visibility and enabled state and gives the
 * list's handler the first chance. Clients are raw pointers: a client removes itself, or is told
 * through actionDestroyed when the action goes first.
 */
#include "ui/action.h"

#include <algorithm>

namespace ks::ui {

Action::Action(Component* owner, std::string name) : Component(owner, std::move(name)) {}

Action::~Action() {
    // Copies and clears first, so a client that calls removeClient from actionDestroyed does not
    // alter the vector being walked.
    auto clients = clients_;
    clients_.clear();
    for (ActionClient* c : clients) c->actionDestroyed();
}

void Action::notifyClients() {
    // Walks a copy so that clients may add or remove themselves inside actionChanged.
    auto clients = clients_;
    for (ActionClient* c : clients) c->actionChanged();
}

void Action::setCaption(std::string caption) {
    if (assign(caption_, caption, prop::Caption)) notifyClients();
}
void Action::setHint(std::string hint) {
    if (assign(hint_, hint, prop::Hint)) notifyClients();
}
void Action::setShortCut(ShortCut shortCut) {
    if (assign(shortCut_, shortCut, prop::ShortCut)) notifyClients();
}
void Action::setVisible(bool visible) {
    if (assign(visible_, visible, prop::Visible)) notifyClients();
}
void Action::setEnabled(bool enabled) {
    if (assign(enabled_, enabled, prop::Enabled)) notifyClients();
}
void Action::setChecked(bool checked) {
    if (assign(checked_, checked, prop::Checked)) notifyClients();
}
void Action::setImageIndex(int index) {
    if (assign(imageIndex_, index, "imageIndex")) notifyClients();
}

ActionList* Action::actionList() const { return dynamic_cast<ActionList*>(owner()); }

// When the list's handler sets handled, the action's own handler is skipped. With no own handler
// the answer is false even though the list handler already ran.
bool Action::execute() {
    if (!visible_ || !enabled_) return false;
    if (ActionList* list = actionList(); list && list->onExecute) {
        bool handled = false;
        list->onExecute(*this, handled);
        if (handled) return true;
    }
    if (!onExecute) return false;
    onExecute(*this);
    return true;
}

void Action::addClient(ActionClient& client) {
    // A client added twice is kept once.
    if (std::find(clients_.begin(), clients_.end(), &client) == clients_.end()) clients_.push_back(&client);
}

void Action::removeClient(ActionClient& client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), &client), clients_.end());
}

ActionList::ActionList(Component* owner, std::string name) : Component(owner, std::move(name)) {}

Action* ActionList::add(std::string name, std::string caption, std::string_view shortCut) {
    ShortCut sc = ShortCut::parse(shortCut);  // before creating, so a bad text leaves no action behind
    Action* a = create<Action>(std::move(name));
    a->setCaption(std::move(caption));
    a->setShortCut(sc);
    return a;
}

std::vector<Action*> ActionList::actions() const {
    std::vector<Action*> out;
    // Only direct child components that are Actions, in component order.
    for (std::size_t i = 0; i < componentCount(); ++i)
        if (auto* a = dynamic_cast<Action*>(&component(i))) out.push_back(a);
    return out;
}

Action* ActionList::findByShortCut(KeyCode key, ShiftState shift) const {
    for (Action* a : actions())
        if (a->shortCut().matches(key, shift)) return a;
    return nullptr;
}

bool ActionList::handleShortCut(KeyCode key, ShiftState shift) {
    // Unlike findByShortCut, this keeps looking past a matching action that does not run (hidden,
    // disabled or without a handler), so a later action with the same shortcut can take the key.
    for (Action* a : actions())
        if (a->shortCut().matches(key, shift) && a->execute()) return true;
    return false;
}

}  // namespace ks::ui
