/*
 * Shows a ui::DataGrid as a QTreeView, with a group strip, a band caption bar and a footer bar
 * stacked around it. GridModel turns the grid's group tree and ordered records into a table of
 * entries, and every index carries its parent's entry as its internal id. BandBar and FooterBar
 * paint over the header's sections so that captions and summaries stay under their columns.
 * CellDelegate sends cell editors' entries and button presses through DataGridView to the grid.
 * DataGridView reloads the model when grid properties change, mirrors the grid's focus into the
 * tree's current index, and passes header clicks, resizes, expansions, double clicks and focus
 * moves back to the grid, with updating_ keeping its own changes from echoing back.
 */
#include "qtui/data_grid_view.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "base/error.h"
#include "qtui/cell_editors.h"
#include "qtui/form_window.h"
#include "qtui/qt_convert.h"
#include "ui/application.h"
#include "ui/data_grid.h"

namespace ks::qtui {
namespace {

// Background shared by group lines and the band bar.
const QColor kGroupBack(0xEE, 0xEE, 0xEE);
// Background shared by group footer lines and the footer bar.
const QColor kFooterBack(0xF4, 0xF4, 0xF4);
// Upper bound for a width fitted to content by widthOf.
constexpr int kMaxFittedWidth = 320;
// How many record lines contentWidth measures at most, so very large grids are not measured line
// by line.
constexpr int kFitLines = 200;

// Decides right alignment: a numeric field counts as text when its values have captions or it is
// edited by a drop-down list or a check box.
bool isNumericField(const ui::GridColumn& c) {
    Field* f = c.field();
    return f && isNumericType(f->type()) && c.valueCaptions().empty() &&
           c.editor().kind != ui::EditorKind::DropDownList && c.editor().kind != ui::EditorKind::CheckBox;
}

// ---- the item model over the grid's view

class GridModel : public QAbstractItemModel {
public:
    // Building in the constructor means the tree sees rows as soon as setModel is called.
    explicit GridModel(ui::DataGrid& grid, QObject* parent) : QAbstractItemModel(parent), grid_(&grid) { build(); }

    // The grid is going away while Qt may still lay out or paint the tree
    // (the window is deleted later): from now on the model is empty.
    void detach() {
        // With grid_ null, build leaves only the empty root entry, so rowCount is 0 and data
        // returns nothing.
        beginResetModel();
        grid_ = nullptr;
        build();
        endResetModel();
    }

    // Reads the grid's view again.
    void reload() {
        beginResetModel();
        // The stale flag is cleared before build so the rebuilt rows show their data again.
        stale_ = false;
        build();
        endResetModel();
    }
    // The grid's view changed and is read again soon: show nothing meanwhile
    // (the groups read before are gone).
    void markStale() { stale_ = true; }

    const std::vector<ui::GridColumn*>& columns() const { return columns_; }
    // A linear search that returns -1 for a column with no section, such as a hidden or grouping
    // column.
    int sectionOf(const ui::GridColumn* c) const {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i] == c) return static_cast<int>(i);
        return -1;
    }
    ui::GridColumn* columnAt(int section) const {
        return section >= 0 && section < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(section)]
                                                                            : nullptr;
    }

    // What an index shows: a group line, a record, or the footer line closing
    // an expanded group.
    const ui::GroupNode* groupOf(const QModelIndex& index) const {
        // The index's internal id is its parent's entry. Rows are laid out as that parent's group
        // lines first, then its records, then an optional footer. With 2 groups, 3 records and a
        // footer, rows 0–1 are groups, 2–4 records and 5 the footer.
        if (!index.isValid()) return nullptr;
        const Entry& parent = entries_[static_cast<std::size_t>(index.internalId())];
        if (index.row() < static_cast<int>(parent.groups.size()))
            return entries_[static_cast<std::size_t>(parent.groups[static_cast<std::size_t>(index.row())])].node;
        return nullptr;
    }
    // The footer is the row right after groups and records. In the example above that is row 2 + 3
    // = 5.
    const ui::GroupNode* footerOf(const QModelIndex& index) const {
        if (!index.isValid()) return nullptr;
        const Entry& parent = entries_[static_cast<std::size_t>(index.internalId())];
        return parent.footer && index.row() == static_cast<int>(parent.groups.size() + parent.records.size())
                   ? parent.node
                   : nullptr;
    }
    // Group lines show their summaries under the columns (not after the caption).
    bool alignedSummaries() const { return alignedSummaries_; }
    // Gives the grid's record number, or -1 for group lines, footers and invalid indexes. The row
    // is counted past the parent's group rows first.
    int recordOf(const QModelIndex& index) const {
        if (!index.isValid()) return -1;
        const Entry& parent = entries_[static_cast<std::size_t>(index.internalId())];
        const int at = index.row() - static_cast<int>(parent.groups.size());
        return at >= 0 && at < static_cast<int>(parent.records.size()) ? parent.records[static_cast<std::size_t>(at)]
                                                                       : -1;
    }
    // recordAt_ holds the (parent entry, row) pair that build stored, so the index lands where the
    // tree shows that record. Records that were not shown give an invalid index.
    QModelIndex indexOfRecord(int record, int column = 0) const {
        auto it = recordAt_.find(record);
        if (it == recordAt_.end()) return {};
        return createIndex(it->second.second, column, static_cast<quintptr>(it->second.first));
    }
    // The internal id is the group's parent entry, matching the ids that index() produces for the
    // same row.
    QModelIndex indexOfGroup(const ui::GroupNode* node) const {
        auto it = groupEntry_.find(node);
        if (it == groupEntry_.end()) return {};
        const Entry& e = entries_[static_cast<std::size_t>(it->second)];
        return createIndex(e.row, 0, static_cast<quintptr>(e.parent));
    }
    // Every group index, depth first.
    std::vector<QModelIndex> groupIndexes() const {
        std::vector<QModelIndex> out;
        // Entry 0 is the root and has no row of its own. Because addGroups appends children right
        // after their parent, entries_ is already in depth-first order.
        for (std::size_t i = 1; i < entries_.size(); ++i)
            out.push_back(createIndex(entries_[i].row, 0, static_cast<quintptr>(entries_[i].parent)));
        return out;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        // A parent index maps to its own entry. Records and footers map to -1 and so have no
        // children.
        const int p = parent.isValid() ? entryOf(parent) : 0;
        if (p < 0 || row < 0 || column < 0 || column >= columnCount(parent)) return {};
        if (row >= rowsOf(entries_[static_cast<std::size_t>(p)])) return {};
        return createIndex(row, column, static_cast<quintptr>(p));
    }
    QModelIndex parent(const QModelIndex& child) const override {
        // An internal id of 0 means the child sits directly under the root, whose index is
        // invalid.
        if (!child.isValid() || child.internalId() == 0) return {};
        const Entry& e = entries_[static_cast<std::size_t>(child.internalId())];
        return createIndex(e.row, 0, static_cast<quintptr>(e.parent));
    }
    int rowCount(const QModelIndex& parent) const override {
        // Only column 0 carries children, as QTreeView expects.
        if (parent.isValid() && parent.column() != 0) return 0;
        const int p = parent.isValid() ? entryOf(parent) : 0;
        if (p < 0) return 0;
        return rowsOf(entries_[static_cast<std::size_t>(p)]);
    }
    // Kept at least 1 so that a grid with no shown columns still has a column to lay out.
    int columnCount(const QModelIndex&) const override { return std::max<int>(1, static_cast<int>(columns_.size())); }

    QVariant data(const QModelIndex& index, int role) const override {
        // A stale model, a detached grid, or a grid that reports updating all show empty cells
        // instead of reading groups or records that may be gone.
        if (!index.isValid() || stale_ || !grid_ || grid_->updating()) return {};
        if (const ui::GroupNode* g = footerOf(index)) {
            ui::GridColumn* c = columnAt(index.column());
            switch (role) {
                case Qt::DisplayRole:
                    return c ? summaryTexts(*g, *c, ui::GroupSummaryPosition::Footer) : QVariant();
                case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                case Qt::BackgroundRole: return QBrush(kFooterBack);
                default: return {};
            }
        }
        if (const ui::GroupNode* g = groupOf(index)) {
            // When summaries are not aligned, reload spans each group line over all columns, so
            // only column 0 is shown.
            if (index.column() != 0 && !alignedSummaries_) return {};
            switch (role) {
                case Qt::DisplayRole: {
                    ui::GridColumn* c = columnAt(index.column());
                    const QString own = c ? summaryTexts(*g, *c, ui::GroupSummaryPosition::GroupLine) : QString();
                    if (index.column() != 0) return own;
                    const QString caption = toQ(grid_->groupLineText(*g));
                    // In column 0 the group caption comes first, followed by two spaces and that
                    // column's own group-line summaries, if any.
                    return alignedSummaries_ && !own.isEmpty() ? caption + QStringLiteral("  ") + own : caption;
                }
                case Qt::BackgroundRole: return QBrush(kGroupBack);
                case Qt::FontRole: {
                    QFont f;
                    f.setBold(true);
                    return f;
                }
                default: return {};
            }
        }
        const int record = recordOf(index);
        ui::GridColumn* c = columnAt(index.column());
        if (record < 0 || !c) return {};
        // Check-box columns paint a check state instead of text, unless their values have
        // captions.
        const bool check = c->editor().kind == ui::EditorKind::CheckBox && c->valueCaptions().empty();
        switch (role) {
            // The display text replaces line breaks with spaces so it fits a uniform row height.
            // The edit role keeps the lines for the editor.
            case Qt::DisplayRole: return check ? QVariant() : QVariant(toQLines(grid_->displayText(record, *c)).replace(QChar('\n'), QChar(' ')));
            case Qt::EditRole: return toQLines(grid_->displayText(record, *c));
            case Qt::CheckStateRole:
                if (!check) return {};
                return grid_->isChecked(record, *c) ? Qt::Checked : Qt::Unchecked;
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(isNumericField(*c) ? Qt::AlignRight | Qt::AlignVCenter
                                                              : Qt::AlignLeft | Qt::AlignVCenter);
            case Qt::ForegroundRole: {
                // The row style's colors only apply when toQColor gives a valid color; otherwise
                // the tree's palette is used.
                QColor color = toQColor(grid_->rowStyle(record).textColor);
                return color.isValid() ? QVariant(QBrush(color)) : QVariant();
            }
            case Qt::BackgroundRole: {
                QColor color = toQColor(grid_->rowStyle(record).background);
                return color.isValid() ? QVariant(QBrush(color)) : QVariant();
            }
            case Qt::FontRole: {
                if (!grid_->rowStyle(record).bold) return {};
                QFont f;
                f.setBold(true);
                return f;
            }
            default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only horizontal sections that map to a shown column have header data.
        ui::GridColumn* c = orientation == Qt::Horizontal ? columnAt(section) : nullptr;
        if (!c) return {};
        if (role == Qt::DisplayRole) return toQ(c->caption());
        if (role == Qt::TextAlignmentRole) {
            switch (c->headerAlignment()) {
                case ui::TextAlign::Center: return QVariant::fromValue(Qt::AlignCenter);
                case ui::TextAlign::Right: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                default: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        // Group lines are selectable but never editable. Check-box columns become user-checkable,
        // so Qt toggles them through setData. Other editable cells open an editor through
        // CellDelegate.
        if (footerOf(index)) return Qt::ItemIsEnabled;  // a footer line takes no focus
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (groupOf(index)) return f;
        ui::GridColumn* c = columnAt(index.column());
        if (!c || !cellEditable(*c)) return f;
        if (c->editor().kind == ui::EditorKind::CheckBox) return f | Qt::ItemIsUserCheckable;
        return f | Qt::ItemIsEditable;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        const int record = recordOf(index);
        ui::GridColumn* c = columnAt(index.column());
        // Only check toggles arrive here. Text entries reach the grid through
        // CellDelegate::setModelData and DataGridView::commit.
        if (record < 0 || !c || role != Qt::CheckStateRole) return false;
        // The new state is entered as a boolean Value, true for Checked.
        enter(record, *c, Value(value.toInt() == Qt::Checked));
        return true;
    }

    bool cellEditable(const ui::GridColumn& c) const {
        Field* f = c.field();
        // Editable only when all of these hold: a grid is attached and not read-only, the column
        // allows editing, its field exists and is not read-only, and the grid's table exists and
        // is active.
        return grid_ && !grid_->readOnly() && c.editing() && f && !f->readOnly() && grid_->table() && grid_->table()->active();
    }

    // A person's entry in a cell; a refused one is reported once the editor is gone.
    void enter(int record, ui::GridColumn& column, const Value& entered) {
        if (!grid_) return;
        bool accepted = true;
        // The result is written from inside the callable passed to application().run and is read
        // once run returns.
        ui::application().run([&] { accepted = grid_->enterValue(record, column, entered); });
        if (accepted) return;
        // The reason is read right away and copied into the timer's callable. The report is sent
        // on the next event loop turn, so it comes after Qt has closed the editor. Tying the timer
        // to the model means it does not fire once the model is gone.
        const std::string reason = grid_->lastError();
        QTimer::singleShot(0, this, [reason] { ui::application().handleException(Error(reason)); });
    }

private:
    // One entry exists per group, plus entry 0 for the root. Indexes refer to entries by position
    // in entries_.
    struct Entry {
        const ui::GroupNode* node = nullptr;  // null for the root
        int parent = 0;                       // entry of the parent
        int row = 0;                          // row within the parent
        std::vector<int> groups;              // entries of the sub groups
        std::vector<int> records;
        bool footer = false;                  // a footer line closes the group
    };

    static int rowsOf(const Entry& e) {
        // For example, 2 groups, 3 records and a footer give 6 rows.
        return static_cast<int>(e.groups.size() + e.records.size()) + (e.footer ? 1 : 0);
    }

    QString summaryTexts(const ui::GroupNode& group, const ui::GridColumn& column,
                         ui::GroupSummaryPosition position) const {
        // Empty summary texts are dropped, and the rest are joined with two spaces.
        QStringList texts;
        for (const std::string& t : grid_->groupSummaryTexts(group, column, position))
            if (!t.empty()) texts << toQ(t);
        return texts.join(QStringLiteral("  "));
    }

    int entryOf(const QModelIndex& index) const {
        // Only group lines have entries of their own; any other index gives -1.
        const ui::GroupNode* g = groupOf(index);
        if (!g) return -1;
        auto it = groupEntry_.find(g);
        return it == groupEntry_.end() ? -1 : it->second;
    }

    void build() {
        entries_.clear();
        groupEntry_.clear();
        recordAt_.clear();
        columns_.clear();
        // alignedSummaries_ is set only when the layout is AlignWithColumns and at least one
        // summary sits on the group line.
        alignedSummaries_ = false;
        // The root entry is pushed even when detached, so entries_[0] always exists for index()
        // and rowCount().
        entries_.push_back({});
        if (!grid_) return;
        if (grid_->groupSummaryLayout() == ui::GroupSummaryLayout::AlignWithColumns)
            for (const ui::GroupSummary& s : grid_->groupSummaries())
                alignedSummaries_ = alignedSummaries_ || s.position == ui::GroupSummaryPosition::GroupLine;
        // Columns with a group index are left out: their values appear as group lines, not as
        // sections.
        for (ui::GridColumn* c : grid_->visibleColumns())
            if (c->groupIndex() < 0) columns_.push_back(c);
        const auto& top = grid_->groups();
        if (top.empty()) {
            // Without groups, the root lists the ordered records directly.
            entries_[0].records = grid_->orderedRecords();
        } else {
            addGroups(top, 0, grid_->hasGroupFooters());
        }
        // Each record's row is counted after its parent's group rows, matching the layout that
        // recordOf reads.
        for (std::size_t e = 0; e < entries_.size(); ++e) {
            const Entry& entry = entries_[e];
            for (std::size_t i = 0; i < entry.records.size(); ++i)
                recordAt_[entry.records[i]] = {static_cast<int>(e), static_cast<int>(entry.groups.size() + i)};
        }
    }

    // Entries are reached by position instead of by reference, because push_back may move
    // entries_. The id and row are taken before the push, and recursion follows it, so each
    // group's subtree comes right after it.
    void addGroups(const std::vector<std::unique_ptr<ui::GroupNode>>& nodes, int parent, bool footers) {
        for (const auto& n : nodes) {
            const int id = static_cast<int>(entries_.size());
            Entry e;
            e.node = n.get();
            e.parent = parent;
            // The row is the number of groups the parent already has, so siblings get rows 0, 1, 2
            // in the grid's order.
            e.row = static_cast<int>(entries_[static_cast<std::size_t>(parent)].groups.size());
            e.records = n->records;
            e.footer = footers;
            entries_.push_back(std::move(e));
            entries_[static_cast<std::size_t>(parent)].groups.push_back(id);
            groupEntry_[n.get()] = id;
            addGroups(n->children, id, footers);
        }
    }

    ui::DataGrid* grid_;
    bool stale_ = false;
    bool alignedSummaries_ = false;
    std::vector<ui::GridColumn*> columns_;
    std::vector<Entry> entries_;
    std::map<const ui::GroupNode*, int> groupEntry_;
    // Filled at the end of build, and used by indexOfRecord for each record number.
    std::map<int, std::pair<int, int>> recordAt_;  // record -> (parent entry, row)
};

// ---- strips drawn along the column headers (band captions, footer)

class HeaderStrip : public QWidget {
public:
    // The strip repaints whenever the header's sections resize, move, or change geometry, so it
    // stays lined up with them. Horizontal scrolling is handled by DataGridView's scroll bar
    // connections.
    HeaderStrip(QHeaderView* header, QWidget* parent, const QColor& back) : QWidget(parent), header_(header) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, back);
        setPalette(pal);
        connect(header, &QHeaderView::sectionResized, this, [this] { update(); });
        connect(header, &QHeaderView::sectionMoved, this, [this] { update(); });
        connect(header, &QHeaderView::geometriesChanged, this, [this] { update(); });
    }

protected:
    QHeaderView* header_;
};

// ---- the footer: summaries under their columns

class FooterBar : public HeaderStrip {
public:
    FooterBar(QHeaderView* header, QWidget* parent) : HeaderStrip(header, parent, kFooterBack) {}
    void setTexts(std::vector<QStringList> texts) {
        texts_ = std::move(texts);
        // updateGeometry is needed because sizeHint depends on how many lines the texts have.
        updateGeometry();
        update();
    }
    QStringList textsAt(int section) const {
        return section >= 0 && section < static_cast<int>(texts_.size()) ? texts_[static_cast<std::size_t>(section)]
                                                                         : QStringList();
    }
    QSize sizeHint() const override {
        int lines = 1;
        for (const QStringList& t : texts_) lines = std::max(lines, static_cast<int>(t.size()));
        // Height follows the column with the most summary lines. For example, a font height of 13
        // and 2 lines give 2 × 17 + 2 = 36 pixels.
        return {100, lines * (fontMetrics().height() + 4) + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int lineH = fontMetrics().height() + 4;
        // sectionViewportPosition already accounts for horizontal scrolling. The header's left
        // edge inside the tree is added so that sections line up in the strip, which sits at the
        // same left edge within the box.
        const int offset = header_->geometry().left();
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        for (int s = 0; s < static_cast<int>(texts_.size()); ++s) {
            // Hidden sections are skipped; the others get one boxed, right-aligned line per
            // summary text.
            if (header_->isSectionHidden(s)) continue;
            const int x = header_->sectionViewportPosition(s) + offset;
            const int w = header_->sectionSize(s);
            const QStringList& lines = texts_[static_cast<std::size_t>(s)];
            for (int i = 0; i < lines.size(); ++i) {
                QRect r(x + 1, 2 + i * lineH, w - 2, lineH - 2);
                p.setPen(palette().color(QPalette::Mid));
                p.drawRect(r);
                p.setPen(palette().color(QPalette::WindowText));
                p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, lines[i]);
            }
        }
    }

private:
    std::vector<QStringList> texts_;
};

// ---- the band captions over the column headers

class BandBar : public HeaderStrip {
public:
    // A band's caption over the run of header sections of its columns, one
    // line per band level.
    struct Band {
        QString caption;
        int level = 0;
        // Inclusive section indexes of the band's first and last shown columns.
        int first = 0, last = 0;  // sections
    };

    BandBar(QHeaderView* header, QWidget* parent) : HeaderStrip(header, parent, kGroupBack) {}
    void setBands(std::vector<Band> bands) {
        bands_ = std::move(bands);
        updateGeometry();
        update();
    }
    QStringList captions() const {
        QStringList out;
        for (const Band& b : bands_) out << b.caption;
        return out;
    }
    QSize sizeHint() const override {
        int levels = 1;
        for (const Band& b : bands_) levels = std::max(levels, b.level + 1);
        // One line per band level. Levels 0 and 1 give 2 × (font height + 6).
        return {100, levels * lineHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int offset = header_->geometry().left();
        for (const Band& b : bands_) {
            // A band's box runs from the left edge of its first section to the right edge of its
            // last one, at the row of its level.
            const int x = header_->sectionViewportPosition(b.first) + offset;
            const int right = header_->sectionViewportPosition(b.last) + header_->sectionSize(b.last) + offset;
            QRect r(x, b.level * lineHeight(), right - x - 1, lineHeight() - 1);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(r);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignCenter, b.caption);
        }
    }

private:
    int lineHeight() const { return fontMetrics().height() + 6; }

    std::vector<Band> bands_;
};

class DataGridView;

// Created as a child of the tree, so it can outlive DataGridView. After forgetView, every method
// returns without touching the grid.
class CellDelegate : public EditorDelegate {
public:
    CellDelegate(DataGridView& view, QObject* parent) : EditorDelegate(parent), view_(&view) {}
    // The view is gone; the delegate lives on with the tree until Qt deletes it.
    void forgetView() { view_ = nullptr; }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    const ui::EditorProperties* cellEditor(const QModelIndex& index) const override;
    void pressCellButton(const QModelIndex& index, int button) override;

private:
    DataGridView* view_;
};

class DataGridView : public ControlView {
public:
    // The box stacks the group strip, band bar, tree and footer with no margins or spacing, and
    // the tree takes the spare height. The model and delegate are children of the tree, which is
    // why the destructor has to detach them. The object names "view", "bands" and "footer" are how
    // the free functions at the end find these parts.
    DataGridView(FormWindow& w, ui::DataGrid& grid)
        : ControlView(w, grid), box_(new QWidget(&w)), groupStrip_(new QLabel(box_)), tree_(new QTreeView(box_)) {
        setWidget(box_);
        auto* column = new QVBoxLayout(box_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        groupStrip_->setObjectName(QStringLiteral("groupBox"));
        groupStrip_->setContentsMargins(6, 4, 6, 4);
        groupStrip_->setAutoFillBackground(true);
        column->addWidget(groupStrip_);
        bandBar_ = new BandBar(tree_->header(), box_);
        bandBar_->setObjectName(QStringLiteral("bands"));
        column->addWidget(bandBar_);
        column->addWidget(tree_, 1);
        tree_->setObjectName(QStringLiteral("view"));
        model_ = new GridModel(grid, tree_);
        tree_->setModel(model_);
        delegate_ = new CellDelegate(*this, tree_);
        tree_->setItemDelegate(delegate_);
        tree_->setUniformRowHeights(true);
        tree_->setAllColumnsShowFocus(true);
        tree_->setSelectionMode(QAbstractItemView::SingleSelection);
        tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Editors open on a double click, the edit key, or a click on an already selected cell.
        tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
        tree_->setIndentation(14);
        tree_->header()->setSectionsClickable(true);
        // Section widths come from the grid, or are stretched when autoWidth is set, so the last
        // section is not stretched on its own.
        tree_->header()->setStretchLastSection(false);
        footer_ = new FooterBar(tree_->header(), box_);
        footer_->setObjectName(QStringLiteral("footer"));
        column->addWidget(footer_);
        box_->setFocusProxy(tree_);

        // Grouping columns have no section, so columnAt can be null and the click is ignored.
        QObject::connect(tree_->header(), &QHeaderView::sectionClicked, context(), [this](int section) {
            if (ui::GridColumn* c = model_->columnAt(section)) userEvent([&] { this->grid().clickHeader(*c); });
        });
        // Resizes made by reload while updating_ is set are not passed to the grid.
        QObject::connect(tree_->header(), &QHeaderView::sectionResized, context(), [this](int section, int, int size) {
            // A person's drag only: stretched columns follow the grid's width.
            if (updating_ || this->grid().autoWidth()) return;
            if (ui::GridColumn* c = model_->columnAt(section)) userEvent([&] { c->setWidth(size); });
        });
        QObject::connect(tree_, &QTreeView::expanded, context(), [this](const QModelIndex& i) { expandChanged(i, true); });
        QObject::connect(tree_, &QTreeView::collapsed, context(),
                         [this](const QModelIndex& i) { expandChanged(i, false); });
        QObject::connect(tree_, &QTreeView::doubleClicked, context(), [this](const QModelIndex& i) {
            const int record = model_->recordOf(i);
            if (record >= 0) userEvent([&] { this->grid().dblClickRecord(record); });
        });
        // The footer and band bar are not part of the header, so they are repainted by hand when
        // the tree scrolls sideways.
        QObject::connect(tree_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_,
                         [this] { footer_->update(); });
        QObject::connect(tree_->horizontalScrollBar(), &QScrollBar::valueChanged, bandBar_,
                         [this] { bandBar_->update(); });
        connectSelection();
    }

    // When no widget is set, nothing else happens.
    ~DataGridView() override {
        // The tree may outlive this view until its window is deleted; it must
        // not read the grid's columns or records after this.
        if (!widget()) return;
        // After this, the delegate and model no longer read the grid, even though the tree holding
        // them may still paint.
        delegate_->forgetView();
        model_->detach();
    }

    ui::DataGrid& grid() const { return static_cast<ui::DataGrid&>(control()); }
    GridModel& model() const { return *model_; }
    QTreeView* tree() const { return tree_; }
    FooterBar* footer() const { return footer_; }
    bool managesOwned() const override { return true; }
    QWidget* focusWidget() const override { return tree_; }

    void refresh(std::string_view p) override {
        // Changes that can alter records, grouping, columns or editability rebuild the model. A
        // value change only repaints the viewport.
        const bool all = p == ui::prop::All;
        if (all || p == "data" || p == ui::prop::Children || p == "options" || p == "table" || p == ui::prop::ReadOnly)
            scheduleReload();
        else if (p == ui::prop::Value)
            tree_->viewport()->update();
        if (all || p == ui::prop::Focus) syncFocus();
        ControlView::refresh(p);
    }
    void ownedChanged(ui::Component&, std::string_view p) override {
        // Columns tell the grid, which reports "data"; their captions and widths
        // only change the header.
        // Bands report to the grid when columns show or hide; their captions only
        // change the band line.
        if (p == ui::prop::Caption || p == "width" || p == "options" || p == ui::prop::Visible) scheduleReload();
    }

    // A cell editor hands its entry to the grid.
    void commit(int record, ui::GridColumn& column, const Value& entered) {
        // While this flag is set, scheduleReload defers the rebuild, because the open editor's
        // index must stay valid until Qt closes it.
        committing_ = true;
        model_->enter(record, column, entered);
        committing_ = false;
    }

    // The button is pressed only if the grid accepts the record as focused.
    void pressButton(ui::GridColumn& column, int record, int index) {
        userEvent([&] {
            if (grid().setFocusedRecord(record)) grid().pressButton(column, index);
        });
    }

private:
    // While a cell editor commits, the view is read again after it closed.
    void scheduleReload() {
        // Without an open editor, the rebuild happens right away.
        if (!committing_) {
            reload();
            return;
        }
        // Until the deferred reload runs, data returns nothing. At most one reload is queued at a
        // time, however many changes arrive.
        model_->markStale();
        if (reloadQueued_) return;
        reloadQueued_ = true;
        QTimer::singleShot(0, context(), [this] {
            reloadQueued_ = false;
            reload();
        });
    }

    void connectSelection() {
        QObject::connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, context(),
                         [this](const QModelIndex& current) { currentChanged(current); });
    }

    void reload() {
        // updating_ stops the resize, expand and current-change signals caused by the rebuild from
        // being sent back to the grid.
        updating_ = true;
        // The scroll position is saved here and restored after the model reset.
        const int scroll = tree_->verticalScrollBar()->value();
        model_->reload();
        const auto& cols = model_->columns();
        tree_->header()->setVisible(grid().showHeaders());
        tree_->setRootIsDecorated(!grid().groupingColumns().empty());
        for (const QModelIndex& g : model_->groupIndexes()) {
            // Group lines are spanned over all columns unless summaries are aligned under the
            // columns. Expansion follows each node's expanded flag.
            tree_->setFirstColumnSpanned(g.row(), g.parent(), !model_->alignedSummaries());
            const ui::GroupNode* node = model_->groupOf(g);
            tree_->setExpanded(g, node && node->expanded);
        }
        // With autoWidth the columns share the grid's width; otherwise each keeps its own.
        tree_->header()->setSectionResizeMode(grid().autoWidth() ? QHeaderView::Stretch : QHeaderView::Interactive);
        // cols is in section order, as build pushed it, so section i gets widthOf(i).
        if (!grid().autoWidth())
            for (std::size_t i = 0; i < cols.size(); ++i) tree_->header()->resizeSection(static_cast<int>(i), widthOf(i));
        // The sort indicator shows the first sorted column.
        int sorted = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        // Only the first sorted column in section order gets the header's indicator.
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i]->sortOrder() != ui::SortOrder::None) {
                sorted = static_cast<int>(i);
                order = cols[i]->sortOrder() == ui::SortOrder::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
                break;
            }
        tree_->header()->setSortIndicatorShown(sorted >= 0);
        if (sorted >= 0) tree_->header()->setSortIndicator(sorted, order);

        // One list of footer texts per section, as FooterBar::textsAt expects.
        std::vector<QStringList> texts(cols.size());
        for (std::size_t i = 0; i < cols.size(); ++i)
            for (const std::string& t : grid().footerTexts(*cols[i])) texts[i] << toQ(t);
        footer_->setTexts(std::move(texts));
        footer_->setVisible(grid().showFooter());
        reloadBands();

        QStringList grouped;
        for (ui::GridColumn* c : grid().groupingColumns()) grouped << toQ(c->caption());
        // The grouping columns' captions are joined in grouping order. The strip shows only when
        // the group box is enabled and something is grouped.
        groupStrip_->setText(grouped.join(QStringLiteral("  ›  ")));
        groupStrip_->setVisible(grid().showGroupBox() && !grouped.isEmpty());

        tree_->verticalScrollBar()->setValue(scroll);
        updating_ = false;
        // Called after updating_ is cleared; syncFocus sets the flag again around its own changes.
        syncFocus();
    }

    // Each shown band over the sections of its columns and of its child bands'
    // columns (a run, as the grid lays columns out band by band).
    void reloadBands() {
        std::vector<BandBar::Band> bands;
        const auto& cols = model_->columns();
        for (ui::GridBand* band : grid().shownBands()) {
            int first = -1, last = -1;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                bool inside = false;
                // A column belongs to a band if that band is the column's own band or any of its
                // ancestors. For example, columns A and B in band Y, whose parent is X, and column
                // C in X give Y sections 0–1 and X sections 0–2.
                for (const ui::GridBand* b = cols[i]->band(); b && !inside; b = b->parentBand()) inside = b == band;
                if (!inside) continue;
                if (first < 0) first = static_cast<int>(i);
                last = static_cast<int>(i);
            }
            // Bands with no shown column are left out.
            if (first >= 0) bands.push_back({toQ(band->caption()), band->level(), first, last});
        }
        bandBar_->setBands(std::move(bands));
        // The band bar shows only for a banded grid whose headers are shown.
        bandBar_->setVisible(grid().banded() && grid().showHeaders());
    }

    // A column keeps the width it was given; one nobody sized fits its caption
    // and the cells shown (within reason).
    int widthOf(std::size_t section) const {
        const ui::GridColumn& c = *model_->columns()[section];
        // kDefaultWidth marks a column whose width was never set. Any other width is kept as it
        // is.
        if (c.width() != ui::GridColumn::kDefaultWidth) return c.width();
        const int i = static_cast<int>(section);
        const int fit = std::max(tree_->header()->sectionSizeHint(i), contentWidth(i)) + 8;
        // The fit is the larger of the header's hint and the content, plus 8, clamped between the
        // default width and kMaxFittedWidth. For example, content 400 gives 408, which is capped
        // at 320.
        return std::clamp(fit, c.width(), kMaxFittedWidth);
    }
    // The widest text of a column among the first lines a person sees.
    int contentWidth(int section) const {
        const QFontMetrics fm = tree_->fontMetrics();
        int widest = 0, seen = 0;
        // A depth-first walk through expanded groups only. Group lines are not measured, and once
        // kFitLines record lines have been seen both the loop and the recursion stop.
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int r = 0; r < model_->rowCount(parent) && seen < kFitLines; ++r) {
                const QModelIndex at = model_->index(r, section, parent);
                if (model_->groupOf(at.siblingAtColumn(0))) {
                    if (tree_->isExpanded(at.siblingAtColumn(0))) walk(at.siblingAtColumn(0), depth + 1);
                    continue;
                }
                ++seen;
                const int levels = depth + (tree_->rootIsDecorated() ? 1 : 0);
                // Column 0 also carries the tree's indentation: one level per group depth, plus
                // one when the root is decorated.
                const int indent = section == 0 ? levels * tree_->indentation() : 0;
                // The display text is measured, with line breaks already turned into spaces.
                widest = std::max(widest, fm.horizontalAdvance(at.data().toString()) + indent);
            }
        };
        walk(QModelIndex(), 0);
        return widest;
    }

    void syncFocus() {
        // The grid's focused row indexes viewRows. A group row maps to its group line, and a
        // record row to its cell in the focused column's section, or section 0 when that column
        // has no section.
        const int line = grid().focusedRowIndex();
        QModelIndex target;
        if (line >= 0) {
            const auto rows = grid().viewRows();
            const ui::ViewRow& r = rows[static_cast<std::size_t>(line)];
            const int section = std::max(0, model_->sectionOf(grid().focusedColumn()));
            if (r.kind == ui::ViewRow::Kind::Group)
                target = model_->indexOfGroup(r.group);
            else
                target = model_->indexOfRecord(r.record, section);
        }
        // Returning early when the target is already current avoids a currentChanged round trip.
        if (tree_->currentIndex() == target) return;
        // updating_ keeps currentChanged from sending this change back to the grid.
        updating_ = true;
        if (target.isValid()) {
            tree_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
            tree_->scrollTo(target);
        } else {
            // When the grid has no focused row, the tree's current index is cleared.
            tree_->selectionModel()->clearCurrentIndex();
        }
        updating_ = false;
    }

    void currentChanged(const QModelIndex& current) {
        if (updating_ || !current.isValid()) return;
        // A record line sets the grid's focused record and column. A group line is matched to a
        // view row by its key, and that row index is focused.
        const int record = model_->recordOf(current);
        if (record >= 0) {
            ui::GridColumn* column = model_->columnAt(current.column());
            userEvent([&] {
                grid().setFocusedRecord(record);
                if (column) grid().setFocusedColumn(column);
            });
        } else if (const ui::GroupNode* g = model_->groupOf(current)) {
            const auto rows = grid().viewRows();
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].group && rows[i].group->key == g->key) {
                    userEvent([&] { grid().setFocusedRowIndex(static_cast<int>(i)); });
                    break;
                }
        }
    }

    void expandChanged(const QModelIndex& index, bool expanded) {
        // Expansions done by reload are ignored, as are those that already match the grid.
        if (updating_) return;
        const ui::GroupNode* g = model_->groupOf(index);
        if (!g || g->expanded == expanded) return;
        // The grid reports "data" and the view reads it again: do it after Qt
        // finished with the index.
        const std::string key = g->key;
        QTimer::singleShot(0, context(), [this, key, expanded] {
            std::function<const ui::GroupNode*(const std::vector<std::unique_ptr<ui::GroupNode>>&)> find =
                [&](const std::vector<std::unique_ptr<ui::GroupNode>>& nodes) -> const ui::GroupNode* {
                for (const auto& n : nodes) {
                    if (n->key == key) return n.get();
                    if (const ui::GroupNode* inner = find(n->children)) return inner;
                }
                return nullptr;
            };
            if (const ui::GroupNode* node = find(grid().groups()))
                userEvent([&] { grid().setGroupExpanded(*node, expanded); });
        });
    }

    QWidget* box_;
    QLabel* groupStrip_;
    BandBar* bandBar_ = nullptr;
    QTreeView* tree_;
    GridModel* model_;
    CellDelegate* delegate_;
    FooterBar* footer_;
    bool updating_ = false;
    bool committing_ = false;
    bool reloadQueued_ = false;
};

// ---- CellDelegate

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    // A null editor keeps Qt from editing the cell. Group lines, footers, and cells that
    // cellEditable refuses get none.
    if (!view_) return nullptr;
    GridModel& model = view_->model();
    const int record = model.recordOf(index);
    ui::GridColumn* column = model.columnAt(index.column());
    if (record < 0 || !column || !model.cellEditable(*column)) return nullptr;
    // The cast is needed because createEditor is const, while commitData is emitted on this
    // delegate.
    auto* self = const_cast<CellDelegate*>(this);
    // The commit callable is built before the editor exists, so it reaches the editor through a
    // shared QPointer, which is set after creation and becomes null if the editor is deleted.
    auto made = std::make_shared<QPointer<QWidget>>();
    DataGridView* view = view_;
    QWidget* editor = makeCellEditor(
        column->editor(), parent, [view, column, record](int button) { view->pressButton(*column, record, button); },
        [self, made] {
            if (*made) emit self->commitData(*made);
        });
    *made = editor;
    return editor;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (!view_) return;
    GridModel& model = view_->model();
    ui::GridColumn* column = model.columnAt(index.column());
    // The editor starts from the edit-role text, which keeps line breaks.
    if (column) startEditor(editor, column->editor(), index.data(Qt::EditRole).toString());
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    if (!view_) return;
    GridModel& model = view_->model();
    const int record = model.recordOf(index);
    ui::GridColumn* column = model.columnAt(index.column());
    QString text;
    // Nothing is committed unless changedText reports a text for the editor.
    if (record < 0 || !column || !changedText(editor, text)) return;
    // Empty text enters an empty Value.
    Value entered = text.isEmpty() ? Value() : Value(fromQLines(text));
    // In a drop-down list, text that matches an item enters that item's value. Text that matches
    // no item is entered as typed.
    if (column->editor().kind == ui::EditorKind::DropDownList && !text.isEmpty()) {
        const int item = ui::findItemByText(column->editor(), fromQ(text));
        if (item >= 0) entered = column->editor().items[static_cast<std::size_t>(item)].value;
    }
    view_->commit(record, *column, entered);
}

const ui::EditorProperties* CellDelegate::cellEditor(const QModelIndex& index) const {
    if (!view_) return nullptr;
    // Only record cells have editor properties; group lines and footers give null.
    ui::GridColumn* column = view_->model().recordOf(index) >= 0 ? view_->model().columnAt(index.column()) : nullptr;
    return column ? &column->editor() : nullptr;
}

void CellDelegate::pressCellButton(const QModelIndex& index, int button) {
    if (!view_) return;
    const int record = view_->model().recordOf(index);
    if (ui::GridColumn* column = view_->model().columnAt(index.column()); column && record >= 0)
        view_->pressButton(*column, record, button);
}

}  // namespace

// Creates the view for a data grid component.
std::unique_ptr<View> makeDataGridView(FormWindow& window, ui::DataGrid& grid) {
    return std::make_unique<DataGridView>(window, grid);
}

// Finds the tree by its object name. A null widget, or no such child, gives null.
QTreeView* dataGridTree(QWidget* gridWidget) {
    return gridWidget ? gridWidget->findChild<QTreeView*>(QStringLiteral("view")) : nullptr;
}

QStringList dataGridBandCaptions(QWidget* gridWidget) {
    auto* bands = gridWidget ? gridWidget->findChild<QWidget*>(QStringLiteral("bands")) : nullptr;
    auto* bar = dynamic_cast<BandBar*>(bands);
    // Captions are returned only while the band bar is shown; otherwise the list is empty.
    return bar && !bar->isHidden() ? bar->captions() : QStringList();
}

QStringList dataGridFooterTexts(QWidget* gridWidget, int section) {
    auto* footer = gridWidget ? gridWidget->findChild<QWidget*>(QStringLiteral("footer")) : nullptr;
    auto* bar = dynamic_cast<FooterBar*>(footer);
    // Gives a section's footer texts, or an empty list when there is no footer bar or the section
    // is out of range.
    return bar ? bar->textsAt(section) : QStringList();
}

}  // namespace ks::qtui
