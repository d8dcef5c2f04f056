#pragma once
// PropertyGrid: the vertical grid of captioned rows grouped in categories. A row
// either shows a field of the grid's table (the current record) or holds its own
// value. People edit rows through enterValue/enterText/setChecked/pressButton;
// validation may refuse an entry, which then leaves the old value in place.
#include <functional>
#include <string>
#include <vector>

#include "base/value.h"
#include "memtable/mem_table.h"
#include "ui/control.h"
#include "ui/editor_properties.h"
#include "ui/graphics.h"

namespace ks::ui {

class PropertyGrid;
class EditorRow;

enum class HeaderStyle { Normal, MustInput };
enum class ContentStyle { Normal, Money };

// A row of the grid: a category or an editor row. Rows nest (a category holds
// rows, an editor row may hold child rows). Reports prop::Caption, prop::Visible,
// "expanded".
class GridRow : public Component {
public:
    GridRow(Component* owner, std::string name);
    ~GridRow() override;

    PropertyGrid* grid() const;
    virtual bool isCategory() const { return false; }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    // Visible itself and every row above it.
    bool shown() const;
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded) { assign(expanded_, expanded, "expanded"); }

    GridRow* parentRow() const { return parent_; }
    const std::vector<GridRow*>& childRows() const { return children_; }

private:
    friend class PropertyGrid;
    std::string caption_;
    bool visible_ = true;
    bool expanded_ = true;
    GridRow* parent_ = nullptr;
    std::vector<GridRow*> children_;
};

class CategoryRow : public GridRow {
public:
    CategoryRow(Component* owner, std::string name);
    bool isCategory() const override { return true; }
};

// Reports prop::Value (the value or what it shows may have changed), prop::Error
// (an entry was refused; lastError() says why), prop::ReadOnly, prop::Hint,
// prop::Style, "editor", "nullText", "fieldName".
class EditorRow : public GridRow {
public:
    EditorRow(Component* owner, std::string name);

    // ---- editor ----
    const EditorProperties& editor() const { return editor_; }
    // Changes the editor settings at once (kind, items, buttons, ...).
    void setEditor(const EditorProperties& editor);
    EditorKind kind() const { return editor_.kind; }
    void setKind(EditorKind kind);
    void setItems(std::vector<ListItem> items);
    void setButtons(std::vector<EditorButton> buttons);
    void setMaxLength(int chars);
    void setDisplayFormat(std::string picture);
    void setCheckValues(Value checked, Value unchecked);

    // ---- presentation ----
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { assign(readOnly_, on, prop::ReadOnly); }
    const std::string& hint() const { return hint_; }
    void setHint(std::string hint) { assign(hint_, hint, prop::Hint); }
    // Grey (or coloured) text shown while the row is empty.
    const std::string& nullText() const { return nullText_; }
    void setNullText(std::string text) { assign(nullText_, text, "nullText"); }
    Color nullTextColor() const { return nullTextColor_; }
    void setNullTextColor(Color c) { assign(nullTextColor_, c, "nullText"); }
    HeaderStyle headerStyle() const { return headerStyle_; }
    void setHeaderStyle(HeaderStyle s) { assign(headerStyle_, s, prop::Style); }
    ContentStyle contentStyle() const { return contentStyle_; }
    void setContentStyle(ContentStyle s) { assign(contentStyle_, s, prop::Style); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { assign(textColor_, c, prop::Style); }
    // Posts the grid's table right after every accepted entry (check boxes that
    // write "at once").
    bool immediatePost() const { return immediatePost_; }
    void setImmediatePost(bool on) { immediatePost_ = on; }

    // ---- data ----
    // A row with a field name shows that field of the grid's table; otherwise it
    // holds its own value.
    const std::string& fieldName() const { return fieldName_; }
    void setFieldName(std::string name);
    bool bound() const;
    // The bound field, or null (unbound, no table, or no such field).
    Field* field() const;

    // The current value: the field's value in the current record (null when the
    // table is closed or empty, or lacks the field), or the row's own value.
    Value value() const;
    bool isNull() const { return value().isNull(); }
    std::string text() const { return value().asString(); }
    // What the row shows; "" while empty (the null text is then drawn instead).
    std::string displayText() const;
    bool showsNullText() const { return displayText().empty(); }
    bool isChecked() const { return isCheckedValue(editor_, value()); }
    // The item index of a list row's value; -1 when none matches.
    int itemIndex() const { return findItemByValue(editor_, value()); }

    // Sets the value from code: converted for the editor kind (ks::Error when it
    // does not convert); no validation, no onChange. A bound row puts the table
    // into editing when it is browsing (an empty table gets a new record).
    void setValue(const Value& value);

    // ---- as a person edits ----
    // Whether a person can change the value now: the row and its category shown,
    // not read-only, the grid enabled and not read-only, and for a bound row an
    // open table with a writable field.
    bool editable() const;
    // The entry is parsed for the editor (parseEntry), given to onValidate (which
    // may change it or refuse it by throwing), then stored; onChange runs when the
    // value changed. A refused entry leaves the old value, keeps the reason in
    // lastError() and answers false.
    bool enterValue(const Value& entered);
    // A list row takes the item with this text; other rows parse the text.
    bool enterText(const std::string& text);
    bool setChecked(bool checked);
    // Presses a visible, enabled button (onButtonClick); answers whether it ran.
    bool pressButton(int index = 0);
    const std::string& lastError() const { return lastError_; }

    // onValidate(row, value): throw ks::Error (or any exception) to refuse.
    std::function<void(EditorRow&, Value&)> onValidate;
    std::function<void(EditorRow&)> onChange;
    std::function<void(EditorRow&, int buttonIndex)> onButtonClick;

private:
    friend class PropertyGrid;
    void store(const Value& v);
    void refuse(const std::string& reason);

    EditorProperties editor_;
    bool readOnly_ = false;
    std::string hint_;
    std::string nullText_;
    Color nullTextColor_ = color::Default;
    HeaderStyle headerStyle_ = HeaderStyle::Normal;
    ContentStyle contentStyle_ = ContentStyle::Normal;
    Color textColor_ = color::Default;
    bool immediatePost_ = false;
    std::string fieldName_;
    Value own_;
    std::string lastError_;
};

// Reports prop::Children (rows added, removed or moved), prop::Focus (focused
// row), "table", prop::ReadOnly; rows report their own changes.
class PropertyGrid : public Control, private TableListener {
public:
    PropertyGrid(Component* owner, std::string name);
    ~PropertyGrid() override;

    // ---- rows ----
    // Makes a row owned by the grid, appended under `parent` (null: top level).
    CategoryRow* addCategory(std::string name, std::string caption, GridRow* parent = nullptr);
    EditorRow* addRow(std::string name, std::string caption, EditorKind kind = EditorKind::Text,
                      GridRow* parent = nullptr);
    EditorRow* addBoundRow(std::string name, std::string caption, std::string fieldName,
                           EditorKind kind = EditorKind::Text, GridRow* parent = nullptr);
    // Frees a row with the rows under it.
    void removeRow(GridRow& row);
    // Frees the rows under a row (or every row with null).
    void clearRows(GridRow* parent = nullptr);
    const std::vector<GridRow*>& rows() const { return top_; }
    // Every row, depth first, in order.
    std::vector<GridRow*> allRows() const;
    // The editor rows a person sees, depth first (rows under collapsed rows too).
    std::vector<EditorRow*> shownEditorRows() const;
    // The row of this grid with the name; ks::Error when absent.
    EditorRow& row(std::string_view name) const;
    GridRow& anyRow(std::string_view name) const;
    // The first editor row with this caption (under `under` when given), or null.
    EditorRow* findRowByCaption(std::string_view caption, const GridRow* under = nullptr) const;

    // ---- data ----
    MemTable* table() const { return table_; }
    void setTable(MemTable* table);

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { assign(readOnly_, on, prop::ReadOnly); }
    // Enter moves the focus to the next shown editor row.
    bool enterMovesToNextRow() const { return enterNext_; }
    void setEnterMovesToNextRow(bool on) { enterNext_ = on; }
    // The width of the caption column in pixels; 0 leaves it to the renderer.
    int captionWidth() const { return captionWidth_; }
    void setCaptionWidth(int px) { assign(captionWidth_, px, "captionWidth"); }
    // Every editor is drawn, not only the focused one.
    bool alwaysShowEditors() const { return alwaysShowEditors_; }
    void setAlwaysShowEditors(bool on) { assign(alwaysShowEditors_, on, "alwaysShowEditors"); }

    // ---- focus ----
    EditorRow* focusedRow() const { return focused_; }
    // Focuses a shown row of this grid (ks::Error for a row of another grid);
    // answers whether the row is focused afterwards.
    bool setFocusedRow(EditorRow* row);
    // Moves to the next (or previous) shown editor row; false at the end.
    bool focusNextRow(bool forward = true);
    std::function<void(PropertyGrid&, EditorRow* previous)> onFocusedRowChanged;

    // Enter: presses the focused row's button when its editor says so, else moves
    // to the next row when enterMovesToNextRow; Space toggles a check box row.
    bool handleKey(KeyCode key, ShiftState shift) override;

private:
    friend class GridRow;
    friend class EditorRow;
    void attach(GridRow* row, GridRow* parent);
    void detach(GridRow& row);
    void tableChanged(MemTable& table, TableChange change, int field) override;
    void boundRowsChanged(int fieldIndex);

    std::vector<GridRow*> top_;
    MemTable* table_ = nullptr;
    bool readOnly_ = false;
    bool enterNext_ = false;
    bool alwaysShowEditors_ = false;
    int captionWidth_ = 0;
    EditorRow* focused_ = nullptr;
};

}  // namespace ks::ui
