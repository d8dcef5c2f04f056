/*
 * Builds HostTableView, a widget with a refresh button above a read-only, whole-row-selecting
 * QTableWidget. Its content comes from the load function it was given. It loads once on
 * construction and again on each refresh click or reload call, rebuilding the table completely
 * every time. makeLogView and makeParameterView supply loads that query the host database's KsLog
 * and KsParameter tables.
 */
#include "host/gui_host_tables.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ks::host {
namespace {

// The conversion uses the string's explicit length, not a terminating zero.
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

HostTableView::HostTableView(std::vector<std::string> headers, std::function<ResultSet()> load, QWidget* parent)
    : QWidget(parent), headers_(std::move(headers)), load_(std::move(load)), table_(new QTableWidget(this)) {
    auto* column = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(table_, 1);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    reload();
}

void HostTableView::reload() {
    const ResultSet rows = load_();
    // clear() also drops the header labels, so they are set again on every reload.
    table_->clear();
    table_->setColumnCount(static_cast<int>(headers_.size()));
    QStringList labels;
    for (const std::string& h : headers_) labels << q(h);
    table_->setHorizontalHeaderLabels(labels);
    table_->setRowCount(static_cast<int>(rows.rows.size()));
    // Values beyond the header count are dropped, and rows shorter than the headers leave their
    // remaining cells empty.
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
        for (std::size_t c = 0; c < rows.rows[r].size() && c < headers_.size(); ++c)
            table_->setItem(static_cast<int>(r), static_cast<int>(c),
                            new QTableWidgetItem(q(rows.rows[r][c].asString())));
    table_->resizeColumnsToContents();
}

HostTableView* makeLogView(HostDb& db, int limit) {
    // db is captured by reference, so it must outlive the view; limit is bound as a statement
    // parameter.
    return new HostTableView({"时间", "级别", "模块", "来源", "动作", "内容", "工作站"}, [&db, limit] {
        return db.select("SELECT LogTime, Level, Module, Source, Action, Text, Workstation FROM KsLog "
                         "ORDER BY LogId DESC LIMIT ?",
                         {Value(static_cast<long long>(limit))});
    });
}

HostTableView* makeParameterView(HostDb& db) {
    return new HostTableView({"系统号", "程序号", "参数号", "用户", "名称", "值", "说明", "修改时间"}, [&db] {
        return db.select("SELECT SystemNo, ProgramNo, ParamNo, UserId, Name, Value, Description, ModifiedAt "
                         "FROM KsParameter ORDER BY SystemNo, ProgramNo, ParamNo, UserId");
    });
}

}  // namespace ks::host
