#pragma once
// DataGrid: a table view of a MemTable. Columns show fields; rows can be grouped
// by columns (group index), sorted in the view, summed in the footer. The focused
// record follows the table's cursor and moves it. The grid reads the table's
// visible rows in table order ("records", 0-based: record i is the table's
// recNo i + 1); grouping and sorting only change the order of the view.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/value.h"
#include "memtable/mem_table.h"
#include "ui/control.h"
#include "ui/editor_properties.h"
#include "ui/graphics.h"

namespace ks::ui {

class DataGrid;

enum class SortOrder { None, Ascending, Descending };

// Footer summary kinds, numbered as saved layouts number them.
enum class SummaryKind { None = 0, Sum = 1, Min = 2, Max = 3, Count = 4, Average = 5 };

// Reports prop::Caption, prop::Visible, "width", "fieldName", "displayFormat",
// "valueCaptions", "sortOrder", "groupIndex", "options", "editor", prop::Tag.
class GridColumn : public Component {
public:
    // The width of a column nobody sized (renderers may fit such a column to its
    // contents).
    static constexpr int kDefaultWidth = 64;

    GridColumn(Component* owner, std::string name);
    ~GridColumn() override;

    DataGrid* grid() const;
    // Position among the grid's columns (0-based).
    int index() const;
    void moveTo(int position);

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    const std::string& fieldName() const { return fieldName_; }
    void setFieldName(std::string name);
    // The bound field, or null (no table, or the table lacks it).
    Field* field() const;
    bool visible() const { return visible_; }
    void setVisible(bool on) { assign(visible_, on, prop::Visible); }
    int width() const { return width_; }
    void setWidth(int px) { assign(width_, px, "width"); }
    TextAlign headerAlignment() const { return headerAlignment_; }
    void setHeaderAlignment(TextAlign a) { assign(headerAlignment_, a, "options"); }

    // A number or date picture; empty: the field's display format, else the default.
    const std::string& displayFormat() const { return displayFormat_; }
    void setDisplayFormat(std::string picture);
    // Values shown by caption (code columns): value (compared as text) -> caption.
    const std::vector<ListItem>& valueCaptions() const { return valueCaptions_; }
    void setValueCaptions(std::vector<ListItem> captions);

    // The cell editor (kind, buttons, check values, list items, max length).
    const EditorProperties& editor() const { return editor_; }
    void setEditor(const EditorProperties& editor);

    // Options a person may use on the column.
    bool sortable() const { return sortable_; }
    void setSortable(bool on) { assign(sortable_, on, "options"); }
    bool filterable() const { return filterable_; }
    void setFilterable(bool on) { assign(filterable_, on, "options"); }
    bool movable() const { return movable_; }
    void setMovable(bool on) { assign(movable_, on, "options"); }
    bool sizable() const { return sizable_; }
    void setSizable(bool on) { assign(sizable_, on, "options"); }
    bool editing() const { return editing_; }  // cells may be edited (the grid permitting)
    void setEditing(bool on) { assign(editing_, on, "options"); }
    bool cellMerging() const { return cellMerging_; }
    void setCellMerging(bool on) { assign(cellMerging_, on, "options"); }
    // Input method for the cell editor (-1: none set) and its name.
    int imeMode() const { return imeMode_; }
    const std::string& imeName() const { return imeName_; }
    void setIme(int mode, std::string name);

    SortOrder sortOrder() const { return sortOrder_; }
    // Sorts the view by this column; the columns sorted last count last.
    void setSortOrder(SortOrder order);
    int groupIndex() const { return groupIndex_; }
    // >= 0 groups the view by this column (groups nest in group-index order);
    // -1 ungroups.
    void setGroupIndex(int index);

private:
    friend class DataGrid;
    std::string caption_, fieldName_, displayFormat_, imeName_;
    bool visible_ = true;
    int width_ = kDefaultWidth;
    TextAlign headerAlignment_ = TextAlign::Left;
    std::vector<ListItem> valueCaptions_;
    EditorProperties editor_;
    bool sortable_ = true, filterable_ = true, movable_ = true, sizable_ = true, editing_ = true;
    bool cellMerging_ = false;
    int imeMode_ = -1;
    SortOrder sortOrder_ = SortOrder::None;
    std::uint64_t sortSeq_ = 0;
    int groupIndex_ = -1;
};

// One group of the view: the records sharing a value of a grouping column.
struct GroupNode {
    GridColumn* column = nullptr;
    Value value;
    std::string valueText;  // the value as the column shows it
    std::string caption;    // "<column caption> : <value text>"
    std::string key;        // identifies the group across reloads (its value path)
    int level = 0;          // 0 for groups of the first grouping column
    int recordCount = 0;    // records in the group and its subgroups
    bool expanded = false;
    std::vector<std::unique_ptr<GroupNode>> children;
    std::vector<int> records;  // records in view order (innermost groups only)
};

// A line of the view as a person sees it: a group line or a record.
struct ViewRow {
    enum class Kind { Group, Record };
    Kind kind = Kind::Record;
    int level = 0;             // nesting depth
    const GroupNode* group = nullptr;  // Kind::Group
    int record = -1;                   // Kind::Record
};

struct FooterSummary {
    GridColumn* column = nullptr;
    SummaryKind kind = SummaryKind::None;
    std::string format;  // number picture ("共0个", "0.00"); a label when kind is None
};

struct RowStyle {
    Color textColor = color::Default;
    Color background = color::Default;
    bool bold = false;
    bool operator==(const RowStyle&) const = default;
};

// Reports prop::Children (columns added, removed or moved), "data" (records,
// grouping, order or summaries changed: read the view again), prop::Focus
// (focused record, row or column), prop::Value (values of the focused record
// changed), prop::ReadOnly, "options", "table".
class DataGrid : public Control, private TableListener {
public:
    DataGrid(Component* owner, std::string name);
    ~DataGrid() override;

    // ---- table ----
    MemTable* table() const { return table_; }
    void setTable(MemTable* table);

    // ---- columns ----
    GridColumn* addColumn(std::string name, std::string caption, std::string fieldName);
    // A column for every field of the table, named prefix + field name, captioned
    // with the field's display label.
    void createColumnsFromFields(const std::string& namePrefix);
    void removeColumn(GridColumn& column);
    std::vector<GridColumn*> columns() const { return columns_; }
    std::vector<GridColumn*> visibleColumns() const;
    // The column of this grid with that name (ks::Error when absent).
    GridColumn& column(std::string_view name) const;
    GridColumn* columnByField(std::string_view fieldName) const;
    // Grouping columns in group-index order.
    std::vector<GridColumn*> groupingColumns() const;

    // ---- records ----
    int recordCount() const;
    // The value of a record in a column's field (null when the column is unbound
    // or the record out of range). The focused record being edited shows its
    // edit buffer.
    Value value(int record, const GridColumn& column) const;
    Value value(int record, std::string_view fieldName) const;
    // What a cell shows: the value caption, else the editor's text (list items,
    // check values, masks), formatted by the column's or the field's picture,
    // money with two decimals.
    std::string displayText(int record, const GridColumn& column) const;
    bool isChecked(int record, const GridColumn& column) const;

    // ---- the view ----
    // Records in view order (grouped and sorted), all groups included.
    std::vector<int> orderedRecords() const;
    // The top-level groups (empty without grouping columns).
    const std::vector<std::unique_ptr<GroupNode>>& groups() const;
    // The lines a person sees: group lines and the records of expanded groups.
    std::vector<ViewRow> viewRows() const;
    void expandAll();
    void collapseAll();
    void setGroupExpanded(const GroupNode& group, bool expanded);

    // ---- focus ----
    // The focused record: the table's current record; -1 when the table is empty
    // or closed.
    int focusedRecord() const;
    // Moves the table's cursor (posting a pending edit, running the table's
    // scroll events). Answers whether the record is focused afterwards.
    bool setFocusedRecord(int record);
    // The focused line of viewRows(): the line of the focused record, or a group
    // line a person moved to; -1 when none.
    int focusedRowIndex() const;
    bool setFocusedRowIndex(int index);
    GridColumn* focusedColumn() const { return focusedColumn_; }
    void setFocusedColumn(GridColumn* column);

    // ---- footer ----
    int addFooterSummary(GridColumn& column, SummaryKind kind, std::string format = {});
    void clearFooterSummaries();
    const std::vector<FooterSummary>& footerSummaries() const { return footer_; }
    // Sum, minimum, maximum and average over the non-null values of the column in
    // every record (money sums exactly); count is the number of records. Null
    // when there is nothing to compute (minimum of no values) or the kind is None.
    Value footerValue(int index) const;
    // The summary as the footer shows it: its value through its picture (plain
    // text without one), the picture itself for kind None, "" for a null value.
    std::string footerText(int index) const;
    // The footer texts under one column, in order.
    std::vector<std::string> footerTexts(const GridColumn& column) const;

    // ---- style and options ----
    std::function<void(const DataGrid&, int record, RowStyle& style)> onRowStyle;
    RowStyle rowStyle(int record) const;

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { assign(readOnly_, on, prop::ReadOnly); }
    bool showFooter() const { return showFooter_; }
    void setShowFooter(bool on) { assign(showFooter_, on, "options"); }
    bool showGroupBox() const { return showGroupBox_; }
    void setShowGroupBox(bool on) { assign(showGroupBox_, on, "options"); }
    bool showIndicator() const { return showIndicator_; }
    void setShowIndicator(bool on) { assign(showIndicator_, on, "options"); }
    bool indicatorRowNumbers() const { return indicatorRowNumbers_; }
    void setIndicatorRowNumbers(bool on) { assign(indicatorRowNumbers_, on, "options"); }
    bool showHeaders() const { return showHeaders_; }
    void setShowHeaders(bool on) { assign(showHeaders_, on, "options"); }
    bool autoWidth() const { return autoWidth_; }
    void setAutoWidth(bool on) { assign(autoWidth_, on, "options"); }
    bool allowFiltering() const { return allowFiltering_; }
    void setAllowFiltering(bool on) { assign(allowFiltering_, on, "options"); }
    bool allowSorting() const { return allowSorting_; }
    void setAllowSorting(bool on) { assign(allowSorting_, on, "options"); }
    bool showAppendButton() const { return showAppendButton_; }
    void setShowAppendButton(bool on) { assign(showAppendButton_, on, "options"); }
    const std::string& levelCaption() const { return levelCaption_; }
    void setLevelCaption(std::string caption) { assign(levelCaption_, caption, "options"); }

    // ---- as a person uses the grid ----
    // A header click: ascending, then descending (other sort columns cleared);
    // nothing when sorting is not allowed. Answers whether the order changed.
    bool clickHeader(GridColumn& column);
    // Enters a cell value: focuses the record, puts the table into editing and sets
    // the field. A refused value (read-only grid or column, conversion, the table's
    // checks) keeps the old one and answers false with the reason in lastError().
    bool enterValue(int record, GridColumn& column, const Value& entered);
    // Appends a new record (the navigator's append button); false when read-only.
    bool appendRecord();
    // Presses a cell button of the focused record; answers whether it ran.
    bool pressButton(GridColumn& column, int index = 0);
    // A double click on a record: focuses it and runs onDblClick.
    bool dblClickRecord(int record);
    const std::string& lastError() const { return lastError_; }

    std::function<void(DataGrid&)> onFocusedRecordChanged;
    std::function<void(DataGrid&, GridColumn& column, int buttonIndex)> onButtonClick;
    std::function<void(DataGrid&, int record)> onDblClick;

    // Up/Down/Home/End move the focused record; Enter presses the focused column's
    // button when its editor says so.
    bool handleKey(KeyCode key, ShiftState shift) override;

private:
    friend class GridColumn;
    void tableChanged(MemTable& table, TableChange change, int field) override;
    void reload();
    void rebuildView() const;
    void invalidateView();
    void columnChanged(GridColumn& column, std::string_view what);
    void columnGone(GridColumn& column);
    void updateFocusedRecord();
    int fieldIndexOf(const GridColumn& column) const;
    const std::vector<int>& viewOrder() const;
    std::string groupKey(const GroupNode& node) const;

    MemTable* table_ = nullptr;
    std::vector<GridColumn*> columns_;
    std::vector<std::vector<Value>> records_;
    std::vector<FooterSummary> footer_;
    GridColumn* focusedColumn_ = nullptr;
    int focusedRecord_ = -1;
    int focusedGroupLine_ = -1;  // a group line focused by a person, else -1
    std::uint64_t nextSortSeq_ = 1;
    std::string lastError_;

    // The view, rebuilt lazily after records, grouping or order change.
    mutable bool viewValid_ = false;
    mutable std::vector<int> order_;
    mutable std::vector<std::unique_ptr<GroupNode>> groups_;
    std::set<std::string> expandedKeys_;

    bool readOnly_ = false;
    bool showFooter_ = false, showGroupBox_ = true, showIndicator_ = false, indicatorRowNumbers_ = false;
    bool showHeaders_ = true, autoWidth_ = false, allowFiltering_ = true, allowSorting_ = true;
    bool showAppendButton_ = false;
    std::string levelCaption_;
};

}  // namespace ks::ui
