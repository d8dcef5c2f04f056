#pragma once
// A read-only table of rows the host reads from its database (the log, the
// parameter store), with a button that reads them again.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "host/host_db.h"

class QTableWidget;

namespace ks::host {

class HostTableView : public QWidget {
public:
    // `headers` name the columns of what `load` answers, in order.
    HostTableView(std::vector<std::string> headers, std::function<ResultSet()> load, QWidget* parent = nullptr);
    void reload();
    QTableWidget* table() const { return table_; }

private:
    std::vector<std::string> headers_;
    std::function<ResultSet()> load_;
    QTableWidget* table_;
};

// The newest log records first (at most `limit`), and every stored parameter.
HostTableView* makeLogView(HostDb& db, int limit = 2000);
HostTableView* makeParameterView(HostDb& db);

}  // namespace ks::host
