/*
 * Drives Qt widgets from tests without a display. A single offscreen QApplication is built on
 * first use, and key and mouse events are delivered synchronously through sendEvent. waitUntil
 * spins short nested event loops until a condition holds. GuiScript polls every 20 ms and runs
 * each ready step from its own zero-delay single-shot, so a step that opens a modal dialog blocks
 * only inside its own callback while the polling timer keeps advancing later steps in the dialog's
 * nested loop. QtUiTest makes sure the application exists before it creates and installs a
 * QtBackend, and it removes them in reverse order.
 */
#include "qt_test_support.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "qtui/form_window.h"
#include "ui/form.h"

namespace ks::qtui::test {
namespace {
// How long a pending step may wait for its condition before the script is abandoned; every step
// that acts restarts this window.
constexpr int kScriptPatienceMs = 10000;
}

QApplication& app() {
    static QApplication* instance = [] {
        // The platform variable must be set before QApplication is constructed, so it is set
        // inside the one-time initializer. argc and argv are static because QApplication keeps
        // references to them for as long as it lives.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "qtui_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *instance;
}

void sendKey(QWidget* widget, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        int key = Qt::Key_unknown;
        // Only ASCII letters and digits get a matching key code, e.g. 'b' maps to Key_A + 1 and
        // '7' to Key_0 + 7; any other character is sent as Key_unknown, carrying the character in
        // the event text.
        if (c.isLetter() && c.unicode() < 128) key = Qt::Key_A + (c.toUpper().unicode() - 'A');
        if (c.isDigit()) key = Qt::Key_0 + (c.unicode() - '0');
        sendKey(widget, key, Qt::NoModifier, QString(c));
    }
}

void mouseClick(QWidget* widget, QPoint at) {
    const QPointF local(at), global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

GuiScript::GuiScript() : timer_(new QTimer) {
    timer_->setInterval(20);
    deadline_.setRemainingTime(kScriptPatienceMs);
    QObject::connect(timer_, &QTimer::timeout, [this] {
        // Once the script is abandoned, every later tick cancels modal windows again, so a modal
        // window that opens after the timeout is also closed.
        if (abandoned_ || (next_ < steps_.size() && deadline_.hasExpired())) {
            abandoned_ = true;
            cancelModalWindows();
            return;
        }
        if (next_ >= steps_.size() || !steps_[next_].ready()) return;
        deadline_.setRemainingTime(kScriptPatienceMs);
        auto act = steps_[next_++].act;
        ++acting_;
        // acting_ stays above zero until act returns, which keeps finished() false while an
        // action, possibly one running a nested modal loop, is still under way.
        QTimer::singleShot(0, timer_, [this, act] {
            act();
            --acting_;
        });
    });
    timer_->start();
}

GuiScript::~GuiScript() { delete timer_; }

GuiScript& GuiScript::step(std::string what, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    return *this;
}

void GuiScript::cancelModalWindows() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* window = dynamic_cast<FormWindow*>(modal); window && window->form())
        window->form()->setModalResult(ui::mrCancel);
    else if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(ui::mrCancel);
}

std::string GuiScript::waitingFor() const { return next_ < steps_.size() ? steps_[next_].what : "nothing"; }

bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

QtUiTest::QtUiTest() {
    app();
    backend_ = std::make_unique<QtBackend>();
    installed_ = std::make_unique<ui::ScopedBackend>(*backend_);
}

QtUiTest::~QtUiTest() {
    installed_.reset();
    backend_.reset();
    QCoreApplication::processEvents();
}

}  // namespace ks::qtui::test

// Fontconfig keeps caches it never frees; leak checks of sanitized runs skip them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
