/*
 * Maps each model control kind to a ControlView that owns one Qt widget. createView chooses the
 * view by the control's dynamic type. Each view's refresh copies the named property, or all of
 * them for prop::All, from the model into the widget, and widget signals go back to the model
 * inside userEvent. Writes from the model happen under QSignalBlocker or the updating_ flag, so
 * they do not come back as user input. Pages and other containers get a child layout; the
 * splitter, page control and tool bar also use FormWindow's lookups between components, views and
 * widgets.
 */
#include "qtui/control_views.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "qtui/align_layout.h"
#include "qtui/data_grid_view.h"
#include "qtui/form_window.h"
#include "qtui/property_grid_view.h"
#include "qtui/qt_convert.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/pages.h"
#include "ui/property_grid.h"

namespace ks::qtui {
namespace {

// Left and any other value give left alignment; every result is also centred vertically.
Qt::Alignment toQAlign(ui::TextAlign a) {
    switch (a) {
        case ui::TextAlign::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
        case ui::TextAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// ---- Label

class LabelView : public ControlView {
public:
    LabelView(FormWindow& w, ui::Label& label) : ControlView(w, label), label_(new QLabel(&w)) {
        setWidget(label_);
        label_->setTextFormat(Qt::PlainText);
    }
    // p names the one property that changed; prop::All refreshes every property this view handles.
    void refresh(std::string_view p) override {
        auto& l = static_cast<ui::Label&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Caption) {
            label_->setText(toQ(l.caption()));
            // A new caption can change the label's size, so the parent lays out again.
            relayoutParent();
        }
        if (all || p == "wordWrap" || p == "alignment") {
            label_->setWordWrap(l.wordWrap());
            // A wrapped text starts at the top, a single line sits in the middle.
            label_->setAlignment((toQAlign(l.alignment()) & Qt::AlignHorizontal_Mask) |
                                 (l.wordWrap() ? Qt::AlignTop : Qt::AlignVCenter));
        }
        ControlView::refresh(p);
    }

private:
    QLabel* label_;
};

// ---- Button

class ButtonView : public ControlView {
public:
    ButtonView(FormWindow& w, ui::Button& button) : ControlView(w, button), button_(new QPushButton(&w)) {
        setWidget(button_);
        button_->setAutoDefault(false);
        button_->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(button_, &QPushButton::clicked, context(), [this] {
            auto& b = static_cast<ui::Button&>(control());
            // The model's click runs inside userEvent, as every widget-to-model path in this file
            // does.
            userEvent([&] { b.click(); });
        });
    }
    void refresh(std::string_view p) override {
        auto& b = static_cast<ui::Button&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Caption || p == ui::prop::Action) {
            button_->setText(toQ(b.caption()));
            // The action's hint becomes the tooltip only when the control has no hint of its own.
            if (b.action() && control().hint().empty()) button_->setToolTip(toQ(b.action()->hint()));
        }
        if (all || p == "default") {
            // Enter reaches the default button through the form; the look says so.
            QFont f = button_->font();
            f.setBold(b.isDefault());
            button_->setFont(f);
        }
        ControlView::refresh(p);
    }

protected:
    bool modelVisible() const override { return static_cast<ui::Button&>(control()).effectiveVisible(); }
    bool modelEnabled() const override {
        auto& b = static_cast<ui::Button&>(control());
        // The button is enabled only when both its own flag and effectiveEnabled are true.
        return b.enabled() && b.effectiveEnabled();
    }

private:
    QPushButton* button_;
};

// ---- CheckBox

class CheckBoxView : public ControlView {
public:
    CheckBoxView(FormWindow& w, ui::CheckBox& box) : ControlView(w, box), box_(new QCheckBox(&w)) {
        setWidget(box_);
        QObject::connect(box_, &QCheckBox::clicked, context(), [this] {
            auto& c = static_cast<ui::CheckBox&>(control());
            userEvent([&] { c.click(); });
            // A read-only box (or a handler) may have kept the old state.
            if (&c == &control()) syncChecked();
        });
    }
    void refresh(std::string_view p) override {
        auto& c = static_cast<ui::CheckBox&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Caption) box_->setText(toQ(c.caption()));
        if (all || p == ui::prop::Checked) syncChecked();
        ControlView::refresh(p);
    }

private:
    void syncChecked() {
        QSignalBlocker block(box_);
        box_->setChecked(static_cast<ui::CheckBox&>(control()).checked());
    }
    QCheckBox* box_;
};

// ---- Edit

class EditView : public ControlView {
public:
    EditView(FormWindow& w, ui::Edit& edit) : ControlView(w, edit), edit_(new QLineEdit(&w)) {
        setWidget(edit_);
        // QLineEdit::textEdited fires only for typing, never for setText, so syncText cannot
        // trigger it.
        QObject::connect(edit_, &QLineEdit::textEdited, context(), [this](const QString& text) {
            auto& e = static_cast<ui::Edit&>(control());
            userEvent([&] { e.typeText(fromQ(text)); });
            // If the model kept or changed the typed text, the widget is set back to the model's
            // text.
            syncText();
        });
    }
    void refresh(std::string_view p) override {
        auto& e = static_cast<ui::Edit&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Text) syncText();
        if (all || p == ui::prop::ReadOnly) edit_->setReadOnly(e.readOnly());
        // A length of zero or less means no limit, given as 32767, QLineEdit's default.
        if (all || p == "maxLength") edit_->setMaxLength(e.maxLength() > 0 ? e.maxLength() : 32767);
        if (all || p == "passwordChar")
            edit_->setEchoMode(e.passwordChar().empty() ? QLineEdit::Normal : QLineEdit::Password);
        if (all || p == "textHint") edit_->setPlaceholderText(toQ(e.textHint()));
        ControlView::refresh(p);
    }

private:
    void syncText() {
        const QString text = toQ(static_cast<ui::Edit&>(control()).text());
        // Equal text is left alone, so the cursor and the undo history stay as they are.
        if (edit_->text() == text) return;
        QSignalBlocker block(edit_);
        const int cursor = edit_->cursorPosition();
        edit_->setText(text);
        // The cursor keeps its position but is clamped to the new length; a cursor at 8 in a text
        // cut to 5 characters moves to 5.
        edit_->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
    }
    QLineEdit* edit_;
};

// ---- Memo

class MemoView : public ControlView {
public:
    MemoView(FormWindow& w, ui::Memo& memo) : ControlView(w, memo), memo_(new QPlainTextEdit(&w)) {
        setWidget(memo_);
        memo_->setTabChangesFocus(true);
        // textChanged also fires when text is set from code, which is why syncText blocks the
        // memo's signals while it writes.
        QObject::connect(memo_, &QPlainTextEdit::textChanged, context(), [this] {
            auto& m = static_cast<ui::Memo&>(control());
            userEvent([&] { m.typeText(fromQLines(memo_->toPlainText())); });
            syncText();
        });
    }
    void refresh(std::string_view p) override {
        auto& m = static_cast<ui::Memo&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Text) syncText();
        if (all || p == ui::prop::ReadOnly) memo_->setReadOnly(m.readOnly());
        if (all || p == "scrollBars")
            memo_->setVerticalScrollBarPolicy(m.verticalScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        if (all || p == "textHint") memo_->setPlaceholderText(toQ(m.textHint()));
        ControlView::refresh(p);
    }

private:
    void syncText() {
        const QString text = toQLines(static_cast<ui::Memo&>(control()).text());
        if (memo_->toPlainText() == text) return;
        QSignalBlocker block(memo_);
        memo_->setPlainText(text);
    }
    QPlainTextEdit* memo_;
};

// ---- ComboBox

class ComboBoxView : public ControlView {
public:
    ComboBoxView(FormWindow& w, ui::ComboBox& combo) : ControlView(w, combo), combo_(new QComboBox(&w)) {
        setWidget(combo_);
        // With NoInsert, pressing Enter in an editable combo does not add the typed text as a new
        // item.
        combo_->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(combo_, &QComboBox::activated, context(), [this](int index) {
            auto& c = static_cast<ui::ComboBox&>(control());
            userEvent([&] { c.setItemIndex(index); });
            syncSelection();
        });
    }
    void refresh(std::string_view p) override {
        auto& c = static_cast<ui::ComboBox&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Style) {
            QSignalBlocker block(combo_);
            combo_->setEditable(c.style() == ui::ComboBox::Style::DropDown);
            QLineEdit* line = combo_->lineEdit();
            // An editable combo creates its line editor, and this connects each new one once.
            // typedInto_ is a QPointer, so it becomes null if that editor is deleted, and a later
            // editor is connected again.
            if (line && line != typedInto_) {
                typedInto_ = line;
                QObject::connect(line, &QLineEdit::textEdited, context(), [this](const QString& text) {
                    auto& cb = static_cast<ui::ComboBox&>(control());
                    userEvent([&] { cb.setText(fromQ(text)); });
                });
            }
        }
        if (all || p == ui::prop::Items) {
            QSignalBlocker block(combo_);
            // Signals stay blocked, so clearing and refilling the list does not report a selection
            // to the model.
            combo_->clear();
            for (const std::string& item : c.items()) combo_->addItem(toQ(item));
        }
        // Style is included because a combo that has just become editable needs the model's text
        // put back.
        if (all || p == ui::prop::Items || p == ui::prop::ItemIndex || p == ui::prop::Text || p == ui::prop::Style)
            syncSelection();
        ControlView::refresh(p);
    }

private:
    void syncSelection() {
        auto& c = static_cast<ui::ComboBox&>(control());
        QSignalBlocker block(combo_);
        // An itemIndex of -1 clears the selection.
        combo_->setCurrentIndex(c.itemIndex());
        // An editable combo also shows the model's text whenever it differs from the selected
        // entry's text.
        if (combo_->isEditable() && combo_->currentText() != toQ(c.text())) combo_->setEditText(toQ(c.text()));
    }
    QComboBox* combo_;
    QPointer<QLineEdit> typedInto_;
};

// ---- Panel: a frame that shows its caption in the middle; an overlay covers
// its parent.

class PanelWidget : public QFrame {
public:
    using QFrame::QFrame;
    // The panel draws this text centred and word-wrapped over its contents.
    QString caption;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        if (caption.isEmpty()) return;
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, caption);
    }
};

class PanelView : public ControlView {
public:
    PanelView(FormWindow& w, ui::Panel& panel) : ControlView(w, panel), frame_(new PanelWidget(&w)) {
        setWidget(frame_);
        frame_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    }
    void refresh(std::string_view p) override {
        auto& panel = static_cast<ui::Panel&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Caption) {
            frame_->caption = toQ(panel.caption());
            frame_->update();
        }
        if (all || p == "background" || p == "overlay") {
            QColor c = toQColor(panel.color());
            // The background is filled only when a colour is set or the panel is an overlay, so an
            // overlay always hides what lies under it.
            frame_->setAutoFillBackground(c.isValid() || panel.overlay());
            QPalette pal = frame_->palette();
            // An invalid colour falls back to the application palette's window colour.
            pal.setColor(QPalette::Window, c.isValid() ? c : QApplication::palette(frame_).color(QPalette::Window));
            frame_->setPalette(pal);
        }
        if (all || p == "overlay") {
            // The overlay setting changes how AlignLayout places the panel, so the parent lays out
            // again and an overlay is raised to the top.
            relayoutParent();
            if (panel.overlay()) frame_->raise();
        }
        ControlView::refresh(p);
    }

private:
    PanelWidget* frame_;
};

// ---- Splitter: dragging it resizes the control it is aligned next to.

class SplitterWidget : public QFrame {
public:
    SplitterWidget(QWidget* parent, std::function<void(int delta)> drag) : QFrame(parent), drag_(std::move(drag)) {
        setFrameStyle(QFrame::NoFrame);
    }
    // Left, Right and None alignments give a vertical bar.
    bool vertical = true;  // a vertical bar between left and right parts

protected:
    // Global coordinates are used, so the measure stays steady while the bar itself moves during
    // the drag.
    void mousePressEvent(QMouseEvent* e) override { last_ = e->globalPosition().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        QPoint now = e->globalPosition().toPoint();
        // The delta counts from the last move event, not from the press, so each move resizes by
        // the step just made.
        int delta = vertical ? now.x() - last_.x() : now.y() - last_.y();
        last_ = now;
        if (delta) drag_(delta);
    }
    QSize sizeHint() const override { return {4, 4}; }

private:
    std::function<void(int)> drag_;
    QPoint last_;
};

class SplitterView : public ControlView {
public:
    SplitterView(FormWindow& w, ui::Splitter& splitter)
        : ControlView(w, splitter), bar_(new SplitterWidget(&w, [this](int d) { dragBy(d); })) {
        setWidget(bar_);
    }
    void refresh(std::string_view p) override {
        if (p == ui::prop::All || p == ui::prop::Align) {
            ui::Align a = control().align();
            bar_->vertical = a == ui::Align::Left || a == ui::Align::Right || a == ui::Align::None;
            bar_->setCursor(bar_->vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
        }
        ControlView::refresh(p);
    }

private:
    // The control on the same side that the splitter sits against.
    ui::Control* neighbour() const {
        QWidget* me = widget();
        QWidget* parent = me->parentWidget();
        if (!parent) return nullptr;
        const ui::Align a = control().align();
        // Looks among the visible sibling widgets for a control with the same alignment whose edge
        // touches the splitter. For example, a Left-aligned splitter at x=200 needs a neighbour
        // whose right() + 1 is 200. A None-aligned splitter finds no neighbour, because touches
        // covers only the four sides.
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w == me || w->isHidden()) continue;
            View* v = window().viewAt(w);
            auto* c = v ? dynamic_cast<ui::Control*>(&v->component()) : nullptr;
            // v->widget() must be w itself, so inner widgets that lead back to a view are passed
            // over.
            if (!c || c->align() != a || v->widget() != w) continue;
            const QRect g = w->geometry(), s = me->geometry();
            bool touches = (a == ui::Align::Left && g.right() + 1 == s.left()) ||
                           (a == ui::Align::Right && g.left() == s.right() + 1) ||
                           (a == ui::Align::Top && g.bottom() + 1 == s.top()) ||
                           (a == ui::Align::Bottom && g.top() == s.bottom() + 1);
            if (touches) return c;
        }
        return nullptr;
    }
    void dragBy(int delta) {
        ui::Control* n = neighbour();
        if (!n) return;
        QWidget* nw = window().widgetOf(n);
        const int minSize = static_cast<ui::Splitter&>(control()).minSize();
        const ui::Align a = control().align();
        // For Right and Bottom the sign flips. Dragging a right-aligned splitter 10 pixels to the
        // right makes a 150-wide neighbour 140 wide.
        if (a == ui::Align::Right || a == ui::Align::Bottom) delta = -delta;
        const bool horizontal = a == ui::Align::Left || a == ui::Align::Right;
        int size = (horizontal ? nw->width() : nw->height()) + delta;
        // A neighbour never becomes smaller than the splitter's minSize.
        size = std::max(size, minSize);
        userEvent([&] {
            if (horizontal)
                n->setWidth(size);
            else
                n->setHeight(size);
        });
    }
    SplitterWidget* bar_;
};

// ---- Pages

class PageView : public ControlView {
public:
    PageView(FormWindow& w, ui::Page& page) : ControlView(w, page), area_(new QWidget(&w)) {
        setWidget(area_);
        childLayout();
    }
    void refresh(std::string_view p) override {
        if (p == ui::prop::All || p == ui::prop::Caption || p == "tabVisible")
            if (View* pc = placedIn()) pc->refresh("pages");
        ControlView::refresh(p);
    }

protected:
    // The page control shows and hides its pages.
    bool modelVisible() const override { return !area_->isHidden(); }

private:
    QWidget* area_;
};

class PageControlView : public ControlView {
public:
    PageControlView(FormWindow& w, ui::PageControl& pc) : ControlView(w, pc), tabs_(new QTabWidget(&w)) {
        setWidget(tabs_);
        QObject::connect(tabs_, &QTabWidget::currentChanged, context(), [this](int index) {
            // updating_ is set whenever this code changes tabs itself, so those changes are not
            // treated as a user's switch.
            if (updating_) return;
            auto& pc = static_cast<ui::PageControl&>(control());
            ui::Page* page = pageAt(index);
            if (page) userEvent([&] { pc.setActivePage(page); });
            // If the model refused the switch, the tab goes back to the model's active page.
            syncCurrent();  // a refused switch goes back
        });
    }
    void placeChild(View& child) override {
        auto* page = dynamic_cast<ui::Page*>(&child.component());
        // Only pages that have a widget become tabs.
        if (!page || !child.widget()) return;
        pageViews_.push_back(&child);
        setPlacedIn(child, this);
        rebuildTabs();
    }
    void unplaceChild(View& child) override {
        pageViews_.erase(std::remove(pageViews_.begin(), pageViews_.end(), &child), pageViews_.end());
        if (child.widget()) {
            // Removing the current tab emits currentChanged, which updating_ suppresses.
            updating_ = true;
            int i = tabs_->indexOf(child.widget());
            if (i >= 0) tabs_->removeTab(i);
            updating_ = false;
        }
        setPlacedIn(child, nullptr);
    }
    void refresh(std::string_view p) override {
        auto& pc = static_cast<ui::PageControl&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == "pages" || p == ui::prop::Children) rebuildTabs();
        if (all || p == "activePage") syncCurrent();
        if (all || p == "showTabs") tabs_->tabBar()->setVisible(pc.showTabs());
        ControlView::refresh(p);
    }

private:
    ui::Page* pageAt(int index) const {
        QWidget* w = tabs_->widget(index);
        for (View* v : pageViews_)
            if (v->widget() == w) return static_cast<ui::Page*>(&v->component());
        return nullptr;
    }
    // Orders the tabs by pc.pages(), skipping pages not placed here, and moves a tab only when its
    // index differs. For example, tabs [B, A] with pages [A, B] move A to 0, and B is then already
    // at 1.
    void rebuildTabs() {
        auto& pc = static_cast<ui::PageControl&>(control());
        updating_ = true;
        int index = 0;
        for (ui::Page* page : pc.pages()) {
            View* v = window().viewOf(page);
            if (!v || !v->widget() || std::find(pageViews_.begin(), pageViews_.end(), v) == pageViews_.end()) continue;
            QWidget* w = v->widget();
            int at = tabs_->indexOf(w);
            if (at != index) {
                if (at >= 0) tabs_->removeTab(at);
                tabs_->insertTab(index, w, QString());
            }
            tabs_->setTabText(index, toQ(page->caption()));
            tabs_->setTabVisible(index, page->tabVisible());
            ++index;
        }
        updating_ = false;
        // After a rebuild, the current tab is set to match the model's active page.
        syncCurrent();
    }
    void syncCurrent() {
        auto& pc = static_cast<ui::PageControl&>(control());
        QWidget* w = pc.activePage() ? window().widgetOf(pc.activePage()) : nullptr;
        updating_ = true;
        // With no active page, or one that is not a tab, the current tab stays as it is.
        if (w && tabs_->indexOf(w) >= 0) tabs_->setCurrentWidget(w);
        updating_ = false;
    }

    QTabWidget* tabs_;
    std::vector<View*> pageViews_;
    bool updating_ = false;
};

// ---- ToolBar

class ToolBarView : public ControlView {
public:
    ToolBarView(FormWindow& w, ui::ToolBar& bar) : ControlView(w, bar), bar_(new QToolBar(&w)) {
        setWidget(bar_);
        bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar_->setMovable(false);
        bar_->setFloatable(false);
    }
    void refresh(std::string_view p) override {
        auto& tb = static_cast<ui::ToolBar&>(control());
        const bool all = p == ui::prop::All;
        if (all || p == ui::prop::Items || p == "barItems") rebuild();
        if (all || p == ui::prop::Caption) bar_->setWindowTitle(toQ(tb.caption()));
        ControlView::refresh(p);
    }

private:
    void rebuild() {
        auto& tb = static_cast<ui::ToolBar&>(control());
        for (QAction* a : bar_->actions()) {
            // The actions are removed first and deleted later. A sub menu's action goes together
            // with its menu.
            bar_->removeAction(a);
            // A sub menu's action belongs to its menu.
            if (auto* menu = qobject_cast<QMenu*>(a->parent()))
                menu->deleteLater();
            else
                a->deleteLater();
        }
        for (ui::BarItem* item : tb.entries()) {
            // A null entry stands for a separator.
            if (!item) {
                bar_->addSeparator();
                continue;
            }
            QAction* a;
            if (item->kind() == ui::BarItemKind::SubMenu) {
                QMenu* menu = window().buildMenu(*item, bar_);
                a = menu->menuAction();
                bar_->addAction(a);
                // InstantPopup opens the menu on a single click instead of needing a press on the
                // arrow.
                if (auto* button = qobject_cast<QToolButton*>(bar_->widgetForAction(a)))
                    button->setPopupMode(QToolButton::InstantPopup);
            } else {
                a = bar_->addAction(QString());
            }
            a->setObjectName(toQ(item->name()));
            window().trackItemAction(*item, a);
            // Visibility changes come through QAction::changed and re-run updateSeparators.
            QObject::connect(a, &QAction::changed, context(), [this] { updateSeparators(); });
        }
        updateSeparators();
        relayoutParent();
    }
    // A separator shows only between visible items.
    void updateSeparators() {
        // Every separator is hidden first, and only the last one since the previous visible item
        // is shown, once another visible item follows. For example, A, separator, hidden B,
        // separator, C shows A | C. Leading and trailing separators stay hidden.
        const QList<QAction*> actions = bar_->actions();
        bool seenVisible = false;
        QAction* pending = nullptr;
        for (QAction* a : actions) {
            if (a->isSeparator()) {
                a->setVisible(false);
                if (seenVisible) pending = a;
                continue;
            }
            if (!a->isVisible()) continue;
            if (pending) pending->setVisible(true);
            pending = nullptr;
            seenVisible = true;
        }
    }
    QToolBar* bar_;
};

// ---- any other control: a plain area for its children

class ContainerView : public ControlView {
public:
    ContainerView(FormWindow& w, ui::Control& c) : ControlView(w, c), area_(new QWidget(&w)) {
        setWidget(area_);
        // Child controls are placed in the child layout made for this area.
        childLayout();
    }

private:
    QWidget* area_;
};

}  // namespace

std::unique_ptr<View> createView(FormWindow& w, ui::Component& c) {
    auto* control = dynamic_cast<ui::Control*>(&c);
    if (!control || dynamic_cast<ui::Form*>(&c)) return nullptr;
    std::unique_ptr<View> v;
    // Earlier tests take precedence, for example PropertyGrid and DataGrid first and Memo before
    // Edit, so a class that derives from another kind in the list must be tested before it. Any
    // other control gets a plain container.
    if (auto* x = dynamic_cast<ui::PropertyGrid*>(&c))
        v = makePropertyGridView(w, *x);
    else if (auto* x = dynamic_cast<ui::DataGrid*>(&c))
        v = makeDataGridView(w, *x);
    else if (auto* x = dynamic_cast<ui::Memo*>(&c))
        v = std::make_unique<MemoView>(w, *x);
    else if (auto* x = dynamic_cast<ui::Edit*>(&c))
        v = std::make_unique<EditView>(w, *x);
    else if (auto* x = dynamic_cast<ui::Label*>(&c))
        v = std::make_unique<LabelView>(w, *x);
    else if (auto* x = dynamic_cast<ui::Button*>(&c))
        v = std::make_unique<ButtonView>(w, *x);
    else if (auto* x = dynamic_cast<ui::CheckBox*>(&c))
        v = std::make_unique<CheckBoxView>(w, *x);
    else if (auto* x = dynamic_cast<ui::ComboBox*>(&c))
        v = std::make_unique<ComboBoxView>(w, *x);
    else if (auto* x = dynamic_cast<ui::Panel*>(&c))
        v = std::make_unique<PanelView>(w, *x);
    else if (auto* x = dynamic_cast<ui::Splitter*>(&c))
        v = std::make_unique<SplitterView>(w, *x);
    else if (auto* x = dynamic_cast<ui::PageControl*>(&c))
        v = std::make_unique<PageControlView>(w, *x);
    else if (auto* x = dynamic_cast<ui::Page*>(&c))
        v = std::make_unique<PageView>(w, *x);
    else if (auto* x = dynamic_cast<ui::ToolBar*>(&c))
        v = std::make_unique<ToolBarView>(w, *x);
    else
        v = std::make_unique<ContainerView>(w, *control);
    // The widget takes the control's name as its Qt object name.
    if (QWidget* widget = v->widget()) widget->setObjectName(toQ(c.name()));
    return v;
}

}  // namespace ks::qtui
