#pragma once
// What an in-place editor accepts and shows: the editor kind and its settings,
// shared by property-grid rows and data-grid columns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace ks::ui {

enum class EditorKind {
    Text,
    Memo,
    Integer,       // whole numbers; entries outside minValue..maxValue are clamped
    Currency,      // money
    Date,          // the date alone
    DateTime,
    CheckBox,      // checkedValue / uncheckedValue
    DropDownList,  // one of items (value shown by its text)
    ButtonEdit,    // text with buttons that run handlers (pickers, readers)
    Password,      // text shown masked
};

struct ListItem {
    Value value;
    std::string text;
    bool operator==(const ListItem&) const = default;
};

struct EditorButton {
    std::string caption;  // empty: an ellipsis button
    bool visible = true;
    bool enabled = true;
    bool operator==(const EditorButton&) const = default;
};

// Whether entering the editor switches the input method.
enum class ImeMode {
    DontCare,  // the input method stays as it is
    Open,      // the editor's imeName is switched on
};

struct EditorProperties {
    EditorKind kind = EditorKind::Text;
    int maxLength = 0;           // characters; 0 = no limit
    std::string displayFormat;   // number or date picture; empty = the default text
    std::vector<ListItem> items;
    int dropDownRows = 8;
    Value checkedValue = Value(true);
    Value uncheckedValue = Value(false);
    std::vector<EditorButton> buttons;
    std::string passwordChar = "*";
    std::optional<std::int64_t> minValue, maxValue;
    int memoLines = 0;                // visible lines of a memo; 0 = the renderer's choice
    bool enterPressesButton = false;  // Enter presses the first visible button
    // The input method a person types in with; a renderer without input-method
    // control may ignore it.
    ImeMode imeMode = ImeMode::DontCare;
    std::string imeName;
};

// Whether an editor of this kind types text through an input method (text,
// button and list editors), so that an input-method name applies to it.
bool takesInputMethod(EditorKind kind);

// Turns what a person entered into the editor's value, or throws ks::Error with
// the text to show: an empty text is null (text kinds keep it as ""); numbers and
// dates are parsed; text is cut to maxLength characters; a check box takes a
// boolean or one of its two values; a list takes one of its item values; money
// must be below 10^11 in magnitude (the refusal names `label`, the row or column
// caption).
Value parseEntry(const EditorProperties& editor, const Value& entered, std::string_view label = {});

// The text the editor shows for a value ("" for null). `fieldType` is the type of
// the bound field when there is one.
std::string editorDisplayText(const EditorProperties& editor, const Value& value,
                              FieldType fieldType = FieldType::Unknown);

// Whether a value is the checked value of a check box (compared as text).
bool isCheckedValue(const EditorProperties& editor, const Value& value);

// The index of the item whose value (compared as text) or text matches; -1 if none.
int findItemByValue(const EditorProperties& editor, const Value& value);
int findItemByText(const EditorProperties& editor, const std::string& text);

}  // namespace ks::ui
