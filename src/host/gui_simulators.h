#pragma once
// The desktop's page of the host's simulated devices and components: every
// registered simulator's settings with their current values (a setting never
// saved shows its default), editable in place, and what the simulators received
// and answered (their host log records, newest first). A value's line breaks are
// written "\n" in its cell. Edits are saved into the host's parameters at once.
#include <QWidget>

#include "host/host_core.h"

class QTableWidget;

namespace ks::host {

class HostTableView;

class SimulatorView : public QWidget {
public:
    explicit SimulatorView(HostCore& core, QWidget* parent = nullptr);
    // Reads the settings and the records again.
    void reload();
    // Columns: simulator, setting, value (editable), default.
    QTableWidget* settings() const { return settings_; }
    HostTableView* records() const { return records_; }

private:
    void saveCell(int row);

    HostCore& core_;
    QTableWidget* settings_;
    HostTableView* records_;
    bool loading_ = false;
};

}  // namespace ks::host
