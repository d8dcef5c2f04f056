#pragma once
// Key codes, modifier states and shortcuts as screens name them ("F2", "Ctrl+S").
#include <string>
#include <string_view>

namespace ks::ui {

// Virtual key codes; letters and digits are their upper-case ASCII codes ('A', '7').
using KeyCode = int;
namespace key {
inline constexpr KeyCode None = 0;
inline constexpr KeyCode Back = 0x08;
inline constexpr KeyCode Tab = 0x09;
inline constexpr KeyCode Enter = 0x0D;
inline constexpr KeyCode Escape = 0x1B;
inline constexpr KeyCode Space = 0x20;
inline constexpr KeyCode PageUp = 0x21;
inline constexpr KeyCode PageDown = 0x22;
inline constexpr KeyCode End = 0x23;
inline constexpr KeyCode Home = 0x24;
inline constexpr KeyCode Left = 0x25;
inline constexpr KeyCode Up = 0x26;
inline constexpr KeyCode Right = 0x27;
inline constexpr KeyCode Down = 0x28;
inline constexpr KeyCode Insert = 0x2D;
inline constexpr KeyCode Delete = 0x2E;
inline constexpr KeyCode F1 = 0x70;
inline constexpr KeyCode F2 = 0x71;
inline constexpr KeyCode F3 = 0x72;
inline constexpr KeyCode F4 = 0x73;
inline constexpr KeyCode F5 = 0x74;
inline constexpr KeyCode F6 = 0x75;
inline constexpr KeyCode F7 = 0x76;
inline constexpr KeyCode F8 = 0x77;
inline constexpr KeyCode F9 = 0x78;
inline constexpr KeyCode F10 = 0x79;
inline constexpr KeyCode F11 = 0x7A;
inline constexpr KeyCode F12 = 0x7B;
}  // namespace key

// Modifier keys held with a key, as bit flags.
using ShiftState = unsigned;
namespace shift {
inline constexpr ShiftState None = 0;
inline constexpr ShiftState Shift = 1;
inline constexpr ShiftState Ctrl = 2;
inline constexpr ShiftState Alt = 4;
}  // namespace shift

// A key with its modifiers that runs an action or a menu item.
struct ShortCut {
    KeyCode key = key::None;
    ShiftState shift = shift::None;

    bool empty() const { return key == key::None; }
    bool matches(KeyCode k, ShiftState s) const { return !empty() && key == k && shift == s; }
    bool operator==(const ShortCut&) const = default;

    // "F2", "Ctrl+S", "Shift+F5", "Ctrl+Alt+Del", "Enter", "Esc"; modifiers are
    // "Shift+", "Ctrl+" and "Alt+" in any order, case-insensitive. An empty text is
    // no shortcut. Throws ks::Error naming the text when it is not a shortcut.
    static ShortCut parse(std::string_view text);
    static bool tryParse(std::string_view text, ShortCut& out) noexcept;
    // The text form, modifiers in the order Shift, Ctrl, Alt ("Ctrl+S"); "" when empty.
    std::string text() const;
};

// The name of a key as shortcut texts spell it ("F5", "Del", "A"); "" when unnamed.
std::string keyName(KeyCode key);

}  // namespace ks::ui
