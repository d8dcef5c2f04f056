/*
 * Holds the plumbing shared by widget views. A view owns or borrows a widget, places child widgets
 * in an AlignLayout made on first use over that widget, and records in each child which view
 * placed it. ControlView applies the properties common to every control. refresh tests the
 * property name against each group in turn, so one name such as prop::Action or prop::All can
 * update several aspects in one call.
 */
#include "qtui/view.h"

#include <QPalette>

#include "qtui/align_layout.h"
#include "qtui/form_window.h"
#include "qtui/qt_convert.h"
#include "ui/application.h"
#include "ui/bars.h"
#include "ui/control.h"

namespace ks::qtui {

View::View(FormWindow& window, ui::Component& component) : window_(&window), component_(&component) {}

View::~View() {
    // The view unplaces itself before the widget goes, so the parent's layout drops the widget.
    if (placedIn_) placedIn_->unplaceChild(*this);
    // widget_ is a QPointer, so it is null here if Qt has already deleted the widget.
    if (widget_ && ownsWidget_) {
        widget_->hide();
        widget_->deleteLater();
    }
}

void View::setWidget(QWidget* widget, bool owned) {
    widget_ = widget;
    ownsWidget_ = owned;
}

AlignLayout& View::childLayout() {
    // The layout is built over widget_. placeChild checks widget_ before getting here.
    if (!layout_) layout_ = new AlignLayout(widget_);
    return *layout_;
}

void View::placeChild(View& child) {
    auto* control = dynamic_cast<ui::Control*>(&child.component());
    // When either side has no widget, or the child is not a Control, nothing is placed and
    // placedIn_ stays unset.
    if (!child.widget() || !control || !widget_) return;
    childLayout().addControl(child.widget(), control);
    child.placedIn_ = this;
}

void View::unplaceChild(View& child) {
    if (layout_ && child.widget()) layout_->removeControl(child.widget());
    // The record is cleared only if it points here, so a child placed elsewhere since keeps its
    // record.
    if (child.placedIn_ == this) child.placedIn_ = nullptr;
}

void View::userEvent(const std::function<void()>& event) { ui::application().run(event); }

// ---- ControlView

ControlView::ControlView(FormWindow& window, ui::Control& control) : View(window, control) {}

ui::Control& ControlView::control() const { return static_cast<ui::Control&>(component()); }

bool ControlView::modelVisible() const { return control().visible(); }
bool ControlView::modelEnabled() const { return control().enabled(); }

void ControlView::relayoutParent() {
    QWidget* w = widget();
    if (!w) return;
    if (QWidget* p = w->parentWidget())
        if (QLayout* l = p->layout()) {
            // The parent's layout is invalidated and given its geometry at once, rather than
            // waiting for Qt's deferred layout pass.
            l->invalidate();
            l->setGeometry(p->contentsRect());
        }
}

void ControlView::refresh(std::string_view property) {
    QWidget* w = widget();
    if (!w) return;
    const bool all = property == ui::prop::All;
    if (all || property == ui::prop::Visible || property == ui::prop::Action) {
        const bool visible = modelVisible();
        // isHidden equal to the wanted visibility means a mismatch. For example, a hidden widget
        // whose model is visible gives true == true, so the widget is shown and the parent laid
        // out again.
        if (w->isHidden() == visible) {
            w->setVisible(visible);
            relayoutParent();
        }
    }
    if (all || property == ui::prop::Enabled || property == ui::prop::Action) w->setEnabled(modelEnabled());
    if (all || property == ui::prop::Hint) w->setToolTip(toQ(control().hint()));
    if (all || property == ui::prop::Color) {
        if (QWidget* target = colorTarget()) {
            QPalette pal = target->palette();
            QColor c = toQColor(control().textColor());
            // An invalid (Default) colour restores the parent's colours for the three text roles
            // rather than keeping the last colour set.
            const QPalette base = target->parentWidget() ? target->parentWidget()->palette() : QPalette();
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                pal.setColor(role, c.isValid() ? c : base.color(role));
            target->setPalette(pal);
        }
    }
    if (all || property == ui::prop::Bounds || property == ui::prop::Align) relayoutParent();
    if (all || property == "popupMenu") installContextMenu();
}

void ControlView::installContextMenu() {
    QWidget* w = widget();
    if (!control().popupMenu()) {
        // The default policy is restored only if this view had changed it.
        if (contextMenuInstalled_) w->setContextMenuPolicy(Qt::DefaultContextMenu);
        contextMenuInstalled_ = false;
        return;
    }
    // The connection is made once. The lambda looks the menu up again at click time, since it may
    // have changed since then.
    if (contextMenuInstalled_) return;
    contextMenuInstalled_ = true;
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, context(), [this](const QPoint& at) {
        ui::PopupMenu* menu = control().popupMenu();
        if (!menu) return;
        // The position is set before popup runs, so the menu opens at the click point.
        window().setPopupPosition(widget()->mapToGlobal(at));
        userEvent([&] { menu->popup(); });
    });
}

}  // namespace ks::qtui
