/*
 * Turns the toolkit's pipe-separated filter text into Qt name filters and runs a modal Qt file
 * dialog for opening or saving. runFileDialog builds the filters with toNameFilters, selects the
 * requested entry and applies the default suffix, start folder and file name. It then maps the
 * filter the user chose back to its 1-based position in the answer.
 */
#include "qtui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>

#include "qtui/qt_convert.h"

namespace ks::qtui {

// Parts are read in pairs: the name sits at an even index and its patterns at the next one. For
// example, "Text|*.txt;*.log|All" gives "Text (*.txt *.log)" and then "All (*)".
QStringList toNameFilters(const std::string& filter) {
    QStringList out;
    const QStringList parts = toQ(filter).split(QChar('|'));
    // An empty filter would still split into one empty part and yield a lone "*" entry, so it
    // returns no filters instead.
    if (filter.empty()) return out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed() : QStringLiteral("*");
        patterns.replace(QChar(';'), QChar(' '));
        patterns = patterns.simplified();
        if (patterns.isEmpty()) patterns = QStringLiteral("*");
        out << (name.isEmpty() ? patterns : name + QStringLiteral(" (") + patterns + QChar(')'));
    }
    return out;
}

ui::FileDialogResult runFileDialog(bool save, const ui::FileDialogRequest& request, QWidget* parent) {
    QFileDialog dialog(parent, toQ(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = toNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex is 1-based and is clamped into range: with two filters, 0 picks the first
        // and 5 picks the second.
        const qsizetype index = std::clamp<qsizetype>(request.filterIndex - 1, 0, filters.size() - 1);
        dialog.selectNameFilter(filters[index]);
    }
    if (!request.defaultExt.empty()) {
        QString ext = toQ(request.defaultExt);
        if (ext.startsWith(QChar('.'))) ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
    }
    if (!request.initialDir.empty()) dialog.setDirectory(toQ(request.initialDir));
    if (!request.fileName.empty()) dialog.selectFile(toQ(request.fileName));
    // A cancelled dialog answers with an empty path and the request's own filter index.
    ui::FileDialogResult result{{}, request.filterIndex};
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
    result.path = fromQ(QDir::toNativeSeparators(dialog.selectedFiles().front()));
    // The match is by exact filter text; when nothing matches, the request's index is kept.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0) result.filterIndex = static_cast<int>(chosen) + 1;
    return result;
}

}  // namespace ks::qtui
