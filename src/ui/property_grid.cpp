/*
 * Rows of a property grid form a tree: CategoryRows group, EditorRows hold a value, and the grid
 * keeps its own top_ list and each row's children_ beside component ownership. An EditorRow either
 * keeps its value in own_ or, given a field name, reads and writes that field of the grid's
 * MemTable. The grid listens to the table and re-reports prop::Value on rows bound to changed
 * fields. User input goes through enterText or enterValue, which check editability, parse against
 * the editor settings, run onValidate and turn any exception into lastError_; setValue is the
 * looser path for code.
 */
#include "ui/property_grid.h"

#include <algorithm>

#include "base/error.h"
#include "ui/form.h"

namespace ks::ui {

// ---- GridRow

GridRow::GridRow(Component* owner, std::string name) : Component(owner, std::move(name)) {}

GridRow::~GridRow() {
    // Takes the row out of its parent's list or the top list while the grid still exists.
    if (PropertyGrid* g = grid()) g->detach(*this);
}

PropertyGrid* GridRow::grid() const { return dynamic_cast<PropertyGrid*>(owner()); }

void GridRow::setVisible(bool visible) {
    if (!assign(visible_, visible, prop::Visible)) return;
    // Hiding a row can unshow the focused row, hiding an ancestor included; the focus is then
    // cleared with the usual focus event.
    if (PropertyGrid* g = grid(); g && !visible && g->focused_ && !g->focused_->shown()) {
        EditorRow* previous = g->focused_;
        g->focused_ = nullptr;
        g->changed(prop::Focus);
        if (g->onFocusedRowChanged) g->onFocusedRowChanged(*g, previous);
    }
}

bool GridRow::shown() const {
    // A row is shown only when it and every ancestor are visible.
    for (const GridRow* r = this; r; r = r->parent_)
        if (!r->visible_) return false;
    return true;
}

CategoryRow::CategoryRow(Component* owner, std::string name) : GridRow(owner, std::move(name)) {}

// ---- EditorRow

EditorRow::EditorRow(Component* owner, std::string name) : GridRow(owner, std::move(name)) {}

void EditorRow::setEditor(const EditorProperties& editor) {
    editor_ = editor;
    changed("editor");
}

void EditorRow::setKind(EditorKind kind) {
    if (kind == editor_.kind) return;
    editor_.kind = kind;
    changed("editor");
}

void EditorRow::setItems(std::vector<ListItem> items) {
    editor_.items = std::move(items);
    changed("editor");
    changed(prop::Value);  // the text shown for the value may differ now
}

void EditorRow::setButtons(std::vector<EditorButton> buttons) {
    editor_.buttons = std::move(buttons);
    changed("editor");
}

void EditorRow::setMaxLength(int chars) {
    if (chars == editor_.maxLength) return;
    editor_.maxLength = chars;
    changed("editor");
}

void EditorRow::setDisplayFormat(std::string picture) {
    if (picture == editor_.displayFormat) return;
    editor_.displayFormat = std::move(picture);
    changed("editor");
    changed(prop::Value);
}

void EditorRow::setCheckValues(Value checked, Value unchecked) {
    editor_.checkedValue = std::move(checked);
    editor_.uncheckedValue = std::move(unchecked);
    changed("editor");
    changed(prop::Value);
}

void EditorRow::setFieldName(std::string name) {
    // assign answers whether the name changed, so the value is re-reported only on a real rebind.
    if (assign(fieldName_, name, "fieldName")) changed(prop::Value);
}

bool EditorRow::bound() const {
    PropertyGrid* g = grid();
    return !fieldName_.empty() && g && g->table();
}

Field* EditorRow::field() const {
    PropertyGrid* g = grid();
    if (fieldName_.empty() || !g || !g->table()) return nullptr;
    return g->table()->findField(fieldName_);
}

Value EditorRow::value() const {
    // Unbound rows keep their own value; a bound row without a table or with an inactive one reads
    // as an empty Value.
    if (fieldName_.empty()) return own_;
    PropertyGrid* g = grid();
    MemTable* t = g ? g->table() : nullptr;
    if (!t || !t->active()) return Value();
    Field* f = t->findField(fieldName_);
    return f ? f->value() : Value();
}

std::string EditorRow::displayText() const {
    Field* f = field();
    return editorDisplayText(editor_, value(), f ? f->type() : FieldType::Unknown);
}

void EditorRow::store(const Value& v) {
    if (fieldName_.empty()) {
        // Unbound: the event fires only when the value differs.
        if (!(own_ == v)) {
            own_ = v;
            changed(prop::Value);
        }
        return;
    }
    PropertyGrid* g = grid();
    MemTable* t = g ? g->table() : nullptr;
    if (!t) throw Error("Row \"" + name() + "\" shows field " + fieldName_ + " but its grid has no table");
    Field& f = t->fieldByName(fieldName_);
    // A browsing table is put into edit first; a table already in Edit or Insert is written
    // directly.
    if (t->state() == TableState::Browse) t->edit();
    f.setValue(v);  // the table tells the grid, which tells the row
}

void EditorRow::setValue(const Value& value) {
    // From code the value is converted but neither cut nor clamped, and list and
    // check rows take any value (the lists may be filled later).
    EditorProperties plain = editor_;
    plain.maxLength = 0;
    plain.minValue.reset();
    plain.maxValue.reset();
    Value v = value;
    // A Bool on a check row maps to the row's checked or unchecked value; any other value is
    // stored as given.
    if (editor_.kind == EditorKind::CheckBox) {
        if (value.kind() == Value::Kind::Bool) v = value.asBool() ? editor_.checkedValue : editor_.uncheckedValue;
    } else if (editor_.kind != EditorKind::DropDownList) {
        v = parseEntry(plain, value);
    }
    store(v);
}

bool EditorRow::editable() const {
    PropertyGrid* g = grid();
    // Every gate must pass: row shown and not read-only, grid writable, showing and enabled; bound
    // rows also need an active table and a writable field.
    if (!g || !shown() || readOnly_ || g->readOnly() || !g->showing() || !g->effectivelyEnabled()) return false;
    if (fieldName_.empty()) return true;
    MemTable* t = g->table();
    if (!t || !t->active()) return false;
    Field* f = t->findField(fieldName_);
    return f && !f->readOnly();
}

void EditorRow::refuse(const std::string& reason) {
    lastError_ = reason;
    changed(prop::Error);
    changed(prop::Value);  // the view shows the kept value again
}

bool EditorRow::enterValue(const Value& entered) {
    // Cleared first so a success leaves no stale message.
    lastError_.clear();
    if (!editable()) {
        refuse("Row \"" + caption() + "\" cannot be edited now");
        return false;
    }
    const Value old = value();
    try {
        // Parses with the full editor settings, including the maxLength and bounds that setValue
        // removes.
        Value v = parseEntry(editor_, entered, caption());
        // onValidate may change v or throw to refuse it.
        if (onValidate) onValidate(*this, v);
        store(v);
        if (immediatePost_)
            if (MemTable* t = grid()->table(); t && bound() &&
                                               (t->state() == TableState::Edit || t->state() == TableState::Insert))
                t->post();
    } catch (const std::exception& e) {
        // Any exception from parsing, validation, storing or posting becomes the row's error, and
        // false is returned.
        refuse(e.what());
        return false;
    }
    // onChange runs only when the value read back differs from the one before.
    if (!(value() == old) && onChange) onChange(*this);
    return true;
}

bool EditorRow::enterText(const std::string& text) {
    // Drop-down text must match an item's text; that item's value is entered.
    if (editor_.kind == EditorKind::DropDownList && !text.empty()) {
        int i = findItemByText(editor_, text);
        if (i < 0) {
            lastError_.clear();
            refuse("无效的输入值\"" + text + "\"");
            return false;
        }
        return enterValue(editor_.items[static_cast<std::size_t>(i)].value);
    }
    // Empty text means no value except for the kinds that hold free text, which take the empty
    // string.
    return enterValue(text.empty() && editor_.kind != EditorKind::Text && editor_.kind != EditorKind::Memo &&
                              editor_.kind != EditorKind::ButtonEdit && editor_.kind != EditorKind::Password
                          ? Value()
                          : Value(text));
}

bool EditorRow::setChecked(bool checked) {
    if (editor_.kind != EditorKind::CheckBox) throw Error("Row \"" + name() + "\" is not a check box");
    return enterValue(Value(checked));
}

bool EditorRow::pressButton(int index) {
    PropertyGrid* g = grid();
    // Unlike enterValue, a read-only row or grid still allows buttons.
    if (!g || !shown() || !g->showing() || !g->effectivelyEnabled()) return false;
    if (index < 0 || static_cast<std::size_t>(index) >= editor_.buttons.size()) return false;
    const EditorButton& b = editor_.buttons[static_cast<std::size_t>(index)];
    if (!b.visible || !b.enabled) return false;
    // The row is focused before onButtonClick runs.
    g->setFocusedRow(this);
    if (onButtonClick) onButtonClick(*this, index);
    return true;
}

// ---- PropertyGrid

PropertyGrid::PropertyGrid(Component* owner, std::string name) : Control(owner, std::move(name)) { setTabStop(true); }

PropertyGrid::~PropertyGrid() {
    if (table_) table_->removeListener(this);
    focused_ = nullptr;
}

void PropertyGrid::attach(GridRow* row, GridRow* parent) {
    if (parent && parent->grid() != this) throw Error("Row \"" + parent->name() + "\" is not in grid " + name());
    // top_ and children_ keep insertion order, which allRows follows.
    row->parent_ = parent;
    (parent ? parent->children_ : top_).push_back(row);
    changed(prop::Children);
}

void PropertyGrid::detach(GridRow& row) {
    auto& list = row.parent_ ? row.parent_->children_ : top_;
    list.erase(std::remove(list.begin(), list.end(), &row), list.end());
    for (GridRow* child : row.children_) child->parent_ = nullptr;
    // The focus is dropped here without the focus event or onFocusedRowChanged.
    if (focused_ == &row) focused_ = nullptr;
    changed(prop::Children);
}

CategoryRow* PropertyGrid::addCategory(std::string name, std::string caption, GridRow* parent) {
    CategoryRow* row = create<CategoryRow>(std::move(name));
    row->setCaption(std::move(caption));
    attach(row, parent);
    return row;
}

EditorRow* PropertyGrid::addRow(std::string name, std::string caption, EditorKind kind, GridRow* parent) {
    EditorRow* row = create<EditorRow>(std::move(name));
    row->setCaption(std::move(caption));
    row->editor_.kind = kind;
    attach(row, parent);
    return row;
}

EditorRow* PropertyGrid::addBoundRow(std::string name, std::string caption, std::string fieldName, EditorKind kind,
                                     GridRow* parent) {
    EditorRow* row = addRow(std::move(name), std::move(caption), kind, parent);
    row->fieldName_ = std::move(fieldName);
    return row;
}

void PropertyGrid::removeRow(GridRow& row) {
    if (row.grid() != this) throw Error("Row \"" + row.name() + "\" is not in grid " + name());
    // Children go first, so a subtree is emptied from the leaves up.
    clearRows(&row);
    destroyChild(row);
}

void PropertyGrid::clearRows(GridRow* parent) {
    // Copies the list because each removeRow takes its row out of it; rows go last to first.
    std::vector<GridRow*> doomed = parent ? parent->children_ : top_;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) removeRow(**it);
}

std::vector<GridRow*> PropertyGrid::allRows() const {
    std::vector<GridRow*> out;
    // Depth-first, parents before children: top [A, B] with A holding a1 gives A, a1, B.
    std::function<void(const std::vector<GridRow*>&)> walk = [&](const std::vector<GridRow*>& rows) {
        for (GridRow* r : rows) {
            out.push_back(r);
            walk(r->children_);
        }
    };
    walk(top_);
    return out;
}

std::vector<EditorRow*> PropertyGrid::shownEditorRows() const {
    std::vector<EditorRow*> out;
    for (GridRow* r : allRows())
        if (auto* e = dynamic_cast<EditorRow*>(r); e && e->shown()) out.push_back(e);
    return out;
}

GridRow& PropertyGrid::anyRow(std::string_view name) const {
    for (GridRow* r : allRows())
        if (r->name() == name) return *r;
    throw Error("Row \"" + std::string(name) + "\" not found in grid " + this->name());
}

EditorRow& PropertyGrid::row(std::string_view name) const {
    GridRow& r = anyRow(name);
    auto* e = dynamic_cast<EditorRow*>(&r);
    if (!e) throw Error("Row \"" + std::string(name) + "\" of grid " + this->name() + " is a category");
    return *e;
}

EditorRow* PropertyGrid::findRowByCaption(std::string_view caption, const GridRow* under) const {
    for (GridRow* r : allRows()) {
        auto* e = dynamic_cast<EditorRow*>(r);
        if (!e || e->caption() != caption) continue;
        if (under) {
            // The walk starts at the row's parent, so under must be a strict ancestor; the first
            // match in allRows order wins.
            const GridRow* p = e->parentRow();
            while (p && p != under) p = p->parentRow();
            if (!p) continue;
        }
        return e;
    }
    return nullptr;
}

void PropertyGrid::setTable(MemTable* table) {
    if (table == table_) return;
    if (table_) table_->removeListener(this);
    table_ = table;
    if (table_) table_->addListener(this);
    changed("table");
    // -1 re-reports every bound row, since all values now come from another table.
    boundRowsChanged(-1);
}

void PropertyGrid::tableChanged(MemTable& table, TableChange change, int field) {
    if (&table != table_) return;
    if (change == TableChange::Destroyed) {
        // The destroyed table's pointer is dropped without removeListener.
        table_ = nullptr;
        changed("table");
    }
    // A Record change names one field index and only rows bound to it are re-reported; any other
    // change re-reports every bound row.
    boundRowsChanged(change == TableChange::Record ? field : -1);
}

void PropertyGrid::boundRowsChanged(int fieldIndex) {
    for (GridRow* r : allRows()) {
        auto* e = dynamic_cast<EditorRow*>(r);
        if (!e || e->fieldName_.empty()) continue;
        if (fieldIndex >= 0 && (!table_ || table_->fieldIndex(e->fieldName_) != fieldIndex)) continue;
        e->changed(prop::Value);
    }
}

bool PropertyGrid::setFocusedRow(EditorRow* row) {
    if (row && row->grid() != this) throw Error("Row \"" + row->name() + "\" is not in grid " + name());
    // A hidden row cannot take focus; a row of another grid throws.
    if (row && !row->shown()) return false;
    if (row == focused_) return true;
    EditorRow* previous = focused_;
    focused_ = row;
    changed(prop::Focus);
    if (onFocusedRowChanged) onFocusedRowChanged(*this, previous);
    // onFocusedRowChanged may move the focus again, so the result tells whether the row kept it.
    return focused_ == row;
}

bool PropertyGrid::focusNextRow(bool forward) {
    std::vector<EditorRow*> rows = shownEditorRows();
    if (rows.empty()) return false;
    auto it = std::find(rows.begin(), rows.end(), focused_);
    // With no focused row among the shown ones, forward starts at the first and backward at the
    // last; at either end nothing wraps and false is returned.
    if (it == rows.end()) return setFocusedRow(forward ? rows.front() : rows.back());
    if (forward) {
        if (std::next(it) == rows.end()) return false;
        return setFocusedRow(*std::next(it));
    }
    if (it == rows.begin()) return false;
    return setFocusedRow(*std::prev(it));
}

bool PropertyGrid::handleKey(KeyCode key, ShiftState shift) {
    // Any modifier leaves the key unhandled.
    if (shift != shift::None) return false;
    if (key == key::Enter) {
        // The first visible, enabled button is pressed; only when there is none does Enter fall
        // through to enterNext_.
        if (focused_ && focused_->editor_.enterPressesButton) {
            const auto& buttons = focused_->editor_.buttons;
            for (std::size_t i = 0; i < buttons.size(); ++i)
                if (buttons[i].visible && buttons[i].enabled) return focused_->pressButton(static_cast<int>(i));
        }
        if (enterNext_) {
            focusNextRow(true);
            // Enter is consumed even when the last row is already focused.
            return true;
        }
        return false;
    }
    if (key == key::Space && focused_ && focused_->kind() == EditorKind::CheckBox) {
        focused_->setChecked(!focused_->isChecked());
        return true;
    }
    if (key == key::Down) return focusNextRow(true);
    if (key == key::Up) return focusNextRow(false);
    return false;
}

}  // namespace ks::ui
