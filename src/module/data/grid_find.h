#pragma once
// Find on the module's grids through the host's find dialog. TKSFindEventAdapter
// answers the dialog's searches on one grid view: rows in view order, cells by
// their display text, the text as a pattern ("%" any run, "?" one character).
#include <functional>
#include <string>
#include <string_view>

#include "kestrel/picker.h"
#include "module/data/dataset_adapter.h"

namespace ks {
class MemTable;
}
namespace ks::ui {
class DataGrid;
}

namespace ksc {

// A screen's own search: (view, text, only the focused column, forward, match case).
using TFindCallback = std::function<void(ks::ui::DataGrid* view, const std::string& text, bool onlyFocusedColumn,
                                         bool forward, bool matchCase)>;

class TKSFindEventAdapter final : public TKSInterfacedObject<ks::IKSFindEvent> {
public:
    TKSFindEventAdapter(ks::ui::DataGrid* view, std::string caption, TFindCallback callback = {});

    bool SearchStarted() const { return searchStarted_; }
    const std::string& Caption() const { return caption_; }

    ks::KsResult Find(ks::KsStrIn Text, ks::KsBool OnlyFocusedColumn, ks::KsBool Forward, ks::KsBool MatchCase) override;

    // The search itself: answers whether a row was found and focused. A failure
    // is shown in the module's message box ("提示", error icon) and makes the next
    // search start afresh.
    bool Search(std::string text, bool onlyFocusedColumn, bool forward, bool matchCase);

private:
    bool Fail(const std::string& message);

    ks::ui::DataGrid* view_;
    std::string caption_;
    TFindCallback callback_;
    bool searchStarted_ = false;
};

// Shows the host's find dialog (nothing happens when the host has none): over a
// dataset the dialog searches it itself; over a grid view each search runs the
// callback when given, else the grid search above.
void ShowFind(ks::MemTable& dataSet, std::string_view caption);
void ShowFind(ks::ui::DataGrid& view, std::string_view caption, TFindCallback callback = {});

}  // namespace ksc
