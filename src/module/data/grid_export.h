#pragma once
// Export of a grid view: every record in the view's order, the visible columns,
// cells as the grid shows them. ExportGrid asks for the file and the kind; the
// writers below do the work.
//   text  cells separated by a tab (or the given separator), lines by CR LF;
//         a cell holding the separator, a quote or a line break is quoted "..."
//         with inner quotes doubled
//   HTML  one table (UTF-8), headers in <th>
//   XML   <Grid><Columns><Column Name Caption/>...</Columns>
//         <Rows><Row><Cell>text</Cell>...</Row>...</Rows></Grid>
//   Excel an Office Open XML workbook (one sheet named "Sheet1"), numbers of
//         numeric columns as numbers, everything else as the shown text
// With the grid's headers on, the first line (row) holds the column captions.
#include <string>
#include <string_view>

namespace ks::ui {
class DataGrid;
}

namespace ksc {

void ExportGridToText(const std::string& path, const ks::ui::DataGrid& grid, std::string_view separator = "\t");
void ExportGridToHtml(const std::string& path, const ks::ui::DataGrid& grid);
void ExportGridToXml(const std::string& path, const ks::ui::DataGrid& grid);
void ExportGridToExcel(const std::string& path, const ks::ui::DataGrid& grid);

// The export folder ("Export" under the host's first path), created when missing;
// throws "访问 [%s] 文件夹失败.\r\n该文件夹只读或无权限操作." when it cannot be.
std::string ExportFolder();

// Asks for the file (title "导出 - <title>", text / HTML / XML / Excel / CSV with
// Excel proposed) and exports the grid into it with the chosen kind's extension,
// under the host's wait message. Answers the file written, empty when cancelled.
std::string ExportGrid(ks::ui::DataGrid& grid, std::string_view title);

}  // namespace ksc
