#include "host/gui_screenshots.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <map>

#include "base/error.h"
#include "host/gui_host_window.h"
#include "qtui/form_window.h"
#include "qtui/message_dialog.h"
#include "ui/application.h"
#include "ui/bars.h"
#include "ui/form.h"

namespace ks::host {
namespace {

constexpr int kWatchMs = 40;
constexpr int kSettleTicks = 3;
constexpr std::size_t kMaxTourButtons = 2;

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Lets the event loop lay out and paint for a moment.
void settle(int ms = 150) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A dialog as a person sees it: its caption in a title bar above its contents
// (the offscreen platform draws no window frames).
QPixmap framed(QWidget& window) {
    const QPixmap content = window.grab();
    const int bar = window.fontMetrics().height() + 10;
    QPixmap out(content.width() + 2, content.height() + bar + 1);
    out.fill(QColor(0x70, 0x80, 0x90));
    QPainter p(&out);
    p.fillRect(QRect(1, 1, content.width(), bar - 1), QColor(0x3A, 0x5F, 0x8F));
    p.setPen(Qt::white);
    p.setFont(window.font());
    p.drawText(QRect(8, 1, content.width() - 16, bar - 1), Qt::AlignLeft | Qt::AlignVCenter, window.windowTitle());
    p.drawPixmap(1, bar, content);
    return out;
}

// Saves and closes every modal window that shows up while it watches.
class ModalWatcher {
public:
    ModalWatcher(ScreenshotRun& run, QString folder) : run_(run), folder_(std::move(folder)) {
        timer_.setInterval(kWatchMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    // File names of what shows up next start with this.
    void setPrefix(QString prefix) { prefix_ = std::move(prefix); }
    // Whether the screens' dialogs that show up next are confirmed (OK) instead
    // of cancelled: a query asks for its conditions before the list loads.
    void setConfirm(bool confirm) { confirm_ = confirm; }
    int saved() const { return saved_; }

private:
    void tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            pending_ = nullptr;
            return;
        }
        if (auto* box = dynamic_cast<qtui::MessageDialog*>(modal)) {
            answer(*box);
            return;
        }
        auto* window = dynamic_cast<qtui::FormWindow*>(modal);
        if (!window || !window->form()) {
            modal->close();  // a file dialog or another window of Qt's own
            return;
        }
        if (pending_ != window) {
            pending_ = window;
            ticks_ = 0;
            return;
        }
        if (++ticks_ == kSettleTicks) save(*window);
        if (ticks_ >= kSettleTicks) {
            ui::Form* form = window->form();
            if (confirm_)
                ui::application().run([form] { form->setModalResult(ui::mrOk); });
            else
                ui::application().run([form] { form->close(); });
        }
    }
    void save(qtui::FormWindow& window) {
        // The same dialog met again on the same step (one per query condition)
        // is numbered from its second time on.
        QString name = prefix_ + q(window.form()->className());
        if (const int seen = ++seen_[name]; seen > 1) name += QChar('-') + QString::number(seen);
        name += QStringLiteral(".png");
        const QString path = QDir(folder_).filePath(name);
        if (framed(window).save(path)) {
            run_.files.push_back(path.toStdString());
            ++saved_;
        }
    }
    static void answer(qtui::MessageDialog& box) {
        const auto& buttons = box.request().buttons;
        for (int wanted : {ui::mrCancel, ui::mrNo})
            for (std::size_t i = 0; i < buttons.size(); ++i)
                if (buttons[i].result == wanted) {
                    box.buttons().at(static_cast<qsizetype>(i))->click();
                    return;
                }
        box.buttons().last()->click();
    }

    ScreenshotRun& run_;
    QString folder_;
    QString prefix_;
    QTimer timer_;
    QWidget* pending_ = nullptr;
    bool confirm_ = false;
    std::map<QString, int> seen_;
    int ticks_ = 0;
    int saved_ = 0;
};

// The tool-bar buttons of a screen whose captions pass `wanted`, at most `most`.
std::vector<ui::BarItem*> toolButtons(ui::Form& form, bool (*wanted)(const std::string&), std::size_t most) {
    std::vector<ui::BarItem*> out;
    for (ui::ToolBar* bar : form.componentsOf<ui::ToolBar>()) {
        if (!bar->showing()) continue;
        for (ui::BarItem* item : bar->items())
            if (item->visible() && item->enabled() && item->kind() == ui::BarItemKind::Button &&
                wanted(item->caption()) && out.size() < most)
                out.push_back(item);
    }
    return out;
}

}  // namespace

bool isLoadCaption(const std::string& caption) {
    for (const char* word : {"刷新", "查询"})
        if (caption.find(word) != std::string::npos) return true;
    return false;
}

bool isTourCaption(const std::string& caption) {
    for (const char* word : {"新增", "增加", "添加", "发放", "修改", "编辑"})
        if (caption.find(word) != std::string::npos) return true;
    return false;
}

ScreenshotRun takeScreenshots(HostWindow& window, const std::string& folder, std::vector<int> commands) {
    std::filesystem::create_directories(folder);
    ScreenshotRun run;
    if (commands.empty())
        for (const HostCommand& c : window.commands())
            if (!c.separator()) commands.push_back(c.id);
    window.show();
    settle();
    ModalWatcher watcher(run, q(folder));
    for (int command : commands) {
        const QString number = QString::number(command);
        // A screen that opens modally is saved by the watcher under its own class.
        watcher.setPrefix(number + QChar('-'));
        const int before = watcher.saved();
        const int answer = window.openCommand(command, true);
        settle();
        qtui::FormWindow* screen = window.currentScreen();
        if (answer != 1 && watcher.saved() == before) {
            run.skipped.push_back(std::to_string(command) + ": " + (answer == 3 ? "failed to open" : "no screen"));
            continue;
        }
        if (!screen || !screen->form() || watcher.saved() != before) continue;
        ui::Form* form = screen->form();
        const QString screenName = number + QChar('-') + q(form->className());
        // A list that loads on request is shown loaded; its query dialog is
        // saved on the way.
        for (ui::BarItem* item : toolButtons(*form, isLoadCaption, 1)) {
            watcher.setPrefix(screenName + QStringLiteral("-0-"));
            watcher.setConfirm(true);
            ui::application().run([item] { item->click(); });
            settle();
            watcher.setConfirm(false);
        }
        const QString path = QDir(q(folder)).filePath(screenName + QStringLiteral(".png"));
        if (window.grab().save(path)) run.files.push_back(path.toStdString());
        int k = 0;
        for (ui::BarItem* item : toolButtons(*form, isTourCaption, kMaxTourButtons)) {
            watcher.setPrefix(screenName + QChar('-') + QString::number(++k) + QChar('-'));
            ui::application().run([item] { item->click(); });
            settle();
        }
        ui::application().run([form] { form->close(); });
        settle(50);
    }
    return run;
}

}  // namespace ks::host
