/*
 * Keeps bar items in ItemLinks lists, where null entries are separators, and has each BarItem
 * record every list that links it. Either side can be destroyed first because each destructor
 * tells the other side. An item bound to an Action takes its caption, hint and shortcut from the
 * action where its own are empty, and combines its visible, enabled and checked state with the
 * action's. Clicks and shortcut searches only reach items that are visible and enabled in that
 * combined sense.
 */
#include "ui/bars.h"

#include <algorithm>

#include "ui/form.h"

namespace ks::ui {

// ---- ItemLinks

ItemLinks::~ItemLinks() {
    auto entries = std::move(entries_);
    entries_.clear();
    for (BarItem* item : entries)
        if (item) item->unlinkedBy(*this);
}

void ItemLinks::addItem(BarItem& item, bool beginGroup) {
    // The group separator is added only when the list already has entries, so addItem never starts
    // a list with a separator.
    if (beginGroup && !entries_.empty()) entries_.push_back(nullptr);
    entries_.push_back(&item);
    item.linkedBy(*this);
    linksChanged();
}

void ItemLinks::addSeparator() {
    entries_.push_back(nullptr);
    linksChanged();
}

void ItemLinks::removeItem(BarItem& item) {
    auto before = entries_.size();
    entries_.erase(std::remove(entries_.begin(), entries_.end(), &item), entries_.end());
    // All occurrences go at once, and the item is unlinked and listeners told only when it was
    // actually present.
    if (entries_.size() != before) {
        item.unlinkedBy(*this);
        linksChanged();
    }
}

void ItemLinks::clearItems() {
    auto entries = std::move(entries_);
    entries_.clear();
    for (BarItem* item : entries)
        if (item) item->unlinkedBy(*this);
    linksChanged();
}

// Called from the item's destructor, so it removes the entries without calling back into the item.
void ItemLinks::forget(BarItem& item) {
    entries_.erase(std::remove(entries_.begin(), entries_.end(), &item), entries_.end());
    linksChanged();
}

std::vector<BarItem*> ItemLinks::items() const {
    std::vector<BarItem*> out;
    for (BarItem* item : entries_)
        if (item) out.push_back(item);
    return out;
}

// Separators collapse and appear only between visible captions. For entries [A, null, hidden B,
// null, C] the result is "A", "-", "C"; a leading or trailing separator gives no "-".
std::vector<std::string> ItemLinks::visibleCaptions() const {
    std::vector<std::string> out;
    bool pendingSeparator = false;
    for (BarItem* item : entries_) {
        if (!item) {
            pendingSeparator = !out.empty();
            continue;
        }
        if (!item->visible()) continue;
        if (pendingSeparator) out.push_back("-");
        pendingSeparator = false;
        out.push_back(item->caption());
    }
    return out;
}

// ---- BarItem

BarItem::BarItem(Component* owner, std::string name, BarItemKind kind)
    : Component(owner, std::move(name)), kind_(kind) {}

BarItem::~BarItem() {
    // Releases the action first, then tells every linking list to forget the item. The copy is
    // cleared before the calls, so nothing touches the set being walked.
    if (action_) action_->removeClient(*this);
    auto lists = linkedBy_;
    linkedBy_.clear();
    for (ItemLinks* l : lists) l->forget(*this);
}

void BarItem::linkedBy(ItemLinks& list) {
    if (std::find(linkedBy_.begin(), linkedBy_.end(), &list) == linkedBy_.end()) linkedBy_.push_back(&list);
}

void BarItem::unlinkedBy(ItemLinks& list) {
    linkedBy_.erase(std::remove(linkedBy_.begin(), linkedBy_.end(), &list), linkedBy_.end());
}

void BarItem::setAction(Action* action) {
    // Setting the same action again does nothing and reports no change.
    if (action == action_) return;
    if (action_) action_->removeClient(*this);
    action_ = action;
    if (action_) action_->addClient(*this);
    changed(prop::Action);
}

// The item's own non-empty value wins, and an empty one falls back to the action. Visible and
// enabled need both item and action to agree, while checked needs only one.
std::string BarItem::caption() const { return !caption_.empty() || !action_ ? caption_ : action_->caption(); }
void BarItem::setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
std::string BarItem::hint() const { return !hint_.empty() || !action_ ? hint_ : action_->hint(); }
void BarItem::setHint(std::string hint) { assign(hint_, hint, prop::Hint); }
ShortCut BarItem::shortCut() const { return !shortCut_.empty() || !action_ ? shortCut_ : action_->shortCut(); }
void BarItem::setShortCut(ShortCut shortCut) { assign(shortCut_, shortCut, prop::ShortCut); }
bool BarItem::visible() const { return visible_ && (!action_ || action_->visible()); }
void BarItem::setVisible(bool visible) { assign(visible_, visible, prop::Visible); }
bool BarItem::enabled() const { return enabled_ && (!action_ || action_->enabled()); }
void BarItem::setEnabled(bool enabled) { assign(enabled_, enabled, prop::Enabled); }
bool BarItem::checked() const { return checked_ || (action_ && action_->checked()); }
void BarItem::setChecked(bool checked) { assign(checked_, checked, prop::Checked); }

// The form's onItemClick fires first, even when neither onClick nor an action then runs. onClick
// takes precedence over the action, and only the action's outcome can make the answer false.
bool BarItem::click() {
    if (!visible() || !enabled()) return false;
    if (Form* f = form(); f && f->onItemClick) f->onItemClick(*f, *this);
    if (onClick) {
        onClick(*this);
        return true;
    }
    if (action_) return action_->execute();
    return false;
}

void BarItem::actionChanged() { changed(prop::Action); }

// The action is already going away, so the pointer is dropped without calling removeClient on it.
void BarItem::actionDestroyed() {
    action_ = nullptr;
    changed(prop::Action);
}

// ---- ToolBar, PopupMenu

ToolBar::ToolBar(Component* owner, std::string name) : Control(owner, std::move(name)) {}

PopupMenu::PopupMenu(Component* owner, std::string name) : Component(owner, std::move(name)) {}

void PopupMenu::popup() {
    if (onPopup) onPopup(*this);
    changed("popup");
}

// Searches depth-first into submenus and returns the first match. Hidden or disabled items are
// skipped along with everything under a hidden or disabled submenu, and a submenu's own shortcut
// is never matched.
BarItem* findItemByShortCut(const ItemLinks& links, KeyCode key, ShiftState shift) {
    for (BarItem* item : links.items()) {
        if (!item->visible() || !item->enabled()) continue;
        if (item->kind() == BarItemKind::SubMenu) {
            if (BarItem* inner = findItemByShortCut(*item, key, shift)) return inner;
        } else if (item->shortCut().matches(key, shift)) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace ks::ui
