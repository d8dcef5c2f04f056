#pragma once
// Tfrm_PrePay ("预充值记录"): the pre-charge records an outside pre-charge
// service answered for a member ("/Root/Data/Ie" nodes), one row each. A double
// click on a row closes with OK and hands that record back as lines
// "name=value" (Money, GiftMoney, BCE01, BCE03, Memo, PrePayId), each ending in
// CR LF; closing any other way cancels.
#include <string>

#include "memtable/mem_table.h"
#include "module/frame/dialog_screen.h"

namespace ks::ui {
class DataGrid;
}

namespace ksc {

class Tfrm_PrePay : public TDForm {
public:
    explicit Tfrm_PrePay(std::string answer);
    ~Tfrm_PrePay() override;

    // Shows the records of the answer; on OK `result` holds the chosen record.
    static bool Execute(const std::string& answer, std::string& result);

    ks::MemTable& Records() { return data_; }
    ks::ui::DataGrid& Grid() const { return *grid_; }
    // The current record as the dialog hands it back.
    std::string ResultText();

protected:
    void FirstShow() override;

private:
    void Load();

    std::string answer_;
    ks::MemTable data_{"Cds_PrePay"};
    ks::ui::DataGrid* grid_;
};

}  // namespace ksc
