#pragma once
// FormWindow: the window of one form of the model. It listens to every change of
// the form and its components, keeps one view per control, shows the form's tool
// bars and menus, and hands what a person does (closing the window, keys routed
// by the backend, focus) back to the model.
#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string_view>

#include "ui/component.h"


namespace ks::ui {
class BarItem;
class Form;
class ItemLinks;
class PopupMenu;
}  // namespace ks::ui

namespace ks::qtui {

class QtBackend;
class View;

class FormWindow : public QWidget, private ui::ChangeListener {
public:
    FormWindow(QtBackend& backend, ui::Form& form);
    ~FormWindow() override;

    // The form, or null once it is gone.
    ui::Form* form() const { return form_; }
    QtBackend& backend() const { return *backend_; }

    View* viewOf(const ui::Component* component) const;
    QWidget* widgetOf(const ui::Component* component) const;
    // The view of the widget or of the nearest parent widget that has one.
    View* viewAt(const QWidget* widget) const;

    // Shows the window as the form says (embedded or top-level, modal or not,
    // size, position, window state) / hides it.
    void showForm();
    void hideForm();
    bool embedded() const { return embedded_; }
    // Puts the window back at top level after it was embedded.
    void unembed();

    // ---- bar items ----
    // A QAction shows a bar item; the window keeps it up to date until it dies.
    void trackItemAction(ui::BarItem& item, QAction* action);
    static void applyItem(QAction& action, const ui::BarItem& item);
    // A menu of the items of a list (sub menus included); clicks run the items.
    QMenu* buildMenu(const ui::ItemLinks& links, QWidget* parent);
    // Where the next popup menu opens (else at the mouse).
    void setPopupPosition(QPoint at) { popupAt_ = at; hasPopupAt_ = true; }
    // The popup menu opened last while it is open, or null.
    QMenu* openPopup() const { return openPopup_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void componentChanged(ui::Component& component, std::string_view property) override;
    void componentDestroying(ui::Component& component) override;

    void syncTree();
    void place(View& view);
    void refreshForm(std::string_view property);
    void applyModelSize();
    void applyFocus();
    void itemChanged(ui::BarItem& item, std::string_view property);
    void showPopup(ui::PopupMenu& menu);
    void dropView(const ui::Component* component);
    void detachFromForm();

    QtBackend* backend_;
    ui::Form* form_;
    std::map<const ui::Component*, std::unique_ptr<View>> views_;
    std::multimap<const ui::BarItem*, QPointer<QAction>> itemActions_;
    QPointer<QMenu> openPopup_;
    QPoint popupAt_;
    bool hasPopupAt_ = false;
    bool embedded_ = false;
    bool sized_ = false;
    bool applyingSize_ = false;
    bool syncing_ = false;

    friend class FormView;
};

}  // namespace ks::qtui
