#pragma once
// Tfrm_VDN1 ("会员折扣卡", command 6): the list of issued discount cards. The list
// is empty until 查询 runs the host's query dialog for "ZD.RbateCard". 发放 and
// 编辑 open Tfrm_VDN1_Update and leave the list as it is; 删除 voids the card and
// shows it as "作废" in the list.
#include "module/frame/list_screen.h"

namespace ksc {

class Tfrm_VDN1 : public TListScreen {
public:
    Tfrm_VDN1();

    // 查询: the host's query dialog; a confirmed query replaces the list.
    void Query();
    void RunCommand() override { Query(); }
    void AddCard();
    void EditCard();
    // 删除: asks, voids the card through Customer_VDN1_Delete and marks the row
    // "作废" in the list only. A failing procedure reaches the caller.
    void DeleteCard();

protected:
    void AddRecord() override { AddCard(); }
    void EditRecord() override { EditCard(); }
    void DeleteRecord() override { DeleteCard(); }
};

}  // namespace ksc
