#pragma once
// A desktop session of the reference host: the Qt application, the Qt backend
// of the screen toolkit, the host with the module loaded, and its main window.
// The desktop ("kestrel") and "kestrel screenshot" run one.
#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demo_database.h"
#include "host/gui_host_window.h"
#include "host/host.h"
#include "qtui/qt_backend.h"
#include "ui/form.h"

namespace ks::app {

// How a desktop session signs in, after the QApplication exists and before the
// host starts: answers the user code to start as (throws ks::Error to stop).
using SignIn = std::function<std::string(const std::string& databasePath)>;

class GuiSession {
public:
    // Makes the QApplication (argv[0] names the program), installs the backend,
    // starts the host on `options` with window handles of its own, loads the
    // module (empty path: the one next to the program) and builds the window's
    // command list.
    // With signIn, the user it answers replaces options.userCode.
    GuiSession(const std::string& program, host::HostOptions options, const std::string& modulePath,
               const SignIn& signIn = {});
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    host::Host& host() { return *host_; }
    host::HostWindow& window() { return *window_; }
    int exec() { return QApplication::exec(); }

private:
    int argc_ = 1;
    std::string program_;
    char* argv_[2];
    QApplication app_;
    ui::Form mainHandle_{"KsHostMain"};
    ui::Form container_{"KsHostContainer"};
    qtui::QtBackend backend_;
    ui::ScopedBackend installed_{backend_};
    std::shared_ptr<host::GuiHostUi> ui_;
    std::unique_ptr<host::Host> host_;
    std::unique_ptr<host::HostWindow> window_;
};

}  // namespace ks::app
