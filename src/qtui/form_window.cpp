/*
 * Shows a model form in a Qt window and keeps one View per model component, keyed by the
 * component. Each view's widget is placed in the view of its parent control. Model change and
 * destroy notices go to the component's own view, to tracked bar item actions, to popup menus, or
 * to the nearest owning view that manages its owned components. showForm chooses between embedding
 * the form and making it a top-level window, sizes and positions it on the first show only, then
 * shows it. When the form is destroyed, the window drops every view and deletes itself later.
 */
#include "qtui/form_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "qtui/align_layout.h"
#include "qtui/control_views.h"
#include "qtui/qt_backend.h"
#include "qtui/qt_convert.h"
#include "qtui/view.h"
#include "ui/application.h"
#include "ui/bars.h"
#include "ui/form.h"

namespace ks::qtui {

// The form itself: its client area is the window.
class FormView : public View {
public:
    // The view's widget is the window itself, and its refreshes go to refreshForm.
    FormView(FormWindow& window, ui::Form& form) : View(window, form) { setWidget(&window, false); }
    void refresh(std::string_view property) override { window().refreshForm(property); }
};

namespace {

constexpr int kMinWidth = 240;
constexpr int kMinHeight = 120;

// Platforms that draw nowhere (offscreen, minimal) have no window stacking:
// asking them to raise a window only makes them print a warning.
bool stacksWindows() {
    // The static is filled on the first call, so the platform name is read only once.
    static const bool stacks = [] {
        const QString platform = QGuiApplication::platformName();
        return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    }();
    return stacks;
}

// Depth-first: each component comes before the components it owns. Components owned by a view that
// manages them are left out, so they never get views of their own.
void collect(ui::Component& root, const FormWindow& window, std::vector<ui::Component*>& out) {
    for (std::size_t i = 0; i < root.componentCount(); ++i) {
        ui::Component& c = root.component(i);
        out.push_back(&c);
        View* v = window.viewOf(&c);
        if (v && v->managesOwned()) continue;
        collect(c, window, out);
    }
}

}  // namespace

// The FormView is made before syncTree so that place() always has the form's view as a fallback
// target. Size is not applied here, because sized_ stays false until the first showForm.
FormWindow::FormWindow(QtBackend& backend, ui::Form& form) : backend_(&backend), form_(&form) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setProperty("ksFormId", form.id());
    setObjectName(toQ(form.name()));
    views_[&form] = std::make_unique<FormView>(*this, form);
    form.subscribe(*this);
    syncTree();
    refreshForm(ui::prop::All);
}

// form_ is still set only when the window goes before its form, so the subscription and the
// backend's record must be dropped here.
FormWindow::~FormWindow() {
    if (form_) {
        // Deleted with a parent widget while its form lives on.
        form_->unsubscribe(*this);
        backend_->windowGone(*this);
    }
    // The widgets go with this window; the views only let go of them.
    for (auto& [c, v] : views_) {
        v->ownsWidget_ = false;
        v->placedIn_ = nullptr;
        if (v->layout_ && v->widget_) v->layout_->forgetControls();
    }
    views_.clear();
}

View* FormWindow::viewOf(const ui::Component* component) const {
    auto it = views_.find(component);
    return it == views_.end() ? nullptr : it->second.get();
}

QWidget* FormWindow::widgetOf(const ui::Component* component) const {
    View* v = viewOf(component);
    return v ? v->widget() : nullptr;
}

// Walks up from the widget through its parents and returns the first view whose widget matches.
// The search stops after the window itself, and each step scans every view.
View* FormWindow::viewAt(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        for (const auto& [c, v] : views_)
            if (v->widget() == w) return v.get();
        if (w == this) break;
    }
    return nullptr;
}

// ---- model tree

void FormWindow::syncTree() {
    // syncing_ blocks re-entry, since creating or placing views can raise change notices that call
    // syncTree again.
    if (!form_ || syncing_) return;
    syncing_ = true;
    std::vector<ui::Component*> all;
    collect(*form_, *this, all);
    std::vector<View*> created;
    for (ui::Component* c : all) {
        if (views_.count(c)) continue;
        if (auto v = createView(*this, *c)) {
            created.push_back(v.get());
            views_[c] = std::move(v);
        }
    }
    // Placing runs as a second pass, so a parent's view exists before its children are placed,
    // whatever the collection order.
    for (ui::Component* c : all)
        if (View* v = viewOf(c)) place(*v);
    syncing_ = false;
    // New views are refreshed only after syncing_ is cleared, so a refresh that changes the tree
    // can sync it again.
    for (View* v : created) v->refresh(ui::prop::All);
}

// Only controls that have a widget are placed, and never the form itself. The target is the parent
// control's view, or the form's view when the parent has none. A view already in its target is
// left alone; otherwise it leaves its old container first.
void FormWindow::place(View& view) {
    auto* control = dynamic_cast<ui::Control*>(&view.component());
    if (!control || control == form_ || !view.widget()) return;
    ui::Control* parent = control->parent();
    View* target = viewOf(parent ? parent : form_);
    if (!target) target = viewOf(form_);
    if (view.placedIn() == target) return;
    if (View* old = view.placedIn()) old->unplaceChild(view);
    target->placeChild(view);
}

void FormWindow::componentChanged(ui::Component& component, std::string_view property) {
    if (!form_) return;
    // Structural changes are synced before dispatch, so a newly added component already has a view
    // when the notice reaches it.
    if (property == ui::prop::Children || property == ui::prop::Parent || property == ui::prop::All) syncTree();
    if (View* v = viewOf(&component)) {
        v->refresh(property);
        return;
    }
    if (auto* item = dynamic_cast<ui::BarItem*>(&component)) {
        itemChanged(*item, property);
        return;
    }
    if (auto* menu = dynamic_cast<ui::PopupMenu*>(&component)) {
        if (property == "popup") showPopup(*menu);
        return;
    }
    // Only the nearest owner that has a view is asked; if that view does not manage owned
    // components, the notice is dropped.
    for (ui::Component* o = component.owner(); o; o = o->owner())
        if (View* v = viewOf(o)) {
            if (v->managesOwned()) v->ownedChanged(component, property);
            return;
        }
}

void FormWindow::componentDestroying(ui::Component& component) {
    if (&component == form_) {
        detachFromForm();
        return;
    }
    if (viewOf(&component)) {
        dropView(&component);
        return;
    }
    // A freed item's actions are hidden and untracked. The trigger handler in trackItemAction then
    // ignores them, because it checks that the action is still tracked.
    if (auto* item = dynamic_cast<ui::BarItem*>(&component)) {
        auto [b, e] = itemActions_.equal_range(item);
        for (auto it = b; it != e; ++it)
            if (it->second) it->second->setVisible(false);
        itemActions_.erase(item);
        return;
    }
    for (ui::Component* o = component.owner(); o; o = o->owner())
        if (View* v = viewOf(o)) {
            if (v->managesOwned()) v->ownedDestroying(component);
            return;
        }
}

void FormWindow::dropView(const ui::Component* component) {
    auto it = views_.find(component);
    if (it == views_.end()) return;
    // The view leaves the map before it is destroyed, and any view placed in it forgets it, so no
    // placedIn_ points at freed memory.
    std::unique_ptr<View> doomed = std::move(it->second);
    views_.erase(it);
    for (auto& [c, v] : views_)
        if (v->placedIn_ == doomed.get()) v->placedIn_ = nullptr;
    doomed.reset();
}

void FormWindow::detachFromForm() {
    // The form is being destroyed: its components may no longer be read.
    form_ = nullptr;
    for (auto& [c, v] : views_) {
        v->ownsWidget_ = false;
        v->placedIn_ = nullptr;
        if (v->layout_ && v->widget_) v->layout_->forgetControls();
    }
    views_.clear();
    itemActions_.clear();
    backend_->windowGone(*this);
    hide();
    // Deletion waits for the event loop, because this may run inside a notification from the form.
    deleteLater();
}

// ---- the form itself

void FormWindow::refreshForm(std::string_view property) {
    if (!form_) return;
    const bool all = property == ui::prop::All;
    if (all || property == ui::prop::Caption) setWindowTitle(toQ(form_->caption()));
    if (all || property == ui::prop::Font) setFont(toQFont(form_->font(), QApplication::font()));
    if (all || property == ui::prop::Enabled) setEnabled(form_->enabled());
    if (all || property == ui::prop::Focus) applyFocus();
    // Size changes apply only after the first show, and not while a size is being applied, which
    // stops a resize from looping through the model.
    if (sized_ && (property == "clientSize" || property == ui::prop::Bounds) && !applyingSize_) applyModelSize();
    // Before the window is visible, showForm applies the window state instead.
    if (property == "windowState" && isVisible() && !embedded_) {
        switch (form_->windowState()) {
            case ui::WindowState::Maximized: showMaximized(); break;
            case ui::WindowState::Minimized: showMinimized(); break;
            case ui::WindowState::Normal: showNormal(); break;
        }
    }
}

void FormWindow::applyModelSize() {
    applyingSize_ = true;
    QSize size;
    // The client size is used first, then the outer size, then the layout's hint, but never less
    // than 240x120. For example, a client size of 0x0 with a width and height of 400x300 gives
    // 400x300.
    if (form_->clientWidth() > 0 && form_->clientHeight() > 0)
        size = QSize(form_->clientWidth(), form_->clientHeight());
    else if (form_->width() > 0 && form_->height() > 0)
        size = QSize(form_->width(), form_->height());
    else
        size = (layout() ? layout()->sizeHint() : QSize()).expandedTo(QSize(kMinWidth, kMinHeight));
    // An embedded form computes its size but leaves its geometry to the host.
    if (!embedded_) {
        if (form_->borderStyle() == ui::BorderStyle::Dialog)
            setFixedSize(size);
        else
            resize(size);
    }
    applyingSize_ = false;
}

void FormWindow::applyFocus() {
    ui::Control* active = form_->activeControl();
    // This is skipped while the backend syncs focus, so focus that came from Qt is not pushed back
    // to Qt.
    if (!active || backend_->syncingFocus()) return;
    QWidget* w = widgetOf(active);
    if (!w) return;
    // The view may name an inner widget as the one that takes focus.
    if (View* v = viewOf(active)) w = v->focusWidget();
    if (w && !w->hasFocus()) {
        QtBackend::FocusGuard guard(*backend_);
        w->setFocus(Qt::OtherFocusReason);
    }
}

void FormWindow::showForm() {
    if (!form_) return;
    syncTree();
    // A modal form is never embedded, and embed reports whether it succeeded.
    const bool wantEmbed = form_->parentId() != 0 && !form_->isModal();
    if (wantEmbed && !embedded_) embedded_ = backend_->embed(*form_, *this);
    if (!wantEmbed && embedded_) unembed();
    if (!embedded_) {
        Qt::WindowFlags flags = Qt::Window;
        switch (form_->borderStyle()) {
            case ui::BorderStyle::None: flags |= Qt::FramelessWindowHint; break;
            case ui::BorderStyle::Dialog: flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint; break;
            case ui::BorderStyle::ToolWindow:
            case ui::BorderStyle::SizeToolWin: flags = Qt::Tool; break;
            default: break;
        }
        // A modal form always gets the Dialog window type, keeping its hints. For example,
        // BorderStyle None with modal gives Dialog plus FramelessWindowHint.
        if (form_->isModal() && !(flags & Qt::Dialog)) flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
        // setWindowFlags hides a visible widget, so it is called only when the flags differ.
        if (windowFlags() != flags) setWindowFlags(flags);
        setWindowModality(form_->isModal() ? Qt::ApplicationModal : Qt::NonModal);
    }
    // Size and position are set on the first show only; later shows keep whatever the user has
    // done.
    if (!sized_) {
        sized_ = true;
        applyModelSize();
        if (!embedded_) {
            QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
            switch (form_->position()) {
                case ui::FormPosition::Designed:
                    // Designed leaves placement to the window system when both left and top are 0.
                    if (form_->left() || form_->top()) move(form_->left(), form_->top());
                    break;
                case ui::FormPosition::MainFormCenter:
                case ui::FormPosition::OwnerFormCenter:
                    // When another window is active, the form is centred on it; otherwise it falls
                    // through to centring on the screen.
                    if (QWidget* owner = QApplication::activeWindow(); owner && owner != this) {
                        area = owner->frameGeometry();
                    }
                    [[fallthrough]];
                case ui::FormPosition::ScreenCenter:
                    // For example, on a 1024x768 area at the origin, the centre is (511,383). A
                    // 400x300 window has its rect centre at (199,149), so it moves to (312,234).
                    move(area.center() - rect().center());
                    break;
            }
        }
    }
    if (embedded_) {
        show();
    } else {
        switch (form_->windowState()) {
            case ui::WindowState::Maximized: showMaximized(); break;
            case ui::WindowState::Minimized: showMinimized(); break;
            case ui::WindowState::Normal: show(); break;
        }
        if (stacksWindows()) raise();
        activateWindow();
    }
    applyFocus();
}

void FormWindow::hideForm() {
    hide();
    // A hidden screen leaves its place in the host; showing it again puts it back.
    if (embedded_)
        unembed();
    else
        setWindowModality(Qt::NonModal);
}

void FormWindow::unembed() {
    if (!embedded_) return;
    embedded_ = false;
    backend_->unembed(*this);
    setParent(nullptr, Qt::Window);
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The model decides: a modal form takes Cancel, others run their close query.
    event->ignore();
    if (!form_) return;
    ui::Form* form = form_;
    ui::application().run([form] { form->close(); });
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only spontaneous resizes, made by the user or the window system, reach the model. The guard
    // stops the model's clientSize notice from resizing the window back.
    if (form_ && sized_ && !applyingSize_ && event->spontaneous() && !embedded_) {
        applyingSize_ = true;
        form_->setClientSize(width(), height());
        applyingSize_ = false;
    }
}

void FormWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only a form that is visible and not yet active is activated, so activation coming from the
    // model does not echo back.
    if (event->type() == QEvent::ActivationChange && form_ && isActiveWindow() && form_->visible() &&
        !form_->isActive()) {
        ui::Form* form = form_;
        ui::application().run([form] { form->activate(); });
    }
}

// ---- bar items and menus

void FormWindow::trackItemAction(ui::BarItem& item, QAction* action) {
    // Entries whose action has gone, and now test null, are pruned before the new one is added.
    for (auto it = itemActions_.begin(); it != itemActions_.end();)
        it = it->second ? std::next(it) : itemActions_.erase(it);
    itemActions_.emplace(&item, action);
    applyItem(*action, item);
    // The key goes through the form (shortcuts of the model); the action only
    // shows it.
    action->setShortcutContext(Qt::WidgetShortcut);
    ui::Form* form = form_;
    QObject::connect(action, &QAction::triggered, action, [this, action, &item, form] {
        // A window detached from its form ignores triggers.
        if (!form_ || form_ != form) return;
        // Only while the item lives: a freed item's actions are no longer tracked.
        auto [b, e] = itemActions_.equal_range(&item);
        if (std::none_of(b, e, [&](const auto& entry) { return entry.second == action; })) return;
        ui::application().run([&item] { item.click(); });
    });
}

void FormWindow::applyItem(QAction& action, const ui::BarItem& item) {
    action.setText(toQ(item.caption()));
    // The tip is the hint, or the caption when there is no hint, with ampersands removed and the
    // shortcut appended. For example, "&Open" with Ctrl+O gives "Open (Ctrl+O)".
    QString tip = toQ(item.hint().empty() ? item.caption() : item.hint());
    tip.remove(QChar('&'));
    const QKeySequence keys = toQKeySequence(item.shortCut());
    action.setShortcut(keys);
    if (!keys.isEmpty()) tip += QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QStringLiteral(")");
    action.setToolTip(tip);
    action.setVisible(item.visible());
    action.setEnabled(item.enabled());
    // An unchecked item is made non-checkable, so only checked items show a check mark.
    action.setCheckable(item.checked());
    action.setChecked(item.checked());
}

void FormWindow::itemChanged(ui::BarItem& item, std::string_view property) {
    if (property == ui::prop::Items) {
        // A sub menu changed its items: the bars that show it build again.
        for (auto& [c, v] : views_) v->refresh("barItems");
        return;
    }
    auto [b, e] = itemActions_.equal_range(&item);
    for (auto it = b; it != e; ++it)
        if (it->second) applyItem(*it->second, item);
}

QMenu* FormWindow::buildMenu(const ui::ItemLinks& links, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setSeparatorsCollapsible(true);
    bool pendingSeparator = false;
    for (ui::BarItem* item : links.entries()) {
        // A null entry marks a separator. One is added only before the next real item and only
        // when the menu already has actions, so leading, trailing and repeated separators vanish.
        if (!item) {
            pendingSeparator = true;
            continue;
        }
        if (pendingSeparator && !menu->actions().isEmpty()) menu->addSeparator();
        pendingSeparator = false;
        if (item->kind() == ui::BarItemKind::SubMenu) {
            // A sub menu is built recursively under this menu, and its menu action is tracked like
            // any other item.
            QMenu* sub = buildMenu(*item, menu);
            QAction* a = sub->menuAction();
            menu->addAction(a);
            trackItemAction(*item, a);
        } else {
            QAction* a = menu->addAction(QString());
            trackItemAction(*item, a);
        }
    }
    return menu;
}

void FormWindow::showPopup(ui::PopupMenu& menu) {
    // Only one popup is open at a time; the old one closes first, and it deletes itself on close.
    if (openPopup_) openPopup_->close();
    QMenu* qmenu = buildMenu(menu, this);
    qmenu->setAttribute(Qt::WA_DeleteOnClose);
    qmenu->setObjectName(toQ(menu.name()));
    openPopup_ = qmenu;
    // A stored popup position is used once and then cleared; otherwise the menu opens at the
    // cursor.
    const QPoint at = hasPopupAt_ ? popupAt_ : QCursor::pos();
    hasPopupAt_ = false;
    qmenu->popup(at);
}

}  // namespace ks::qtui
