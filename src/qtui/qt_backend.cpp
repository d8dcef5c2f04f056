/*
 * Implements the toolkit backend on Qt Widgets. It keeps a map from form id to FormWindow: a
 * window is created the first time its form is shown, and the entry is dropped when the window
 * reports it is gone. The toolkit's timers are driven by one single-shot QTimer. That timer is
 * re-armed after each run and whenever Qt's event loop is about to block, which is also when
 * posted work is queued. An application-wide event filter routes key presses to the form before
 * the widget gets them. Qt focus changes are mirrored into the model, and FocusGuard keeps the
 * backend's own changes from echoing back.
 */
#include "qtui/qt_backend.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>

#include "base/error.h"
#include "qtui/file_dialogs.h"
#include "qtui/form_window.h"
#include "qtui/message_dialog.h"
#include "qtui/qt_convert.h"
#include "qtui/view.h"
#include "ui/application.h"
#include "ui/form.h"

namespace ks::qtui {
namespace {

// Keeps an embedded window the size of the window it sits in.
class FillParent : public QObject {
public:
    // The filter object is a child of the embedded window, so it dies with it. The geometry is set
    // once here because the filter reacts only to later resizes.
    FillParent(QWidget* child, QWidget* parent) : QObject(child), child_(child) {
        parent->installEventFilter(this);
        child->setGeometry(parent->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only resizes of the child's current parent count. Returning false lets the parent still
        // handle the event.
        if (event->type() == QEvent::Resize && watched == child_->parentWidget())
            child_->setGeometry(child_->parentWidget()->rect());
        return false;
    }

private:
    QWidget* child_;
};

// Whether a widget is (inside) the editor of a cell or a row of an item view:
// editors sit on the view's viewport.
bool isItemEditor(const QWidget* w) {
    // At each step this checks whether the next parent up is the viewport of an item view. For
    // example, a line edit placed directly on a tree's viewport matches at the first step. The
    // walk stops at a top-level window.
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
        const QWidget* up = p->parentWidget();
        auto* view = qobject_cast<const QAbstractItemView*>(up ? up->parentWidget() : nullptr);
        if (view && up == view->viewport()) return true;
    }
    return false;
}

bool isMultiLineEditor(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        // Read-only text views do not count, so Enter in them still reaches the form.
        if (auto* pe = qobject_cast<const QPlainTextEdit*>(p)) return !pe->isReadOnly();
        if (auto* te = qobject_cast<const QTextEdit*>(p)) return !te->isReadOnly();
        if (p->isWindow()) break;
    }
    return false;
}

}  // namespace

QtBackend::QtBackend() : timers_(systemClock()) {
    // Widgets and qApp are used below, so a plain QCoreApplication is refused.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Error("The Qt user interface needs a QApplication");
    timerDriver_.setSingleShot(true);
    connect(&timerDriver_, &QTimer::timeout, this, [this] {
        timers_.runDue();
        armTimerDriver();
    });
    // Without a dispatcher, aboutToBlock is not connected, so neither posted work nor the timer is
    // handled by it.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &QtBackend::beforeBlocking);
    connect(qApp, &QApplication::focusChanged, this, &QtBackend::focusChanged);
    qApp->installEventFilter(this);
}

QtBackend::~QtBackend() {
    qApp->removeEventFilter(this);
    // The map is moved out first. If deleting a window reports back through windowGone, that call
    // then finds an empty map rather than changing the one being iterated.
    auto windows = std::move(windows_);
    windows_.clear();
    for (auto& [id, w] : windows) delete w;
    // The backend uninstalls itself only while it is still the current backend.
    if (ui::Backend::currentOrNull() == this) ui::Backend::install(nullptr);
}

FormWindow* QtBackend::windowOf(const ui::Form& form) const {
    auto it = windows_.find(form.id());
    return it == windows_.end() ? nullptr : it->second;
}

QWidget* QtBackend::widgetOf(const ui::Component& component) const {
    ui::Form* form = component.form();
    FormWindow* w = form ? windowOf(*form) : nullptr;
    if (!w) return nullptr;
    // The form itself is shown by its window, not by a child widget of it.
    if (&component == form) return w;
    return w->widgetOf(&component);
}

FormWindow* QtBackend::formWindowAt(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        auto* fw = dynamic_cast<FormWindow*>(const_cast<QWidget*>(w));
        // The innermost FormWindow decides. If it has no form, the result is null rather than an
        // outer window.
        if (fw) return fw->form() ? fw : nullptr;
        if (w->isWindow()) break;
    }
    return nullptr;
}

// ---- forms

void QtBackend::showForm(ui::Form& form) {
    FormWindow* w = windowOf(form);
    if (!w) {
        w = new FormWindow(*this, form);
        windows_[form.id()] = w;
    }
    w->showForm();
}

void QtBackend::hideForm(ui::Form& form) {
    if (FormWindow* w = windowOf(form)) w->hideForm();
}

void QtBackend::handleModalMessage(ui::Form& form) {
    // Posted work runs first because it may set the modal result. When it does, this returns
    // without waiting.
    runPosted();
    if (form.modalResult() != ui::mrNone) return;
    FormWindow* w = windowOf(form);
    // Waiting with no visible window would block with nothing to end the wait, so this throws
    // instead.
    if (!w || !w->isVisible())
        throw Error("Modal form " + form.className() + " has no visible window to wait on");
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

bool QtBackend::embed(ui::Form& form, FormWindow& window) {
    if (embedHandler_ && embedHandler_(form, window)) return true;
    ui::Form* parent = ui::Form::byId(form.parentId());
    // A form naming itself as its parent is not embedded in itself.
    FormWindow* host = parent && parent != &form ? windowOf(*parent) : nullptr;
    if (!host) return false;
    // The Qt::Widget flag turns the top-level window into a child widget of the host.
    window.setParent(host, Qt::Widget);
    new FillParent(&window, host);
    return true;
}

void QtBackend::unembed(FormWindow& window) {
    // Deleting the FillParent stops the window from following the old host's size.
    for (QObject* o : window.children())
        if (auto* fill = dynamic_cast<FillParent*>(o)) delete fill;
    if (onUnembed) onUnembed(window);
}

void QtBackend::windowGone(FormWindow& window) {
    // The map is keyed by id, so the window is found by pointer. It may already be absent.
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
        if (it->second == &window) {
            windows_.erase(it);
            break;
        }
    if (window.embedded() && onUnembed) onUnembed(window);
}

// ---- dialogs and services

int QtBackend::messageBox(const ui::MessageBoxRequest& request) {
    MessageDialog dialog(request, QApplication::activeWindow());
    return dialog.exec();
}

std::string QtBackend::clipboardText() { return fromQ(QGuiApplication::clipboard()->text()); }

void QtBackend::setClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(toQ(text)); }

void QtBackend::beep() { QApplication::beep(); }

ui::FileDialogResult QtBackend::openFileDialog(const ui::FileDialogRequest& request) {
    return runFileDialog(false, request, QApplication::activeWindow());
}

ui::FileDialogResult QtBackend::saveFileDialog(const ui::FileDialogRequest& request) {
    return runFileDialog(true, request, QApplication::activeWindow());
}

bool QtBackend::openUrl(const std::string& url) {
    // fromUserInput also accepts bare host names and local paths. Invalid input returns false
    // without calling desktop services.
    QUrl address = QUrl::fromUserInput(toQ(url));
    return address.isValid() && QDesktopServices::openUrl(address);
}

void QtBackend::processPendingEvents() {
    // This is one non-blocking pass: posted work, Qt events, due timers, then the driver is
    // re-armed for the next deadline.
    runPosted();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    timers_.runDue();
    armTimerDriver();
}

// ---- the event loop

void QtBackend::beforeBlocking() {
    // postQueued_ keeps at most one zero-delay single-shot pending. The posted work then runs on
    // the next loop round rather than inside aboutToBlock.
    if (hasPosted() && !postQueued_) {
        postQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            postQueued_ = false;
            runPosted();
        });
    }
    armTimerDriver();
}

void QtBackend::armTimerDriver() {
    auto due = timers_.nextDue();
    if (!due) {
        timerDriver_.stop();
        return;
    }
    // The wait is clamped at zero for overdue timers and at one day so that it fits an int. For
    // example, due at 1500 ms with now at 1000 gives 500.
    const std::int64_t wait = std::max<std::int64_t>(0, due->ms() - timers_.clock().now().ms());
    const int ms = static_cast<int>(std::min<std::int64_t>(wait, 24LL * 3600 * 1000));
    // beforeBlocking calls this on every loop round, so a running timer within 1 ms of the same
    // deadline is left alone.
    if (timerDriver_.isActive() && std::abs(timerDriver_.remainingTime() - ms) <= 1) return;
    timerDriver_.start(ms);
}

// ---- keys and focus

bool QtBackend::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress)
        if (auto* w = qobject_cast<QWidget*>(watched)) return routeKey(w, event);
    return false;
}

bool QtBackend::routeKey(QWidget* receiver, QEvent* event) {
    // A key travels from the focus widget up to its parents: the form hears it once.
    QWidget* focus = QApplication::focusWidget();
    // Qt delivers an unaccepted key again to each parent of the focus widget, and the filter sees
    // every delivery. Deliveries to ancestors are ignored so that the form handles the key once.
    if (focus && receiver != focus && receiver->isAncestorOf(focus)) return false;
    FormWindow* window = formWindowAt(receiver);
    if (!window) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const ui::KeyCode code = fromQtKey(key->key());
    if (code == ui::key::None) return false;
    const ui::ShiftState shift = fromQtModifiers(key->modifiers());
    // Editors of grid cells and multi-line texts keep their own editing keys.
    const bool plain = shift == ui::shift::None || shift == ui::shift::Shift;
    // Inside cell editors, keys with no modifier or with Shift alone, and Tab with any modifiers,
    // stay with the editor, except F1 to F12. For example, Shift+Left stays in the editor, while
    // Ctrl+S goes to the form.
    if (isItemEditor(receiver) && (plain || code == ui::key::Tab) && (code < ui::key::F1 || code > ui::key::F12))
        return false;
    // Enter, with or without Shift, in an editable multi-line text inserts a line break instead of
    // reaching the form.
    if (code == ui::key::Enter && plain && isMultiLineEditor(receiver)) return false;
    ui::Form* form = window->form();
    bool used = false;
    // True tells Qt the key was used, so the widget never sees it.
    ui::application().run([&] { used = form->keyDown(code, shift); });
    return used;
}

void QtBackend::focusChanged(QWidget*, QWidget* now) {
    // Changes made while a FocusGuard lives, and focus leaving the application (now null), are
    // ignored.
    if (syncingFocus() || !now) return;
    FormWindow* window = formWindowAt(now);
    if (!window) return;
    ui::Form* form = window->form();
    if (form->visible() && !form->isActive()) ui::application().run([form] { form->activate(); });
    // Activation runs model code that may give this window another form. In that case there is
    // nothing more to sync.
    if (window->form() != form) return;
    View* v = window->viewAt(now);
    // The search climbs to the nearest view that is not the form and has a focusable widget,
    // because only that view's component can take the model focus.
    while (v && (&v->component() == form || !v->focusWidget() || v->focusWidget()->focusPolicy() == Qt::NoFocus))
        v = v->placedIn();
    if (!v) return;
    auto* control = dynamic_cast<ui::Control*>(&v->component());
    if (!control || control == form->activeControl()) return;
    // The guard keeps the Qt focus moves made by setFocus from re-entering this method.
    FocusGuard guard(*this);
    ui::application().run([control] { control->setFocus(); });
}

}  // namespace ks::qtui
