#pragma once
// What a drive script reads off a form: controls found by name or caption (with
// the names that exist when there is none), the text a person sees in a control,
// a grid's rows and a form's visible controls as tab-separated lines.
#include <string>
#include <string_view>
#include <vector>

namespace ks::ui {
class Component;
class DataGrid;
class Form;
class GridColumn;
}  // namespace ks::ui

namespace ks::drive {

// "是(&Y)" -> "是", "&OK" -> "OK".
std::string withoutAccelerator(std::string_view caption);

// The caption a person reads on a component ("" when it has none).
std::string captionOf(const ui::Component& c);

// The component of the form with this name (as form designers match names,
// without regard to case), else the first button, bar item, action, check box,
// page, editor row, grid column or label showing this caption; null when none.
ui::Component* findByNameOrCaption(const ui::Form& form, std::string_view name);

// The names of the form's components of the given kinds, sorted, for refusals:
// "click" (buttons, bar items, actions, check boxes, pages), "value" (editor
// rows, edit boxes, combo boxes, check boxes, labels), "grid" (grids), "any".
std::string namesOn(const ui::Form& form, std::string_view kind);

// A grid's column by name, field name or caption; null when none.
ui::GridColumn* findColumn(const ui::DataGrid& grid, std::string_view name);
std::string columnNames(const ui::DataGrid& grid);

// The visible columns' texts of a record (0-based), tab-separated.
std::string recordText(const ui::DataGrid& grid, int record);

// The value a person reads in a control: an editor row's or a cell's display text,
// an edit box's or combo box's text, a label's or button's caption, "on"/"off" for
// a check box. Throws ks::Error for a component without a value.
std::string valueText(const ui::Component& c);

// Whether the component shows (row shown, column visible, control showing, action
// or bar item visible). Throws ks::Error for a component that never shows.
bool isShown(const ui::Component& c);

// Tab-separated lines: a grid's header and rows in view order, a property grid's
// shown rows ("caption<TAB>text"), or, for a form, one line per visible control.
std::vector<std::string> showLines(const ui::Component& c);

}  // namespace ks::drive
