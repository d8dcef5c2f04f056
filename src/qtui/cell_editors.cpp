/*
 * Builds Qt editors for the model's editor kinds and converts their contents to and from text.
 * EditorDelegate draws the buttons of button editors in cells that are not being edited and turns
 * clicks on them into pressCellButton. buttonRects is the one place where buttons are laid out
 * right to left; paintCellButtons, cellButtonAt and cellTextRect all use it, so drawing, hit
 * testing and the text area agree. startEditor and changedText share the "ksShown" dynamic
 * property, which holds the last text the editor showed, so an edit is reported only after the
 * text has changed.
 */
#include "qtui/cell_editors.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include "qtui/qt_convert.h"

namespace ks::qtui {
namespace {

const char* const kDatePicture = "yyyy-MM-dd";
const char* const kDateTimePicture = "yyyy-MM-dd HH:mm:ss";
// The day a cleared date editor shows as blank.
const QDate kBlankDate(1899, 12, 30);

// A button with an empty caption shows "…".
QString buttonCaption(const ui::EditorButton& b) { return b.caption.empty() ? QStringLiteral("…") : toQ(b.caption); }

int buttonWidth(const ui::EditorButton& b, const QWidget* widget) {
    const QFontMetrics fm = widget ? widget->fontMetrics() : QFontMetrics(QApplication::font());
    // A button is at least 18 pixels wide, or otherwise its caption's advance plus 10; a caption
    // 30 pixels wide gives 40.
    return std::max(18, fm.horizontalAdvance(buttonCaption(b)) + 10);
}

std::vector<std::pair<int, QRect>> buttonRects(const QRect& cell, const std::vector<ui::EditorButton>& buttons,
                                               const QWidget* widget) {
    std::vector<std::pair<int, QRect>> out;
    int right = cell.right() + 1;
    // Walks from the last button so buttons pack against the right edge; inserting at the front
    // keeps the result in button order. Hidden buttons take no space but keep their index. For
    // example, in a cell whose right edge is 99, visible buttons 20 and 30 wide get x=50 and x=70.
    for (int i = static_cast<int>(buttons.size()) - 1; i >= 0; --i) {
        const auto& b = buttons[static_cast<std::size_t>(i)];
        if (!b.visible) continue;
        const int w = buttonWidth(b, widget);
        right -= w;
        out.insert(out.begin(), {i, QRect(right, cell.top(), w, cell.height())});
    }
    return out;
}

}  // namespace

ButtonLineEdit::ButtonLineEdit(const std::vector<ui::EditorButton>& buttons, std::function<void(int)> pressed,
                               QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit_, 1);
    edit_->setFrame(false);
    // Focus given to the composite widget goes on to the line editor.
    setFocusProxy(edit_);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (!buttons[i].visible) continue;
        auto* b = new QToolButton(this);
        b->setText(buttonCaption(buttons[i]));
        b->setEnabled(buttons[i].enabled);
        // Clicking a button leaves the keyboard focus in the text.
        b->setFocusPolicy(Qt::NoFocus);
        // The name carries the index among all buttons, hidden ones included, which is the same
        // index that pressed receives.
        b->setObjectName(QStringLiteral("button%1").arg(i));
        const int index = static_cast<int>(i);
        // Each lambda holds its own copy of pressed and captures index by value.
        connect(b, &QToolButton::clicked, this, [pressed, index] { pressed(index); });
        row->addWidget(b);
    }
}

QString ButtonLineEdit::text() const { return edit_->text(); }
void ButtonLineEdit::setText(const QString& text) { edit_->setText(text); }

QWidget* makeCellEditor(const ui::EditorProperties& e, QWidget* parent, std::function<void(int)> pressed,
                        std::function<void()> chosen) {
    switch (e.kind) {
        case ui::EditorKind::CheckBox: return nullptr;
        case ui::EditorKind::DropDownList: {
            auto* combo = new QComboBox(parent);
            for (const ui::ListItem& item : e.items) combo->addItem(toQ(item.text));
            // At least one row is shown, even when dropDownRows is zero or negative.
            combo->setMaxVisibleItems(std::max(1, e.dropDownRows));
            // QComboBox::activated fires only on a user's pick, so setCellEditorText selecting an
            // entry never calls chosen.
            QObject::connect(combo, &QComboBox::activated, combo, [chosen] { chosen(); });
            return combo;
        }
        case ui::EditorKind::Date:
        case ui::EditorKind::DateTime: {
            auto* edit = new QDateTimeEdit(parent);
            edit->setDisplayFormat(QString::fromLatin1(e.kind == ui::EditorKind::Date ? kDatePicture : kDateTimePicture));
            edit->setCalendarPopup(true);
            // kBlankDate is the minimum, and QDateTimeEdit shows the special value text (a single
            // space) at its minimum, so a cleared date looks blank.
            edit->setMinimumDateTime(QDateTime(kBlankDate, QTime(0, 0)));
            edit->setSpecialValueText(QStringLiteral(" "));
            return edit;
        }
        case ui::EditorKind::Memo: {
            auto* memo = new QPlainTextEdit(parent);
            memo->setTabChangesFocus(true);
            return memo;
        }
        case ui::EditorKind::ButtonEdit: {
            auto* edit = new ButtonLineEdit(e.buttons, std::move(pressed), parent);
            if (e.maxLength > 0) edit->lineEdit()->setMaxLength(e.maxLength);
            return edit;
        }
        default: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            if (e.maxLength > 0) edit->setMaxLength(e.maxLength);
            if (e.kind == ui::EditorKind::Password) edit->setEchoMode(QLineEdit::Password);
            if (e.kind == ui::EditorKind::Integer || e.kind == ui::EditorKind::Currency)
                edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return edit;
        }
    }
}

QString cellEditorText(const QWidget* editor) {
    // ButtonLineEdit declares no Q_OBJECT, so it is found with dynamic_cast before the
    // qobject_cast tests.
    if (auto* b = dynamic_cast<const ButtonLineEdit*>(editor)) return b->text();
    if (auto* l = qobject_cast<const QLineEdit*>(editor)) return l->text();
    // With no current entry the result is an empty string, whatever the text shows.
    if (auto* c = qobject_cast<const QComboBox*>(editor)) return c->currentIndex() < 0 ? QString() : c->currentText();
    if (auto* d = qobject_cast<const QDateTimeEdit*>(editor)) {
        // A date at kBlankDate reads back as "", which matches the blank that setCellEditorText
        // writes for text it cannot parse.
        if (d->date() == kBlankDate) return {};
        return d->dateTime().toString(d->displayFormat());
    }
    if (auto* m = qobject_cast<const QPlainTextEdit*>(editor)) return m->toPlainText();
    return {};
}

void setCellEditorText(QWidget* editor, const ui::EditorProperties& props, const QString& text) {
    if (auto* b = dynamic_cast<ButtonLineEdit*>(editor)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLineEdit*>(editor)) {
        l->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
        // findText returns -1 for text that is not in the list, which clears the selection.
        c->setCurrentIndex(c->findText(text));
    } else if (auto* d = qobject_cast<QDateTimeEdit*>(editor)) {
        QDateTime dt = QDateTime::fromString(text, d->displayFormat());
        // When the text does not match the display format, for example a "yyyy-MM-dd HH:mm:ss"
        // text in a Date editor, its first ten characters are parsed as a date at midnight. Text
        // that still fails to parse becomes the blank date.
        if (!dt.isValid()) dt = QDateTime(QDate::fromString(text.left(10), QString::fromLatin1(kDatePicture)), QTime(0, 0));
        d->setDateTime(dt.isValid() ? dt : QDateTime(kBlankDate, QTime(0, 0)));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
        m->setPlainText(text);
    }
    (void)props;
}

void EditorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ui::EditorProperties* e = cellEditor(index);
    // Falls back to standard painting when the cell has no editor, is not a button editor, or has
    // no buttons.
    if (!e || e->kind != ui::EditorKind::ButtonEdit || e->buttons.empty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem text = option;
    // The text is painted only to the left of the buttons, so it does not run under them.
    text.rect = cellTextRect(option.rect, e->buttons, option.widget);
    QStyledItemDelegate::paint(painter, text, index);
    paintCellButtons(*painter, option.rect, e->buttons, option.widget);
}

bool EditorDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const ui::EditorProperties* e = cellEditor(index);
    // Only mouse presses in button-editor cells are examined. A press on a button returns true,
    // and any other press goes to the standard handling.
    if (e && e->kind == ui::EditorKind::ButtonEdit && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int button = cellButtonAt(option.rect, e->buttons, mouse->position().toPoint(), option.widget);
        if (button >= 0) {
            pressCellButton(index, button);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void EditorDelegate::startEditor(QWidget* editor, const ui::EditorProperties& props, const QString& text) {
    setCellEditorText(editor, props, text);
    // Stores what the editor reads back, not the text it was given. A value the editor changes on
    // the way in, such as combo text with no match or a date that does not parse, therefore does
    // not count as an edit.
    editor->setProperty("ksShown", cellEditorText(editor));
}

bool EditorDelegate::changedText(QWidget* editor, QString& text) {
    text = cellEditorText(editor);
    // When the text has changed, the stored text moves on to it, so the same change is reported
    // only once.
    if (text == editor->property("ksShown").toString()) return false;
    editor->setProperty("ksShown", text);
    return true;
}

void paintCellButtons(QPainter& painter, const QRect& cell, const std::vector<ui::EditorButton>& buttons,
                      const QWidget* widget) {
    QStyle* style = widget ? widget->style() : QApplication::style();
    for (const auto& [i, r] : buttonRects(cell, buttons, widget)) {
        QStyleOptionButton opt;
        opt.rect = r.adjusted(0, 1, -1, -1);
        opt.text = buttonCaption(buttons[static_cast<std::size_t>(i)]);
        opt.state = QStyle::State_Raised;
        // A disabled button is drawn without State_Enabled.
        if (buttons[static_cast<std::size_t>(i)].enabled) opt.state |= QStyle::State_Enabled;
        if (widget) opt.palette = widget->palette();
        style->drawControl(QStyle::CE_PushButton, &opt, &painter, widget);
    }
}

int cellButtonAt(const QRect& cell, const std::vector<ui::EditorButton>& buttons, const QPoint& at,
                 const QWidget* widget) {
    // Returns the button's index in buttons; a point over the text or outside every button gives
    // -1.
    for (const auto& [i, r] : buttonRects(cell, buttons, widget))
        if (r.contains(at)) return i;
    return -1;
}

QRect cellTextRect(const QRect& cell, const std::vector<ui::EditorButton>& buttons, const QWidget* widget) {
    auto rects = buttonRects(cell, buttons, widget);
    if (rects.empty()) return cell;
    QRect out = cell;
    // The text area ends one pixel to the left of the leftmost visible button.
    out.setRight(rects.front().second.left() - 1);
    return out;
}

}  // namespace ks::qtui
