#pragma once
// TfrmKSMme_VCB1 ("会员卡管理", command 3): the card stock. The stock-in records
// (headed by the pseudo-record of cards never taken into stock) with the cards
// of the focused record, their balances and consumption for stored-value
// cards; it opens the stock-in, card writing and batch dialogs and deletes the
// unissued cards of the focused record.
#include <functional>

#include "memtable/mem_table.h"
#include "module/frame/main_screen.h"

namespace ks::ui {
class ActionList;
class DataGrid;
class Panel;
class Splitter;
class ToolBar;
}  // namespace ks::ui

namespace ksc {

// How the screen opens its dialogs: the card dialog in a mode (0 stock-in, 1 one
// card, 2 the cards of a stock-in record) and the batch creation dialog (mode
// -1). Without an opener set (tests set one) the dialogs open modally.
using TCardDialogOpener = std::function<void(int mode, long long stockIn)>;
void SetCardDialogOpener(TCardDialogOpener opener);

class TfrmKSMme_VCB1 : public TCForm {
public:
    static constexpr const char* kLoadingText = "正在加载数据，请稍候...";
    static constexpr const char* kPseudoCaption = "(没有入库的会员卡)";

    TfrmKSMme_VCB1();
    ~TfrmKSMme_VCB1() override;

    ks::MemTable& StockIns() { return cdsFAH1_; }
    ks::MemTable& Cards() { return cdsVcb1_; }
    ks::MemTable& Consumption() { return cdsVCA1_; }
    ks::ui::DataGrid& StockInGrid() const { return *grdFAH1_; }
    ks::ui::DataGrid& CardGrid() const { return *grdVCB1_; }
    ks::ui::DataGrid& ConsumptionGrid() const { return *grdVCA1_; }
    ks::ui::ActionList& Actions() const { return *actions_; }
    ks::ui::ToolBar& Tools() const { return *tools_; }

    // "检索": the host's condition dialog of "Member.Cards.Search"; the
    // pseudo-record heads the list.
    void LoadStockIns();
    // The cards of the focused stock-in record (and the stored-value columns).
    void LoadCards();
    // The consumption of the focused card's account (stored-value cards).
    void LoadConsumption();
    // "删除": the unissued cards of the card list.
    void DeleteCards();
    // "批量写卡" for the focused stock-in record.
    void BuildSome();
    // "导出".
    void Export();
    // The stored-value columns and the consumption list are shown.
    bool StoredValueShown() const { return storedValue_; }
    // The panel of the consumption list (shown for stored-value cards).
    ks::ui::Panel& ConsumptionPanel() const { return *pnlVCA1_; }

protected:
    void FirstShow() override;

private:
    void BuildActions();
    void BuildToolBar();
    void BuildLayout();
    void OpenDialog(int mode, long long stockIn);

    ks::MemTable cdsFAH1_{"CdsFAH1"};
    ks::MemTable cdsVcb1_{"CdsVcb1"};
    ks::MemTable cdsVCA1_{"cds_VCA1"};
    ks::ui::ActionList* actions_ = nullptr;
    ks::ui::ToolBar* tools_ = nullptr;
    ks::ui::DataGrid* grdFAH1_ = nullptr;
    ks::ui::DataGrid* grdVCB1_ = nullptr;
    ks::ui::DataGrid* grdVCA1_ = nullptr;
    ks::ui::Splitter* splConsumption_ = nullptr;
    ks::ui::Panel* pnlVCA1_ = nullptr;
    bool loading_ = false;
    bool storedValue_ = false;
};

}  // namespace ksc
