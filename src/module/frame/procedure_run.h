#pragma once
// Running a screen's work (checks, then a procedure) so that a failure is shown
// and not thrown: the text in the module's message box with the error icon, and
// the focus on the editor row the failure names.
#include <functional>
#include <string>

#include "base/error.h"

namespace ks::ui {
class EditorRow;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

// A failure about one row of an editor (a value missing or refused).
class TRowError : public ks::Error {
public:
    TRowError(ks::ui::EditorRow* row, const std::string& message) : ks::Error(message), row_(row) {}
    ks::ui::EditorRow* Row() const { return row_; }

private:
    ks::ui::EditorRow* row_;
};

// Puts the focus on the grid and its row (a row of another grid or none: the
// grid only).
void FocusRow(ks::ui::PropertyGrid& grid, ks::ui::EditorRow* row);

// Runs the work. A failure is shown in the message box (caption "提示", error
// icon); a TRowError first focuses its row of the grid. Answers whether the work
// ended without a failure.
bool RunReported(const std::function<void()>& work, ks::ui::PropertyGrid* grid = nullptr);

}  // namespace ksc
