#pragma once
// Tfrm_VDN1 ("会员折扣卡", command 6): the list of issued discount cards. The list
// is empty until 查询 runs the host's query dialog for "ZD.RbateCard". 发放 and
// 编辑 open Tfrm_VDN1_Update and leave the list as it is; 删除 voids the card and
// shows it as "作废" in the list.
#include "memtable/mem_table.h"
#include "module/frame/c_form.h"

namespace ks::ui {
class ActionList;
class DataGrid;
class ToolBar;
}  // namespace ks::ui

namespace ksc {

class Tfrm_VDN1 : public TCForm {
public:
    Tfrm_VDN1();
    ~Tfrm_VDN1() override;

    ks::MemTable& List() { return list_; }
    ks::ui::DataGrid& Grid() const { return *grdList_; }
    ks::ui::ActionList& Actions() const { return *actions_; }
    ks::ui::ToolBar& Tools() const { return *tools_; }

    // 查询: the host's query dialog; a confirmed query replaces the list.
    void Query();
    void AddCard();
    void EditCard();
    // 删除: asks, voids the card through Customer_VDN1_Delete and marks the row
    // "作废" in the list only. A failing procedure reaches the caller.
    void DeleteCard();

private:
    ks::MemTable list_{"Cds_VDN1"};
    ks::ui::ActionList* actions_;
    ks::ui::ToolBar* tools_;
    ks::ui::DataGrid* grdList_;
};

}  // namespace ksc
