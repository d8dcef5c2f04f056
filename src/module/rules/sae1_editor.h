#pragma once
// Tfrm_SAE1_Edit ("会员组合套餐"): the modal editor of one service package: the
// header (code, name, valid-until date, note) and its charge items. The header
// keeps the name's spell codes (ABBRP, ABBRW) up to date on every post. 确定 and
// 取消 only close: what was entered is not stored.
#include "memtable/mem_table.h"
#include "module/frame/editor_dialog.h"

namespace ks::ui {
class Button;
class DataGrid;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

class Tfrm_SAE1_Edit : public TEditorDialog {
public:
    // The charge-item pick list: none named (the host's default list).
    static constexpr int kChargeItemList = 0;

    explicit Tfrm_SAE1_Edit(int key);
    ~Tfrm_SAE1_Edit() override;

    // Creates the editor, shows it modally with the key (0: a new package), frees
    // it and answers its modal result.
    static int Execute(int key);

    ks::MemTable& Header() { return header_; }
    ks::MemTable& Items() { return items_; }
    ks::ui::PropertyGrid& HeaderGrid() const { return *vgrdSAE1_; }
    ks::ui::DataGrid& ItemsGrid() const { return *grdItems_; }

    // Loads the header (script 6488) and the items (script 6489) of the key; a
    // package without a header row starts its new row.
    void LoadPackage();
    // The ellipsis of "收费项目": the host's charge-item pick list for the cell's
    // text; the pick goes to the current item.
    void PickChargeItem();

protected:
    void doShow() override;

private:
    ks::MemTable header_{"Cds_SAE1"};
    ks::MemTable items_{"Cds_SAF1"};
    ks::ui::PropertyGrid* vgrdSAE1_;
    ks::ui::DataGrid* grdItems_;
};

}  // namespace ksc
