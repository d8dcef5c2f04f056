#pragma once
// DataGrid: a table view of a MemTable. Columns show fields; rows can be grouped
// by columns (group index), sorted in the view, summed in the footer and per
// group. Columns may be placed in bands (captions over runs of columns, bands
// nested in bands): a grid with at least one band is a banded view. The focused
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
class GridBand;
class GridColumn;

enum class SortOrder { None, Ascending, Descending };

// Footer summary kinds, numbered as saved layouts number them.
enum class SummaryKind { None = 0, Sum = 1, Min = 2, Max = 3, Count = 4, Average = 5 };

// Where a group summary shows: on the group line, or in the group's footer line.
enum class GroupSummaryPosition { GroupLine, Footer };
// Whether an expanded group ends with a footer line (its footer summaries).
enum class GroupFooterMode { Hidden, VisibleWhenExpanded };
// How a group line shows its summaries: after the caption ("状态 : 发卡 (合计 10)"),
// or each under its own column.
enum class GroupSummaryLayout { Standard, AlignWithColumns };

// A band: a caption over the columns placed in it and over its child bands. A
// band shows when it and every band above it are visible; a hidden band hides
// its columns and child bands. The width is the band's own (0: none set); a
// band is drawn over its columns, and saved layouts give its width to banded
// columns that come without one.
// Reports prop::Caption, prop::Visible, "width", "parentBand".
class GridBand : public Component {
public:
    GridBand(Component* owner, std::string name);
    ~GridBand() override;

    DataGrid* grid() const;
    // Position among the grid's bands (0-based).
    int index() const;

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    bool visible() const { return visible_; }
    void setVisible(bool on);
    // Visible, and so is every band above it.
    bool shown() const;
    int width() const { return width_; }
    void setWidth(int px) { assign(width_, px, "width"); }

    GridBand* parentBand() const { return parent_; }
    // Nests the band in another band of the same grid (null: a top band).
    // ks::Error for a band of another grid or one inside this band.
    void setParentBand(GridBand* parent);
    // Bands whose parent is this band, in band order.
    std::vector<GridBand*> childBands() const;
    // Columns placed in this band, in column order.
    std::vector<GridColumn*> columns() const;
    // 0 for a top band.
    int level() const;

private:
    friend class DataGrid;
    std::string caption_;
    bool visible_ = true;
    int width_ = 0;
    GridBand* parent_ = nullptr;
};

// Reports prop::Caption, prop::Visible, "width", "fieldName", "displayFormat",
// "valueCaptions", "sortOrder", "groupIndex", "options", "editor", "band", prop::Tag.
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

    // The band the column is placed in (null: none). In a banded view only
    // columns placed in a shown band are shown.
    GridBand* band() const { return band_; }
    void setBand(GridBand* band);

    // A value entered in a cell of the column (DataGrid::enterValue), parsed for
    // the editor, goes to onValidate with its record focused; throwing refuses it
    // (the message becomes the grid's lastError and the old value stays). After
    // it is stored onChange runs.
    std::function<void(GridColumn&, Value&)> onValidate;
    std::function<void(GridColumn&)> onChange;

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
    GridBand* band_ = nullptr;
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

// A line of the view as a person sees it: a group line, a record, or the footer
// line that closes an expanded group (when group footers show).
struct ViewRow {
    enum class Kind { Group, Record, GroupFooter };
    Kind kind = Kind::Record;
    int level = 0;             // nesting depth
    const GroupNode* group = nullptr;  // Kind::Group and Kind::GroupFooter
    int record = -1;                   // Kind::Record
};

struct FooterSummary {
    GridColumn* column = nullptr;
    SummaryKind kind = SummaryKind::None;
    std::string format;  // number picture ("共0个", "0.00"); a label when kind is None
};

// A summary computed per group, over the records of the group and its subgroups.
struct GroupSummary {
    GridColumn* column = nullptr;
    SummaryKind kind = SummaryKind::None;
    std::string format;  // as FooterSummary::format
    GroupSummaryPosition position = GroupSummaryPosition::GroupLine;
};

struct RowStyle {
    Color textColor = color::Default;
    Color background = color::Default;
    bool bold = false;
    bool operator==(const RowStyle&) const = default;
};

// Reports prop::Children (columns or bands added, removed, moved, placed, shown
// or hidden), "data" (records,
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
    // The columns a person sees, in the order shown. In a banded view: the
    // visible columns placed in shown bands, band by band (a band's own columns
    // before those of its child bands).
    std::vector<GridColumn*> visibleColumns() const;
    // The column of this grid with that name (ks::Error when absent).
    GridColumn& column(std::string_view name) const;
    GridColumn* columnByField(std::string_view fieldName) const;
    // Grouping columns in group-index order.
    std::vector<GridColumn*> groupingColumns() const;

    // ---- bands ----
    // A band under `parent` (null: a top band). The first band makes the grid a
    // banded view.
    GridBand* addBand(std::string name, std::string caption, GridBand* parent = nullptr);
    // Frees the band: its columns are placed in no band, its child bands move up
    // to its parent.
    void removeBand(GridBand& band);
    std::vector<GridBand*> bands() const { return bands_; }
    bool banded() const { return !bands_.empty(); }
    // The band of this grid with that name (ks::Error when absent).
    GridBand& band(std::string_view name) const;
    // Top bands in band order.
    std::vector<GridBand*> rootBands() const;
    // Shown bands as they are laid out: depth first, each band before its child
    // bands.
    std::vector<GridBand*> shownBands() const;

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

    // ---- group summaries and group footers ----
    int addGroupSummary(GridColumn& column, SummaryKind kind, std::string format = {},
                        GroupSummaryPosition position = GroupSummaryPosition::GroupLine);
    void clearGroupSummaries();
    const std::vector<GroupSummary>& groupSummaries() const { return groupSummaries_; }
    // The records of a group and its subgroups, in view order.
    std::vector<int> groupRecords(const GroupNode& group) const;
    // The summary over the group's records, computed as footer values are.
    Value groupSummaryValue(const GroupNode& group, int index) const;
    // As footerText, for one group.
    std::string groupSummaryText(const GroupNode& group, int index) const;
    // The texts of the group's summaries at one position under one column, in order.
    std::vector<std::string> groupSummaryTexts(const GroupNode& group, const GridColumn& column,
                                               GroupSummaryPosition position) const;
    // What a group line shows in its first cell: the caption, followed in the
    // standard layout by its group-line summaries "(text, text)".
    std::string groupLineText(const GroupNode& group) const;
    // Whether the expanded group ends with a footer line: group footers show
    // and there are summaries for them.
    bool hasGroupFooters() const;

    GroupFooterMode groupFooterMode() const { return groupFooterMode_; }
    void setGroupFooterMode(GroupFooterMode mode);
    GroupSummaryLayout groupSummaryLayout() const { return groupSummaryLayout_; }
    void setGroupSummaryLayout(GroupSummaryLayout layout);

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
    friend class GridBand;
    void tableChanged(MemTable& table, TableChange change, int field) override;
    void reload();
    void rebuildView() const;
    void invalidateView();
    void columnChanged(GridColumn& column, std::string_view what);
    void columnGone(GridColumn& column);
    void bandGone(GridBand& band);
    void layoutChanged();
    Value summarize(const std::vector<int>* records, const GridColumn& column, SummaryKind kind) const;
    std::string summaryText(const Value& v, const GridColumn& column, SummaryKind kind,
                            const std::string& format) const;
    void updateFocusedRecord();
    int fieldIndexOf(const GridColumn& column) const;
    const std::vector<int>& viewOrder() const;
    std::string groupKey(const GroupNode& node) const;

    MemTable* table_ = nullptr;
    std::vector<GridColumn*> columns_;
    std::vector<std::vector<Value>> records_;
    std::vector<FooterSummary> footer_;
    std::vector<GridBand*> bands_;
    std::vector<GroupSummary> groupSummaries_;
    GroupFooterMode groupFooterMode_ = GroupFooterMode::Hidden;
    GroupSummaryLayout groupSummaryLayout_ = GroupSummaryLayout::Standard;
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
