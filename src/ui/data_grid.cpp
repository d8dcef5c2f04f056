/*
 * Implements a data grid control that mirrors the records of a MemTable as rows of Values, with
 * columns bound to fields by name, optional nested bands, sorting, multi-level grouping, summaries
 * and focus. Columns and bands are child components of the grid. Their setters notify the grid,
 * which marks its view stale, and their destructors call back so the grid drops every pointer to
 * them. The grid listens to its table: reload copies all rows, and a single-field record change
 * patches one cell. The sorted order and group tree are rebuilt lazily on the next read of
 * viewOrder or groups, and view rows, keyboard focus and summaries all read that cached view.
 */
#include "ui/data_grid.h"

#include <algorithm>

#include "base/error.h"
#include "base/text_codec.h"
#include "ui/display_format.h"

namespace ks::ui {

// ---- GridColumn

GridColumn::GridColumn(Component* owner, std::string name) : Component(owner, std::move(name)) {}

// Runs while the column is being destroyed, so the grid removes it from its column list, footer
// and group summaries and clears focus before a dangling pointer could be read.
GridColumn::~GridColumn() {
    if (DataGrid* g = grid()) g->columnGone(*this);
}

// Null when the owner is not a DataGrid; the grid-facing methods below check for that and then do
// nothing or return -1.
DataGrid* GridColumn::grid() const { return dynamic_cast<DataGrid*>(owner()); }

// Linear search of the grid's column list; -1 when the column has no grid or is not listed in it.
int GridColumn::index() const {
    DataGrid* g = grid();
    if (!g) return -1;
    auto it = std::find(g->columns_.begin(), g->columns_.end(), this);
    return it == g->columns_.end() ? -1 : static_cast<int>(it - g->columns_.begin());
}

// Moves the column within the grid's order; invalid or ungridded columns are ignored.
void GridColumn::moveTo(int position) {
    DataGrid* g = grid();
    int from = index();
    if (!g || from < 0) return;
    auto& cols = g->columns_;
    // The column list holds at least this column here, so the upper bound is never negative.
    // Example: with 4 columns, moveTo(9) clamps to 3. The column at 1 is erased, then inserted at
    // 3, so it ends up last. Because the erase comes first, position indexes the list without this
    // column, and the final index equals position.
    position = std::clamp(position, 0, static_cast<int>(cols.size()) - 1);
    if (position == from) return;
    cols.erase(cols.begin() + from);
    cols.insert(cols.begin() + position, this);
    g->changed(prop::Children);
    g->invalidateView();  // grouping ties fall back to column order
}

void GridColumn::setFieldName(std::string name) {
    // assign reports whether the value actually changed; an unchanged name returns early, so the
    // grid is not told and the view is not rebuilt.
    if (!assign(fieldName_, name, "fieldName")) return;
    if (DataGrid* g = grid()) g->columnChanged(*this, "fieldName");
}

// Resolved through the table by name on every call, so it follows table changes. Null with no
// grid, no table or an empty field name.
Field* GridColumn::field() const {
    DataGrid* g = grid();
    if (!g || !g->table() || fieldName_.empty()) return nullptr;
    return g->table()->findField(fieldName_);
}

void GridColumn::setDisplayFormat(std::string picture) {
    if (!assign(displayFormat_, picture, "displayFormat")) return;
    if (DataGrid* g = grid()) g->columnChanged(*this, "displayFormat");
}

// Unlike the assign-based setters, this always reports a change and notifies the grid, even when
// the captions are the same.
void GridColumn::setValueCaptions(std::vector<ListItem> captions) {
    valueCaptions_ = std::move(captions);
    changed("valueCaptions");
    if (DataGrid* g = grid()) g->columnChanged(*this, "valueCaptions");
}

void GridColumn::setEditor(const EditorProperties& editor) {
    editor_ = editor;
    changed("editor");
    if (DataGrid* g = grid()) g->columnChanged(*this, "editor");
}

// Only the column reports an options change; the grid is not notified and its view is not
// invalidated.
void GridColumn::setIme(int mode, std::string name) {
    imeMode_ = mode;
    imeName_ = std::move(name);
    changed("options");
}

void GridColumn::setSortOrder(SortOrder order) {
    if (order == sortOrder_) return;
    sortOrder_ = order;
    DataGrid* g = grid();
    // sortSeq_ records the order in which columns received a sort, and rebuildView orders sort
    // keys by it, so the column sorted first stays the primary key. Example: sort A, then B, and A
    // gets sequence n while B gets n+1, so A is compared first. Clearing the sort resets the
    // sequence to 0; without a grid it is 1.
    sortSeq_ = order == SortOrder::None ? 0 : (g ? g->nextSortSeq_++ : 1);
    changed("sortOrder");
    if (g) g->columnChanged(*this, "sortOrder");
}

void GridColumn::setGroupIndex(int index) {
    // Any value below -1 is normalised to -1, meaning not grouped; groupingColumns picks only
    // indexes of 0 and above.
    if (index < -1) index = -1;
    if (!assign(groupIndex_, index, "groupIndex")) return;
    if (DataGrid* g = grid()) g->columnChanged(*this, "groupIndex");
}

void GridColumn::setBand(GridBand* band) {
    DataGrid* g = grid();
    // A band must belong to this column's grid; a null band detaches the column. The check throws
    // before assign, so a refused band leaves the column unchanged.
    if (band && band->grid() != g) throw Error("Band \"" + band->name() + "\" is not in the grid of column " + name());
    if (!assign(band_, band, "band")) return;
    // A band affects where the column shows, not the data, so only the layout change is reported.
    if (g) g->layoutChanged();
}

// ---- GridBand

GridBand::GridBand(Component* owner, std::string name) : Component(owner, std::move(name)) {}

// Lets the grid drop the band from its list, reparent its children and detach its columns before
// the band's memory goes.
GridBand::~GridBand() {
    if (DataGrid* g = grid()) g->bandGone(*this);
}

DataGrid* GridBand::grid() const { return dynamic_cast<DataGrid*>(owner()); }

int GridBand::index() const {
    DataGrid* g = grid();
    if (!g) return -1;
    auto it = std::find(g->bands_.begin(), g->bands_.end(), this);
    return it == g->bands_.end() ? -1 : static_cast<int>(it - g->bands_.begin());
}

void GridBand::setVisible(bool on) {
    if (!assign(visible_, on, prop::Visible)) return;
    if (DataGrid* g = grid()) g->layoutChanged();
}

// Walks up the parent chain: the band is hidden if it or any ancestor is hidden. The loop ends
// because setParentBand refuses cycles.
bool GridBand::shown() const {
    for (const GridBand* b = this; b; b = b->parent_)
        if (!b->visible_) return false;
    return true;
}

void GridBand::setParentBand(GridBand* parent) {
    if (parent == parent_) return;
    if (parent && parent->grid() != grid())
        throw Error("Band \"" + parent->name() + "\" is not in the grid of band " + name());
    // Walks up from the proposed parent; reaching this band would close a loop. Example: with A
    // the parent of B, calling A.setParentBand(B) walks B, then A, and throws.
    for (const GridBand* b = parent; b; b = b->parent_)
        if (b == this) throw Error("Band \"" + name() + "\" cannot be placed inside itself");
    parent_ = parent;
    changed("parentBand");
    if (DataGrid* g = grid()) g->layoutChanged();
}

// Children are returned in the grid's band-list order, found by a scan of all bands.
std::vector<GridBand*> GridBand::childBands() const {
    std::vector<GridBand*> out;
    if (DataGrid* g = grid())
        for (GridBand* b : g->bands_)
            if (b->parent_ == this) out.push_back(b);
    return out;
}

std::vector<GridColumn*> GridBand::columns() const {
    std::vector<GridColumn*> out;
    if (DataGrid* g = grid())
        for (GridColumn* c : g->columns_)
            if (c->band() == this) out.push_back(c);
    return out;
}

// Counts ancestors, so a root band is level 0 and its children are level 1.
int GridBand::level() const {
    int level = 0;
    for (const GridBand* b = parent_; b; b = b->parent_) ++level;
    return level;
}

// ---- DataGrid: table and records

DataGrid::DataGrid(Component* owner, std::string name) : Control(owner, std::move(name)) { setTabStop(true); }

// Unregisters so the table no longer calls back into a destroyed grid.
DataGrid::~DataGrid() {
    if (table_) table_->removeListener(this);
    table_ = nullptr;
}

// The listener moves to the new table before reload. reload also runs for a null table, so the old
// rows are cleared.
void DataGrid::setTable(MemTable* table) {
    if (table == table_) return;
    if (table_) table_->removeListener(this);
    table_ = table;
    if (table_) table_->addListener(this);
    changed("table");
    reload();
}

// recNo is 1-based, so the focused record is recNo - 1. An empty table still has a focused row
// while inserting, because reload adds the insert buffer as a row. An index past the copied rows
// falls back to -1.
void DataGrid::updateFocusedRecord() {
    int r = -1;
    if (table_ && table_->active() && (!table_->isEmpty() || table_->state() == TableState::Insert))
        r = table_->recNo() - 1;
    if (r >= static_cast<int>(records_.size())) r = -1;
    focusedRecord_ = r;
}

// Copies every field of every table row into records_ as Values; the grid afterwards reads only
// these copies.
void DataGrid::reload() {
    records_.clear();
    if (table_ && table_->active()) {
        const std::size_t n = table_->fieldCount();
        MemTableSource source(*table_);
        while (source.next()) {
            std::vector<Value> row;
            row.reserve(n);
            for (std::size_t i = 0; i < n; ++i) row.push_back(source.ref(i));
            records_.push_back(std::move(row));
        }
        // The record being edited shows its buffer; a record being inserted is a
        // row of its own at the place it will take.
        const TableState st = table_->state();
        // Example: with 3 rows and recNo 4 in Insert state, at is 3, which equals the row count,
        // so the buffer is appended as the fourth row. In Edit state, at must name an existing
        // row, which the buffer replaces.
        const int at = table_->recNo() - 1;
        if ((st == TableState::Edit || st == TableState::Insert) && at >= 0) {
            std::vector<Value> buffer;
            buffer.reserve(n);
            for (std::size_t i = 0; i < n; ++i) buffer.push_back(table_->value(i));
            if (st == TableState::Insert && static_cast<std::size_t>(at) <= records_.size())
                records_.insert(records_.begin() + at, std::move(buffer));
            else if (st == TableState::Edit && static_cast<std::size_t>(at) < records_.size())
                records_[static_cast<std::size_t>(at)] = std::move(buffer);
        }
    }
    // Group-line focus is an index into the view rows, which the reload may change, so it is
    // dropped.
    focusedGroupLine_ = -1;
    updateFocusedRecord();
    invalidateView();
    changed(prop::Focus);
}

// Notifications from any table other than the current one are ignored.
void DataGrid::tableChanged(MemTable& table, TableChange change, int field) {
    if (&table != table_) return;
    switch (change) {
        case TableChange::Destroyed:
            // The table is going away, so it is forgotten without unregistering; reload then
            // leaves the grid with no rows.
            table_ = nullptr;
            reload();
            changed("table");
            return;
        case TableChange::Record: {
            // Fast path: a change to one field of the current record patches that single cell. A
            // negative field, or a record or field out of range, falls back to a full reload.
            const int at = table_->recNo() - 1;
            if (field >= 0 && at >= 0 && static_cast<std::size_t>(at) < records_.size() &&
                static_cast<std::size_t>(field) < records_[static_cast<std::size_t>(at)].size()) {
                records_[static_cast<std::size_t>(at)][static_cast<std::size_t>(field)] =
                    table_->value(static_cast<std::size_t>(field));
                invalidateView();
                changed(prop::Value);
            } else {
                reload();
            }
            return;
        }
        // Only the table cursor moved, so the copied rows stay and just the focus is recomputed.
        // The callback fires only when the focused record actually changed.
        case TableChange::Scroll: {
            const int before = focusedRecord_;
            focusedGroupLine_ = -1;
            updateFocusedRecord();
            changed(prop::Focus);
            if (focusedRecord_ != before && onFocusedRecordChanged) onFocusedRecordChanged(*this);
            return;
        }
        // Any other change reloads all rows and fires the callback if the focused record moved.
        default: {
            const int before = focusedRecord_;
            reload();
            if (focusedRecord_ != before && onFocusedRecordChanged) onFocusedRecordChanged(*this);
            return;
        }
    }
}

int DataGrid::recordCount() const { return static_cast<int>(records_.size()); }

// The field is looked up through the table by name on each call; -1 for a column with no table or
// no field name.
int DataGrid::fieldIndexOf(const GridColumn& column) const {
    if (!table_ || column.fieldName_.empty()) return -1;
    return table_->fieldIndex(column.fieldName_);
}

// A null Value stands for an unbound column, a record out of range, or a row too short for the
// field index.
Value DataGrid::value(int record, const GridColumn& column) const {
    const int fi = fieldIndexOf(column);
    if (fi < 0 || record < 0 || record >= recordCount()) return Value();
    const auto& row = records_[static_cast<std::size_t>(record)];
    return static_cast<std::size_t>(fi) < row.size() ? row[static_cast<std::size_t>(fi)] : Value();
}

Value DataGrid::value(int record, std::string_view fieldName) const {
    if (!table_ || record < 0 || record >= recordCount()) return Value();
    const int fi = table_->fieldIndex(fieldName);
    const auto& row = records_[static_cast<std::size_t>(record)];
    return fi >= 0 && static_cast<std::size_t>(fi) < row.size() ? row[static_cast<std::size_t>(fi)] : Value();
}

// Value captions take precedence: the value's string form is matched against each non-null caption
// value, and with no match the raw string is shown. Otherwise the first non-empty display format
// wins: the editor's, then the column's, then the field's. Example: with an empty editor format,
// column "0.00" and field "#", "0.00" is used.
std::string DataGrid::displayText(int record, const GridColumn& column) const {
    const Value v = value(record, column);
    // A null value skips the caption lookup and goes to editor formatting.
    if (!column.valueCaptions_.empty() && !v.isNull()) {
        const std::string text = v.asString();
        for (const ListItem& item : column.valueCaptions_)
            if (!item.value.isNull() && item.value.asString() == text) return item.text;
        return text;
    }
    EditorProperties editor = column.editor_;
    const Field* f = column.field();
    if (editor.displayFormat.empty()) editor.displayFormat = column.displayFormat_;
    if (editor.displayFormat.empty() && f) editor.displayFormat = f->displayFormat();
    return editorDisplayText(editor, v, f ? f->type() : FieldType::Unknown);
}

// Whether a value counts as checked is decided by the column's editor properties.
bool DataGrid::isChecked(int record, const GridColumn& column) const {
    return isCheckedValue(column.editor_, value(record, column));
}

// ---- columns

GridColumn* DataGrid::addColumn(std::string name, std::string caption, std::string fieldName) {
    // Caption and field name are written directly, bypassing the setters, so the grid reports a
    // single Children change and no per-column notification.
    GridColumn* c = create<GridColumn>(std::move(name));
    c->caption_ = std::move(caption);
    c->fieldName_ = std::move(fieldName);
    columns_.push_back(c);
    changed(prop::Children);
    return c;
}

// Needs a table and throws without one. Adds one column per field, in field order, named prefix
// plus field name, captioned with the field's label and copying its visibility.
void DataGrid::createColumnsFromFields(const std::string& namePrefix) {
    if (!table_) throw Error("Grid " + name() + " has no table to take columns from");
    for (std::size_t i = 0; i < table_->fieldCount(); ++i) {
        const Field& f = table_->field(i);
        GridColumn* c = addColumn(namePrefix + f.name(), f.displayLabel(), f.name());
        c->visible_ = f.visible();
    }
}

// Only the owning grid removes a column. destroyChild ends in the column's destructor, which calls
// columnGone for the bookkeeping.
void DataGrid::removeColumn(GridColumn& column) {
    if (column.grid() != this) throw Error("Column \"" + column.name() + "\" is not in grid " + name());
    destroyChild(column);
}

// Drops every reference to the column. Removing footer or group summaries shifts the indexes of
// the later entries.
void DataGrid::columnGone(GridColumn& column) {
    columns_.erase(std::remove(columns_.begin(), columns_.end(), &column), columns_.end());
    footer_.erase(std::remove_if(footer_.begin(), footer_.end(),
                                 [&](const FooterSummary& s) { return s.column == &column; }),
                  footer_.end());
    groupSummaries_.erase(std::remove_if(groupSummaries_.begin(), groupSummaries_.end(),
                                         [&](const GroupSummary& s) { return s.column == &column; }),
                          groupSummaries_.end());
    if (focusedColumn_ == &column) focusedColumn_ = nullptr;
    invalidateView();
    changed(prop::Children);
}

// Without bands, visible columns follow the column order. With bands, they follow shownBands order
// and then the column order within each band; columns with no band or in a hidden band are left
// out.
std::vector<GridColumn*> DataGrid::visibleColumns() const {
    std::vector<GridColumn*> out;
    if (bands_.empty()) {
        for (GridColumn* c : columns_)
            if (c->visible_) out.push_back(c);
        return out;
    }
    for (GridBand* b : shownBands())
        for (GridColumn* c : columns_)
            if (c->band_ == b && c->visible_) out.push_back(c);
    return out;
}

// ---- bands

GridBand* DataGrid::addBand(std::string name, std::string caption, GridBand* parent) {
    // A parent band must belong to this grid; null makes a root band.
    if (parent && parent->grid() != this) throw Error("Band \"" + parent->name() + "\" is not in grid " + this->name());
    GridBand* b = create<GridBand>(std::move(name));
    b->caption_ = std::move(caption);
    b->parent_ = parent;
    bands_.push_back(b);
    layoutChanged();
    return b;
}

void DataGrid::removeBand(GridBand& band) {
    if (band.grid() != this) throw Error("Band \"" + band.name() + "\" is not in grid " + name());
    destroyChild(band);
}

// Children of the removed band are moved to its own parent, so the hierarchy stays connected. Its
// columns get no band, which hides them while bands exist.
void DataGrid::bandGone(GridBand& band) {
    bands_.erase(std::remove(bands_.begin(), bands_.end(), &band), bands_.end());
    for (GridBand* b : bands_)
        if (b->parent_ == &band) b->parent_ = band.parent_;
    for (GridColumn* c : columns_)
        if (c->band_ == &band) c->band_ = nullptr;
    layoutChanged();
}

// Exact-name lookup that throws rather than returning null.
GridBand& DataGrid::band(std::string_view name) const {
    for (GridBand* b : bands_)
        if (b->name() == name) return *b;
    throw Error("Band \"" + std::string(name) + "\" not found in grid " + this->name());
}

std::vector<GridBand*> DataGrid::rootBands() const {
    std::vector<GridBand*> out;
    for (GridBand* b : bands_)
        if (!b->parent_) out.push_back(b);
    return out;
}

// Depth-first, parent before children, siblings in band-list order; a hidden band skips its whole
// subtree. Example: with A holding B and C, and B hidden, the result is A, C.
std::vector<GridBand*> DataGrid::shownBands() const {
    std::vector<GridBand*> out;
    std::function<void(const GridBand*)> walk = [&](const GridBand* parent) {
        for (GridBand* b : bands_)
            if (b->parent_ == parent && b->visible_) {
                out.push_back(b);
                walk(b);
            }
    };
    walk(nullptr);
    return out;
}

// Which columns show, and where, changed.
void DataGrid::layoutChanged() { changed(prop::Children); }

// Exact-name lookup that throws when absent.
GridColumn& DataGrid::column(std::string_view name) const {
    for (GridColumn* c : columns_)
        if (c->name() == name) return *c;
    throw Error("Column \"" + std::string(name) + "\" not found in grid " + this->name());
}

// Field names match case-insensitively, and the first matching column wins.
GridColumn* DataGrid::columnByField(std::string_view fieldName) const {
    for (GridColumn* c : columns_)
        if (equalsIgnoreCase(c->fieldName_, fieldName)) return c;
    return nullptr;
}

// The stable sort keeps columns with equal group indexes in column order, which is why moveTo
// invalidates the view.
std::vector<GridColumn*> DataGrid::groupingColumns() const {
    std::vector<GridColumn*> out;
    for (GridColumn* c : columns_)
        if (c->groupIndex_ >= 0) out.push_back(c);
    std::stable_sort(out.begin(), out.end(),
                     [](const GridColumn* a, const GridColumn* b) { return a->groupIndex_ < b->groupIndex_; });
    return out;
}

// Neither the column nor the property is examined; any column change invalidates the whole view.
void DataGrid::columnChanged(GridColumn&, std::string_view) { invalidateView(); }

// ---- the view

void DataGrid::invalidateView() {
    // Only marks the cache stale; the rebuild waits for the next read.
    viewValid_ = false;
    changed("data");
}

// Const so readers can trigger it; it writes only the cached order, group tree and valid flag.
void DataGrid::rebuildView() const {
    const std::vector<GridColumn*> groupCols = groupingColumns();
    std::vector<GridColumn*> sortCols;
    // Grouping columns are excluded because they already lead the sort keys by group index.
    for (GridColumn* c : columns_)
        if (c->sortOrder_ != SortOrder::None && c->groupIndex_ < 0) sortCols.push_back(c);
    std::sort(sortCols.begin(), sortCols.end(),
              [](const GridColumn* a, const GridColumn* b) { return a->sortSeq_ < b->sortSeq_; });

    // Starts from table order, 0..n-1, which the sort then permutes.
    order_.resize(records_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    // Each column's field is looked up once, and the sort compares the rows'
    // own values in place.
    struct SortKey {
        const GridColumn* column;
        int field;
    };
    // Grouping keys come first, so equal group values end up adjacent for build below. A grouping
    // column's own sort order still decides its direction.
    std::vector<SortKey> keys;
    for (const GridColumn* c : groupCols) keys.push_back({c, fieldIndexOf(*c)});
    for (const GridColumn* c : sortCols) keys.push_back({c, fieldIndexOf(*c)});
    // Static so cell can return a reference for a missing field or short row.
    static const Value kNone;
    auto cell = [this](int record, int field) -> const Value& {
        if (field < 0) return kNone;
        const auto& row = records_[static_cast<std::size_t>(record)];
        return static_cast<std::size_t>(field) < row.size() ? row[static_cast<std::size_t>(field)] : kNone;
    };
    // The stable sort keeps table order among records that are equal on every key.
    if (!keys.empty())
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            for (const SortKey& k : keys) {
                int r = Value::compare(cell(a, k.field), cell(b, k.field));
                // Example: a compare of 1 (a after b) becomes -1 for a descending column, so a is
                // placed first.
                if (k.column->sortOrder_ == SortOrder::Descending) r = -r;
                if (r) return r < 0;
            }
            return false;
        });

    groups_.clear();
    if (!groupCols.empty()) {
        // Splits a sorted range into runs of equal value in this level's field. Each run becomes a
        // node; lower levels recurse into the run, and the last level stores the run's record
        // indexes. Only leaf nodes therefore hold records.
        std::function<void(std::vector<std::unique_ptr<GroupNode>>&, std::size_t, std::size_t, std::size_t,
                           const std::string&)>
            build = [&](std::vector<std::unique_ptr<GroupNode>>& out, std::size_t begin, std::size_t end,
                        std::size_t level, const std::string& parentKey) {
                GridColumn* col = groupCols[level];
                const int field = keys[level].field;
                std::size_t i = begin;
                while (i < end) {
                    std::size_t j = i + 1;
                    while (j < end && Value::compare(cell(order_[i], field), cell(order_[j], field)) == 0) ++j;
                    auto node = std::make_unique<GroupNode>();
                    node->column = col;
                    // The group's value and text are taken from the first record of the run.
                    node->value = value(order_[i], *col);
                    node->valueText = displayText(order_[i], *col);
                    node->caption = col->caption_ + " : " + node->valueText;
                    node->level = static_cast<int>(level);
                    node->recordCount = static_cast<int>(j - i);
                    // The key chains the parent key, column name and value string with separator
                    // characters, marking null distinctly. Expansion state is keyed by this path
                    // of values, so it survives rebuilds and reordering.
                    node->key = parentKey + "\x1f" + col->name() + "=" + (node->value.isNull() ? "\x1e" : node->value.asString());
                    // Groups whose key was never expanded start collapsed.
                    node->expanded = expandedKeys_.count(node->key) > 0;
                    if (level + 1 < groupCols.size())
                        build(node->children, i, j, level + 1, node->key);
                    else
                        node->records.assign(order_.begin() + static_cast<std::ptrdiff_t>(i),
                                             order_.begin() + static_cast<std::ptrdiff_t>(j));
                    out.push_back(std::move(node));
                    i = j;
                }
            };
        build(groups_, 0, order_.size(), 0, {});
    }
    viewValid_ = true;
}

// Rebuilds only when stale; the returned reference changes on the next rebuild.
const std::vector<int>& DataGrid::viewOrder() const {
    if (!viewValid_) rebuildView();
    return order_;
}

// Returns a copy, unaffected by later rebuilds.
std::vector<int> DataGrid::orderedRecords() const { return viewOrder(); }

const std::vector<std::unique_ptr<GroupNode>>& DataGrid::groups() const {
    if (!viewValid_) rebuildView();
    return groups_;
}

// Flattens the view for display. Without grouping, each record in view order becomes a level-0
// row. With grouping, each group gets a header row; only an expanded group adds its child groups,
// then its records one level deeper, then a footer row when footers are on.
std::vector<ViewRow> DataGrid::viewRows() const {
    std::vector<ViewRow> out;
    const auto& top = groups();
    if (top.empty()) {
        for (int r : viewOrder()) out.push_back({ViewRow::Kind::Record, 0, nullptr, r});
        return out;
    }
    const bool footers = hasGroupFooters();
    std::function<void(const std::vector<std::unique_ptr<GroupNode>>&)> walk =
        [&](const std::vector<std::unique_ptr<GroupNode>>& nodes) {
            for (const auto& n : nodes) {
                out.push_back({ViewRow::Kind::Group, n->level, n.get(), -1});
                if (!n->expanded) continue;
                walk(n->children);
                for (int r : n->records) out.push_back({ViewRow::Kind::Record, n->level + 1, nullptr, r});
                if (footers) out.push_back({ViewRow::Kind::GroupFooter, n->level + 1, n.get(), -1});
            }
        };
    walk(top);
    return out;
}

// Records every key and sets the flags on the cached nodes directly, signalling a data change
// without invalidating, so the current tree is kept.
void DataGrid::expandAll() {
    std::function<void(const std::vector<std::unique_ptr<GroupNode>>&)> walk =
        [&](const std::vector<std::unique_ptr<GroupNode>>& nodes) {
            for (const auto& n : nodes) {
                expandedKeys_.insert(n->key);
                n->expanded = true;
                walk(n->children);
            }
        };
    walk(groups());
    changed("data");
}

// The view is invalidated because node flags are only read from the key set during rebuild.
void DataGrid::collapseAll() {
    expandedKeys_.clear();
    invalidateView();
}

// State is stored by key, not node, so it survives rebuilds; the invalidation lets the node flags
// pick it up.
void DataGrid::setGroupExpanded(const GroupNode& group, bool expanded) {
    if (expanded)
        expandedKeys_.insert(group.key);
    else
        expandedKeys_.erase(group.key);
    invalidateView();
}

// ---- focus

int DataGrid::focusedRecord() const { return focusedRecord_; }

// Moves the table cursor (1-based) and reports whether focus landed on the requested record.
// Asking for the already focused record still clears group-line focus.
bool DataGrid::setFocusedRecord(int record) {
    if (!table_ || !table_->active() || record < 0 || record >= recordCount()) return false;
    if (record != focusedRecord_ || focusedGroupLine_ >= 0) {
        const int before = focusedRecord_;
        focusedGroupLine_ = -1;
        if (record != focusedRecord_) table_->setRecNo(record + 1);
        // The table tells us when its controls are enabled; otherwise read it here.
        updateFocusedRecord();
        changed(prop::Focus);
        // When the table relays changes, tableChanged's Scroll branch raises the callback, so it
        // is raised here only when controls are disabled.
        if (focusedRecord_ != before && table_->controlsDisabled() && onFocusedRecordChanged)
            onFocusedRecordChanged(*this);
    }
    return focusedRecord_ == record;
}

// A focused group line wins while it is still in range. Otherwise the focused record's row is
// found; -1 when it sits inside a collapsed group or nothing is focused. The view rows are rebuilt
// on every call.
int DataGrid::focusedRowIndex() const {
    std::vector<ViewRow> rows = viewRows();
    if (focusedGroupLine_ >= 0 && focusedGroupLine_ < static_cast<int>(rows.size())) return focusedGroupLine_;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == ViewRow::Kind::Record && rows[i].record == focusedRecord_) return static_cast<int>(i);
    return -1;
}

// A group row takes focus by index without moving the table; a record row moves the table through
// setFocusedRecord.
bool DataGrid::setFocusedRowIndex(int index) {
    std::vector<ViewRow> rows = viewRows();
    if (index < 0 || index >= static_cast<int>(rows.size())) return false;
    const ViewRow& row = rows[static_cast<std::size_t>(index)];
    if (row.kind == ViewRow::Kind::GroupFooter) return false;  // a footer line takes no focus
    if (row.kind == ViewRow::Kind::Group) {
        focusedGroupLine_ = index;
        changed(prop::Focus);
        return true;
    }
    return setFocusedRecord(row.record);
}

// Null clears the focused column; a column from another grid throws.
void DataGrid::setFocusedColumn(GridColumn* column) {
    if (column && column->grid() != this) throw Error("Column \"" + column->name() + "\" is not in grid " + name());
    assign(focusedColumn_, column, prop::Focus);
}

// ---- footer

int DataGrid::addFooterSummary(GridColumn& column, SummaryKind kind, std::string format) {
    if (column.grid() != this) throw Error("Column \"" + column.name() + "\" is not in grid " + name());
    footer_.push_back({&column, kind, std::move(format)});
    changed("data");
    return static_cast<int>(footer_.size()) - 1;
}

void DataGrid::clearFooterSummaries() {
    footer_.clear();
    changed("data");
}

// Null records means all records in table order. Count counts records, nulls included; the other
// kinds skip null values, and with none left the result is null. Min and Max use Value::compare
// and keep the first of equal values.
Value DataGrid::summarize(const std::vector<int>* records, const GridColumn& column, SummaryKind kind) const {
    if (kind == SummaryKind::None) return Value();
    if (kind == SummaryKind::Count)
        return Value(static_cast<long long>(records ? records->size() : records_.size()));
    std::vector<Value> values;
    auto take = [&](int r) {
        Value v = value(r, column);
        if (!v.isNull()) values.push_back(std::move(v));
    };
    if (records)
        for (int r : *records) take(r);
    else
        for (int r = 0; r < recordCount(); ++r) take(r);
    if (values.empty()) return Value();
    if (kind == SummaryKind::Min || kind == SummaryKind::Max) {
        Value best = values.front();
        for (const Value& v : values) {
            int c = Value::compare(v, best);
            if (kind == SummaryKind::Min ? c < 0 : c > 0) best = v;
        }
        return best;
    }
    // Sum and average: money exactly, whole numbers as such, anything else as
    // floating point; a value that is not a number leaves no result.
    const Field* f = column.field();
    const bool money = (f && (f->type() == FieldType::Currency || f->type() == FieldType::BCD)) ||
                       std::any_of(values.begin(), values.end(),
                                   [](const Value& v) { return v.kind() == Value::Kind::Currency; });
    // Integers stay integers only for Sum. Example: the values 1 and 2 give a Sum of 3 as an
    // integer, but an average of 1.5 as a double.
    const bool whole = std::all_of(values.begin(), values.end(),
                                   [](const Value& v) { return v.kind() == Value::Kind::Int; });
    try {
        if (money) {
            Currency sum;
            for (const Value& v : values) sum += v.asCurrency();
            if (kind == SummaryKind::Sum) return Value(sum);
            return Value(sum.div(static_cast<std::int64_t>(values.size())));
        }
        if (whole && kind == SummaryKind::Sum) {
            long long sum = 0;
            for (const Value& v : values) sum += v.asInt();
            return Value(sum);
        }
        double sum = 0;
        for (const Value& v : values) sum += v.asDouble();
        if (kind == SummaryKind::Sum) return Value(sum);
        return Value(sum / static_cast<double>(values.size()));
    } catch (const Error&) {
        return Value();
    }
}

// Kind None shows the format string itself as text; a null value shows nothing. Count is formatted
// as an integer whatever the field type. Dates, or an empty format, use type-based formatting;
// otherwise the format is a numeric picture.
std::string DataGrid::summaryText(const Value& v, const GridColumn& column, SummaryKind kind,
                                  const std::string& format) const {
    if (kind == SummaryKind::None) return format;
    if (v.isNull()) return {};
    const Field* f = column.field();
    const FieldType type = kind == SummaryKind::Count ? FieldType::Integer : (f ? f->type() : FieldType::Unknown);
    if (v.kind() == Value::Kind::DateTime || format.empty()) return formatValue(v, type);
    return formatNumber(format, v);
}

// at() throws on a bad index. The value is computed afresh on each call over all records.
Value DataGrid::footerValue(int index) const {
    const FooterSummary& s = footer_.at(static_cast<std::size_t>(index));
    return summarize(nullptr, *s.column, s.kind);
}

std::string DataGrid::footerText(int index) const {
    const FooterSummary& s = footer_.at(static_cast<std::size_t>(index));
    return summaryText(footerValue(index), *s.column, s.kind, s.format);
}

// Texts come in the order the summaries were added.
std::vector<std::string> DataGrid::footerTexts(const GridColumn& column) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < footer_.size(); ++i)
        if (footer_[i].column == &column) out.push_back(footerText(static_cast<int>(i)));
    return out;
}

// ---- group summaries and group footers

int DataGrid::addGroupSummary(GridColumn& column, SummaryKind kind, std::string format,
                              GroupSummaryPosition position) {
    if (column.grid() != this) throw Error("Column \"" + column.name() + "\" is not in grid " + name());
    groupSummaries_.push_back({&column, kind, std::move(format), position});
    changed("data");
    return static_cast<int>(groupSummaries_.size()) - 1;
}

void DataGrid::clearGroupSummaries() {
    groupSummaries_.clear();
    changed("data");
}

// Collects children first and then the node's own records. Only leaves hold records, so the result
// is every record under the group in view order.
std::vector<int> DataGrid::groupRecords(const GroupNode& group) const {
    std::vector<int> out;
    std::function<void(const GroupNode&)> walk = [&](const GroupNode& n) {
        for (const auto& child : n.children) walk(*child);
        out.insert(out.end(), n.records.begin(), n.records.end());
    };
    walk(group);
    return out;
}

// Recomputed on every call with no caching, over all records below the group.
Value DataGrid::groupSummaryValue(const GroupNode& group, int index) const {
    const GroupSummary& s = groupSummaries_.at(static_cast<std::size_t>(index));
    const std::vector<int> records = groupRecords(group);
    return summarize(&records, *s.column, s.kind);
}

std::string DataGrid::groupSummaryText(const GroupNode& group, int index) const {
    const GroupSummary& s = groupSummaries_.at(static_cast<std::size_t>(index));
    return summaryText(groupSummaryValue(group, index), *s.column, s.kind, s.format);
}

std::vector<std::string> DataGrid::groupSummaryTexts(const GroupNode& group, const GridColumn& column,
                                                     GroupSummaryPosition position) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < groupSummaries_.size(); ++i)
        if (groupSummaries_[i].column == &column && groupSummaries_[i].position == position)
            out.push_back(groupSummaryText(group, static_cast<int>(i)));
    return out;
}

// Only the Standard layout appends summaries. Non-empty group-line texts are joined with commas in
// parentheses. Example: caption "City : Oslo" with texts "12" and "3.5" gives "City : Oslo (12,
// 3.5)".
std::string DataGrid::groupLineText(const GroupNode& group) const {
    if (groupSummaryLayout_ != GroupSummaryLayout::Standard) return group.caption;
    std::string texts;
    for (std::size_t i = 0; i < groupSummaries_.size(); ++i) {
        if (groupSummaries_[i].position != GroupSummaryPosition::GroupLine) continue;
        const std::string t = groupSummaryText(group, static_cast<int>(i));
        if (t.empty()) continue;
        if (!texts.empty()) texts += ", ";
        texts += t;
    }
    return texts.empty() ? group.caption : group.caption + " (" + texts + ")";
}

// Footer rows appear only in VisibleWhenExpanded mode and only when at least one summary sits in
// the footer.
bool DataGrid::hasGroupFooters() const {
    if (groupFooterMode_ != GroupFooterMode::VisibleWhenExpanded) return false;
    return std::any_of(groupSummaries_.begin(), groupSummaries_.end(),
                       [](const GroupSummary& s) { return s.position == GroupSummaryPosition::Footer; });
}

// The mode changes which rows viewRows yields, so a data change follows the options change.
void DataGrid::setGroupFooterMode(GroupFooterMode mode) {
    if (!assign(groupFooterMode_, mode, "options")) return;
    changed("data");
}

void DataGrid::setGroupSummaryLayout(GroupSummaryLayout layout) {
    if (!assign(groupSummaryLayout_, layout, "options")) return;
    changed("data");
}

// The handler may alter the default style; records out of range skip it.
RowStyle DataGrid::rowStyle(int record) const {
    RowStyle style;
    if (onRowStyle && record >= 0 && record < recordCount()) onRowStyle(*this, record, style);
    return style;
}

// ---- as a person uses the grid

bool DataGrid::clickHeader(GridColumn& column) {
    // Ascending toggles to Descending and any other state to Ascending. Sorts on other
    // non-grouping columns are cleared, so this column becomes the only key after the grouping
    // keys. Each setSortOrder invalidates the view.
    if (column.grid() != this || !allowSorting_ || !column.sortable_) return false;
    SortOrder next = column.sortOrder_ == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
    for (GridColumn* c : columns_)
        if (c != &column && c->groupIndex_ < 0) c->setSortOrder(SortOrder::None);
    column.setSortOrder(next);
    return true;
}

// Steps run in order: parse, focus the record, validate, start editing, store. Input that fails to
// parse therefore leaves the cursor where it was. Any exception in these steps becomes a refusal
// with its message, but a column from another grid throws outside them.
bool DataGrid::enterValue(int record, GridColumn& column, const Value& entered) {
    lastError_.clear();
    auto refuse = [&](const std::string& why) {
        lastError_ = why;
        changed(prop::Error);
        changed("data");  // the view shows the kept value again
        return false;
    };
    if (column.grid() != this) throw Error("Column \"" + column.name() + "\" is not in grid " + name());
    if (readOnly_ || !column.editing_ || !column.visible_ || !effectivelyEnabled())
        return refuse("Column \"" + column.caption_ + "\" cannot be edited");
    Field* f = column.field();
    if (!f || f->readOnly()) return refuse("Column \"" + column.caption_ + "\" cannot be edited");
    try {
        Value v = parseEntry(column.editor_, entered, column.caption_);
        // record is a record index, not a view row index.
        if (!setFocusedRecord(record)) return refuse("No record " + std::to_string(record) + " in " + name());
        if (column.onValidate) column.onValidate(column, v);
        // Editing starts only from Browse; in Insert or Edit state the value goes into the current
        // buffer.
        if (table_->state() == TableState::Browse) table_->edit();
        f->setValue(std::move(v));
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    // Focus moves to the column and onChange fires only after the value is stored.
    setFocusedColumn(&column);
    if (column.onChange) column.onChange(column);
    return true;
}

// Failures go to lastError_ instead of propagating; the grid's rows follow through the table's
// notifications.
bool DataGrid::appendRecord() {
    lastError_.clear();
    if (readOnly_ || !table_ || !table_->active() || !effectivelyEnabled()) return false;
    try {
        table_->append();
    } catch (const std::exception& e) {
        lastError_ = e.what();
        changed(prop::Error);
        return false;
    }
    return true;
}

// The index must name a visible, enabled button of the column's editor; the column is focused
// before the handler runs.
bool DataGrid::pressButton(GridColumn& column, int index) {
    if (column.grid() != this || !showing() || !effectivelyEnabled() || !column.visible_) return false;
    const auto& buttons = column.editor_.buttons;
    if (index < 0 || static_cast<std::size_t>(index) >= buttons.size()) return false;
    const EditorButton& b = buttons[static_cast<std::size_t>(index)];
    if (!b.visible || !b.enabled) return false;
    setFocusedColumn(&column);
    if (onButtonClick) onButtonClick(*this, column, index);
    return true;
}

// The handler runs only if the record could take focus.
bool DataGrid::dblClickRecord(int record) {
    if (!showing() || !effectivelyEnabled() || !setFocusedRecord(record)) return false;
    if (onDblClick) onDblClick(*this, record);
    return true;
}

// Any modifier key leaves the key unhandled. Enter presses the first visible, enabled editor
// button when the focused column asks for it.
bool DataGrid::handleKey(KeyCode key, ShiftState shift) {
    if (shift != shift::None) return false;
    if (key == key::Enter && focusedColumn_ && focusedColumn_->editor_.enterPressesButton) {
        const auto& buttons = focusedColumn_->editor_.buttons;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].visible && buttons[i].enabled) return pressButton(*focusedColumn_, static_cast<int>(i));
        return false;
    }
    // Movement follows the sorted, grouped view order rather than table order. Example: with order
    // [2,0,1] and record 0 focused, Down focuses 1 and Up focuses 2. With no record in the order,
    // Down goes to the first and Up to the last; at either end the move returns false.
    const std::vector<int>& order = viewOrder();
    if (order.empty()) return false;
    auto at = std::find(order.begin(), order.end(), focusedRecord_);
    switch (key) {
        case key::Down:
            if (at == order.end()) return setFocusedRecord(order.front());
            return std::next(at) != order.end() && setFocusedRecord(*std::next(at));
        case key::Up:
            if (at == order.end()) return setFocusedRecord(order.back());
            return at != order.begin() && setFocusedRecord(*std::prev(at));
        case key::Home: return setFocusedRecord(order.front());
        case key::End: return setFocusedRecord(order.back());
        default: return false;
    }
}

}  // namespace ks::ui
