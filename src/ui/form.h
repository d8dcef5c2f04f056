#pragma once
// Form: a window built like a form designer would: it owns named components,
// behaviour sits in event handlers and virtual hooks, nothing paints. Form ids
// (positive integers, unique in the process) stand in for window handles.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "base/error.h"
#include "ui/control.h"

namespace ks::ui {

class BarItem;

// Modal results: what a modal form or a message box answers.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;

// What closing a form does after its close handlers: nothing (stay open), hide,
// free it (release), or minimise it.
enum class CloseAction { None, Hide, Free, Minimize };
enum class WindowState { Normal, Minimized, Maximized };
enum class BorderStyle { None, Single, Sizeable, Dialog, ToolWindow, SizeToolWin };
enum class FormPosition { Designed, ScreenCenter, MainFormCenter, OwnerFormCenter };

// The demangled name of a type without namespaces ("Button").
std::string shortTypeName(const std::type_info& type);

class Form : public Control {
public:
    explicit Form(std::string name = {});
    ~Form() override;

    int id() const { return id_; }
    // The living form with this id, or null.
    static Form* byId(int id);
    // The form last activated that is still visible, or null.
    static Form* activeForm();
    // Every living form of the process, oldest first.
    static std::vector<Form*> allForms();
    // True while any form of the process runs its modal loop.
    static bool anyModal();

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    int clientWidth() const { return clientWidth_; }
    int clientHeight() const { return clientHeight_; }
    void setClientSize(int width, int height);
    bool keyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on) { keyPreview_ = on; }
    int modalResult() const { return modalResult_; }
    void setModalResult(int result) { assign(modalResult_, result, "modalResult"); }
    WindowState windowState() const { return windowState_; }
    void setWindowState(WindowState state) { assign(windowState_, state, "windowState"); }
    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style) { assign(borderStyle_, style, "borderStyle"); }
    FormPosition position() const { return position_; }
    void setPosition(FormPosition position) { assign(position_, position, "position"); }
    const ui::Font& font() const { return font_; }
    void setFont(const ui::Font& font);  // runs fontChanged when it differs
    int iconNumber() const { return iconNumber_; }
    void setIconNumber(int number) { assign(iconNumber_, number, "icon"); }
    // The id of the window this form is embedded in (0: a top-level window).
    int parentId() const { return parentId_; }
    void setParentId(int id) { assign(parentId_, id, "parentId"); }

    bool isModal() const { return modal_; }
    bool isActive() const { return activeForm() == this; }
    bool shownOnce() const { return shownOnce_; }
    bool destroying() const { return destroying_; }

    // Named components of this form (case-insensitive, as form designers do).
    Component* findComponent(std::string_view name) const;
    // Throws ks::Error naming the component and the form when it is absent or of
    // another class.
    template <class T = Component>
    T& find(std::string_view name) const {
        Component* c = findComponent(name);
        if (!c) throwNotFound(name);
        T* t = dynamic_cast<T*>(c);
        if (!t) throwWrongClass(*c, typeid(T));
        return *t;
    }
    template <class T = Component>
    T* tryFind(std::string_view name) const {
        return dynamic_cast<T*>(findComponent(name));
    }
    // Every component of class T on the form, owners before what they own, in
    // creation order.
    template <class T>
    std::vector<T*> componentsOf() const {
        std::vector<T*> out;
        collect(*this, [&](Component& c) {
            if (auto* t = dynamic_cast<T*>(&c)) out.push_back(t);
        });
        return out;
    }

    Control* activeControl() const { return activeControl_; }
    // Moves the focus to the next (or previous) control that takes it by tab,
    // in creation order, wrapping around. Answers whether the focus moved.
    bool selectNext(bool forward = true);

    void setVisible(bool visible) override;
    void show();  // shows and activates
    void hide() { setVisible(false); }
    // A modal form gets modalResult Cancel and closes through its modal loop.
    // Otherwise: close query (may refuse), onClose with CloseAction::Hide, then
    // the action. Answers whether the form closed (or, modal, will close).
    bool close();
    // Shows the form modally through the backend and answers its modal result.
    virtual int showModal();
    // Frees the form at the next processPendingEvents: hides it and then calls
    // onRelease, whose job is to delete the form (the one that owns the form sets
    // it). Without onRelease the form only stays hidden.
    void release();
    void activate();

    // A key as the user presses it, while the form is active: the shortcuts of the
    // form's actions and bar items, then the key preview (onKeyDown may set the key
    // to key::None), then the focused control, then Enter for the default button
    // and Escape for the cancel button. Answers whether something used the key.
    bool keyDown(KeyCode key, ShiftState shift = shift::None);

    std::function<void(Form&)> onFirstShow;
    std::function<void(Form&)> onShow;
    std::function<void(Form&)> onHide;
    std::function<void(Form&)> onActivate;
    std::function<void(Form&)> onDeactivate;
    std::function<void(Form&, bool& canClose)> onCloseQuery;
    std::function<void(Form&, CloseAction& action)> onClose;
    std::function<void(Form&)> onDestroy;
    std::function<void(Form&, KeyCode& key, ShiftState shift)> onKeyDown;
    std::function<void(Form&)> onRelease;
    // Before a bar item of the form runs (tool bar button or menu item).
    std::function<void(Form&, BarItem& item)> onItemClick;

protected:
    // Hooks in the order a form lives them; the defaults run the matching event.
    virtual void doFirstShow();
    virtual void doShow();
    virtual void doHide();
    virtual void doFirstActivate() {}
    virtual void doActivate();
    virtual void doDeactivate();
    // Answers whether the form may close (onCloseQuery may say no).
    virtual bool closeQuery();
    virtual void doClose(CloseAction& action);
    virtual void doKeyDown(KeyCode& key, ShiftState shift);
    virtual void fontChanged() {}

    // Building blocks of the modal loop, for forms that replace showModal:
    // enterModal shows and activates the form modally with modalResult 0 (ks::Error
    // when it is visible or modal already); closeModal runs the close query and the
    // close handling after a modal result was set and puts modalResult back to 0
    // when the form stays open (an error in a handler is reported through
    // Application::handleException and keeps the form open); leaveModal hides the
    // form and activates the form that was active before.
    void enterModal();
    void closeModal();
    void leaveModal();

private:
    friend class Component;
    friend class Control;
    void registerName(Component& component);
    void unregisterName(Component& component);
    void forgetControl(Control& control);
    void setActiveControl(Control* control);
    [[noreturn]] void throwNotFound(std::string_view name) const;
    [[noreturn]] void throwWrongClass(const Component& c, const std::type_info& wanted) const;
    template <class F>
    static void collect(const Component& root, F&& f) {
        for (std::size_t i = 0; i < root.componentCount(); ++i) {
            Component& c = root.component(i);
            f(c);
            collect(c, f);
        }
    }
    void deactivateSelf();
    bool dispatchShortCut(KeyCode key, ShiftState shift);

    struct NameLess {
        bool operator()(const std::string& a, const std::string& b) const;
        using is_transparent = void;
        bool operator()(std::string_view a, const std::string& b) const;
        bool operator()(const std::string& a, std::string_view b) const;
    };

    int id_;
    std::string caption_;
    int clientWidth_ = 0, clientHeight_ = 0;
    bool keyPreview_ = false;
    int modalResult_ = mrNone;
    WindowState windowState_ = WindowState::Normal;
    BorderStyle borderStyle_ = BorderStyle::Sizeable;
    FormPosition position_ = FormPosition::Designed;
    ui::Font font_;
    int iconNumber_ = 0;
    int parentId_ = 0;
    bool modal_ = false;
    bool shownOnce_ = false;
    bool activatedOnce_ = false;
    bool destroying_ = false;
    bool releasePending_ = false;
    int previousActiveId_ = 0;
    Control* activeControl_ = nullptr;
    std::map<std::string, Component*, NameLess> names_;
};

}  // namespace ks::ui
