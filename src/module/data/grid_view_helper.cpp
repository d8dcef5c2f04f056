/*
 * Reads, writes and applies grid view layouts kept by the host's grid settings service. A layout
 * travels as XML: a Root element whose attributes are view options, with one Ie child per column.
 * BuildViewDescription describes the view's current state for the host's settings dialog.
 * ApplyStoredLayout fetches the stored XML, ParseGridLayout turns it into attribute maps, and
 * ApplyGridLayout applies those maps to the view. GridConfigFor must set the module, screen and
 * view keys before any layout call. Further helpers size columns by text width, add footer
 * summaries that suit the column type, and hide bands left without visible columns.
 */
#include "module/data/grid_view_helper.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <sstream>

#include <pugixml.hpp>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "ui/form.h"

namespace ksc {

namespace {

using ks::ui::DataGrid;
using ks::ui::GridColumn;
using ks::ui::SummaryKind;

// Up to six decimals with trailing zeros dropped; used for numeric footer summaries when no stored
// format is in use.
constexpr const char* kNumberFormat = "0.######";

// Bound to a table, or with columns that name fields (a table yet to be given).
bool IsDataBound(const DataGrid& view) {
    if (view.table()) return true;
    for (const GridColumn* c : view.columns())
        if (!c->fieldName().empty()) return true;
    return false;
}

// Accepts only text that is a whole int: "12" gives 12, while "12px", "" or a value outside the
// int range give nullopt.
std::optional<int> ToInt(const std::string& text) {
    int v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return v;
}

const std::string* Attr(const std::map<std::string, std::string>& m, const char* name) {
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}
// Only the exact text "1" counts as on; a missing attribute, "0" or "true" count as off.
bool Flag(const std::map<std::string, std::string>& m, const char* name) {
    const std::string* v = Attr(m, name);
    return v && *v == "1";
}

// Only text, memo and button-edit editors take an input-method setting; for other editors ImeMode
// is neither written nor applied.
bool HasIme(const GridColumn& column) {
    const ks::ui::EditorKind k = column.editor().kind;
    return k == ks::ui::EditorKind::Text || k == ks::ui::EditorKind::Memo || k == ks::ui::EditorKind::ButtonEdit;
}

const char* Bit(bool on) { return on ? "1" : "0"; }

bool HasSummary(const DataGrid& view, const GridColumn& column, SummaryKind kind) {
    for (const ks::ui::FooterSummary& s : view.footerSummaries())
        if (s.column == &column && s.kind == kind) return true;
    return false;
}

// The host's grid settings keyed for the view; null when the host has none.
ks::ComPtr<ks::IKSGridConfig> GridConfigFor(const DataGrid& view, std::string_view name) {
    ks::ComPtr<ks::IKSGridConfig> config;
    // A failing host lookup is treated as no service, so views still work where the host offers no
    // grid settings.
    try {
        config = KsApp().GetHostObjectAs<ks::IKSGridConfig>("IKSGridConfig");
    } catch (const std::exception&) {
        return {};
    }
    if (!config) return {};
    const std::u16string module = ks::utf8ToUtf16(KsApp().ModuleName());
    // A view without a form gets an empty screen key.
    const std::u16string screen = ks::utf8ToUtf16(view.form() ? view.form()->className() : std::string());
    // An empty name falls back to the view's own name. Passing a name lets one view keep separate
    // settings under different keys.
    const std::u16string viewName = ks::utf8ToUtf16(name.empty() ? std::string_view(view.name()) : name);
    HostCheck(config.get(), config->SetModuleKey(module.c_str()), "SetModuleKey");
    HostCheck(config.get(), config->SetScreenKey(screen.c_str()), "SetScreenKey");
    HostCheck(config.get(), config->SetViewKey(viewName.c_str()), "SetViewKey");
    return config;
}

// Applies the stored layout of the keyed service; answers whether there was one.
bool ApplyStoredLayout(ks::IKSGridConfig& config, DataGrid& view) {
    ks::ComPtr<ks::TKSXMLNode> node;
    // A null node means nothing is stored under these keys, and the view is left as it is.
    HostCheck(&config, config.GetLayout(node.put()), "GetLayout");
    if (!node) return false;
    ks::KsString xml;
    HostCheck(node.get(), node->GetXML(xml.put()), "GetXML");
    ApplyGridLayout(view, ParseGridLayout(ks::utf16ToUtf8(xml.view())));
    return true;
}

}  // namespace

TGridLayout ParseGridLayout(std::string_view xml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    // A parse failure throws with pugixml's description of the error.
    if (!parsed) throw ks::Error(std::string("表格设置格式错误: ") + parsed.description());
    pugi::xml_node root = doc.document_element();
    TGridLayout layout;
    for (pugi::xml_attribute a : root.attributes()) layout.Root[a.name()] = a.value();
    // Only Ie children of the root are read; other children, such as CustomFilter, are not kept in
    // the layout.
    for (pugi::xml_node ie : root.children("Ie")) {
        auto& column = layout.Columns.emplace_back();
        for (pugi::xml_attribute a : ie.attributes()) column[a.name()] = a.value();
    }
    return layout;
}

std::string BuildViewDescription(const DataGrid& view, bool fixedColumns, std::string_view filterText) {
    const bool dataBound = IsDataBound(view);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Root");
    root.append_attribute("Indicator") = Bit(view.showIndicator());
    root.append_attribute("Indicator_Serial") = Bit(view.indicatorRowNumbers());
    root.append_attribute("Footer") = Bit(view.showFooter());
    root.append_attribute("GroupBox") = Bit(view.showGroupBox());
    // A view that is not data bound is always described as fixed, because its columns can only be
    // matched by position.
    root.append_attribute("Fixed") = Bit(fixedColumns || !dataBound);
    root.append_attribute("ReadOnly") = Bit(!view.readOnly());
    root.append_child("CustomFilter").text().set(std::string(filterText).c_str());
    const std::vector<GridColumn*> columns = view.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const GridColumn& c = *columns[i];
        // Columns without a caption are left out, but i still counts them, so a "Col_" name keeps
        // the column's index in view.columns().
        if (c.caption().empty()) continue;
        pugi::xml_node ie = root.append_child("Ie");
        ie.append_attribute("ByBox") = c.groupIndex();
        const bool bound = dataBound && !c.fieldName().empty();
        // Bound columns are named by field, others by position; for example, the third column
        // becomes "Col_2".
        ie.append_attribute("Name") = bound ? c.fieldName().c_str() : ("Col_" + std::to_string(i)).c_str();
        ie.append_attribute("Caption") = c.caption().c_str();
        ie.append_attribute("Visible") = Bit(c.visible());
        ie.append_attribute("Editing") = Bit(c.editing());
        if (HasIme(c)) {
            ie.append_attribute("ImeMode") = c.imeMode();
            ie.append_attribute("Ime") = c.imeName().c_str();
        }
        ie.append_attribute("Sizing") = Bit(c.sizable());
        ie.append_attribute("Width") = c.width();
        ie.append_attribute("Filter") = Bit(c.filterable());
        ie.append_attribute("Sort") = Bit(c.sortable());
        ie.append_attribute("Move") = Bit(c.movable());
        ie.append_attribute("CellMerg") = Bit(c.cellMerging());
        // Summary flags are written only for bound columns; the others get IsNum="0" instead.
        if (bound) {
            ie.append_attribute("F_Sum") = Bit(HasSummary(view, c, SummaryKind::Sum));
            ie.append_attribute("F_Average") = Bit(HasSummary(view, c, SummaryKind::Average));
            ie.append_attribute("F_Max") = Bit(HasSummary(view, c, SummaryKind::Max));
            ie.append_attribute("F_Min") = Bit(HasSummary(view, c, SummaryKind::Min));
            ie.append_attribute("F_Count") = Bit(HasSummary(view, c, SummaryKind::Count));
        } else {
            ie.append_attribute("IsNum") = "0";
        }
    }
    std::ostringstream out;
    // format_raw writes the document without indentation or line breaks.
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

void ApplyGridLayout(DataGrid& view, const TGridLayout& layout) {
    const auto& root = layout.Root;
    const bool dataBound = IsDataBound(view);
    // A bound view counts as fixed when Fixed is missing, empty or "1". An unbound view is always
    // fixed.
    bool fixed = true;
    if (dataBound) {
        const std::string* f = Attr(root, "Fixed");
        fixed = !f || f->empty() || *f == "1";
    }
    const bool autoWidth = Flag(root, "AutoWidth");
    const bool cellMerge = Flag(root, "CellMerg");
    const bool useFormat = Flag(root, "FooterFormat");

    // The EndUpdate guard ends the update even when applying throws, so the view is not left
    // inside an update.
    view.beginUpdate();
    struct EndUpdate {
        DataGrid& v;
        ~EndUpdate() { v.endUpdate(); }
    } endUpdate{view};

    // Row numbers imply the indicator, so Indicator_Serial="1" shows it even with Indicator="0".
    view.setShowIndicator(Flag(root, "Indicator_Serial") || Flag(root, "Indicator"));
    view.setIndicatorRowNumbers(Flag(root, "Indicator_Serial"));
    const bool groupBox = Flag(root, "GroupBox");
    view.setShowGroupBox(groupBox);
    view.setShowFooter(Flag(root, "Footer"));
    view.setAutoWidth(false);
    // With the group-by box a person groups the view, so an expanded group gets
    // its footer and summaries line up with the columns.
    view.setGroupFooterMode(groupBox ? ks::ui::GroupFooterMode::VisibleWhenExpanded : ks::ui::GroupFooterMode::Hidden);
    view.setGroupSummaryLayout(groupBox ? ks::ui::GroupSummaryLayout::AlignWithColumns
                                        : ks::ui::GroupSummaryLayout::Standard);
    // Existing footer summaries are removed here; only the ones flagged in the layout are added
    // back below.
    view.clearFooterSummaries();

    for (std::size_t i = 0; i < layout.Columns.size(); ++i) {
        const auto& node = layout.Columns[i];
        // The column list is read again on each pass, because moveTo below changes the order.
        const std::vector<GridColumn*> columns = view.columns();
        // In a fixed layout, entries beyond the view's column count are ignored.
        if (fixed && i >= columns.size()) break;
        GridColumn* column = nullptr;
        if (dataBound) {
            const std::string* name = Attr(node, "Name");
            // Bound views match entries by field name, so the stored order need not match the
            // current order. Unbound fixed views match by position. Any other entry is skipped.
            if (name && !name->empty()) column = view.columnByField(*name);
        } else if (fixed) {
            column = columns[i];
        }
        if (!column) continue;

        // The column moves to the entry's position, clamped to the last column.
        column->moveTo(static_cast<int>(std::min(i, columns.size() - 1)));
        const std::string* byBox = Attr(node, "ByBox");
        // A missing or unreadable ByBox ungroups the column (-1).
        column->setGroupIndex(byBox ? ToInt(*byBox).value_or(-1) : -1);
        // An on/off attribute is applied only when present, so a missing one leaves the column's
        // setting unchanged.
        auto option = [&](const char* attr, auto setter) {
            if (const std::string* v = Attr(node, attr)) (column->*setter)(*v == "1");
        };
        option("Visible", &GridColumn::setVisible);
        option("Move", &GridColumn::setMovable);
        option("Sort", &GridColumn::setSortable);
        option("Filter", &GridColumn::setFilterable);
        option("Sizing", &GridColumn::setSizable);
        const std::string* caption = Attr(node, "Caption");
        column->setCaption(caption ? *caption : std::string());
        // With AutoWidth, stored widths are ignored and AutoSizeColumns sizes every column at the
        // end. Otherwise a missing or unreadable width falls back to the band's width when that is
        // positive.
        if (!autoWidth) {
            const std::string* width = Attr(node, "Width");
            if (std::optional<int> w = width ? ToInt(*width) : std::nullopt)
                column->setWidth(*w);
            else if (const ks::ui::GridBand* band = column->band(); band && band->width() > 0)
                column->setWidth(band->width());
        }
        if (const std::string* ime = Attr(node, "ImeMode")) {
            const std::optional<int> mode = ToInt(*ime);
            // A negative or non-numeric ImeMode, or an editor without an input method, leaves the
            // column's IME unchanged.
            if (mode && *mode >= 0 && HasIme(*column)) {
                const std::string* imeName = Attr(node, "Ime");
                column->setIme(*mode, imeName ? *imeName : std::string());
            }
        }
        // The per-column merge flag is honoured only when the root's CellMerg is on; otherwise
        // merging is switched off for the column.
        if (cellMerge) {
            if (const std::string* merge = Attr(node, "CellMerg")) column->setCellMerging(*merge == "1");
        } else {
            column->setCellMerging(false);
        }
        static constexpr struct {
            const char* attr;
            SummaryKind kind;
            const char* format;
        } kSummaries[] = {
            {"F_Sum", SummaryKind::Sum, "合计(0.######)"},
            {"F_Average", SummaryKind::Average, "平均值(0.######)"},
            {"F_Max", SummaryKind::Max, "最大值(0.######)"},
            {"F_Min", SummaryKind::Min, "最小值(0.######)"},
            {"F_Count", SummaryKind::Count, "共(0)条"},
        };
        // Each flagged kind goes through AddFooterSummary, which may reduce it to None when the
        // column's type does not support it. FooterFormat decides whether the labelled formats
        // here are used.
        for (const auto& s : kSummaries)
            if (Flag(node, s.attr)) AddFooterSummary(view, *column, s.kind, useFormat, dataBound, s.format);
    }

    // Bands are hidden only after every column has its visibility, and auto sizing runs after the
    // captions are set.
    HideEmptyBands(view);
    if (autoWidth) AutoSizeColumns(view);
    if (!view.groupingColumns().empty()) view.expandAll();
}

bool LoadGridSettings(DataGrid& view, std::string_view name) {
    try {
        ks::ComPtr<ks::IKSGridConfig> config = GridConfigFor(view, name);
        if (!config) return false;
        return ApplyStoredLayout(*config, view);
    } catch (const std::exception&) {
        // Any failure is shown in the host's error display and counts as no settings loaded.
        ShowHostError("加载表格设置失败.");
        return false;
    }
}

void EditGridSettings(DataGrid& view, bool fixedColumns, std::string_view name, std::string_view filterText) {
    // A bound view needs an open table before the dialog is shown. An unbound view needs none,
    // since it is described as fixed.
    if (IsDataBound(view)) {
        if (!view.table()) {
            ShowHostError("没有指定数据集, 加载表格设置失败.");
            return;
        }
        if (!view.table()->active()) {
            ShowHostError("没有打开数据集, 加载表格设置失败.");
            return;
        }
    }
    try {
        ks::ComPtr<ks::IKSGridConfig> config = GridConfigFor(view, name);
        if (!config) return;
        const std::u16string description =
            ks::utf8ToUtf16(BuildViewDescription(view, fixedColumns || !IsDataBound(view), filterText));
        ks::KsBool confirmed = ks::kFalse;
        const ks::KsHandle owner = view.form() ? view.form()->id() : 0;
        HostCheck(config.get(), config->ShowDialog(owner, description.c_str(), &confirmed), "ShowDialog");
        // The stored layout is applied only when the person confirms the dialog.
        if (ks::fromKsBool(confirmed)) ApplyStoredLayout(*config, view);
    } catch (const std::exception& e) {
        throw ks::Error(std::string("设置表格设置失败.") + e.what());
    }
}

void DeleteGridSettings(DataGrid& view, std::string_view name) {
    ks::ComPtr<ks::IKSGridConfig> config;
    try {
        config = GridConfigFor(view, name);
        if (!config) return;
        // Any failure, including a missing key setup, is reported as one delete error without the
        // underlying cause.
        HostCheck(config.get(), config->DeleteLayout(), "DeleteLayout");
    } catch (const std::exception&) {
        throw ks::Error("删除表格设置失败.");
    }
    // The success message appears only after the host deleted the layout; when there is no
    // service, nothing is shown.
    KsApp().ShowMessage("删除表格设置成功.", kMbIconInformation);
}

int AddFooterSummary(DataGrid& view, GridColumn& column, SummaryKind kind, bool useFormat, bool dataBound,
                     std::string_view format) {
    const ks::Field* field = column.field();
    const ks::FieldType type = field ? field->type() : ks::FieldType::Unknown;
    // In a bound view, a column without a field keeps only a Count summary; any other kind becomes
    // None.
    if (dataBound && type == ks::FieldType::Unknown && kind != SummaryKind::Count) kind = SummaryKind::None;
    const bool numeric = ks::isNumericType(type);
    // Sum and Average need a numeric type, while Min and Max also accept date types. For example,
    // Sum on a date column becomes None.
    switch (kind) {
        case SummaryKind::Sum:
        case SummaryKind::Average:
            if (!numeric) kind = SummaryKind::None;
            break;
        case SummaryKind::Min:
        case SummaryKind::Max:
            if (!numeric && !ks::isDateType(type)) kind = SummaryKind::None;
            break;
        default: break;
    }
    std::string itemFormat;
    // With useFormat the given format is used as it is, even for Count or None. Otherwise Sum,
    // Min, Max and Average get kNumberFormat, and Count and None get no format.
    if (useFormat)
        itemFormat = std::string(format);
    else if (kind == SummaryKind::Sum || kind == SummaryKind::Min || kind == SummaryKind::Max ||
             kind == SummaryKind::Average)
        itemFormat = kNumberFormat;
    return view.addFooterSummary(column, kind, itemFormat);
}

// Estimates pixel width from UTF-8 lead bytes: ASCII counts 7, two-byte sequences 8, three- and
// four-byte sequences 12. A stray continuation byte counts as one ASCII character. For example,
// "ab中" gives 7 + 7 + 12 = 26.
int GridTextWidth(std::string_view text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        width += len == 1 ? 7 : len == 2 ? 8 : 12;
        i += len;
    }
    return width;
}

void AutoSizeColumns(DataGrid& view) {
    const std::vector<int> records = view.orderedRecords();
    // Only the first 21 rows in view order are measured, which bounds the cost on large tables.
    const std::size_t rows = std::min<std::size_t>(records.size(), 21);
    for (GridColumn* column : view.columns()) {
        if (!column->sizable()) continue;
        const ks::ui::GridBand* band = column->band();
        // A column inside a band is measured against the band's caption instead of its own.
        int widest = GridTextWidth(band ? band->caption() : column->caption());
        for (std::size_t r = 0; r < rows; ++r)
            widest = std::max(widest, GridTextWidth(view.displayText(records[r], *column)));
        // 30 is added to the widest text, 20 less for a column that cannot be sorted. For example,
        // a widest text of 40 gives 70, or 50 when the column is not sortable.
        int width = widest + 30;
        if (!column->sortable()) width -= 20;
        column->setWidth(width);
    }
}

void HideEmptyBands(DataGrid& view) {
    // Children first, so that a band whose child bands all went hidden follows them.
    std::function<bool(ks::ui::GridBand&)> keep = [&](ks::ui::GridBand& band) {
        bool any = false;
        // keep runs for every child before the || is evaluated, so all child bands are visited
        // even after one is found visible.
        for (ks::ui::GridBand* child : band.childBands()) any = keep(*child) || any;
        for (const GridColumn* c : band.columns()) any = any || c->visible();
        // A band is only ever hidden here, never shown, so a band that was already hidden stays
        // hidden.
        if (!any) band.setVisible(false);
        return band.visible();
    };
    for (ks::ui::GridBand* band : view.rootBands()) keep(*band);
}

void HideTaggedColumns(DataGrid& view, std::int64_t tag) {
    // Columns carrying the tag are hidden, and the others keep their visibility; no column is made
    // visible.
    for (GridColumn* column : view.columns()) column->setVisible(column->visible() && column->tag() != tag);
}

}  // namespace ksc
