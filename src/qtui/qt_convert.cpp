/*
 * Translates between model values and Qt values: line breaks, colours, fonts, key codes and
 * modifiers. Letters, digits and F1 to F12 map by offset in both directions. Other keys go through
 * one table that is searched linearly, where the first match wins. So Return and Enter both become
 * Enter, and Tab and Backtab both become Tab, while the reverse direction picks Key_Return and
 * Key_Tab.
 */
#include "qtui/qt_convert.h"

namespace ks::qtui {
namespace {

struct KeyPair {
    ui::KeyCode ks;
    int qt;
};

// Order matters here: for keys listed twice, toQtKey returns the earlier Qt key.
constexpr KeyPair kKeys[] = {
    {ui::key::Back, Qt::Key_Backspace}, {ui::key::Tab, Qt::Key_Tab},          {ui::key::Enter, Qt::Key_Return},
    {ui::key::Enter, Qt::Key_Enter},    {ui::key::Escape, Qt::Key_Escape},    {ui::key::Space, Qt::Key_Space},
    {ui::key::PageUp, Qt::Key_PageUp},  {ui::key::PageDown, Qt::Key_PageDown}, {ui::key::End, Qt::Key_End},
    {ui::key::Home, Qt::Key_Home},      {ui::key::Left, Qt::Key_Left},        {ui::key::Up, Qt::Key_Up},
    {ui::key::Right, Qt::Key_Right},    {ui::key::Down, Qt::Key_Down},        {ui::key::Insert, Qt::Key_Insert},
    {ui::key::Delete, Qt::Key_Delete},  {ui::key::Tab, Qt::Key_Backtab},
};

}  // namespace

QString toQLines(std::string_view text) {
    QString out = toQ(text);
    // CR LF is replaced before lone CR, so "a\r\nb" gives one break, "a\nb", not two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QChar('\r'), QChar('\n'));
    return out;
}

std::string fromQLines(const QString& text) {
    QString out = text;
    out.replace(QChar(0x2029), QChar('\n'));  // paragraph separators of a document
    // Every LF, including those just made from separators, becomes CR LF.
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return fromQ(out);
}

QColor toQColor(ui::Color color) {
    if (color == ui::color::Default) return {};
    // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7. Bits above 23 are
    // ignored. For example, (10 << 16) | (20 << 8) | 30 gives RGB 10, 20, 30.
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

QFont toQFont(const ui::Font& font, const QFont& base) {
    QFont out = base;
    if (!font.name.empty()) out.setFamilies({toQ(font.name)});
    // A size of zero or less keeps the base size, but bold and italic are always set from the
    // model font.
    if (font.size > 0) out.setPointSize(font.size);
    out.setBold(font.bold);
    out.setItalic(font.italic);
    return out;
}

ui::KeyCode fromQtKey(int qtKey) {
    // The offset from the first key gives the code, so Qt::Key_C gives 'C'.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return ui::key::F1 + (qtKey - Qt::Key_F1);
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey) return k.ks;
    return ui::key::None;
}

ui::ShiftState fromQtModifiers(Qt::KeyboardModifiers modifiers) {
    ui::ShiftState s = ui::shift::None;
    if (modifiers & Qt::ShiftModifier) s |= ui::shift::Shift;
    if (modifiers & Qt::ControlModifier) s |= ui::shift::Ctrl;
    if (modifiers & Qt::AltModifier) s |= ui::shift::Alt;
    return s;
}

int toQtKey(ui::KeyCode key) {
    if (key >= 'A' && key <= 'Z') return Qt::Key_A + (key - 'A');
    if (key >= '0' && key <= '9') return Qt::Key_0 + (key - '0');
    if (key >= ui::key::F1 && key <= ui::key::F12) return Qt::Key_F1 + (key - ui::key::F1);
    for (const KeyPair& k : kKeys)
        if (k.ks == key) return k.qt;
    // Zero means no Qt key, which toQKeySequence turns into an empty sequence.
    return 0;
}

QKeySequence toQKeySequence(const ui::ShortCut& shortCut) {
    if (shortCut.empty()) return {};
    int qtKey = toQtKey(shortCut.key);
    if (!qtKey) return {};
    // Only Shift, Ctrl and Alt are carried over; other Qt modifiers stay unset.
    Qt::KeyboardModifiers mods;
    if (shortCut.shift & ui::shift::Shift) mods |= Qt::ShiftModifier;
    if (shortCut.shift & ui::shift::Ctrl) mods |= Qt::ControlModifier;
    if (shortCut.shift & ui::shift::Alt) mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(qtKey)));
}

}  // namespace ks::qtui
