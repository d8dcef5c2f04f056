#pragma once
// Tool bars and menus: ordered lists of bar items, each usually bound to an
// action. A bar item shows its action's caption, hint and state unless it has its
// own caption or hint; it is visible and enabled only when both it and its action
// are.
#include <functional>
#include <string>
#include <vector>

#include "ui/action.h"
#include "ui/control.h"

namespace ks::ui {

class BarItem;

// An ordered list of bar items and separators (a tool bar, a popup menu, a sub
// menu). The list does not own the items; an item leaves every list it is in
// when it is freed.
class ItemLinks {
public:
    ItemLinks(const ItemLinks&) = delete;
    ItemLinks& operator=(const ItemLinks&) = delete;

    // Appends an item; `beginGroup` puts a separator before it (unless it is first).
    void addItem(BarItem& item, bool beginGroup = false);
    void addSeparator();
    void removeItem(BarItem& item);
    void clearItems();

    // The entries in order; a null entry is a separator.
    const std::vector<BarItem*>& entries() const { return entries_; }
    // The items in order, without separators.
    std::vector<BarItem*> items() const;
    // The captions of the items a person sees, in order, separators as "-"
    // (hidden items and separators with nothing visible on either side omitted).
    std::vector<std::string> visibleCaptions() const;

protected:
    ItemLinks() = default;
    ~ItemLinks();
    virtual void linksChanged() = 0;

private:
    friend class BarItem;
    void forget(BarItem& item);
    std::vector<BarItem*> entries_;
};

enum class BarItemKind {
    Button,   // runs its action or onClick
    SubMenu,  // opens its own list of items
};

// Reports "caption", "hint", "visible", "enabled", "shortCut", "checked", "action"
// (the bound action changed), prop::Items (its sub items changed).
class BarItem : public Component, public ActionClient, public ItemLinks {
public:
    BarItem(Component* owner, std::string name, BarItemKind kind = BarItemKind::Button);
    ~BarItem() override;

    BarItemKind kind() const { return kind_; }

    Action* action() const { return action_; }
    void setAction(Action* action);

    // Effective presentation: own caption/hint when set, else the action's.
    std::string caption() const;
    void setCaption(std::string caption);
    std::string hint() const;
    void setHint(std::string hint);
    ShortCut shortCut() const;  // own shortcut when set, else the action's
    ShortCut ownShortCut() const { return shortCut_; }
    void setShortCut(ShortCut shortCut);
    void setShortCut(std::string_view text) { setShortCut(ShortCut::parse(text)); }
    bool visible() const;  // own flag and the action's
    void setVisible(bool visible);
    bool enabled() const;
    void setEnabled(bool enabled);
    bool checked() const;
    void setChecked(bool checked);

    // As the user clicks it: nothing when hidden or disabled; otherwise the form's
    // onItemClick, then onClick when set, else the action. Answers whether it ran.
    bool click();
    std::function<void(BarItem&)> onClick;

    void actionChanged() override;
    void actionDestroyed() override;

protected:
    void linksChanged() override { changed(prop::Items); }

private:
    friend class ItemLinks;
    void linkedBy(ItemLinks& list);
    void unlinkedBy(ItemLinks& list);

    BarItemKind kind_;
    Action* action_ = nullptr;
    std::string caption_, hint_;
    ShortCut shortCut_;
    bool visible_ = true;
    bool enabled_ = true;
    bool checked_ = false;
    std::vector<ItemLinks*> linkedBy_;
};

// A docked bar of items. Reports prop::Items.
class ToolBar : public Control, public ItemLinks {
public:
    ToolBar(Component* owner, std::string name);

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    bool allowUndock() const { return allowUndock_; }
    void setAllowUndock(bool allow) { assign(allowUndock_, allow, "allowUndock"); }

protected:
    void linksChanged() override { changed(prop::Items); }

private:
    std::string caption_;
    bool allowUndock_ = true;
};

// A context menu. popup() runs onPopup (where screens enable their items) and
// asks the renderer to show it. Reports prop::Items and "popup".
class PopupMenu : public Component, public ItemLinks {
public:
    PopupMenu(Component* owner, std::string name);

    void popup();
    std::function<void(PopupMenu&)> onPopup;

protected:
    void linksChanged() override { changed(prop::Items); }
};

// Finds the visible, enabled item with this shortcut in a list (sub menus
// included), or null.
BarItem* findItemByShortCut(const ItemLinks& links, KeyCode key, ShiftState shift);

}  // namespace ks::ui
