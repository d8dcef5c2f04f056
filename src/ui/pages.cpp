/*
 * Keeps one active page per PageControl. Its pages are the Page components it owns, found by
 * walking its components. The control holds a raw pointer to the active one, which a dying page
 * clears through pageGone.
 */
#include "ui/pages.h"

#include <algorithm>

#include "base/error.h"

namespace ks::ui {

Page::Page(Component* owner, std::string name) : Control(owner, std::move(name)) {}

Page::~Page() {
    // Without this the control would keep pointing at a destroyed page.
    if (PageControl* pc = pageControl()) pc->pageGone(*this);
}

PageControl* Page::pageControl() const { return dynamic_cast<PageControl*>(owner()); }

bool Page::isActive() const {
    PageControl* pc = pageControl();
    return pc && pc->activePage() == this;
}

void Page::setTabVisible(bool on) { assign(tabVisible_, on, "tabVisible"); }

PageControl::PageControl(Component* owner, std::string name) : Control(owner, std::move(name)) { setTabStop(true); }

Page* PageControl::addPage(std::string name, std::string caption) {
    Page* page = create<Page>(std::move(name));
    page->setCaption(std::move(caption));
    // Only the first page added becomes active, and it does so without onChanging or onChange.
    if (!active_) {
        active_ = page;
        changed("activePage");
    }
    return page;
}

std::vector<Page*> PageControl::pages() const {
    std::vector<Page*> out;
    for (std::size_t i = 0; i < componentCount(); ++i)
        if (auto* p = dynamic_cast<Page*>(&component(i))) out.push_back(p);
    return out;
}

bool PageControl::setActivePage(Page* page) {
    // Re-selecting the active page reports success without running either handler.
    if (page == active_) return true;
    if (page && page->pageControl() != this) throw Error("Page \"" + page->name() + "\" is not on " + name());
    bool allow = true;
    if (onChanging) onChanging(*this, allow);
    if (!allow) return false;
    active_ = page;
    changed("activePage");
    if (onChange) onChange(*this);
    return true;
}

int PageControl::activePageIndex() const {
    auto all = pages();
    auto it = std::find(all.begin(), all.end(), active_);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

bool PageControl::setActivePageIndex(int index) {
    auto all = pages();
    // -1 is allowed and selects no page.
    if (index < -1 || index >= static_cast<int>(all.size()))
        throw Error("Page index " + std::to_string(index) + " out of range in " + name());
    return setActivePage(index < 0 ? nullptr : all[static_cast<std::size_t>(index)]);
}

void PageControl::pageGone(Page& page) {
    // No other page is chosen and no handler runs; the control is left with no active page.
    if (active_ == &page) active_ = nullptr;
}

}  // namespace ks::ui
