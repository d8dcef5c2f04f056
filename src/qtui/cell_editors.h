#pragma once
// In-place editors of property-grid rows and data-grid cells, made from the
// model's editor settings, and the buttons of button editors drawn in cells
// that are not being edited.
#include <QRect>
#include <QStyledItemDelegate>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/editor_properties.h"

class QLineEdit;
class QPainter;

namespace ks::qtui {

// A line editor with the editor's buttons at its right.
class ButtonLineEdit : public QWidget {
public:
    ButtonLineEdit(const std::vector<ui::EditorButton>& buttons, std::function<void(int)> pressed, QWidget* parent);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }

private:
    QLineEdit* edit_;
};

// The editor for a kind (null for check boxes, which toggle in the cell).
// `pressed` runs a button of a button editor; `chosen` is called when a list
// entry is picked (the choice commits at once).
QWidget* makeCellEditor(const ui::EditorProperties& editor, QWidget* parent, std::function<void(int)> pressed,
                        std::function<void()> chosen);
// What the editor holds as text ("" for a cleared date), and putting a text in.
QString cellEditorText(const QWidget* editor);
void setCellEditorText(QWidget* editor, const ui::EditorProperties& props, const QString& text);

// The delegate of grid cells edited with the model's editors: it draws the
// buttons of button editors in cells that are not being edited and presses them
// on a click; an editor's text counts as entered only when it changed.
class EditorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    // The editor settings of a cell, or null when the cell shows no model value.
    virtual const ui::EditorProperties* cellEditor(const QModelIndex& index) const = 0;
    virtual void pressCellButton(const QModelIndex& index, int button) = 0;
    // Puts a text in a new editor and remembers it as what the editor showed.
    static void startEditor(QWidget* editor, const ui::EditorProperties& props, const QString& text);
    // The editor's text when a person changed it since it was shown last.
    static bool changedText(QWidget* editor, QString& text);
};

// The visible buttons of a button editor drawn at the right of a cell; which
// button (index into buttons) lies under a point, or -1.
void paintCellButtons(QPainter& painter, const QRect& cell, const std::vector<ui::EditorButton>& buttons,
                      const QWidget* widget);
int cellButtonAt(const QRect& cell, const std::vector<ui::EditorButton>& buttons, const QPoint& at,
                 const QWidget* widget);
// The cell rectangle left for the text when buttons are drawn.
QRect cellTextRect(const QRect& cell, const std::vector<ui::EditorButton>& buttons, const QWidget* widget);

}  // namespace ks::qtui
