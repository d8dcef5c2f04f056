#pragma once
// The view of a property grid: a two-column tree (caption, value) with one item
// per row, categories spanning both columns, in-place editors by row kind, check
// boxes toggled in the cell and the buttons of button editors drawn in the cell.
#include <memory>

#include "qtui/view.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ks::ui {
class GridRow;
class PropertyGrid;
}  // namespace ks::ui

namespace ks::qtui {

std::unique_ptr<View> makePropertyGridView(FormWindow& window, ui::PropertyGrid& grid);

// The item that shows a row in the tree of a property grid view, or null.
QTreeWidgetItem* propertyGridItem(QTreeWidget* tree, const ui::GridRow& row);

}  // namespace ks::qtui
