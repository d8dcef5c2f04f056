#pragma once
// Tfrm_Batch_CreateCards ("批量制卡"): cards that carry their own identity are
// read one after another at the writer, numbered prefix + zero-padded sequence,
// and created together without stock-in ("BatchCreateCards.xml",
// Customer_Batch_CreateCards). A failed save keeps the dialog and its rows open
// for another try.
#include <memory>
#include <string>

#include "memtable/mem_table.h"
#include "module/frame/dialog_screen.h"

namespace ks::ui {
class Button;
class DataGrid;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

class TCardWriter;

// The card number of a sequence number: the prefix followed by the number
// zero-padded to (length - prefix length) digits, cut to its last digits when
// it is wider.
std::string BatchCardNumber(const std::string& prefix, int length, long long seq);

class Tfrm_Batch_CreateCards : public TDForm {
public:
    Tfrm_Batch_CreateCards();
    ~Tfrm_Batch_CreateCards() override;
    std::string className() const override { return "Tfrm_Batch_CreateCards"; }

    static int Execute();

    ks::MemTable& Cards() { return cdsCards_; }
    ks::ui::PropertyGrid& Rows() const { return *vgrd_; }
    ks::ui::DataGrid& CardGrid() const { return *grdCards_; }
    ks::ui::Button& OkButton() const { return *btnOK_; }

    // "读卡": the checks, then one read per number of the range.
    void ReadCards();
    // "确定": saves the rows; answers whether they were saved.
    bool Save();

protected:
    void FirstShow() override;

private:
    void AddCard(const std::string& id);

    ks::MemTable cdsCards_{"CdsCards"};
    ks::ui::PropertyGrid* vgrd_ = nullptr;
    ks::ui::DataGrid* grdCards_ = nullptr;
    ks::ui::Button* btnOK_ = nullptr;
    std::unique_ptr<TCardWriter> writer_;
    long long seq_ = 0;
};

}  // namespace ksc
