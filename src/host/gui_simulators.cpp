/*
 * Shows a page of settings rows built from registeredSimulators, with values read through
 * readSimulatorSetting, above a HostTableView of the newest KsLog rows logged under a simulator's
 * name. An edit in the value column is saved at once through saveSimulatorSetting. The loading_
 * flag silences that save while reload rebuilds the table, and Refresh rebuilds both parts.
 */
#include "host/gui_simulators.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "host/device_sims.h"
#include "host/gui_host_tables.h"
#include "host/simulator_settings.h"

namespace ks::host {
namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Line breaks of a value as the two characters "\n" in its cell, and back.
QString cellText(const std::string& value) {
    QString text = q(value);
    // CRLF is replaced before LF; reversing the order would leave a stray carriage return, e.g.
    // "a\r\nb" would become "a\r\\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}
// Every "\n" comes back as CRLF, so a value stored with a bare LF returns with CRLF once it is
// edited.
std::string valueText(QString cell) { return utf8(cell.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"))); }

constexpr int kValueColumn = 2;

}  // namespace

SimulatorView::SimulatorView(HostCore& core, QWidget* parent)
    : QWidget(parent), core_(core), settings_(new QTableWidget(this)) {
    auto* column = new QVBoxLayout(this);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    // The receipts the simulated member-card printer wrote, as files.
    auto* receipts = new QPushButton(QStringLiteral("打开凭证目录"), this);
    receipts->setObjectName(QStringLiteral("btnOpenReceipts"));
    buttons->addWidget(receipts);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* split = new QSplitter(Qt::Vertical, this);
    settings_->setObjectName(QStringLiteral("simulatorSettings"));
    settings_->setColumnCount(4);
    settings_->setHorizontalHeaderLabels(
        {QStringLiteral("模拟设备"), QStringLiteral("设置"), QStringLiteral("值"), QStringLiteral("默认值")});
    settings_->verticalHeader()->setVisible(false);
    settings_->horizontalHeader()->setStretchLastSection(true);
    split->addWidget(settings_);
    // The names are copied at construction; simulators registered later are not in the records
    // query.
    std::vector<std::string> names;
    for (const SimulatorEntry& sim : registeredSimulators()) names.push_back(sim.name);
    records_ = new HostTableView({"时间", "模拟设备", "动作", "内容"}, [this, names] {
        // The leading '' keeps the IN list valid when no simulator is registered.
        std::string sql = "SELECT LogTime, Module, Action, Text FROM KsLog WHERE Module IN (''";
        std::vector<Value> params;
        for (const std::string& n : names) {
            // One placeholder per name, bound in order; for two simulators the list reads IN ('',
            // ?, ?).
            sql += ", ?";
            params.push_back(Value(n));
        }
        // Newest first by LogId, at most 200 rows.
        sql += ") ORDER BY LogId DESC LIMIT 200";
        return core_.db().select(sql, params);
    });
    records_->setObjectName(QStringLiteral("simulatorRecords"));
    split->addWidget(records_);
    column->addWidget(split, 1);
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(receipts, &QPushButton::clicked, this, [this] {
        const QString folder = QString::fromStdString(memberCardReceiptFolder(core_).string());
        // The folder is created first so that the desktop has a folder to open.
        QDir().mkpath(folder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    connect(settings_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // setItem during reload also fires itemChanged; without the guard, every reload would
        // write each value back.
        if (!loading_ && item->column() == kValueColumn) saveCell(item->row());
    });
    reload();
}

void SimulatorView::reload() {
    loading_ = true;
    settings_->setRowCount(0);
    for (const SimulatorEntry& sim : registeredSimulators()) {
        for (const SimulatorSetting& s : sim.settings) {
            const int row = settings_->rowCount();
            settings_->insertRow(row);
            auto fixed = [](const QString& text) {
                auto* item = new QTableWidgetItem(text);
                // Only the value column stays editable; name, setting and default are fixed.
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                return item;
            };
            settings_->setItem(row, 0, fixed(q(sim.name)));
            settings_->setItem(row, 1, fixed(q(s.name)));
            settings_->setItem(row, kValueColumn, new QTableWidgetItem(cellText(readSimulatorSetting(core_, s))));
            settings_->setItem(row, 3, fixed(cellText(s.defaultValue)));
        }
    }
    settings_->resizeColumnsToContents();
    loading_ = false;
    // The records are reloaded with the settings, so Refresh updates both.
    records_->reload();
}

void SimulatorView::saveCell(int row) {
    // The row is matched back to its setting by the simulator and setting names shown in it; an
    // unknown pair saves nothing.
    const std::string simulator = utf8(settings_->item(row, 0)->text());
    const std::string name = utf8(settings_->item(row, 1)->text());
    const std::optional<SimulatorSetting> setting = findSimulatorSetting(simulator, name);
    if (!setting) return;
    try {
        saveSimulatorSetting(core_, *setting, valueText(settings_->item(row, kValueColumn)->text()));
    } catch (const std::exception& e) {
        // After a rejected value, reload puts the stored value back in the cell.
        QMessageBox::warning(this, QStringLiteral("模拟设备"), q(e.what()));
        reload();
    }
}

}  // namespace ks::host
