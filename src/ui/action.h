#pragma once
// Actions: named operations with a caption, a shortcut, a hint and a state
// (visible, enabled, checked) that buttons, tool bars and menus show and run.
#include <functional>
#include <string>
#include <vector>

#include "ui/component.h"
#include "ui/keys.h"

namespace ks::ui {

class ActionList;

// Something shown for an action (a button, a bar item): told when the action's
// presentation changes and when the action goes away.
class ActionClient {
public:
    virtual void actionChanged() = 0;
    virtual void actionDestroyed() = 0;

protected:
    ~ActionClient() = default;
};

// Reports "caption", "hint", "category", "shortCut", "visible", "enabled", "checked",
// "imageIndex".
class Action : public Component {
public:
    Action(Component* owner, std::string name);
    ~Action() override;

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    const std::string& hint() const { return hint_; }
    void setHint(std::string hint);
    const std::string& category() const { return category_; }
    void setCategory(std::string category) { assign(category_, category, "category"); }
    ShortCut shortCut() const { return shortCut_; }
    void setShortCut(ShortCut shortCut);
    void setShortCut(std::string_view text) { setShortCut(ShortCut::parse(text)); }
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool checked() const { return checked_; }
    void setChecked(bool checked);
    int imageIndex() const { return imageIndex_; }
    void setImageIndex(int index);

    // The list that owns the action, or null.
    ActionList* actionList() const;

    // Runs onExecute unless the action is hidden or disabled or has no handler;
    // the list's onExecute comes first and may handle the action itself. Answers
    // whether the action ran.
    bool execute();
    std::function<void(Action&)> onExecute;

    void addClient(ActionClient& client);
    void removeClient(ActionClient& client);

private:
    void notifyClients();

    std::string caption_, hint_, category_;
    ShortCut shortCut_;
    bool visible_ = true;
    bool enabled_ = true;
    bool checked_ = false;
    int imageIndex_ = -1;
    std::vector<ActionClient*> clients_;
};

class ActionList : public Component {
public:
    ActionList(Component* owner, std::string name);

    // Makes an action owned by the list.
    Action* add(std::string name, std::string caption = {}, std::string_view shortCut = {});
    // The actions in order.
    std::vector<Action*> actions() const;
    // The first action with this shortcut, or null.
    Action* findByShortCut(KeyCode key, ShiftState shift) const;
    // Runs the action of a shortcut; answers whether one ran.
    bool handleShortCut(KeyCode key, ShiftState shift);

    // Before any action of the list runs; setting handled stops the action's own
    // handler (the action counts as run).
    std::function<void(Action&, bool& handled)> onExecute;
};

}  // namespace ks::ui
