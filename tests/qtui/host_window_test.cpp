// The desktop host window over the real module and a fresh reference database,
// on the offscreen platform.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "host/gui_host_tables.h"
#include "host/gui_host_window.h"
#include "host/host.h"
#include "qt_test_support.h"
#include "qtui/form_window.h"
#include "qtui/message_dialog.h"
#include "refdb/database.h"
#include "ui/form.h"

namespace ks::qtui::test {
namespace {

class HostWindowTest : public QtUiTest {
protected:
    HostWindowTest() {
        char pattern[] = "/tmp/kestrel-gui-XXXXXX";
        dir = ::mkdtemp(pattern);
        host::HostOptions options;
        options.databasePath = (dir / "kestrel.db").string();
        options.workFolder = dir.string();
        options.siteSecret = "test-secret";
        options.displayMode = 0;
        options.mainWindowHandle = mainHandle.id();
        options.containerHandle = container.id();
        refdb::createDatabase(options.databasePath);
        ui = std::make_shared<host::GuiHostUi>();
        hostPtr = std::make_unique<host::Host>(options, ui);
        window = std::make_unique<host::HostWindow>(*hostPtr, *ui, *backend_, container.id());
    }
    ~HostWindowTest() override {
        hostPtr->unloadModule();
        window.reset();
        hostPtr.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    QStringList menuCaptions() const {
        QStringList out;
        for (QAction* top : window->menuBar()->actions())
            if (top->text().startsWith(QStringLiteral("功能")))
                for (QAction* a : top->menu()->actions())
                    if (!a->isSeparator()) out << a->text();
        return out;
    }

    std::filesystem::path dir;
    ui::Form mainHandle{"KsHostMain"};
    ui::Form container{"KsHostContainer"};
    std::shared_ptr<host::GuiHostUi> ui;
    std::unique_ptr<host::Host> hostPtr;
    std::unique_ptr<host::HostWindow> window;
};

TEST_F(HostWindowTest, CommandsOfTheModuleFillMenuAndToolBar) {
    hostPtr->loadModule(KS_MODULE_LIBRARY);
    ASSERT_TRUE(hostPtr->packageActive()) << hostPtr->packageLastError();
    window->loadCommands();
    window->show();
    const QStringList expected{QStringLiteral("会员管理"), QStringLiteral("会员发卡"), QStringLiteral("会员卡管理"),
                               QStringLiteral("会员套餐组合"), QStringLiteral("会员折扣卡"),
                               QStringLiteral("会员规则应用"), QStringLiteral("会员账户使用范围")};
    EXPECT_EQ(menuCaptions(), expected);
    QStringList bar;
    for (QAction* a : window->commandBar()->actions())
        if (!a->isSeparator()) bar << a->text();
    EXPECT_EQ(bar, expected);

    // A command the module does not know is reported with the module's text.
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = dynamic_cast<MessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = QString::fromStdString(box->request().text);
        box->buttons().front()->click();
    });
    EXPECT_EQ(window->openCommand(99), 3);
    EXPECT_TRUE(shown.contains(QStringLiteral("99"))) << shown.toStdString();

    // Modules find the window handles in the system record.
    IKsSystemInfo info{};
    ASSERT_EQ(hostPtr->application()->GetSystemInfo(&info), kOk);
    freeString(info.Title);
    EXPECT_EQ(info.MainWindow, mainHandle.id());
    EXPECT_EQ(info.Container, container.id());

    // Nothing modal is open: the module lets the host close.
    EXPECT_TRUE(window->mayClose());

    // The host's log shows what the module wrote while starting.
    window->showLog();
    auto* log = dynamic_cast<host::HostTableView*>(window->tabs()->currentWidget());
    ASSERT_NE(log, nullptr);
    EXPECT_GT(log->table()->rowCount(), 0);
}

TEST_F(HostWindowTest, ScreensShownInTheContainerBecomeTabs) {
    window->show();
    ui::Form screen("frmScreen");
    screen.setCaption("会员规则应用");
    screen.setParentId(container.id());
    int closes = 0;
    screen.onClose = [&](ui::Form&, ui::CloseAction&) { ++closes; };
    screen.show();
    QTabWidget* tabs = window->tabs();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->currentWidget(), backend_->windowOf(screen));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("会员规则应用"));
    screen.setCaption("规则");
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("规则"));

    // Closing the tab asks the screen; a hidden screen leaves, shown again it is back.
    emit tabs->tabCloseRequested(0);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(screen.visible());
    EXPECT_EQ(tabs->count(), 0);
    screen.show();
    ASSERT_EQ(tabs->count(), 1);

    // A screen of its own window is not a tab.
    ui::Form loose("frmLoose");
    loose.show();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_TRUE(backend_->windowOf(loose)->isWindow());
}

// `kestrel screenshot` prints one line per picture and per command that did not
// open, and fails when it wrote nothing.
TEST(KestrelScreenshot, ReportsCommandsThatDidNotOpen) {
    char pattern[] = "/tmp/kestrel-shots-XXXXXX";
    const std::filesystem::path out = ::mkdtemp(pattern);
    const std::string command = std::string(KS_KESTREL) + " screenshot --demo 2 --out " + out.string() +
                                " --command 99 98 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(printed, "skipped=99: failed to open\nskipped=98: failed to open\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_TRUE(std::filesystem::is_empty(out));
    std::filesystem::remove_all(out);
}

}  // namespace
}  // namespace ks::qtui::test
