// The desktop host window over the real module and a fresh reference database,
// on the offscreen platform.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/gui_host_tables.h"
#include "host/gui_host_window.h"
#include "host/gui_screenshots.h"
#include "host/gui_sign_in.h"
#include "host/device_sims.h"
#include "host/gui_simulators.h"
#include "host/insurance_sim.h"
#include "host/host.h"
#include "host/host_store.h"
#include "host/refund_service_sim.h"
#include "host/password.h"
#include "qt_test_support.h"
#include "qtui/data_grid_view.h"
#include "qtui/form_window.h"
#include "qtui/property_grid_view.h"
#include "qtui/message_dialog.h"
#include "db/connection.h"
#include "refdb/database.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/property_grid.h"

namespace ks::qtui::test {
namespace {

// Each test gets a new temporary directory with a freshly created reference database, and a host
// started on it as the admin user with screens embedded.
class HostWindowTest : public QtUiTest {
protected:
    HostWindowTest() {
        // mkdtemp fills in the trailing X's of this writable array and creates the directory.
        char pattern[] = "/tmp/kestrel-gui-XXXXXX";
        dir = ::mkdtemp(pattern);
        refdb::createDatabase((dir / "kestrel.db").string());
        startHost(0);
    }
    ~HostWindowTest() override {
        // The host is stopped before its directory is removed. remove_all takes an error code, so
        // a failed cleanup does not throw from the destructor.
        stopHost();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A host on the test's database whose screens embed (0) or are windows of
    // their own (2).
    void startHost(int displayMode, const std::string& user = "admin") {
        // Each call builds a new UI, host and window. Callers that restart call stopHost() first,
        // as the tests do.
        host::HostOptions options;
        options.userCode = user;
        options.databasePath = (dir / "kestrel.db").string();
        options.workFolder = dir.string();
        options.siteSecret = "test-secret";
        options.displayMode = displayMode;
        // The ids of the two fixture forms are passed as the window handles that modules later
        // read from the system record.
        options.mainWindowHandle = mainHandle.id();
        options.containerHandle = container.id();
        ui = std::make_shared<host::GuiHostUi>();
        hostPtr = std::make_unique<host::Host>(options, ui);
        // The window is built from *hostPtr, so it is created after the host.
        window = std::make_unique<host::HostWindow>(*hostPtr, *ui, *backend_, container.id());
    }
    void stopHost() {
        // The module is unloaded first, then the window built on the host goes, and the host goes
        // last.
        hostPtr->unloadModule();
        window.reset();
        hostPtr.reset();
    }
    QStringList menuCaptions() const {
        // Collects the texts of the actions, separators left out, of every top-level menu whose
        // title starts with the fixed prefix.
        QStringList out;
        for (QAction* top : window->menuBar()->actions())
            if (top->text().startsWith(QStringLiteral("功能")))
                for (QAction* a : top->menu()->actions())
                    if (!a->isSeparator()) out << a->text();
        return out;
    }

    std::filesystem::path dir;
    // These forms exist only so that their ids can serve as the main window and container handles.
    ui::Form mainHandle{"KsHostMain"};
    ui::Form container{"KsHostContainer"};
    std::shared_ptr<host::GuiHostUi> ui;
    std::unique_ptr<host::Host> hostPtr;
    std::unique_ptr<host::HostWindow> window;
};

TEST_F(HostWindowTest, CommandsOfTheModuleFillMenuAndToolBar) {
    hostPtr->loadModule(KS_MODULE_LIBRARY);
    // On failure, the host's last package error is printed with the assertion.
    ASSERT_TRUE(hostPtr->packageActive()) << hostPtr->packageLastError();
    window->loadCommands();
    window->show();
    const QStringList expected{QStringLiteral("会员管理"), QStringLiteral("会员发卡"), QStringLiteral("会员卡管理"),
                               QStringLiteral("会员套餐组合"), QStringLiteral("会员折扣卡"),
                               QStringLiteral("会员规则应用"), QStringLiteral("会员账户使用范围")};
    // The menu and the command bar must list the same seven commands in the same order.
    EXPECT_EQ(menuCaptions(), expected);
    QStringList bar;
    for (QAction* a : window->commandBar()->actions())
        if (!a->isSeparator()) bar << a->text();
    EXPECT_EQ(bar, expected);

    // A command the module does not know is reported with the module's text.
    QString shown;
    // openCommand blocks while its message box runs its own event loop. The zero-delay timer fires
    // inside that loop, records the text and clicks the first button to let openCommand return. A
    // failed ASSERT there ends only the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = dynamic_cast<MessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = QString::fromStdString(box->request().text);
        box->buttons().front()->click();
    });
    // For the unknown command number 99, the call must return 3 and show a text that contains the
    // number.
    EXPECT_EQ(window->openCommand(99), 3);
    EXPECT_TRUE(shown.contains(QStringLiteral("99"))) << shown.toStdString();

    // Modules find the window handles in the system record.
    IKsSystemInfo info{};
    ASSERT_EQ(hostPtr->application()->GetSystemInfo(&info), kOk);
    // The title string filled in by GetSystemInfo is released with freeString before the handles
    // are compared.
    freeString(info.Title);
    EXPECT_EQ(info.MainWindow, mainHandle.id());
    EXPECT_EQ(info.Container, container.id());

    // Nothing modal is open: the module lets the host close.
    EXPECT_TRUE(window->mayClose());

    // The host's log shows what the module wrote while starting.
    window->showLog();
    // showLog makes the log the current tab; the log is a HostTableView.
    auto* log = dynamic_cast<host::HostTableView*>(window->tabs()->currentWidget());
    ASSERT_NE(log, nullptr);
    EXPECT_GT(log->table()->rowCount(), 0);
}

// The log keeps statement texts: only an administrator opens it (and the rights dialog).
TEST_F(HostWindowTest, OnlyTheAdministratorSeesTheLogAndTheRights) {
    // Unlike menuCaptions, this keeps every action of the matching menus, separators included.
    auto systemMenu = [this] {
        QStringList out;
        for (QAction* top : window->menuBar()->actions())
            if (top->text().startsWith(QStringLiteral("系统")))
                for (QAction* a : top->menu()->actions()) out << a->text();
        return out;
    };
    EXPECT_TRUE(systemMenu().contains(QStringLiteral("日志(&L)")));
    EXPECT_TRUE(systemMenu().contains(QStringLiteral("权限(&R)")));
    EXPECT_TRUE(systemMenu().contains(QStringLiteral("模拟设备(&D)")));
    // The host is stopped before a separate connection writes the new user. The block closes that
    // connection before the host starts again as that user.
    stopHost();
    {
        Connection c(refdb::connectionStringFor((dir / "kestrel.db").string()));
        c.open();
        c.exec("INSERT INTO KsUser (UserCode, UserName) VALUES ('clerk', '收费员')");
    }
    startHost(0, "clerk");
    EXPECT_FALSE(systemMenu().contains(QStringLiteral("日志(&L)")));
    EXPECT_FALSE(systemMenu().contains(QStringLiteral("权限(&R)")));
    EXPECT_FALSE(systemMenu().contains(QStringLiteral("模拟设备(&D)")));
    // For a user who is not the administrator, showLog and showSimulators must add no tab.
    const int tabs = window->tabs()->count();
    window->showLog();
    window->showSimulators();
    EXPECT_EQ(window->tabs()->count(), tabs);
}

// The administrator sets the simulated devices on their page and sees what
// they were asked.
TEST_F(HostWindowTest, TheSimulatorPageSetsDevicesAndShowsWhatTheyWereAsked) {
    window->showSimulators();
    auto* view = dynamic_cast<host::SimulatorView*>(window->tabs()->currentWidget());
    ASSERT_NE(view, nullptr);
    QTableWidget* table = view->settings();
    // Finds the row whose column 0 names the simulator and whose column 1 names the setting, and
    // returns its value cell in column 2. It returns null when no row matches.
    auto cell = [table](const char* simulator, const char* setting) -> QTableWidgetItem* {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == QString::fromUtf8(simulator) &&
                table->item(r, 1)->text() == QString::fromUtf8(setting))
                return table->item(r, 2);
        return nullptr;
    };
    // Asserted first, because the lines after it dereference the same lookup.
    ASSERT_NE(cell("Ks.Insurance", "Result"), nullptr);
    EXPECT_EQ(cell("Ks.Insurance", "Result")->text(), QStringLiteral("1"));
    EXPECT_EQ(cell("KS.Plugin.Container", "Objects")->text(), QStringLiteral("IKSChinaIDCard"));
    EXPECT_TRUE(cell("Ks.Insurance", "Result")->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(table->item(0, 1)->flags() & Qt::ItemIsEditable) << "the setting's name is not a value";

    cell("Ks.Insurance", "Result")->setText(QStringLiteral("3"));
    cell("Ks.Insurance", "Card")->setText(QStringLiteral("PtName=李四\\nIAK05=YB1"));
    host::HostCore& core = hostPtr->core();
    EXPECT_EQ(host::readSimulatorSetting(core, host::insurance_setting::Result), "3");
    EXPECT_EQ(host::readSimulatorSetting(core, host::insurance_setting::Card), "PtName=李四\r\nIAK05=YB1");

    // What the component was asked shows on the page.
    ComPtr<IKSExtention> component;
    // The component is loaded by name and given command 100001. That call becomes the newest
    // record on the page.
    ASSERT_EQ(hostPtr->application()->LoadComponent(u"Ks.Insurance", component.put()), kOk);
    KsString text;
    std::int32_t answer = 0;
    ASSERT_EQ(component->Execute(100001, 0, text.inout(), &answer), kOk);
    EXPECT_EQ(answer, 1);
    // The records table shows new calls only after reload(), with the newest in row 0; after the
    // terminal sale, row 0 belongs to the terminal's simulator.
    view->reload();
    ASSERT_GE(view->records()->table()->rowCount(), 1);
    EXPECT_EQ(view->records()->table()->item(0, 1)->text(), QStringLiteral("Ks.Insurance"));
    EXPECT_TRUE(view->records()->table()->item(0, 3)->text().contains(QStringLiteral("command=100001")));
    EXPECT_EQ(cell("Ks.Insurance", "Card")->text(), QStringLiteral("PtName=李四\\nIAK05=YB1"));

    // A sale on the simulated terminal: what it received and answered.
    const host::DeviceExchange sale =
        host::runDeviceCommand(core, "IKSPOSClient", 1, "VAA01=7\r\nTransAmount=12.50\r\nMemo=\r\nBillNo=No7");
    EXPECT_EQ(sale.answer, 1);
    view->reload();
    EXPECT_EQ(view->records()->table()->item(0, 1)->text(), QStringLiteral("UnionPayPOS"));
    EXPECT_TRUE(view->records()->table()->item(0, 3)->text().contains(QStringLiteral("TransAmountOk=12.50")));
    // After the exchange, the settings list has rows for the terminal simulator, and the page
    // offers a button to open receipts.
    EXPECT_NE(cell("UnionPayPOS", "DeclineText"), nullptr);
    EXPECT_NE(view->findChild<QPushButton*>(QStringLiteral("btnOpenReceipts")), nullptr);
}

// The administrator starts the simulated refund service from the system menu;
// the site's refund addresses point at it and it answers there (an unsigned
// request is refused as the real service refuses it).
TEST_F(HostWindowTest, TheSystemMenuStartsTheRefundServiceAndPointsTheRefundAddressesAtIt) {
    QAction* start = window->findChild<QAction*>(QStringLiteral("refundService"));
    ASSERT_NE(start, nullptr);
    start->trigger();
    // After the menu action has run, startRefundService() must return the running simulator.
    host::RefundServiceSim* sim = window->startRefundService();
    ASSERT_NE(sim, nullptr);
    host::HostStore& store = hostPtr->core().store();
    // Every one of these three site parameters must hold one of the simulator's two URLs.
    EXPECT_EQ(store.readParameter(7100, 7101001, 9, 0, 0), sim->formatAUrl());
    EXPECT_EQ(store.readParameter(7100, 7103001, 9, 0, 0), sim->formatAUrl());
    EXPECT_EQ(store.readParameter(100, 103010, 304, 0, 0), sim->formatBUrl());

    // A plain TCP client on loopback sends an unsigned HTTP/1.0 request. HTTP/1.0 lets the server
    // close the connection after its reply, so the recv loop ends when recv returns 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(sim->port()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    const std::string request = "GET /refund?outRefundNo=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[512];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // The reply must carry the FAIL return code, and the simulator must have recorded exactly one
    // request whose signature did not check.
    EXPECT_NE(reply.find("<return_code>FAIL</return_code>"), std::string::npos) << reply;
    ASSERT_EQ(sim->requests().size(), 1u);
    EXPECT_FALSE(sim->requests()[0].signValid);
}

// The desktop's sign-in dialog: a wrong password keeps it open with a message,
// the right one answers the user; cancel answers none.
TEST_F(HostWindowTest, TheSignInDialogAnswersOnlyARightPassword) {
    host::HostStore& store = hostPtr->core().store();
    store.addUser("nurse", "护士", false, host::hashPassword("Right-Pass-1", 1000));
    QStringList messages;
    // Both helpers act on whatever modal widget is active when they run. A failed ASSERT inside
    // them returns only from the lambda.
    auto type = [](const char* field, const QString& text) {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
    };
    auto press = [](QDialogButtonBox::StandardButton which) {
        auto* box = QApplication::activeModalWidget()->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        box->button(which)->click();
    };
    // The script runs inside the dialog's own event loop. After the wrong password the same dialog
    // is still active, so its message label can be read before the right password is typed.
    QTimer::singleShot(0, [&] {
        type("user", QStringLiteral("nurse"));
        type("password", QStringLiteral("wrong"));
        press(QDialogButtonBox::Ok);
        messages << QApplication::activeModalWidget()->findChild<QLabel*>(QStringLiteral("message"))->text();
        type("password", QStringLiteral("Right-Pass-1"));
        press(QDialogButtonBox::Ok);
    });
    // runSignInDialog returns the user code once the password matches.
    EXPECT_EQ(host::runSignInDialog(store, "Kestrel"), std::optional<std::string>("nurse"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("用户名或口令错误。")});

    // Cancel ends the dialog with no user.
    QTimer::singleShot(0, [&] { press(QDialogButtonBox::Cancel); });
    EXPECT_EQ(host::runSignInDialog(store, "Kestrel"), std::nullopt);
}

// The administrator's rights dialog lists the other users and stores the
// nodes ticked for one of them.
TEST_F(HostWindowTest, TheRightsDialogGrantsAndRevokesTheTickedNodes) {
    host::HostStore& store = hostPtr->core().store();
    // The user is added with an empty password hash and one granted node, which the dialog must
    // show ticked.
    store.addUser("nurse", "护士", false, "");
    store.grant("nurse", "KS.Customer", "1");
    QStringList users;
    QTimer::singleShot(0, [&] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("users"));
        auto* nodes = dialog->findChild<QListWidget*>(QStringLiteral("nodes"));
        ASSERT_TRUE(combo && nodes);
        // The user codes are read from the combo's item data, not from its shown text.
        for (int i = 0; i < combo->count(); ++i) users << combo->itemData(i).toString();
        combo->setCurrentIndex(combo->findData(QStringLiteral("nurse")));
        // In the node list, KS.Customer:1 is unticked and KS.Customer:Act_Recharge is ticked.
        for (int i = 0; i < nodes->count(); ++i) {
            const QString key = nodes->item(i)->data(Qt::UserRole).toString();
            if (key == QStringLiteral("KS.Customer:1")) {
                EXPECT_EQ(nodes->item(i)->checkState(), Qt::Checked);
                nodes->item(i)->setCheckState(Qt::Unchecked);
            }
            if (key == QStringLiteral("KS.Customer:Act_Recharge")) nodes->item(i)->setCheckState(Qt::Checked);
        }
        // Saving confirms with an information box; close it, then the dialog.
        QTimer::singleShot(0, [] {
            if (auto* box = QApplication::activeModalWidget()) box->close();
            QTimer::singleShot(0, [] {
                if (auto* d = QApplication::activeModalWidget()) d->close();
            });
        });
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    // Returns only after the dialog is closed, by which point the script has run.
    host::runRightsDialog(store, window.get());
    // The dialog lists the other users only, leaving out the administrator running it.
    EXPECT_FALSE(users.contains(QStringLiteral("admin")));
    EXPECT_TRUE(users.contains(QStringLiteral("nurse")));
    const auto nurse = store.findUser("nurse");
    ASSERT_TRUE(nurse);
    EXPECT_FALSE(store.holds(*nurse, "KS.Customer", "1"));
    EXPECT_TRUE(store.holdsNamed(*nurse, "Act_Recharge"));
}

TEST_F(HostWindowTest, ScreensShownInTheContainerBecomeTabs) {
    window->show();
    ui::Form screen("frmScreen");
    screen.setCaption("会员规则应用");
    // Giving the screen the container's id as its parent makes it a tab of the host window instead
    // of a window of its own.
    screen.setParentId(container.id());
    int closes = 0;
    screen.onClose = [&](ui::Form&, ui::CloseAction&) { ++closes; };
    screen.show();
    QTabWidget* tabs = window->tabs();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->currentWidget(), backend_->windowOf(screen));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("会员规则应用"));
    // A caption change renames the tab.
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
    // A form with no parent id becomes its own top-level window and adds no tab.
    loose.show();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_TRUE(backend_->windowOf(loose)->isWindow());
}

TEST_F(HostWindowTest, WithDisplayModeTwoScreensAreWindowsOfTheirOwn) {
    stopHost();
    startHost(2);
    hostPtr->loadModule(KS_MODULE_LIBRARY);
    ASSERT_TRUE(hostPtr->packageActive()) << hostPtr->packageLastError();
    window->loadCommands();
    window->show();
    // In display mode 2, command 7 returns 1 and adds no tab.
    ASSERT_EQ(window->openCommand(7), 1);
    EXPECT_EQ(window->tabs()->count(), 0);
    FormWindow* screen = nullptr;
    // Searches all top-level widgets for a visible FormWindow whose form has the screen's caption.
    // Several matches leave the last one found.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* fw = dynamic_cast<FormWindow*>(w); fw && fw->form() && fw->isVisible() &&
                                                      fw->form()->caption() == "会员规则应用")
            screen = fw;
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isWindow());
    EXPECT_NE(screen->form()->parentId(), container.id());
}

// The modal window on top when it shows a form of that class, else null.
FormWindow* modalOf(const char* className) {
    // Returns null unless the active modal widget is a visible FormWindow with a form of the given
    // class name.
    auto* w = dynamic_cast<FormWindow*>(QApplication::activeModalWidget());
    return w && w->form() && w->form()->className() == className && w->isVisible() ? w : nullptr;
}

// Clicks the (last) button drawn in the value cell of a property-grid row.
void clickRowButton(QTreeWidget* tree, const ui::GridRow& row) {
    // Clicks 4 pixels inside the right edge of the row, at its vertical middle, where the last
    // drawn button sits.
    const QRect r = tree->visualItemRect(propertyGridItem(tree, row));
    mouseClick(tree->viewport(), QPoint(r.right() - 4, r.center().y()));
}

TEST_F(HostWindowTest, AddsARuleThroughItsEditorByClickingAndTyping) {
    hostPtr->loadModule(KS_MODULE_LIBRARY);
    ASSERT_TRUE(hostPtr->packageActive()) << hostPtr->packageLastError();
    window->loadCommands();
    window->show();
    QAction* open = window->findChild<QAction*>(QStringLiteral("cmd7"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    FormWindow* screen = window->currentScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->form()->className(), "Tfrm_SAD1");
    ui::DataGrid* list = screen->form()->componentsOf<ui::DataGrid>().at(0);
    QTreeView* listView = dataGridTree(widgetOf(*list));
    ASSERT_NE(listView, nullptr);
    auto* bar = widgetAs<QToolBar>(*screen->form()->componentsOf<ui::ToolBar>().at(0));
    ASSERT_NE(bar, nullptr);
    QAction* add = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == QStringLiteral("新增")) add = a;
    ASSERT_NE(add, nullptr);
    // The rule count before the edit, so the test can check that exactly one rule is added.
    const long long before = hostPtr->core().db().scalar("SELECT COUNT(*) FROM SAD1").asInt();

    // The editor and the pick lists it opens are driven as they come up.
    FormWindow* editor = nullptr;
    ui::PropertyGrid* grid = nullptr;
    QTreeWidget* rows = nullptr;
    // Clicks the picker's first line, then its OK button.
    auto pickFirst = [&] {
        FormWindow* picker = modalOf("TKsPickListForm");
        QTreeView* view = dataGridTree(backend_->widgetOf(picker->form()->find("grdRows")));
        mouseClick(view->viewport(), view->visualRect(view->model()->index(0, 0)).center());
        dynamic_cast<QPushButton*>(backend_->widgetOf(picker->form()->find("btnOK")))->click();
    };
    // A picker counts as ready only once its grid has rows, so pickFirst never clicks an empty
    // list.
    auto pickerReady = [&] {
        FormWindow* picker = modalOf("TKsPickListForm");
        return picker && dataGridTree(backend_->widgetOf(picker->form()->find("grdRows")))->model()->rowCount({}) > 0;
    };
    auto editorOnTop = [&] { return modalOf("Tfrm_SAD1_Update") != nullptr; };
    // The steps run in order, and each waits for its condition before its action. Each pick must
    // land back in an editor whose row now holds a value before the next row's button is clicked.
    GuiScript script;
    script.step("the rule editor", editorOnTop,
                [&] {
                    editor = modalOf("Tfrm_SAD1_Update");
                    grid = editor->form()->componentsOf<ui::PropertyGrid>().at(0);
                    rows = widgetAs<QTreeWidget>(*grid);
                    clickRowButton(rows, grid->row("row_SAA04"));
                })
        .step("the member types", pickerReady, pickFirst)
        .step("the editor with a member type", [&] { return editorOnTop() && !grid->row("row_SAA04").isNull(); },
              [&] { clickRowButton(rows, grid->row("row_SAB04")); })
        .step("the rule types", pickerReady, pickFirst)
        .step("the editor with a rule type", [&] { return editorOnTop() && !grid->row("row_SAB04").isNull(); },
              [&] { clickRowButton(rows, grid->row("row_SAC04")); })
        .step("the rules", pickerReady, pickFirst)
        .step("the first parameter", [&] { return editorOnTop() && grid->row("row_SAD05").visible(); },
              [&] {
                  // Clicking 20 pixels in from the right edge hits the value cell left of its
                  // button and opens the row's inline editor. Return commits the typed 88 before
                  // OK saves the rule.
                  const QRect r = rows->visualItemRect(propertyGridItem(rows, grid->row("row_SAD05")));
                  mouseClick(rows->viewport(), QPoint(r.right() - 20, r.center().y()));
                  QWidget* edit = rows->findChild<QWidget*>(QStringLiteral("row_SAD05_editor"));
                  ASSERT_NE(edit, nullptr);
                  typeText(edit, QStringLiteral("88"));
                  sendKey(edit, Qt::Key_Return);
                  dynamic_cast<QPushButton*>(backend_->widgetOf(editor->form()->find("btnOK")))->click();
              })
        .step("the saved message", [] { return modalOf("TMsgBoxEx") != nullptr; },
              [&] {
                  dynamic_cast<QPushButton*>(backend_->widgetOf(modalOf("TMsgBoxEx")->form()->find("btnOK")))->click(); });
    // trigger() blocks until the editor is closed, so the script has to run from timers inside the
    // modal loops.
    add->trigger();  // returns when the editor closed
    ASSERT_TRUE(waitUntil([&] { return script.finished(); })) << "waiting for " << script.waitingFor();

    // One rule was added, and the newest by SAD01 holds the typed 88.
    EXPECT_EQ(hostPtr->core().db().scalar("SELECT COUNT(*) FROM SAD1").asInt(), before + 1);
    EXPECT_EQ(hostPtr->core().db().scalar("SELECT SAD05 FROM SAD1 ORDER BY SAD01 DESC LIMIT 1").asString(), "88");
    bool listed = false;
    // The list is grouped, so each group's children are searched for 88 in column 2.
    for (int g = 0; g < listView->model()->rowCount({}); ++g) {
        const QModelIndex group = listView->model()->index(g, 0, {});
        for (int r = 0; r < listView->model()->rowCount(group); ++r)
            listed = listed || listView->model()->index(r, 2, group).data().toString() == QStringLiteral("88");
    }
    EXPECT_TRUE(listed);
}

TEST_F(HostWindowTest, AnOpenDialogKeepsTheHostFromClosing) {
    hostPtr->loadModule(KS_MODULE_LIBRARY);
    window->loadCommands();
    window->show();
    ASSERT_EQ(window->openCommand(7), 1);
    ui::ToolBar* tools = window->currentScreen()->form()->componentsOf<ui::ToolBar>().at(0);
    QAction* add = widgetAs<QToolBar>(*tools)->actions().at(0);
    ASSERT_EQ(add->text(), QStringLiteral("新增"));

    bool allowed = true;
    std::string told;
    GuiScript script;
    // mayClose() is asked while the editor is open. The refusal it shows is read and dismissed,
    // then the editor is closed, which ends trigger().
    script.step("the rule editor", [] { return modalOf("Tfrm_SAD1_Update") != nullptr; },
                [&] { allowed = window->mayClose(); })
        .step("the refusal", [] { return dynamic_cast<MessageDialog*>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                  auto* box = dynamic_cast<MessageDialog*>(QApplication::activeModalWidget());
                  told = box->request().text;
                  box->buttons().front()->click();
              })
        .step("the editor again", [] { return modalOf("Tfrm_SAD1_Update") != nullptr; },
              [] { modalOf("Tfrm_SAD1_Update")->form()->close(); });
    add->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); })) << "waiting for " << script.waitingFor();
    EXPECT_FALSE(allowed);
    EXPECT_FALSE(told.empty());
    EXPECT_TRUE(window->mayClose());  // the editor is gone
}

// The module's parameters dialog is not in its command list: the system menu
// opens it by number.
TEST_F(HostWindowTest, TheSystemMenuOpensTheModulesParameters) {
    hostPtr->loadModule(KS_MODULE_LIBRARY);
    window->loadCommands();
    window->show();
    QString setupTitle;
    GuiScript setup;
    setup.step("the parameters dialog", [] { return modalOf("Tfrm_Main_Setup") != nullptr; }, [&] {
        // The title is read before the dialog is closed.
        setupTitle = modalOf("Tfrm_Main_Setup")->windowTitle();
        modalOf("Tfrm_Main_Setup")->form()->close();
    });
    auto* moduleSetup = window->findChild<QAction*>(QStringLiteral("moduleSetup"));
    ASSERT_NE(moduleSetup, nullptr);
    moduleSetup->trigger();
    ASSERT_TRUE(waitUntil([&] { return setup.finished(); })) << "waiting for " << setup.waitingFor();
    EXPECT_EQ(setupTitle, QStringLiteral("会员 - 参数设置"));
    EXPECT_TRUE(window->mayClose());
}

// A list that fills on request is loaded before its picture: the query asks its
// three conditions one after another, each confirmed, then the tour opens the
// editor.
TEST_F(HostWindowTest, ScreenshotsLoadAQueriedListThroughItsDialogs) {
    hostPtr->loadModule(KS_MODULE_LIBRARY);
    window->loadCommands();
    const std::filesystem::path out = dir / "shots";
    // Only command 6 is run. Names are built from the command number and form class, with the
    // index and class of each dialog opened, and a suffix for repeated pictures of one dialog.
    const host::ScreenshotRun run = host::takeScreenshots(*window, out.string(), {6});
    std::vector<std::string> names;
    for (const std::string& f : run.files) names.push_back(std::filesystem::path(f).filename().string());
    const std::vector<std::string> expected{"6-Tfrm_VDN1-0-TKsInputForm.png", "6-Tfrm_VDN1-0-TKsInputForm-2.png",
                                            "6-Tfrm_VDN1-0-TKsInputForm-3.png", "6-Tfrm_VDN1.png",
                                            "6-Tfrm_VDN1-1-Tfrm_VDN1_Update.png"};
    ASSERT_GE(names.size(), expected.size());
    // Only the first five names are compared; more files may follow.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), expected);
    EXPECT_TRUE(run.skipped.empty());
}

// `kestrel screenshot` prints one line per picture and per command that did not
// open, and fails when it wrote nothing.
TEST(KestrelScreenshot, ReportsCommandsThatDidNotOpen) {
    char pattern[] = "/tmp/kestrel-shots-XXXXXX";
    const std::filesystem::path out = ::mkdtemp(pattern);
    // Stderr is discarded, so only the lines printed on stdout are compared, in the order of the
    // commands.
    const std::string command = std::string(KS_KESTREL) + " screenshot --demo 2 --out " + out.string() +
                                " --command 99 98 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(printed, "skipped=99: failed to open\nskipped=98: failed to open\n");
    // Exit status 1, since no picture was written, and the output directory stays empty.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_TRUE(std::filesystem::is_empty(out));
    std::filesystem::remove_all(out);
}

// The desktop started without a display writes its screenshots and prints the
// sign-ins of the demo database it made and where the pictures went, nothing
// else: no warnings of the platform that draws nowhere.
TEST(KestrelDesktop, WithoutADisplayPrintsOnlyWhereItsScreenshotsWent) {
    char pattern[] = "/tmp/kestrel-desk-XXXXXX";
    const std::filesystem::path data = ::mkdtemp(pattern);
    const std::filesystem::path runtime = data / "run";
    std::filesystem::create_directory(runtime);
    // Qt warns about a runtime directory with other permissions, and that warning would add a line
    // to the output.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The display and platform variables and KESTREL_USER are unset, and the data home points into
    // the temporary directory. Stderr is merged so that any warning shows up as a line.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KESTREL_USER XDG_DATA_HOME=" +
                                data.string() + " XDG_RUNTIME_DIR=" + runtime.string() + " " + KS_KESTREL + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe)) lines.emplace_back(buffer);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::filesystem::path shots = data / "kestrel" / "screenshots";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "no display: screenshots in " + shots.string() + "\n");
    // rfind with position 0 only checks for a prefix: every line before the last must start with
    // "user=".
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("user=", 0), 0u) << lines[i];
    EXPECT_FALSE(std::filesystem::is_empty(shots));
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace ks::qtui::test
