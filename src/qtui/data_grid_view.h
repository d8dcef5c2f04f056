#pragma once
// The view of a data grid: a tree view over the grid's view (group lines that
// expand and collapse, records in view order), column headers that sort, a
// footer with the summaries under their columns, a strip naming the grouping
// columns, band captions over the column headers of a banded grid, group
// summaries on group lines and group footer lines, row styles, check box and
// button cells and in-place editors.
#include <memory>

#include "qtui/view.h"

class QTreeView;

namespace ks::ui {
class DataGrid;
}

namespace ks::qtui {

std::unique_ptr<View> makeDataGridView(FormWindow& window, ui::DataGrid& grid);

// The tree view inside a data grid's widget, and the footer texts it shows in a
// section (column position among the shown columns), for tests and tours.
QTreeView* dataGridTree(QWidget* gridWidget);
QStringList dataGridFooterTexts(QWidget* gridWidget, int section);
// The band captions shown over the headers, band by band (empty when the band
// line is hidden).
QStringList dataGridBandCaptions(QWidget* gridWidget);

}  // namespace ks::qtui
