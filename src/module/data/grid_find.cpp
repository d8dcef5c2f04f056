/*
 * Connects the host's find dialog to the module's grids and datasets. For a grid, ShowFind
 * registers a TKSFindEventAdapter as the dialog's find event only while the dialog is shown. Each
 * Find from the host converts the text from UTF-16, then hands it to the screen's callback or to
 * Search. Search walks the view's records from the focused one and focuses the first matching
 * cell. searchStarted_ carries over between searches: it makes a later search step past the
 * current row, and any failure resets it.
 */
#include "module/data/grid_find.h"

#include <algorithm>
#include <vector>

#include "base/text_codec.h"
#include "module/data/text_pattern.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "ui/data_grid.h"

namespace ksc {

namespace {
}

TKSFindEventAdapter::TKSFindEventAdapter(ks::ui::DataGrid* view, std::string caption, TFindCallback callback)
    : view_(view), caption_(std::move(caption)), callback_(std::move(callback)) {}

// Exceptions inside Guard become a failing result. Otherwise kOk means a row was found or the
// callback ran, and kFalseResult means nothing was found.
ks::KsResult TKSFindEventAdapter::Find(ks::KsStrIn Text, ks::KsBool OnlyFocusedColumn, ks::KsBool Forward,
                                       ks::KsBool MatchCase) {
    bool found = false;
    const ks::KsResult r = Guard([&] {
        const std::string text = ks::utf16ToUtf8(ks::viewIn(Text));
        if (callback_) {
            callback_(view_, text, ks::fromKsBool(OnlyFocusedColumn), ks::fromKsBool(Forward),
                      ks::fromKsBool(MatchCase));
            found = true;
            return;
        }
        found = Search(text, ks::fromKsBool(OnlyFocusedColumn), ks::fromKsBool(Forward), ks::fromKsBool(MatchCase));
    });
    return ks::failed(r) ? r : (found ? ks::kOk : ks::kFalseResult);
}

bool TKSFindEventAdapter::Fail(const std::string& message) {
    // Resetting the flag makes the next search include the focused row again, rather than starting
    // one row beyond it.
    searchStarted_ = false;
    MsgBox(message, "提示", kMbIconError);
    return false;
}

bool TKSFindEventAdapter::Search(std::string text, bool onlyFocusedColumn, bool forward, bool matchCase) {
    // Without match case, both the search text and each cell text are upper-cased, so the pattern
    // comparison ignores case.
    if (!matchCase) text = UpperText(text);
    const std::vector<int> rows = view_ ? view_->orderedRecords() : std::vector<int>();
    if (rows.empty()) return Fail("内容为空，查找失败。");
    const int count = static_cast<int>(rows.size());
    const auto it = std::find(rows.begin(), rows.end(), view_->focusedRecord());
    // When the focused record is not among the view's rows, the search starts at the first row.
    const int focused = it == rows.end() ? 0 : static_cast<int>(it - rows.begin());

    auto cellMatches = [&](int row, const ks::ui::GridColumn& column) {
        std::string shown = view_->displayText(rows[static_cast<std::size_t>(row)], column);
        if (!matchCase) shown = UpperText(shown);
        return MatchPattern(shown, text);
    };
    auto tryRow = [&](int row) {
        // Only the focused column is tried when one is focused. Otherwise the visible columns are
        // tried in order, and the first one that matches takes the focus.
        if (onlyFocusedColumn && view_->focusedColumn()) {
            if (!cellMatches(row, *view_->focusedColumn())) return false;
        } else {
            ks::ui::GridColumn* hit = nullptr;
            for (ks::ui::GridColumn* column : view_->visibleColumns()) {
                if (cellMatches(row, *column)) {
                    hit = column;
                    break;
                }
            }
            if (!hit) return false;
            view_->setFocusedColumn(hit);
        }
        view_->setFocusedRecord(rows[static_cast<std::size_t>(row)]);
        searchStarted_ = true;
        return true;
    };

    if (forward) {
        // After a previous hit the search starts one row past the focused one, so at the last row
        // there is nothing left. For example, with 5 rows and the focus on index 4 after a hit,
        // forward reports the end. Fail then resets the flag, so the next search starts at the
        // focused row.
        if (searchStarted_ && focused >= count - 1) return Fail("已经到了末尾。");
        for (int row = searchStarted_ ? focused + 1 : focused; row < count; ++row)
            if (tryRow(row)) return true;
    } else {
        if (searchStarted_ && focused <= 0) return Fail("已经到了顶部。");
        for (int row = searchStarted_ ? focused - 1 : focused; row >= 0; --row)
            if (tryRow(row)) return true;
    }
    return Fail("没有找到内容 \"" + text + "\"");
}

namespace {

ks::ComPtr<ks::IKSFindDialog> FindDialog() { return KsApp().GetHostObjectAs<ks::IKSFindDialog>("IKSFindDialog"); }

void Show(ks::IKSFindDialog& dialog, ks::IKSDataSet* dataSet, std::string_view caption) {
    std::int32_t result = 0;
    const std::u16string text = ks::utf8ToUtf16(caption);
    HostCheck(&dialog, dialog.ShowFind(dataSet, text.c_str(), &result), "ShowFind");
}

}  // namespace

void ShowFind(ks::MemTable& dataSet, std::string_view caption) {
    ks::ComPtr<ks::IKSFindDialog> dialog = FindDialog();
    if (!dialog) return;
    // Clearing any event a grid left behind makes the dialog search the dataset adapter itself.
    dialog->SetFindEvent(nullptr);
    ks::ComPtr<ks::IKSDataSet> adapter = NewDataSetAdapter(dataSet);
    Show(*dialog, adapter.get(), caption);
}

void ShowFind(ks::ui::DataGrid& view, std::string_view caption, TFindCallback callback) {
    ks::ComPtr<ks::IKSFindDialog> dialog = FindDialog();
    if (!dialog) return;
    dialog->SetFindEvent(nullptr);
    // The adapter holds the view by pointer along with the callback; once registered, it answers
    // every search the dialog makes.
    ks::ComPtr<ks::IKSFindEvent> event = ks::makeComObject<TKSFindEventAdapter>(&view, std::string(caption), std::move(callback));
    HostCheck(dialog.get(), dialog->SetFindEvent(event.get()), "SetFindEvent");
    // The event points at the view: it must not outlive this call in the dialog.
    struct Clear {
        ks::IKSFindDialog* d;
        // Clear runs even when Show throws, so the dialog does not keep the adapter, and with it
        // the view pointer, after this call.
        ~Clear() { d->SetFindEvent(nullptr); }
    } clear{dialog.get()};
    Show(*dialog, nullptr, caption);
}

}  // namespace ksc
