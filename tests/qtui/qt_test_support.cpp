#include "qt_test_support.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

namespace ks::qtui::test {

QApplication& app() {
    static QApplication* instance = [] {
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
        if (c.isLetter() && c.unicode() < 128) key = Qt::Key_A + (c.toUpper().unicode() - 'A');
        if (c.isDigit()) key = Qt::Key_0 + (c.unicode() - '0');
        sendKey(widget, key, Qt::NoModifier, QString(c));
    }
}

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
