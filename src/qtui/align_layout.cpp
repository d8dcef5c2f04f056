/*
 * Lays out child widgets from the Align values of their model controls. sizeHint adds up top and
 * bottom bands, left and right sides, client controls and free controls. setGeometry cuts the
 * rectangle in the order top, bottom, left, right and client, then places free and stacked
 * controls, and finally stretches overlays and raises them. Each Entry pairs a QLayoutItem that
 * the layout owns with its control. Entries with a null control (items Qt adds, or every entry
 * after forgetControls) are still counted for Qt but are never sized or moved.
 */
#include "qtui/align_layout.h"

#include <QWidget>
#include <algorithm>
#include <vector>

#include "ui/controls.h"

namespace ks::qtui {
namespace {

// Gap in pixels before the first stacked line, between lines, after every side-by-side control and
// at the left edge of each line.
constexpr int kStackGap = 4;

bool isOverlay(const ui::Control* c) {
    auto* panel = dynamic_cast<const ui::Panel*>(c);
    return panel && panel->overlay();
}

// A control counts as unplaced only when left, top, width and height are all zero, so a control at
// the origin that has a size keeps its bounds.
bool unplaced(const ui::Control* c) { return !c->left() && !c->top() && !c->width() && !c->height(); }

// A positive designed size wins; a zero or negative one falls back to the widget's size hint.
int heightOf(const ui::Control* c, const QLayoutItem* item) {
    return c->height() > 0 ? c->height() : item->sizeHint().height();
}
int widthOf(const ui::Control* c, const QLayoutItem* item) {
    return c->width() > 0 ? c->width() : item->sizeHint().width();
}

bool expandsAcross(const QLayoutItem* item) { return item->expandingDirections() & Qt::Horizontal; }
bool expandsDown(const QLayoutItem* item) { return item->expandingDirections() & Qt::Vertical; }

// Controls without bounds stack in lines: a control that wants the width has a
// line of its own, others sit side by side.
template <class Entry>
std::vector<std::vector<const Entry*>> stackLines(const std::vector<const Entry*>& unplacedEntries) {
    std::vector<std::vector<const Entry*>> lines;
    for (const Entry* e : unplacedEntries) {
        // A control joins the last line only when neither it nor that line's first control expands
        // across. For example, edit, edit, grid (expanding), edit gives the lines [edit, edit],
        // [grid], [edit].
        const bool joins = !expandsAcross(e->item) && !lines.empty() && !expandsAcross(lines.back().front()->item);
        if (joins)
            lines.back().push_back(e);
        else
            lines.push_back({e});
    }
    return lines;
}

template <class Entry>
QSize lineHint(const std::vector<const Entry*>& line) {
    int w = 0, h = 0;
    for (const Entry* e : line) {
        // A gap is added after every item, so two items 50 and 30 wide give a line width of 88.
        w += e->item->sizeHint().width() + kStackGap;
        h = std::max(h, e->item->sizeHint().height());
    }
    return {w, h};
}

}  // namespace

AlignLayout::AlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// Deletes only the QWidgetItem wrappers the layout owns; the widgets stay with their parent.
AlignLayout::~AlignLayout() {
    while (!entries_.isEmpty()) delete entries_.takeLast().item;
}

void AlignLayout::addControl(QWidget* widget, const ui::Control* control) {
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), control});
    invalidate();
}

void AlignLayout::forgetControls() {
    // The entries stay, so Qt can still count and take the items, but sizeHint and setGeometry
    // skip them from now on.
    for (Entry& e : entries_) e.control = nullptr;
}

void AlignLayout::removeControl(QWidget* widget) {
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].item->widget() == widget) {
            // Only the wrapper is deleted, so the widget keeps its last geometry and its parent.
            delete entries_.takeAt(i).item;
            invalidate();
            return;
        }
}

bool AlignLayout::contains(const QWidget* widget) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.item->widget() == widget; });
}

// Items Qt adds carry no control, so the layout never positions them.
void AlignLayout::addItem(QLayoutItem* item) { entries_.append({item, nullptr}); }

QLayoutItem* AlignLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* AlignLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    return entries_.takeAt(index).item;
}

QSize AlignLayout::sizeHint() const {
    // The width is the largest of the bands, the sides plus the client, and the free area. The
    // height is the bands plus the tallest middle part (sides, client or stack), unless free
    // controls reach lower. For example, a 30-high top bar, a 100-wide left side 200 high and a
    // 300x150 client give 400 x 230.
    int bandW = 0, bandH = 0, sideW = 0, sideH = 0, clientW = 0, clientH = 0, freeW = 0, freeH = 0, stackH = 0;
    std::vector<const Entry*> stacked;
    for (const Entry& e : entries_) {
        // Skips items Qt added, empty (hidden) items and overlays, since an overlay covers the
        // rectangle and asks for no space.
        if (!e.control || e.item->isEmpty() || isOverlay(e.control)) continue;
        const ui::Control* c = e.control;
        switch (c->align()) {
            case ui::Align::Top:
            case ui::Align::Bottom:
                bandH += heightOf(c, e.item);
                // A band's width comes from its size hint and not its designed width, because
                // setGeometry stretches bands across the whole rectangle.
                bandW = std::max(bandW, e.item->sizeHint().width());
                break;
            case ui::Align::Left:
            case ui::Align::Right:
                sideW += widthOf(c, e.item);
                sideH = std::max(sideH, heightOf(c, e.item));
                break;
            case ui::Align::Client:
                clientW = std::max(clientW, widthOf(c, e.item));
                clientH = std::max(clientH, heightOf(c, e.item));
                break;
            case ui::Align::None:
                if (unplaced(c)) {
                    stacked.push_back(&e);
                } else {
                    // A placed free control needs room up to its right and bottom edges.
                    freeW = std::max(freeW, c->left() + widthOf(c, e.item));
                    freeH = std::max(freeH, c->top() + heightOf(c, e.item));
                }
                break;
        }
    }
    for (const auto& line : stackLines(stacked)) {
        const QSize hint = lineHint(line);
        // Each line adds its height plus one gap. The width also adds one more gap for the left
        // margin.
        stackH += hint.height() + kStackGap;
        freeW = std::max(freeW, hint.width() + kStackGap);
    }
    const int inner = std::max({sideH, clientH, stackH});
    return {std::max({bandW, sideW + clientW, freeW}), std::max(bandH + inner, freeH)};
}

// A zero minimum lets the parent shrink below the hint; setGeometry then clamps the bands to
// whatever space remains.
QSize AlignLayout::minimumSize() const { return {0, 0}; }

void AlignLayout::setGeometry(const QRect& rect) {
    // Stores the rectangle so that QLayout::geometry() reports it.
    QLayout::setGeometry(rect);
    std::vector<const Entry*> top, bottom, left, right, client, free, overlay;
    for (const Entry& e : entries_) {
        if (!e.control || e.item->isEmpty()) continue;
        if (isOverlay(e.control)) {
            overlay.push_back(&e);
            continue;
        }
        switch (e.control->align()) {
            case ui::Align::Top: top.push_back(&e); break;
            case ui::Align::Bottom: bottom.push_back(&e); break;
            case ui::Align::Left: left.push_back(&e); break;
            case ui::Align::Right: right.push_back(&e); break;
            case ui::Align::Client: client.push_back(&e); break;
            case ui::Align::None: free.push_back(&e); break;
        }
    }
    auto byTop = [](const Entry* a, const Entry* b) { return a->control->top() < b->control->top(); };
    auto byLeft = [](const Entry* a, const Entry* b) { return a->control->left() < b->control->left(); };
    // Top bands are placed downward in order of designed top, and bottom bands upward starting
    // from the greatest top, so the control nearest each edge is placed first. stable_sort keeps
    // the order of adding when positions tie.
    std::stable_sort(top.begin(), top.end(), byTop);
    std::stable_sort(bottom.begin(), bottom.end(), [&](auto* a, auto* b) { return byTop(b, a); });
    std::stable_sort(left.begin(), left.end(), byLeft);
    std::stable_sort(right.begin(), right.end(), [&](auto* a, auto* b) { return byLeft(b, a); });

    // x1 and y1 are exclusive edges; QRect::right() and bottom() are inclusive, which is why 1 is
    // added.
    int x0 = rect.left(), y0 = rect.top(), x1 = rect.right() + 1, y1 = rect.bottom() + 1;
    for (const Entry* e : top) {
        // A band gets its height but never more than what remains, so once the space runs out,
        // later bands get zero height and never a negative one.
        int h = std::min(heightOf(e->control, e->item), std::max(0, y1 - y0));
        e->item->setGeometry(QRect(x0, y0, x1 - x0, h));
        y0 += h;
    }
    for (const Entry* e : bottom) {
        int h = std::min(heightOf(e->control, e->item), std::max(0, y1 - y0));
        e->item->setGeometry(QRect(x0, y1 - h, x1 - x0, h));
        y1 -= h;
    }
    for (const Entry* e : left) {
        int w = std::min(widthOf(e->control, e->item), std::max(0, x1 - x0));
        e->item->setGeometry(QRect(x0, y0, w, y1 - y0));
        x0 += w;
    }
    for (const Entry* e : right) {
        int w = std::min(widthOf(e->control, e->item), std::max(0, x1 - x0));
        e->item->setGeometry(QRect(x1 - w, y0, w, y1 - y0));
        x1 -= w;
    }
    // Several client controls all receive the same remaining rectangle and overlap.
    for (const Entry* e : client) e->item->setGeometry(QRect(x0, y0, x1 - x0, y1 - y0));
    std::vector<const Entry*> stacked;
    for (const Entry* e : free) {
        const ui::Control* c = e->control;
        if (unplaced(c))
            stacked.push_back(e);
        else
            e->item->setGeometry(
                QRect(rect.left() + c->left(), rect.top() + c->top(), widthOf(c, e->item), heightOf(c, e->item)));
    }
    // Lines that grow downwards share what the fixed lines leave.
    const auto lines = stackLines(stacked);
    // fixed starts with the top gap and adds one gap per line, plus the hint height of every line
    // that does not grow.
    int fixed = kStackGap, growing = 0;
    for (const auto& line : lines) {
        if (line.size() == 1 && expandsDown(line.front()->item))
            ++growing;
        else
            fixed += lineHint(line).height();
        fixed += kStackGap;
    }
    const int share = growing ? std::max(0, (y1 - y0) - fixed) / growing : 0;
    const int width = std::max(0, x1 - x0 - 2 * kStackGap);
    int stackY = y0 + kStackGap;
    for (const auto& line : lines) {
        const QSize hint = lineHint(line);
        const bool grows = line.size() == 1 && expandsDown(line.front()->item);
        // A growing line takes at least its minimum height, so it may run past the bottom rather
        // than shrink below that minimum.
        const int h = grows ? std::max(share, line.front()->item->minimumSize().height()) : hint.height();
        int x = x0 + kStackGap;
        for (const Entry* e : line) {
            // An expanding control takes the full inner width, and any other takes its hint width
            // clipped to it. stackLines keeps an expanding control on a line of its own.
            const int w = expandsAcross(e->item) ? width : std::min(e->item->sizeHint().width(), width);
            e->item->setGeometry(QRect(x, stackY, w, h));
            x += w + kStackGap;
        }
        stackY += h + kStackGap;
    }
    // Overlays are placed last, over the full rectangle, and raised so they sit above the widgets
    // placed before them.
    for (const Entry* e : overlay) {
        e->item->setGeometry(rect);
        if (QWidget* w = e->item->widget()) w->raise();
    }
}

}  // namespace ks::qtui
