#pragma once
// Tabbed pages: a PageControl holds Pages; one page is active. Tabs can be hidden
// (the pages then switch only from code).
#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ks::ui {

class PageControl;

// One page; the controls placed on it have it as parent. Reports prop::Caption,
// "tabVisible".
class Page : public Control {
public:
    Page(Component* owner, std::string name);
    ~Page() override;

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, caption, prop::Caption); }
    bool tabVisible() const { return tabVisible_; }
    void setTabVisible(bool on);
    PageControl* pageControl() const;
    bool isActive() const;

private:
    std::string caption_;
    bool tabVisible_ = true;
};

// Reports "activePage", "showTabs", prop::Children.
class PageControl : public Control {
public:
    PageControl(Component* owner, std::string name);

    // Makes a page owned by the control; the first page becomes active.
    Page* addPage(std::string name, std::string caption);
    std::vector<Page*> pages() const;

    Page* activePage() const { return active_; }
    // Switching runs onChanging (may refuse) and onChange. A page of another
    // control is a ks::Error. Answers whether the page is active afterwards.
    bool setActivePage(Page* page);
    int activePageIndex() const;
    bool setActivePageIndex(int index);

    bool showTabs() const { return showTabs_; }
    void setShowTabs(bool on) { assign(showTabs_, on, "showTabs"); }

    std::function<void(PageControl&, bool& allow)> onChanging;
    std::function<void(PageControl&)> onChange;

private:
    friend class Page;
    void pageGone(Page& page);
    Page* active_ = nullptr;
    bool showTabs_ = true;
};

}  // namespace ks::ui
