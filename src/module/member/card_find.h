#pragma once
// Tfrm_KSRate_Card_Find ("设置刷新条件"): the member list's filter dialog. It
// edits a copy of the screen's filter; 确定 (or F4) checks the dates and the
// row count and only then hands the values back. 默认 puts the initial values
// back. The salesman and the operator are picked from the employees (pick
// list 6445); the operator pick sets the operator's id as well.
#include "memtable/mem_table.h"
#include "module/frame/editor_dialog.h"
#include "module/member/member_filter.h"

namespace ks::ui {
class Button;
class EditorRow;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

class Tfrm_KSRate_Card_Find : public TEditorDialog {
public:
    static constexpr int kEmployeeList = 6445;
    static constexpr int kMinRows = 10;
    static constexpr int kMaxRows = 10000;

    explicit Tfrm_KSRate_Card_Find(const TMemberListFilter& filter);
    ~Tfrm_KSRate_Card_Find() override;

    // Shows the dialog with the filter; on OK the filter takes the dialog's
    // values. Answers whether it was confirmed.
    static bool Execute(TMemberListFilter& filter);

    ks::ui::PropertyGrid& Grid() const { return *grid_; }
    ks::MemTable& Data() { return data_; }
    // The filter as the dialog holds it now.
    TMemberListFilter Filter() const;

    // 默认.
    void ResetDefaults();
    void PickSalesman();
    void PickOperator();
    // 确定: the checks in order; the first failure is shown and keeps the dialog open.
    void Confirm();

    // Module parameter 30, the default row count: 50 when missing, not a number or 0.
    static int DefaultRowLimit();

private:
    void Load(const TMemberListFilter& filter);
    void Check() const;

    ks::MemTable data_{"Cds_Find"};
    TMemberListFilter filter_;
    ks::ui::PropertyGrid* grid_;
    ks::ui::Button* btnDefault_;
};

}  // namespace ksc
