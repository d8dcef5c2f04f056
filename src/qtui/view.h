#pragma once
// View: the widget side of one model component. A view writes the component's
// state into its widget when the component reports a change (refresh) and passes
// what a person does back through the component's setters. Views are made and
// owned by the FormWindow of their form; a view outlives neither its component
// nor its window.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>

#include "ui/component.h"

namespace ks::ui {
class Control;
}

namespace ks::qtui {

class AlignLayout;
class FormWindow;

class View {
public:
    View(FormWindow& window, ui::Component& component);
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    // Hides the widget and frees it at the next event-loop round (a handler of
    // the widget may be running).
    virtual ~View();

    ui::Component& component() const { return *component_; }
    FormWindow& window() const { return *window_; }
    QWidget* widget() const { return widget_; }

    // Model to widget. `property` is a prop:: name or one the component's class
    // documents; prop::All refreshes everything.
    virtual void refresh(std::string_view property) = 0;
    // A component owned by this view's component that has no view of its own
    // (a grid row, a grid column) changed or is going away.
    virtual void ownedChanged(ui::Component& owned, std::string_view property) {}
    virtual void ownedDestroying(ui::Component& owned) {}
    // Whether the components owned by this view's component are shown by this
    // view (grid rows, grid columns) rather than by views of their own.
    virtual bool managesOwned() const { return false; }
    // The widget that takes the keyboard focus for the component.
    virtual QWidget* focusWidget() const { return widget(); }

    // Puts the widget of a child control in this view's client area / takes it out.
    virtual void placeChild(View& child);
    virtual void unplaceChild(View& child);

    // The view this view's widget is placed in, or null.
    View* placedIn() const { return placedIn_; }

protected:
    void setWidget(QWidget* widget, bool owned = true);
    // Connections made with this context end with the view.
    QObject* context() { return &context_; }
    // Records where a child's widget went (views that place children themselves).
    void setPlacedIn(View& child, View* in) { child.placedIn_ = in; }
    // The layout of the client area (made on first use).
    AlignLayout& childLayout();
    // Runs a person's action on the model as a user event (errors are reported).
    static void userEvent(const std::function<void()>& event);

private:
    friend class FormWindow;
    FormWindow* window_;
    ui::Component* component_;
    QPointer<QWidget> widget_;
    bool ownsWidget_ = true;
    QObject context_;
    View* placedIn_ = nullptr;
    AlignLayout* layout_ = nullptr;
};

// A view of a control: visibility, enabled state, hint, text colour, place in
// the parent's layout and the context menu are common to every control.
class ControlView : public View {
public:
    ControlView(FormWindow& window, ui::Control& control);
    ui::Control& control() const;
    void refresh(std::string_view property) override;

protected:
    // Whether the control shows (buttons combine their action's state).
    virtual bool modelVisible() const;
    virtual bool modelEnabled() const;
    // The widget whose palette takes the text colour.
    virtual QWidget* colorTarget() const { return widget(); }
    // Lays the parent out again after a size or position change.
    void relayoutParent();

private:
    void installContextMenu();
    bool contextMenuInstalled_ = false;
};

}  // namespace ks::qtui
