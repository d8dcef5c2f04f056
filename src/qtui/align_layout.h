#pragma once
// AlignLayout: places the widgets of model controls the way the model's controls
// sit in their parent. Controls aligned Top, Bottom, Left and Right take bands of
// the client rectangle in that order (by their position, then their order), Client
// controls fill what is left, an overlay panel covers the whole rectangle, and
// the other controls keep their designed bounds. Controls without any bounds
// stack in the space left: one that wants the width takes a line of its own and
// all of it, others sit side by side, and lines that grow downwards (lists,
// memos) share the height the others leave.
#include <QLayout>
#include <QList>

namespace ks::ui {
class Control;
}

namespace ks::qtui {

class AlignLayout : public QLayout {
public:
    explicit AlignLayout(QWidget* parent);
    ~AlignLayout() override;

    // Adds the widget of a control (the widget is reparented to the layout's).
    void addControl(QWidget* widget, const ui::Control* control);
    // Takes a widget out again (the widget stays where it is, unmanaged).
    void removeControl(QWidget* widget);
    bool contains(const QWidget* widget) const;
    // The controls are being destroyed while the widgets live on until they are
    // deleted: from now on the widgets stay where they are.
    void forgetControls();

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(entries_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        const ui::Control* control;  // null: an item added by Qt itself
    };
    QList<Entry> entries_;
};

}  // namespace ks::qtui
