#pragma once
// Conversions between the screen model's values and Qt's: UTF-8 texts, colours,
// fonts, keys and shortcuts, CR LF line breaks.
#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QString>
#include <string>
#include <string_view>

#include "ui/graphics.h"
#include "ui/keys.h"

namespace ks::qtui {

inline QString toQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string fromQ(const QString& text) { return text.toUtf8().toStdString(); }

// Texts of the model break lines with CR LF; Qt's editors with LF.
QString toQLines(std::string_view text);
std::string fromQLines(const QString& text);

// An invalid QColor for color::Default.
QColor toQColor(ui::Color color);

// The model's font over a base font: an empty face keeps the base face.
QFont toQFont(const ui::Font& font, const QFont& base);

// A Qt key with modifiers as the model's key code and shift state; key::None when
// the key has no code in the model (a modifier alone, a dead key).
ui::KeyCode fromQtKey(int qtKey);
ui::ShiftState fromQtModifiers(Qt::KeyboardModifiers modifiers);
int toQtKey(ui::KeyCode key);
QKeySequence toQKeySequence(const ui::ShortCut& shortCut);

}  // namespace ks::qtui
