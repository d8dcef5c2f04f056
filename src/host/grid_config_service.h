#pragma once
// The host's grid settings (service "IKSGridConfig", kestrel/picker.h): column
// layouts in the table KSGridLayout, which this store alone defines and makes
// in the host's database, one per signed-in user, module, screen and view. The settings dialog is the modal form TKsGridSettingsForm: grid
// "grdColumns" over one row per column (Name, Caption, Visible, Width, ByBox,
// F_Sum, F_Average, F_Max, F_Min, F_Count), check boxes "chkIndicator",
// "chkIndicatorSerial", "chkFooter", "chkGroupBox", "chkAutoWidth",
// "chkFooterFormat", "chkCellMerg", buttons "btnUp" and "btnDown" (move the
// focused column), "btnOK" and "btnCancel".
#include <string>

#include "memtable/mem_table.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/form.h"

namespace ks::host {

class TKsGridSettingsForm : public ui::Form {
public:
    TKsGridSettingsForm();
    ~TKsGridSettingsForm() override;
    std::string className() const override { return "TKsGridSettingsForm"; }

    // Moves the focused column row up (-1) or down (+1).
    void moveFocused(int delta);

    MemTable columns;
    ui::DataGrid* grid;
    ui::CheckBox* indicator;
    ui::CheckBox* indicatorSerial;
    ui::CheckBox* footer;
    ui::CheckBox* groupBox;
    ui::CheckBox* autoWidth;
    ui::CheckBox* footerFormat;
    ui::CheckBox* cellMerge;
    ui::Button* up;
    ui::Button* down;
    ui::Button* ok;
    ui::Button* cancel;
};

}  // namespace ks::host
