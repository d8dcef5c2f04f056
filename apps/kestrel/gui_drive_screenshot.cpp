// "kestrel drive --screenshots": a form of the headless run is drawn by the Qt
// renderer on the offscreen platform into a PNG. The window lives only for the
// picture; the run itself stays on the headless backend.
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>

#include "drive_screenshot.h"
#include "qtui/form_window.h"
#include "qtui/offscreen_messages.h"
#include "qtui/qt_backend.h"
#include "ui/form.h"

namespace {

QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "kestrel";
    static char* argv[] = {name, nullptr};
    // Made on first use and kept for the process: Qt allows one per process.
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ks::qtui::quietOffscreenWarnings();
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::string drawForm(ks::ui::Form& form, const std::string& path) {
    offscreenApplication();
    ks::qtui::QtBackend renderer;  // draws only; the headless backend stays installed
    ks::qtui::FormWindow window(renderer, form);
    window.showForm();
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    const bool saved = window.grab().save(QString::fromStdString(path), "PNG");
    window.hideForm();
    return saved ? std::string() : "the picture could not be written to " + path;
}

const bool registered = [] {
    ks::app::driveScreenshotHook() = drawForm;
    return true;
}();

}  // namespace
