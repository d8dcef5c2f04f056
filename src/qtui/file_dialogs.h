#pragma once
// File dialogs with the toolkit's filter texts ("文本文件|*.txt|网页|*.html").
#include <QStringList>
#include <string>

#include "ui/backend.h"

class QWidget;

namespace ks::qtui {

// Name filters as Qt writes them: "文本文件 (*.txt)"; several patterns of one
// entry ("*.xls;*.xlsx") separated by spaces. A name without a pattern (the
// last entry of an odd list) shows all files.
QStringList toNameFilters(const std::string& filter);

// Runs a modal file dialog; the answer carries the 1-based filter entry chosen.
ui::FileDialogResult runFileDialog(bool save, const ui::FileDialogRequest& request, QWidget* parent);

}  // namespace ks::qtui
