#pragma once
// uGridTableViewHelper: common operations on the list screens' grid views:
// per-user column layouts kept by the host's grid settings ("IKSGridConfig") under
// the key module / screen class / view name, footer summaries, automatic column
// widths and hiding columns by tag. Export is in grid_export.h.
//
// A view is data-bound when it shows a table or its columns name fields; its
// columns are then matched by their field names, otherwise by position.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/picker.h"
#include "ui/data_grid.h"

namespace ksc {

// A layout as the grid settings return it: the root's attributes and one
// attribute map per "Ie" node, in order. An absent attribute is absent from its map.
struct TGridLayout {
    std::map<std::string, std::string> Root;
    std::vector<std::map<std::string, std::string>> Columns;
};

// Reads a layout from its XML text (the root element is the layout node).
// Throws ks::Error when the text is not well-formed.
TGridLayout ParseGridLayout(std::string_view xml);

// The description of a view sent to the settings dialog.
std::string BuildViewDescription(const ks::ui::DataGrid& view, bool fixedColumns, std::string_view filterText);

// Applies a layout to a view with every rule of the saved layouts. A width that
// is no number keeps the column's width; a column in a band of a set width
// takes the band's width instead.
void ApplyGridLayout(ks::ui::DataGrid& view, const TGridLayout& layout);

// Applies the stored layout of the view (name: the view's name when empty).
// Answers whether one was applied; a failure shows "加载表格设置失败." and
// answers false. Without the host's grid settings nothing happens.
bool LoadGridSettings(ks::ui::DataGrid& view, std::string_view name = {});
// Shows the host's settings dialog for the view and applies the confirmed layout.
// Raises "设置表格设置失败." followed by the failure's text.
void EditGridSettings(ks::ui::DataGrid& view, bool fixedColumns, std::string_view name = {},
                      std::string_view filterText = {});
// Deletes the stored layout and says so; raises "删除表格设置失败." on failure.
void DeleteGridSettings(ks::ui::DataGrid& view, std::string_view name = {});

// Adds one footer summary (kinds as ks::ui::SummaryKind) after the kind checks:
// sum and average need a numeric column, minimum and maximum a numeric or date
// column, count is always allowed; a refused kind becomes None and the item shows
// its format text as a label. Answers the summary's index.
int AddFooterSummary(ks::ui::DataGrid& view, ks::ui::GridColumn& column, ks::ui::SummaryKind kind, bool useFormat,
                     bool dataBound, std::string_view format);

// Width in pixels of a text in the grid's font (9 points): 7 per narrow and 12
// per wide character.
int GridTextWidth(std::string_view text);
// Sets each sizable column's width from its caption (a banded column: its band's
// caption) and the texts of its first 21 rows: the widest + 30, minus 20 when
// the column cannot be sorted.
void AutoSizeColumns(ks::ui::DataGrid& view);

// Hides every band that has no visible column and no visible child band, the
// innermost bands first (a banded view after a layout changed its columns).
void HideEmptyBands(ks::ui::DataGrid& view);

// Hides every column whose tag equals tag.
void HideTaggedColumns(ks::ui::DataGrid& view, std::int64_t tag);

}  // namespace ksc
