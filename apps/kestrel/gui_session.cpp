#include "gui_session.h"

#include <QFont>
#include <QFontDatabase>

#include "host/module_library.h"

namespace ks::app {
namespace {

// The screens' Chinese needs a CJK face; the setup installs this one.
constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";

}  // namespace

GuiSession::GuiSession(const std::string& program, host::HostOptions options, const std::string& modulePath,
                       const SignIn& signIn)
    : program_(program), argv_{program_.data(), nullptr}, app_(argc_, argv_) {
    QApplication::setApplicationName(QStringLiteral("kestrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (QFontDatabase::families().contains(QString::fromLatin1(kCjkFamily)))
        QApplication::setFont(QFont(QString::fromLatin1(kCjkFamily), 9));
    if (signIn) options.userCode = signIn(options.databasePath);
    options.mainWindowHandle = mainHandle_.id();
    options.containerHandle = container_.id();
    ui_ = std::make_shared<host::GuiHostUi>();
    host_ = std::make_unique<host::Host>(std::move(options), ui_);
    window_ = std::make_unique<host::HostWindow>(*host_, *ui_, backend_, container_.id());
    host_->loadModule(modulePath.empty() ? host::defaultModulePath(host_->core().programFolder()) : modulePath);
    window_->loadCommands();
}

GuiSession::~GuiSession() {
    // The module's screens go first, while the window and the backend still show them.
    host_->unloadModule();
    window_.reset();
    host_.reset();
}

}  // namespace ks::app

// Fontconfig keeps caches it never frees; leak checks of sanitized runs skip them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
