/*
 * Runs a callable and turns any std::exception it throws into an error message box, first focusing
 * the named editor row when the failure is a TRowError; the bool answer tells the caller whether
 * the work ended without a failure.
 */
#include "module/frame/procedure_run.h"

#include "module/frame/msg_box.h"
#include "ui/property_grid.h"

namespace ksc {

void FocusRow(ks::ui::PropertyGrid& grid, ks::ui::EditorRow* row) {
    grid.setFocus();
    if (row) grid.setFocusedRow(row);
}

bool RunReported(const std::function<void()>& work, ks::ui::PropertyGrid* grid) {
    try {
        work();
        return true;
    } catch (const TRowError& e) {
        if (grid) FocusRow(*grid, e.Row());
        MsgBox(e.what(), "提示", kMbIconError);
    } catch (const std::exception& e) {
        MsgBox(e.what(), "提示", kMbIconError);
    }
    return false;
}

}  // namespace ksc
