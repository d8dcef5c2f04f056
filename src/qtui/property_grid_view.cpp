/*
 * Shows a ui::PropertyGrid as a two-column QTreeWidget: captions in column 0, values in column 1,
 * and category rows spanning both. PropertyGridView creates one tree item per grid row, maps rows
 * to items in items_, and restyles items from their rows whenever the grid or one of its rows
 * reports a change. RowDelegate creates the value editors and passes a person's edits, button
 * presses and Enter back through the view. The view runs these inside userEvent and reports
 * refused entries later on a zero-delay timer. updating_ together with QSignalBlocker keeps the
 * view's own writes to the tree from being read back as a person's actions.
 */
#include "qtui/property_grid_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <map>

#include "base/error.h"
#include "qtui/cell_editors.h"
#include "qtui/form_window.h"
#include "qtui/qt_convert.h"
#include "ui/application.h"
#include "ui/property_grid.h"

namespace ks::qtui {
namespace {

// addItem stores the address of each item's grid row under this role in column 0, as a quintptr.
constexpr int kRowRole = Qt::UserRole + 1;
constexpr int kCaptionWidth = 130;
const QColor kCategoryBack(0xE8, 0xE8, 0xE8);
const QColor kNullTextColor(0x90, 0x90, 0x90);
const QColor kReadOnlyColor(0x60, 0x60, 0x60);
const QColor kMustInputColor(0x80, 0x00, 0x00);
const QColor kMoneyColor(0x00, 0x00, 0x80);

// Reads back the row pointer stored by addItem; a null item gives null.
ui::GridRow* rowOfItem(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<ui::GridRow*>(item->data(0, kRowRole).value<quintptr>()) : nullptr;
}

// Reads the row from column 0 of the index's line, so an index in either column works; a category
// row gives null.
ui::EditorRow* editorRowOf(const QModelIndex& index) {
    auto* row = reinterpret_cast<ui::GridRow*>(index.siblingAtColumn(0).data(kRowRole).value<quintptr>());
    return row && !row->isCategory() ? static_cast<ui::EditorRow*>(row) : nullptr;
}

class PropertyGridView;

class RowDelegate : public EditorDelegate {
public:
    RowDelegate(PropertyGridView& view, QObject* parent) : EditorDelegate(parent), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        QRect r = option.rect;
        // A memo editor (QPlainTextEdit) is at least half as tall as its size hint, even when the
        // row is shorter.
        if (qobject_cast<QPlainTextEdit*>(editor)) r.setHeight(std::max(r.height(), editor->sizeHint().height() / 2));
        editor->setGeometry(r);
        (void)index;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    const ui::EditorProperties* cellEditor(const QModelIndex& index) const override {
        // Only value cells of editor rows report editor properties; caption cells and category
        // rows give null.
        ui::EditorRow* row = index.column() == 1 ? editorRowOf(index) : nullptr;
        return row ? &row->editor() : nullptr;
    }
    void pressCellButton(const QModelIndex& index, int button) override;

public:
    // Refills an open editor from the row's display text; pressButton uses it after a cell button
    // may have changed the value.
    static void showValue(QWidget* editor, const ui::EditorRow& row) {
        startEditor(editor, row.editor(), toQLines(row.displayText()));
    }

private:
    PropertyGridView& view_;
};

class PropertyGridView : public ControlView {
public:
    // The tree is a child of the window, not of this view, so it can outlive the view; the
    // destructor handles that case.
    PropertyGridView(FormWindow& w, ui::PropertyGrid& grid) : ControlView(w, grid), tree_(new QTreeWidget(&w)) {
        setWidget(tree_);
        tree_->setColumnCount(2);
        tree_->setHeaderHidden(true);
        tree_->setIndentation(12);
        tree_->setAllColumnsShowFocus(true);
        tree_->setUniformRowHeights(false);
        tree_->setSelectionMode(QAbstractItemView::SingleSelection);
        // Besides clicks and keys, CurrentChanged opens a value cell's editor as soon as the cell
        // becomes current.
        tree_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
        tree_->header()->setStretchLastSection(true);
        applyCaptionWidth();
        tree_->setItemDelegate(new RowDelegate(*this, tree_));
        QObject::connect(tree_, &QTreeWidget::currentItemChanged, context(),
                         [this](QTreeWidgetItem* current) { currentChanged(current); });
        QObject::connect(tree_, &QTreeWidget::itemChanged, context(),
                         [this](QTreeWidgetItem* item, int column) { itemChanged(item, column); });
        QObject::connect(tree_, &QTreeWidget::itemExpanded, context(), [this](QTreeWidgetItem* item) {
            // Only a person's expanding or collapsing is written to the row. The expansion that
            // refreshRow applies is skipped, both through updating_ and through blocked signals.
            if (ui::GridRow* row = rowOfItem(item); row && !updating_) userEvent([&] { row->setExpanded(true); });
        });
        QObject::connect(tree_, &QTreeWidget::itemCollapsed, context(), [this](QTreeWidgetItem* item) {
            if (ui::GridRow* row = rowOfItem(item); row && !updating_) userEvent([&] { row->setExpanded(false); });
        });
    }

    ~PropertyGridView() override {
        // The tree may outlive this view until its window is deleted; its items
        // point at the grid's rows, which must not be read after this.
        if (!widget()) return;
        // Disconnecting first means that clearing the tree runs none of the lambdas above against
        // a view being destroyed.
        QObject::disconnect(tree_, nullptr, context(), nullptr);
        tree_->clear();
        items_.clear();
    }

    ui::PropertyGrid& grid() const { return static_cast<ui::PropertyGrid&>(control()); }
    QTreeWidget* tree() const { return tree_; }
    void applyCaptionWidth() {
        tree_->header()->resizeSection(0, grid().captionWidth() > 0 ? grid().captionWidth() : kCaptionWidth);
    }
    bool managesOwned() const override { return true; }

    void refresh(std::string_view p) override {
        // Prop::All does every step below. Children rebuilds all items; read-only, table, enabled
        // and visibility changes restyle every row; the base view then handles the property as
        // well.
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Children) rebuild();
        else if (p == ui::prop::ReadOnly || p == "table" || p == ui::prop::Enabled || p == ui::prop::Visible)
            refreshAllRows();
        if (all || p == ui::prop::Focus) syncFocus();
        if (all || p == "captionWidth") applyCaptionWidth();
        ControlView::refresh(p);
    }

    void ownedChanged(ui::Component& owned, std::string_view p) override {
        // Components that are not grid rows are ignored. A row change restyles only that row,
        // except that visibility or expansion changes restyle all rows, since they can alter other
        // rows too; All rebuilds the tree.
        auto* row = dynamic_cast<ui::GridRow*>(&owned);
        if (!row) return;
        if (p == ui::prop::All) {
            rebuild();
            return;
        }
        refreshRow(*row);
        if (p == ui::prop::Visible || p == "expanded") refreshAllRows();
    }

    void ownedDestroying(ui::Component& owned) override {
        auto* row = dynamic_cast<ui::GridRow*>(&owned);
        auto it = row ? items_.find(row) : items_.end();
        if (it == items_.end()) return;
        QTreeWidgetItem* item = it->second;
        // The destroyed row and its descendants leave items_ before the item is deleted. Deleting
        // the item also deletes its child items, so no map entry is left pointing at a freed item.
        forget(item);
        QSignalBlocker block(tree_);
        updating_ = true;
        delete item;
        updating_ = false;
    }

    // ---- editing, for the delegate

    // A person's entry for a row; a refused entry shows the row's value again and
    // reports the reason once the editor is gone.
    void commit(ui::EditorRow& row, const QString& text) {
        bool accepted = true;
        userEvent([&] { accepted = row.enterText(fromQLines(text)); });
        if (accepted) return;
        const std::string reason = row.lastError();
        // The entry may have destroyed the row; only a row that still has an item is shown again.
        if (items_.count(&row)) refreshRow(row);
        // The reason is copied now and reported on a later turn of the event loop, once the editor
        // is gone, so the error does not appear while the editor is still open.
        QTimer::singleShot(0, context(), [reason] { ui::application().handleException(Error(reason)); });
    }
    void pressButton(ui::EditorRow& row, int index, QWidget* editor) {
        userEvent([&] { row.pressButton(index); });
        // The button's handler may have set the value: the open editor shows it.
        if (editor && items_.count(&row)) RowDelegate::showValue(editor, row);
    }
    void enterPressed() {
        // The delegate has already committed and closed the editor before the grid is told of the
        // Enter key, with no shift.
        userEvent([&] { grid().handleKey(ui::key::Enter, ui::shift::None); });
    }

private:
    // Removes the rows of the item and of all its descendants from items_, without deleting any
    // item.
    void forget(QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) forget(item->child(i));
        items_.erase(rowOfItem(item));
    }

    // Items are recreated with signals blocked. They are then styled and focused after updating_
    // is cleared, because refreshRow and syncFocus set and clear it themselves.
    void rebuild() {
        updating_ = true;
        {
            QSignalBlocker block(tree_);
            tree_->clear();
            items_.clear();
            for (ui::GridRow* row : grid().rows()) addItem(*row, nullptr);
        }
        updating_ = false;
        refreshAllRows();
        syncFocus();
    }

    void addItem(ui::GridRow& row, QTreeWidgetItem* parent) {
        // Top-level rows hang off the tree and child rows off their parent item, recursing through
        // childRows.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setData(0, kRowRole, QVariant::fromValue(reinterpret_cast<quintptr>(&row)));
        items_[&row] = item;
        if (row.isCategory()) {
            item->setFirstColumnSpanned(true);
            QFont f = tree_->font();
            f.setBold(true);
            item->setFont(0, f);
            item->setBackground(0, kCategoryBack);
            item->setBackground(1, kCategoryBack);
        }
        for (ui::GridRow* child : row.childRows()) addItem(*child, item);
    }

    void refreshAllRows() {
        for (auto& [row, item] : items_) refreshRow(*row);
    }

    void refreshRow(const ui::GridRow& row) {
        // Rows without an item are ignored. Blocking signals keeps setExpanded and setText from
        // reaching the expand handlers and itemChanged.
        auto it = items_.find(&row);
        if (it == items_.end()) return;
        QTreeWidgetItem* item = it->second;
        QSignalBlocker block(tree_);
        updating_ = true;
        item->setText(0, toQ(row.caption()));
        item->setHidden(!row.visible());
        item->setExpanded(row.expanded());
        if (!row.isCategory()) refreshEditorRow(static_cast<const ui::EditorRow&>(row), *item);
        updating_ = false;
    }

    void refreshEditorRow(const ui::EditorRow& row, QTreeWidgetItem& item) {
        const bool checkBox = row.kind() == ui::EditorKind::CheckBox;
        const bool editable = row.editable();
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // An editable check box row gets the checkable flag instead of the editable one, so it
        // toggles in place without an editor. A row that is not editable gets neither.
        if (editable) flags |= checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        item.setFlags(flags);

        QFont captionFont = tree_->font();
        captionFont.setBold(row.headerStyle() == ui::HeaderStyle::MustInput);
        item.setFont(0, captionFont);
        // MustInput captions are bold and dark red; other captions take the default font and
        // color.
        item.setForeground(0, row.headerStyle() == ui::HeaderStyle::MustInput ? QBrush(kMustInputColor) : QBrush());

        QString text = toQLines(row.displayText());
        QFont valueFont = tree_->font();
        QColor color = toQColor(row.textColor());
        if (checkBox) {
            // Check box rows show only the check mark. Other rows clear any check state left over
            // from an earlier kind.
            item.setCheckState(1, row.isChecked() ? Qt::Checked : Qt::Unchecked);
            text.clear();
        } else {
            item.setData(1, Qt::CheckStateRole, QVariant());
        }
        // An empty value shows the null text in italics, in the row's null-text color or else
        // grey. Money values are bold and dark blue unless the row sets a color. Null text takes
        // precedence over Money styling.
        if (!checkBox && text.isEmpty() && !row.nullText().empty()) {
            text = toQ(row.nullText());
            QColor nullColor = toQColor(row.nullTextColor());
            color = nullColor.isValid() ? nullColor : kNullTextColor;
            valueFont.setItalic(true);
        } else if (row.contentStyle() == ui::ContentStyle::Money) {
            valueFont.setBold(true);
            if (!color.isValid()) color = kMoneyColor;
        }
        // The read-only grey applies only when no color was chosen above and the row is not
        // editable.
        if (!color.isValid() && !editable) color = kReadOnlyColor;
        if (row.contentStyle() == ui::ContentStyle::Money || row.kind() == ui::EditorKind::Currency ||
            row.kind() == ui::EditorKind::Integer)
            item.setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        else
            item.setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
        if (row.kind() == ui::EditorKind::Memo) {
            // A memo row is as tall as the lines it shows (three when unset).
            const int lines = row.editor().memoLines > 0 ? row.editor().memoLines : 3;
            // With memoLines at 0 the row shows three lines; at a line spacing of 16 pixels that
            // is 3*16+6 = 54 pixels.
            item.setSizeHint(1, QSize(0, lines * tree_->fontMetrics().lineSpacing() + 6));
            item.setTextAlignment(1, Qt::AlignLeft | Qt::AlignTop);
        } else {
            // All other kinds show a multi-line value on one line, with each newline replaced by a
            // space.
            text.replace(QChar('\n'), QChar(' '));
        }
        item.setText(1, text);
        item.setFont(1, valueFont);
        item.setForeground(1, color.isValid() ? QBrush(color) : QBrush());
        const QString tip = toQ(row.hint());
        item.setToolTip(0, tip);
        item.setToolTip(1, tip);
    }

    // Makes the tree's current item the grid's focused row. When no row is focused, or the focused
    // row has no item, there is no current item. Nothing is done when the two already match.
    void syncFocus() {
        ui::EditorRow* row = grid().focusedRow();
        auto it = row ? items_.find(row) : items_.end();
        QTreeWidgetItem* item = it == items_.end() ? nullptr : it->second;
        if (tree_->currentItem() == item) return;
        updating_ = true;
        if (item)
            tree_->setCurrentItem(item, 1);
        else
            tree_->setCurrentItem(nullptr);
        updating_ = false;
    }

    void currentChanged(QTreeWidgetItem* current) {
        if (updating_) return;
        ui::GridRow* row = rowOfItem(current);
        if (!row || row->isCategory()) return;
        auto* editorRow = static_cast<ui::EditorRow*>(row);
        // A person moving onto a value row makes it the grid's focused row. syncFocus then puts
        // the tree on whichever row the grid actually focused, which may be a different one.
        userEvent([&] { grid().setFocusedRow(editorRow); });
        syncFocus();
    }

    void itemChanged(QTreeWidgetItem* item, int column) {
        if (updating_ || column != 1) return;
        ui::GridRow* row = rowOfItem(item);
        if (!row || row->isCategory()) return;
        auto* editorRow = static_cast<ui::EditorRow*>(row);
        // Only check box clicks are read here; text entries arrive through the delegate's
        // setModelData.
        if (editorRow->kind() != ui::EditorKind::CheckBox) return;
        const bool checked = item->checkState(1) == Qt::Checked;
        bool accepted = true;
        userEvent([&] { accepted = editorRow->setChecked(checked); });
        // The handler may have destroyed the row; if so, nothing more is done. Otherwise the
        // refresh shows the row's real state, which undoes a refused click.
        if (!items_.count(editorRow)) return;
        refreshRow(*editorRow);
        if (!accepted) {
            const std::string reason = editorRow->lastError();
            QTimer::singleShot(0, context(), [reason] { ui::application().handleException(Error(reason)); });
        }
    }

    QTreeWidget* tree_;
    std::map<const ui::GridRow*, QTreeWidgetItem*> items_;
    bool updating_ = false;
};

// ---- RowDelegate

QWidget* RowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    ui::EditorRow* row = editorRowOf(index);
    // Captions, categories and rows that are not editable get no editor.
    if (!row || index.column() != 1 || !row->editable()) return nullptr;
    auto* self = const_cast<RowDelegate*>(this);
    // The shared QPointer lets both callbacks reach the editor once it exists. It reads null after
    // the editor is destroyed, so a late callback does nothing.
    auto made = std::make_shared<QPointer<QWidget>>();
    PropertyGridView* view = &view_;
    QWidget* editor = makeCellEditor(
        row->editor(), parent, [view, row, made](int button) { view->pressButton(*row, button, *made); },
        [self, made] {
            // A commit request from the editor goes through commitData to setModelData, like any
            // other commit.
            if (*made) emit self->commitData(*made);
        });
    *made = editor;
    if (editor) editor->setObjectName(toQ(row->name()) + QStringLiteral("_editor"));
    return editor;
}

void RowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    ui::EditorRow* row = editorRowOf(index);
    if (!row) return;
    // The editor starts from the value, not from the null text.
    startEditor(editor, row->editor(),
                toQLines(row->kind() == ui::EditorKind::Password ? row->text() : row->displayText()));
}

void RowDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    ui::EditorRow* row = editorRowOf(index);
    QString text;
    // Leaving an editor unchanged enters nothing.
    if (row && changedText(editor, text)) view_.commit(*row, text);
}

void RowDelegate::pressCellButton(const QModelIndex& index, int button) {
    // A button pressed without an open editor has no editor to refill.
    if (ui::EditorRow* row = editorRowOf(index)) view_.pressButton(*row, button, nullptr);
}

bool RowDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    // Plain Enter in any editor except a QPlainTextEdit commits, closes the editor and passes
    // Enter on to the grid. Enter with modifiers, or in a multi-line editor, goes on to the base
    // filter.
    if (editor && event->type() == QEvent::KeyPress && !qobject_cast<QPlainTextEdit*>(editor)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            view_.enterPressed();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace

std::unique_ptr<View> makePropertyGridView(FormWindow& window, ui::PropertyGrid& grid) {
    return std::make_unique<PropertyGridView>(window, grid);
}

// Searches every item of the tree for the one whose stored row pointer is this row. A null tree or
// no match gives null.
QTreeWidgetItem* propertyGridItem(QTreeWidget* tree, const ui::GridRow& row) {
    if (!tree) return nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (rowOfItem(*it) == &row) return *it;
    return nullptr;
}

}  // namespace ks::qtui
