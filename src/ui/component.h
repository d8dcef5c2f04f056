#pragma once
// Component: the base of everything a form is built from. A component has a name
// (unique within its form, found by name), an owner that frees it, a tag, and
// change notification: a renderer subscribes a ChangeListener and learns which
// property of which component changed. Changes made by a renderer go back through
// the ordinary setters, so model and view stay one.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ks::ui {

class Component;
class Form;

// Property names reported by change events. A component reports the names its
// class documents; All means "anything may have changed: refresh everything".
namespace prop {
inline constexpr std::string_view All = "*";
inline constexpr std::string_view Children = "children";  // a child was added or removed
inline constexpr std::string_view Tag = "tag";
inline constexpr std::string_view Caption = "caption";
inline constexpr std::string_view Text = "text";
inline constexpr std::string_view Hint = "hint";
inline constexpr std::string_view Visible = "visible";
inline constexpr std::string_view Enabled = "enabled";
inline constexpr std::string_view Checked = "checked";
inline constexpr std::string_view ReadOnly = "readOnly";
inline constexpr std::string_view Bounds = "bounds";
inline constexpr std::string_view Align = "align";
inline constexpr std::string_view Parent = "parent";
inline constexpr std::string_view Color = "color";
inline constexpr std::string_view Font = "font";
inline constexpr std::string_view Focus = "focus";
inline constexpr std::string_view Value = "value";
inline constexpr std::string_view Items = "items";
inline constexpr std::string_view ItemIndex = "itemIndex";
inline constexpr std::string_view Style = "style";
inline constexpr std::string_view Action = "action";
inline constexpr std::string_view ShortCut = "shortCut";
inline constexpr std::string_view Error = "error";
}  // namespace prop

class ChangeListener {
public:
    virtual ~ChangeListener() = default;
    // `property` is one of prop:: or a name the component's class documents.
    virtual void componentChanged(Component& component, std::string_view property) = 0;
    // Sent from the component's destructor, before its children are freed. Only
    // the Component part of the object may be used by then.
    virtual void componentDestroying(Component& component) { (void)component; }
};

class Component {
public:
    // `owner` frees the component; it is null only for a form. A non-empty name
    // must be unique within the form (ks::Error otherwise) and is found with
    // Form::find. Components are normally made with owner->create<T>(name, ...).
    explicit Component(Component* owner, std::string name = {});
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    const std::string& name() const { return name_; }
    // The class name without namespaces ("Button", "Tfrm_SAD1"), as logs and saved
    // layouts use it.
    virtual std::string className() const;

    Component* owner() const { return owner_; }
    Form* form() const { return form_; }

    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { assign(tag_, tag, prop::Tag); }

    // Makes a component owned by this one: T(this, name, args...).
    template <class T, class... Args>
    T* create(std::string name, Args&&... args) {
        auto owned = std::make_unique<T>(this, std::move(name), std::forward<Args>(args)...);
        T* raw = owned.get();
        adopt(std::move(owned));
        return raw;
    }
    // Frees an owned component now.
    void destroyChild(Component& child);
    // Owned components in creation order.
    std::size_t componentCount() const { return children_.size(); }
    Component& component(std::size_t index) const { return *children_.at(index); }

    void subscribe(ChangeListener& listener);
    void unsubscribe(ChangeListener& listener);

    // Between beginUpdate and the matching endUpdate the component and the
    // components it owns report nothing; the last endUpdate reports prop::All on
    // this component once when anything changed meanwhile.
    void beginUpdate() { ++updateCount_; }
    void endUpdate();
    bool updating() const { return updateCount_ > 0; }

protected:
    // Reports a change to this component's listeners and to those of its form.
    void changed(std::string_view property);
    template <class T>
    bool assign(T& field, const T& value, std::string_view property) {
        if (field == value) return false;
        field = value;
        changed(property);
        return true;
    }
    void destroyChildren();

private:
    void adopt(std::unique_ptr<Component> child);

    Component* owner_;
    Form* form_;
    std::string name_;
    std::int64_t tag_ = 0;
    std::vector<std::unique_ptr<Component>> children_;
    std::vector<ChangeListener*> listeners_;
    int updateCount_ = 0;
    bool pendingChange_ = false;

    friend class Form;
};

}  // namespace ks::ui
