#pragma once
// Ttfrm_Deposit_Select ("押金选择"): the deposits of an account (or of one of
// its cards) not yet returned, each with a tick. 确定 sends every row, ticked or
// not, to Customer_PrePay_Change with Atype 1 (a copy of the document is kept
// as "DepositSel.xml" in the working folder); the procedure pays the ticked
// deposits back. A refusal keeps the dialog open with its text.
#include "memtable/mem_table.h"
#include "module/frame/dialog_screen.h"

namespace ks::ui {
class Button;
class DataGrid;
}  // namespace ks::ui

namespace ksc {

class Ttfrm_Deposit_Select : public TDForm {
public:
    static constexpr const char* kStatement =
        "Exec Customer_PrePay_Change :Xml , :VBU01 , :EmpId , :EmpNo , :EmpName , :Atype";

    // card 0 or less: every card of the account.
    Ttfrm_Deposit_Select(long long account, long long card);
    ~Ttfrm_Deposit_Select() override;

    // Shows the dialog; answers whether the deposits were saved.
    static bool Execute(long long account, long long card);

    ks::MemTable& Deposits() { return data_; }
    ks::ui::DataGrid& Grid() const { return *grid_; }
    // 确定.
    void Confirm();

protected:
    void FirstShow() override;

private:
    void Save();

    long long account_;
    long long card_;
    ks::MemTable data_{"Cds_Deposit"};
    ks::ui::DataGrid* grid_;
};

}  // namespace ksc
