#pragma once
// QtBackend: the screen toolkit's backend on Qt Widgets. Every form shown gets a
// FormWindow that renders it and stays in step with it; modal forms run their
// loop on Qt's event loop; message boxes, file dialogs, the clipboard, the
// beep and web addresses go to Qt; the toolkit's timers run on the system clock,
// driven by a QTimer. Keys pressed in a form's window go to the form first
// (shortcuts, key preview, the focused control), then to the widget.
//
// A QApplication must exist before the backend is made and outlive it; the
// caller installs the backend (ui::Backend::install or ui::ScopedBackend).
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

#include "ui/backend.h"

class QWidget;

namespace ks::ui {
class Component;
class Form;
}  // namespace ks::ui

namespace ks::qtui {

class FormWindow;

class QtBackend : public QObject, public ui::Backend {
public:
    QtBackend();
    ~QtBackend() override;

    // The window of a form shown at least once and not yet destroyed, or null.
    FormWindow* windowOf(const ui::Form& form) const;
    // The widget that shows a control of a shown form, or null.
    QWidget* widgetOf(const ui::Component& component) const;
    // The window of the form that a widget belongs to (the innermost one for
    // embedded forms), or null.
    FormWindow* formWindowAt(const QWidget* widget) const;

    // Embedding: a non-modal form shown with a parent id goes to this handler,
    // which puts the window where it belongs (a tab of the host's container) and
    // answers true. Without a handler, or when it answers false, a form whose
    // parent id is another shown form fills that form's window; otherwise the
    // form is a window of its own.
    using EmbedHandler = std::function<bool(ui::Form& form, QWidget& window)>;
    void setEmbedHandler(EmbedHandler handler) { embedHandler_ = std::move(handler); }
    // Told when an embedded window leaves its place (shown on its own again or
    // destroyed).
    std::function<void(QWidget& window)> onUnembed;

    // ---- ui::Backend
    void showForm(ui::Form& form) override;
    void hideForm(ui::Form& form) override;
    void handleModalMessage(ui::Form& form) override;
    int messageBox(const ui::MessageBoxRequest& request) override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void beep() override;
    ui::FileDialogResult openFileDialog(const ui::FileDialogRequest& request) override;
    ui::FileDialogResult saveFileDialog(const ui::FileDialogRequest& request) override;
    bool openUrl(const std::string& url) override;
    void processPendingEvents() override;
    ui::TimerService& timers() override { return timers_; }

    // ---- for the windows
    bool embed(ui::Form& form, FormWindow& window);
    void unembed(FormWindow& window);
    void windowGone(FormWindow& window);
    bool syncingFocus() const { return focusSync_ > 0; }
    // Focus changes made while a guard lives are not reported back.
    class FocusGuard {
    public:
        explicit FocusGuard(QtBackend& b) : b_(b) { ++b_.focusSync_; }
        ~FocusGuard() { --b_.focusSync_; }
        FocusGuard(const FocusGuard&) = delete;
        FocusGuard& operator=(const FocusGuard&) = delete;

    private:
        QtBackend& b_;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    void beforeBlocking();
    void armTimerDriver();
    bool routeKey(QWidget* receiver, QEvent* event);

    ui::TimerService timers_;
    QTimer timerDriver_;
    bool postQueued_ = false;
    int focusSync_ = 0;
    std::map<int, FormWindow*> windows_;
    EmbedHandler embedHandler_;
};

}  // namespace ks::qtui
