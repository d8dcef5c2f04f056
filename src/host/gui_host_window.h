#pragma once
// The desktop window of the reference host: a menu and a tool bar of the loaded
// module's commands (its command list, Execute -1), a tabbed container where the
// module's main screens are embedded (display modes other than 2), the host's
// log and parameter store shown read-only, the simulated devices' settings, and a close that asks the module
// first (Execute -7). Module screens and dialogs are drawn by the Qt renderer;
// the host's messages, prompts and wait message go through the toolkit too.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/toolkit_ui.h"

class QMenu;
class QTabWidget;
class QToolBar;

namespace ks::qtui {
class QtBackend;
class FormWindow;
}  // namespace ks::qtui

namespace ks::host {

class RefundServiceSim;
class PrepayServiceSim;

class Host;

// One entry of a module's command list; a separator has the class "Separator".
struct HostCommand {
    int id = 0;
    std::string formClass;
    std::string caption;
    bool separator() const { return formClass == "Separator"; }
};

// The entries of a command list document (FormList/Item); none for an empty or
// unreadable text.
std::vector<HostCommand> parseCommandList(const std::string& xml);

// ToolkitUi that also tells the window which screen the module activated, and
// lets the wait message draw itself before the long work it announces starts.
class GuiHostUi : public ToolkitUi {
public:
    void waitMessage(int action, const std::string& text) override;
    void formNotified(const FormNotice& notice) override;
    std::function<void(const FormNotice&)> onNotice;
};

class HostWindow : public QMainWindow {
public:
    // `containerId` is the handle the host gives modules as its container
    // (HostOptions::containerHandle); screens shown with it become tabs.
    HostWindow(Host& host, GuiHostUi& ui, qtui::QtBackend& backend, int containerId);
    ~HostWindow() override;

    // Reads the module's command list into the menu and the tool bar.
    void loadCommands();
    const std::vector<HostCommand>& commands() const { return commands_; }
    // Opens a command as its menu entry does; a failure is shown with the
    // module's last error unless `quiet`. Answers Execute's answer.
    int openCommand(int command, bool quiet = false);

    QTabWidget* tabs() const { return tabs_; }
    QToolBar* commandBar() const { return commandBar_; }
    // The window of the module screen in the current tab, or null.
    qtui::FormWindow* currentScreen() const;
    // Brings the tab of an embedded form to the front; false when it has none.
    bool showFormTab(int formId);

    // Read-only views of the host's log and parameter store, as tabs.
    void showLog();
    void showParameters();
    // The simulated devices' settings and records (administrator only), as a tab.
    void showSimulators();
    // Starts the simulated online refund service on loopback (once; administrator
    // only) and points the refund addresses of the site's parameters at it:
    // system 7100, programs 7101001 and 7103001, item 9, and system 100, program
    // 103010, item 304. It signs with the membership module's sign key (its
    // parameter, else the service's built-in key). Answers the service, null
    // when not allowed.
    RefundServiceSim* startRefundService();
    // Starts the simulated pre-recharge service on loopback (once; administrator
    // only), offering every member a demo pre-charge, and points the membership
    // module's pre-recharge addresses (system 1, program 116001, items 38 and
    // 39) at it. Answers the service, null when not allowed.
    PrepayServiceSim* startPrepayService();

    // Asks the module whether it may close (Execute -7); tells the person why
    // not when it may not.
    bool mayClose();
    // After the window accepted a close (the desktop quits then).
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool embed(ui::Form& form, QWidget& window);
    void left(QWidget& window);
    void currentTabChanged(int index);
    void closeTab(int index);

    Host& host_;
    GuiHostUi& ui_;
    qtui::QtBackend& backend_;
    int containerId_;
    QTabWidget* tabs_;
    QToolBar* commandBar_;
    QMenu* commandMenu_;
    std::vector<HostCommand> commands_;
    std::unique_ptr<RefundServiceSim> refundService_;
    std::unique_ptr<PrepayServiceSim> prepayService_;
};

}  // namespace ks::host
