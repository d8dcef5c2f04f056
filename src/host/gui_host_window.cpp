/*
 * Runs the desktop's main window. HostWindow shows every module screen whose parent id equals the
 * container id as a tab. It builds the command menu and tool bar from the command list the module
 * answers, and runs module calls inside ui::application().run. Its constructor installs the Qt
 * backend's embed and unembed handlers and GuiHostUi's notice callback, and its destructor clears
 * them again. Administrators get entries for the log, the rights, the device simulators and the
 * two service simulators. A timer flushes due log records, and closing needs the module to answer
 * 1 to execute(-7).
 */
#include "host/gui_host_window.h"

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <pugixml.hpp>

#include "host/gui_host_tables.h"
#include "host/gui_sign_in.h"
#include "host/gui_simulators.h"
#include "host/site_services.h"
#include "host/host.h"
#include "qtui/form_window.h"
#include "qtui/qt_backend.h"
#include "ui/application.h"
#include "ui/form.h"

namespace ks::host {
namespace {

// This command is opened by number because the command list does not carry it.
constexpr int kModuleSetupCommand = 9;

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void showMessage(const std::string& caption, const std::string& text, ui::MessageIcon icon) {
    ui::MessageBoxRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = icon;
    box.buttons = {{"确定", ui::mrOk}};
    ui::Backend::current().messageBox(box);
}

}  // namespace

// Empty or malformed XML gives an empty list. Each Item under FormList gives its ID (0 when
// absent), its form class and its caption.
std::vector<HostCommand> parseCommandList(const std::string& xml) {
    std::vector<HostCommand> out;
    pugi::xml_document doc;
    if (xml.empty() || !doc.load_string(xml.c_str())) return out;
    for (pugi::xml_node item : doc.child("FormList").children("Item"))
        out.push_back({item.attribute("ID").as_int(), item.attribute("FormClass").as_string(),
                       item.attribute("Caption").as_string()});
    return out;
}

void GuiHostUi::waitMessage(int action, const std::string& text) {
    ToolkitUi::waitMessage(action, text);
    // The module keeps the event loop waiting until its work is done: draw now,
    // without taking clicks or keys meanwhile.
    if (action == 1 || action == 4) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The toolkit's handling runs first; the window's callback is optional.
void GuiHostUi::formNotified(const FormNotice& notice) {
    ToolkitUi::formNotified(notice);
    if (onNotice) onNotice(notice);
}

HostWindow::HostWindow(Host& host, GuiHostUi& ui, qtui::QtBackend& backend, int containerId)
    : host_(host), ui_(ui), backend_(backend), containerId_(containerId), tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(q(host.core().options().title));
    resize(1280, 800);
    tabs_->setObjectName(QStringLiteral("container"));
    tabs_->setTabsClosable(true);
    tabs_->setDocumentMode(true);
    setCentralWidget(tabs_);

    QMenu* system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    // The log keeps statement texts and the rights decide what everyone may do:
    // both are the administrator's.
    if (host.core().user().admin) {
        // The administrator check is made once here, so these entries exist only if the user was
        // an administrator when the window was built.
        system->addAction(QStringLiteral("日志(&L)"), this, [this] { showLog(); });
        system->addAction(QStringLiteral("权限(&R)"), this, [this] { runRightsDialog(host_.core().store(), this); });
        system->addAction(QStringLiteral("模拟设备(&D)"), this, [this] { showSimulators(); });
        system->addAction(QStringLiteral("退费服务模拟(&W)"), this, [this] { startRefundService(); })
            ->setObjectName(QStringLiteral("refundService"));
        system->addAction(QStringLiteral("预充值服务模拟(&Y)"), this, [this] { startPrepayService(); })
            ->setObjectName(QStringLiteral("prepayService"));
    }
    system->addAction(QStringLiteral("参数(&P)"), this, [this] { showParameters(); });
    // The membership module keeps its own parameters dialog out of its command
    // list (its member screen opens it); the desktop reaches it by number.
    QAction* moduleSetup =
        system->addAction(QStringLiteral("会员参数设置(&M)"), this, [this] { openCommand(kModuleSetupCommand); });
    moduleSetup->setObjectName(QStringLiteral("moduleSetup"));
    system->addSeparator();
    system->addAction(QStringLiteral("退出(&X)"), this, [this] { close(); });
    commandMenu_ = menuBar()->addMenu(QStringLiteral("功能(&F)"));
    commandBar_ = addToolBar(QStringLiteral("功能"));
    commandBar_->setObjectName(QStringLiteral("commandBar"));
    commandBar_->setMovable(false);
    commandBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);

    const UserRecord& user = host.core().user();
    statusBar()->addWidget(new QLabel(QStringLiteral("用户：") + q(user.name) + QStringLiteral(" (") + q(user.code) +
                                      QStringLiteral(")")));
    statusBar()->addPermanentWidget(new QLabel(QStringLiteral("数据库：") + q(host.core().db().path())));

    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { currentTabChanged(i); });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int i) { closeTab(i); });
    // The handler takes only forms whose parent is the container, see embed.
    backend_.setEmbedHandler([this](ui::Form& form, QWidget& window) { return embed(form, window); });
    backend_.onUnembed = [this](QWidget& window) { left(window); };
    ui_.onNotice = [this](const FormNotice& n) {
        // Only notices of kind 1 bring the form's tab to the front.
        if (n.kind == 1) showFormTab(static_cast<int>(n.handle));
    };
    // What the screens log between module calls (their buttons and lists work
    // without one) reaches the log table as well, at most about a wait late.
    auto* logTimer = new QTimer(this);
    logTimer->setObjectName(QStringLiteral("logFlush"));
    connect(logTimer, &QTimer::timeout, this, [this] { host_.core().log().flushDue(); });
    // The flush interval is the log's longest wait, but never under 100 ms.
    logTimer->start(std::max(100, static_cast<int>(host.core().log().maxWait().count())));
}

RefundServiceSim* HostWindow::startRefundService() {
    if (!host_.core().user().admin) return nullptr;
    // Each simulator starts once; later calls only show its address again. Non-administrators get
    // null.
    if (!refundService_) refundService_ = ks::host::startRefundService(host_.core());
    statusBar()->showMessage(QStringLiteral("退费服务模拟：") + q(refundService_->formatAUrl()));
    return refundService_.get();
}

PrepayServiceSim* HostWindow::startPrepayService() {
    if (!host_.core().user().admin) return nullptr;
    if (!prepayService_) prepayService_ = ks::host::startPrepayService(host_.core());
    statusBar()->showMessage(QStringLiteral("预充值服务模拟：") + q(prepayService_->fetchUrl()));
    return prepayService_.get();
}

HostWindow::~HostWindow() {
    ui_.onNotice = nullptr;
    backend_.setEmbedHandler(nullptr);
    backend_.onUnembed = nullptr;
}

void HostWindow::loadCommands() {
    commands_.clear();
    commandMenu_->clear();
    commandBar_->clear();
    if (!host_.moduleLoaded()) return;
    // The module answers its command list to execute(-1). An unloaded module leaves the menu and
    // bar empty.
    commands_ = parseCommandList(host_.execute(-1, 0, "").text);
    for (const HostCommand& c : commands_) {
        if (c.separator()) {
            commandMenu_->addSeparator();
            commandBar_->addSeparator();
            continue;
        }
        const int id = c.id;
        QAction* a = commandMenu_->addAction(q(c.caption), this, [this, id] { openCommand(id); });
        // The same action goes into the menu and the tool bar, named "cmd" plus its id and
        // carrying the id as data.
        a->setObjectName(QStringLiteral("cmd%1").arg(id));
        a->setData(id);
        commandBar_->addAction(a);
    }
}

int HostWindow::openCommand(int command, bool quiet) {
    ExecuteResult r;
    ui::application().run([&] { r = host_.execute(command, 0, ""); });
    // An answer of 3 shows the package's last error, unless quiet is set.
    if (r.answer == 3 && !quiet) showMessage(host_.core().options().title, host_.packageLastError(), ui::MessageIcon::Error);
    // A screen that was open already comes to the front.
    for (const HostCommand& c : commands_)
        if (c.id == command)
            for (int i = 0; i < tabs_->count(); ++i)
                if (auto* fw = dynamic_cast<qtui::FormWindow*>(tabs_->widget(i)); fw && fw->form() &&
                                                                                 fw->form()->className() == c.formClass)
                    tabs_->setCurrentIndex(i);
    return r.answer;
}

qtui::FormWindow* HostWindow::currentScreen() const { return dynamic_cast<qtui::FormWindow*>(tabs_->currentWidget()); }

bool HostWindow::showFormTab(int formId) {
    for (int i = 0; i < tabs_->count(); ++i)
        if (auto* fw = dynamic_cast<qtui::FormWindow*>(tabs_->widget(i)); fw && fw->form() && fw->form()->id() == formId) {
            tabs_->setCurrentIndex(i);
            return true;
        }
    return false;
}

bool HostWindow::embed(ui::Form& form, QWidget& window) {
    // Forms of any other parent are refused, so they are not put into a tab.
    if (form.parentId() != containerId_) return false;
    const int at = tabs_->addTab(&window, q(form.caption()));
    // Later caption changes of the screen update its tab text.
    connect(&window, &QWidget::windowTitleChanged, tabs_, [this, w = &window](const QString& title) {
        if (int i = tabs_->indexOf(w); i >= 0) tabs_->setTabText(i, title);
    });
    tabs_->setCurrentIndex(at);
    return true;
}

void HostWindow::left(QWidget& window) {
    if (int i = tabs_->indexOf(&window); i >= 0) tabs_->removeTab(i);
    // The title connection made in embed is removed, so a reused widget does not update a tab it
    // no longer has.
    disconnect(&window, &QWidget::windowTitleChanged, tabs_, nullptr);
}

void HostWindow::currentTabChanged(int index) {
    auto* fw = dynamic_cast<qtui::FormWindow*>(tabs_->widget(index));
    ui::Form* form = fw ? fw->form() : nullptr;
    // Only a visible form that is not already active is activated, and that happens inside the
    // application's run.
    if (form && form->visible() && !form->isActive()) ui::application().run([form] { form->activate(); });
}

void HostWindow::closeTab(int index) {
    QWidget* page = tabs_->widget(index);
    if (auto* fw = dynamic_cast<qtui::FormWindow*>(page)) {
        // The screen decides (its close query); closing hides or frees it, and
        // the tab goes with it.
        if (ui::Form* form = fw->form()) ui::application().run([form] { form->close(); });
        return;
    }
    // Pages that are not screens, such as the log, parameters and simulators, are removed and
    // freed directly.
    tabs_->removeTab(index);
    page->deleteLater();
}

void HostWindow::showLog() {
    if (!host_.core().user().admin) {
        statusBar()->showMessage(QStringLiteral("只有系统管理员可以查看日志。"), 5000);
        return;
    }
    // At most one log tab exists, found by its object name; opening it again reloads it instead of
    // adding a tab.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->objectName() == QLatin1String("hostLog")) {
            static_cast<HostTableView*>(tabs_->widget(i))->reload();
            tabs_->setCurrentIndex(i);
            return;
        }
    HostTableView* view = makeLogView(host_.core().db());
    view->setObjectName(QStringLiteral("hostLog"));
    tabs_->setCurrentIndex(tabs_->addTab(view, QStringLiteral("日志")));
}

void HostWindow::showParameters() {
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->objectName() == QLatin1String("hostParameters")) {
            static_cast<HostTableView*>(tabs_->widget(i))->reload();
            tabs_->setCurrentIndex(i);
            return;
        }
    HostTableView* view = makeParameterView(host_.core().db());
    view->setObjectName(QStringLiteral("hostParameters"));
    tabs_->setCurrentIndex(tabs_->addTab(view, QStringLiteral("参数")));
}

void HostWindow::showSimulators() {
    if (!host_.core().user().admin) return;
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->objectName() == QLatin1String("hostSimulators")) {
            static_cast<SimulatorView*>(tabs_->widget(i))->reload();
            tabs_->setCurrentIndex(i);
            return;
        }
    auto* view = new SimulatorView(host_.core());
    view->setObjectName(QStringLiteral("hostSimulators"));
    tabs_->setCurrentIndex(tabs_->addTab(view, QStringLiteral("模拟设备")));
}

bool HostWindow::mayClose() {
    // With no module loaded the window may always close.
    if (!host_.moduleLoaded()) return true;
    ExecuteResult r;
    ui::application().run([&] { r = host_.execute(-7, 0, ""); });
    if (r.answer == 1) return true;
    showMessage(host_.core().options().title, "模块还有对话框没有关闭，请先关闭后再退出。", ui::MessageIcon::Warning);
    return false;
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // onClosed runs only after the close was accepted.
    if (onClosed) onClosed();
}

}  // namespace ks::host
