/*
 * Writes a grid view to a file as tab- or comma-separated text, HTML, XML or an Excel workbook,
 * and drives the save dialog that picks one. Each writer first takes a Sheet snapshot: the visible
 * columns, the records in view order and the header flag. It then writes each cell from the grid's
 * display text; Excel instead writes the raw value for numeric columns. OpenOut and CloseOut turn
 * stream failures into ks::Error. ExportGrid resolves the folder, asks for the path, fixes the
 * extension, and switches headers and indicator for a plain view only while it exports.
 */
#include "module/data/grid_export.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <pugixml.hpp>
#include <xlsxwriter.h>

#include "base/error.h"
#include "base/format.h"
#include "base/text_codec.h"
#include "module/frame/ks_application.h"
#include "ui/backend.h"
#include "ui/data_grid.h"

namespace ksc {

namespace {

using ks::ui::DataGrid;
using ks::ui::GridColumn;

// What an export writes: captions and the shown texts, row by row.
struct Sheet {
    std::vector<const GridColumn*> columns;
    // Record numbers as orderedRecords gives them, so every writer follows the view's current sort
    // and grouping order.
    std::vector<int> records;
    bool headers = true;
};

Sheet SheetOf(const DataGrid& grid) {
    Sheet s;
    for (GridColumn* c : grid.visibleColumns()) s.columns.push_back(c);
    s.records = grid.orderedRecords();
    s.headers = grid.showHeaders();
    return s;
}

// u8path lets a UTF-8 path with non-ASCII characters open correctly. trunc overwrites an existing
// file, and binary keeps the writers' CR LF from being translated.
std::ofstream OpenOut(const std::string& path) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    if (!out) throw ks::Error("无法创建文件 " + path);
    return out;
}

// Closing flushes buffered output, so a failure that only appears when the buffer is written is
// still caught by the state check after close.
void CloseOut(std::ofstream& out, const std::string& path) {
    out.close();
    if (!out) throw ks::Error("写入文件失败 " + path);
}

// A cell is quoted only when it holds the separator, a quote, CR or LF; inside, each quote is
// doubled. For example, a"b becomes "a""b", while plain text is written unchanged.
std::string TextCell(const std::string& text, std::string_view separator) {
    const bool quote = text.find(separator) != std::string::npos || text.find('"') != std::string::npos ||
                       text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
    if (!quote) return text;
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Escapes the characters that would break markup or a double-quoted attribute; single quotes are
// left as they are.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Turns a libxlsxwriter error code into ks::Error carrying the library's message for it.
void CheckXlsx(lxw_error error, const std::string& path) {
    if (error != LXW_NO_ERROR) throw ks::Error("写入文件失败 " + path + ": " + lxw_strerror(error));
}

// A column is written as a number only when its field is numeric and the grid shows the raw value.
// Columns with value captions, drop-down lists or check boxes display text that differs from the
// stored number, so they go out as text.
bool IsNumberColumn(const GridColumn& column) {
    const ks::Field* f = column.field();
    return f && ks::isNumericType(f->type()) && column.valueCaptions().empty() &&
           column.editor().kind != ks::ui::EditorKind::DropDownList &&
           column.editor().kind != ks::ui::EditorKind::CheckBox;
}

}  // namespace

void ExportGridToText(const std::string& path, const DataGrid& grid, std::string_view separator) {
    const Sheet s = SheetOf(grid);
    std::ofstream out = OpenOut(path);
    // Writes one line from any cell-text source; it serves both the caption row and each record
    // row, with the separator only between cells.
    auto line = [&](auto cellText) {
        for (std::size_t i = 0; i < s.columns.size(); ++i) {
            if (i) out << separator;
            out << TextCell(cellText(*s.columns[i]), separator);
        }
        out << "\r\n";
    };
    if (s.headers) line([](const GridColumn& c) { return c.caption(); });
    for (int record : s.records) line([&](const GridColumn& c) { return grid.displayText(record, c); });
    CloseOut(out, path);
}

void ExportGridToHtml(const std::string& path, const DataGrid& grid) {
    const Sheet s = SheetOf(grid);
    std::ofstream out = OpenOut(path);
    // The grid's name becomes the page title, escaped the same way as the cells.
    out << "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>" << HtmlEscape(grid.name())
        << "</title>\r\n</head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n";
    if (s.headers) {
        out << "<tr>";
        for (const GridColumn* c : s.columns) out << "<th>" << HtmlEscape(c->caption()) << "</th>";
        out << "</tr>\r\n";
    }
    for (int record : s.records) {
        out << "<tr>";
        for (const GridColumn* c : s.columns) {
            const std::string text = grid.displayText(record, *c);
            // An empty cell gets &nbsp; so that the bordered table still draws it.
            out << "<td>" << (text.empty() ? "&nbsp;" : HtmlEscape(text)) << "</td>";
        }
        out << "</tr>\r\n";
    }
    out << "</table>\r\n</body>\r\n</html>\r\n";
    CloseOut(out, path);
}

void ExportGridToXml(const std::string& path, const DataGrid& grid) {
    const Sheet s = SheetOf(grid);
    pugi::xml_document doc;
    // The declaration node makes pugixml write the XML header with the version and encoding given
    // here.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("Grid");
    root.append_attribute("Name") = grid.name().c_str();
    pugi::xml_node columns = root.append_child("Columns");
    for (const GridColumn* c : s.columns) {
        pugi::xml_node col = columns.append_child("Column");
        col.append_attribute("Name") = c->name().c_str();
        col.append_attribute("Caption") = c->caption().c_str();
    }
    pugi::xml_node rows = root.append_child("Rows");
    for (int record : s.records) {
        pugi::xml_node row = rows.append_child("Row");
        // The cell text is set as node text, so pugixml escapes markup characters when it saves.
        for (const GridColumn* c : s.columns) row.append_child("Cell").text().set(grid.displayText(record, *c).c_str());
    }
    // save_file answers false when the file cannot be written; that is turned into the same
    // ks::Error as the stream writers use.
    if (!doc.save_file(std::filesystem::u8path(path).c_str(), "  ", pugi::format_default, pugi::encoding_utf8))
        throw ks::Error("写入文件失败 " + path);
}

void ExportGridToExcel(const std::string& path, const DataGrid& grid) {
    const Sheet s = SheetOf(grid);
    // workbook_new only prepares the workbook; the file itself is written by workbook_close at the
    // end.
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw ks::Error("无法创建文件 " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    // Currency values get a two-decimal number format; other numbers use the default format
    // (null).
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "0.00");
    lxw_error error = LXW_NO_ERROR;
    lxw_row_t row = 0;
    // Only the first write error is kept, so writing continues and the workbook is closed before
    // the error is reported.
    auto keep = [&](lxw_error e) {
        if (error == LXW_NO_ERROR) error = e;
    };
    if (s.headers) {
        for (std::size_t i = 0; i < s.columns.size(); ++i)
            keep(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(i), s.columns[i]->caption().c_str(), header));
        ++row;
    }
    for (int record : s.records) {
        for (std::size_t i = 0; i < s.columns.size(); ++i) {
            const GridColumn& c = *s.columns[i];
            const auto col = static_cast<lxw_col_t>(i);
            const ks::Value v = grid.value(record, c);
            // A null value leaves the cell empty instead of writing an empty string.
            if (v.isNull()) continue;
            if (IsNumberColumn(c)) {
                const bool isMoney = v.kind() == ks::Value::Kind::Currency;
                keep(worksheet_write_number(sheet, row, col, v.asDouble(), isMoney ? money : nullptr));
            } else {
                keep(worksheet_write_string(sheet, row, col, grid.displayText(record, c).c_str(), nullptr));
            }
        }
        ++row;
    }
    // The close comes before the checks so the workbook is finished even when a write failed. A
    // write error is reported in preference to a close error.
    const lxw_error closed = workbook_close(book);
    CheckXlsx(error, path);
    CheckXlsx(closed, path);
}

std::string ExportFolder() {
    std::string base = KsApp().GetPathInfo().ProgramFolder;
    // The "/" is added only when missing, so "C:/App" and "C:/App/" both give "C:/App/Export".
    if (!base.empty() && base.back() != '/') base += '/';
    const std::string folder = base + "Export";
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::u8path(folder);
    // The error_code overloads do not throw. Success is checked again with is_directory, and any
    // failure becomes the formatted message in ks::Error.
    if (!std::filesystem::is_directory(p, ec)) {
        std::filesystem::create_directories(p, ec);
        if (ec || !std::filesystem::is_directory(p))
            throw ks::Error(ks::format("访问 [%s] 文件夹失败.\r\n该文件夹只读或无权限操作.", {ks::Value(folder)}));
    }
    return folder;
}

std::string ExportGrid(DataGrid& grid, std::string_view title) {
    const std::string folder = ExportFolder();
    ks::ui::FileDialogRequest request;
    request.title = ks::format("导出 - %s", {ks::Value(title)});
    request.filter = "文本文件|*.txt|网页|*.html|XML 交换文件|*.xml|Excel 表格|*.xlsx|纯文本文件|*.csv";
    // Filter indexes are 1-based in the order of the filter string, so 4 proposes Excel.
    request.filterIndex = 4;
    request.initialDir = folder;
    request.fileName = folder + "/" + std::string(title);
    const ks::ui::FileDialogResult chosen = ks::ui::Backend::current().saveFileDialog(request);
    // An empty path means the dialog was cancelled: nothing is written and empty is returned.
    if (chosen.path.empty()) return {};

    static constexpr const char* kExtensions[] = {"txt", "html", "xml", "xlsx", "csv"};
    // Indexes outside 1..5 would fall outside kExtensions, so they are rejected before the array
    // is read.
    if (chosen.filterIndex < 1 || chosen.filterIndex > 5) throw ks::Error("导出文件类型错误.");
    std::string path = chosen.path;
    const std::string ext = std::string(".") + kExtensions[chosen.filterIndex - 1];
    // The comparison ignores ASCII case, so "Report.XLSX" chosen as Excel stays as it is, while
    // "Report.txt" chosen as Excel becomes "Report.txt.xlsx".
    if (ks::toUpperAscii(std::filesystem::path(path).extension().string()) != ks::toUpperAscii(ext)) path += ext;

    KsApp().ShowWait("正在导出,请稍候...");
    // A plain table view exports with its column headers and without the
    // indicator; a banded view exports as it is shown.
    const bool plain = !grid.banded();
    const bool headers = grid.showHeaders();
    const bool indicator = grid.showIndicator();
    if (plain) {
        grid.setShowHeaders(true);
        grid.setShowIndicator(false);
    }
    // Restore runs when the scope ends, including when a writer throws. It puts back the header
    // and indicator settings changed for a plain view and hides the wait message. A HideWait
    // exception is swallowed because a destructor must not throw during unwinding.
    struct Restore {
        DataGrid& g;
        bool plain, headers, indicator;
        ~Restore() {
            if (plain) {
                g.setShowHeaders(headers);
                g.setShowIndicator(indicator);
            }
            try {
                KsApp().HideWait();
            } catch (...) {
            }
        }
    } restore{grid, plain, headers, indicator};
    switch (chosen.filterIndex) {
        // Case 1 uses the default tab separator; case 5 writes the same text format with commas.
        case 1: ExportGridToText(path, grid); break;
        case 2: ExportGridToHtml(path, grid); break;
        case 3: ExportGridToXml(path, grid); break;
        case 4: ExportGridToExcel(path, grid); break;
        case 5: ExportGridToText(path, grid, ","); break;
    }
    return path;
}

}  // namespace ksc
