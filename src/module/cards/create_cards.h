#pragma once
// Tfrm_KSMem_CreateCards ("建卡管理 "): one dialog, three modes, each on its own
// page: 0 takes a batch of cards into stock (script 6452), 1 writes one card
// presented at the writer and records it (script 6451), 2 writes one after
// another the cards of a stock-in record that are not written yet, by hand or
// on a timer.
#include <string>

#include "memtable/mem_table.h"
#include "module/frame/dialog_screen.h"

namespace ks::ui {
class Button;
class CheckBox;
class DataGrid;
class Edit;
class EditorRow;
class Label;
class PageControl;
class Panel;
class PropertyGrid;
class Timer;
}  // namespace ks::ui

namespace ksc {

class TCardWriter;

class Tfrm_KSMem_CreateCards : public TDForm {
public:
    static constexpr int kAfterSuccessMs = 500;
    static constexpr int kAfterFailureMs = 3000;
    // Writing progress of a row in mode 2.
    enum TProgress { kWaiting = 0, kWritten = 1, kFailed = 2, kWriting = 3 };

    Tfrm_KSMem_CreateCards(int mode, long long stockIn);
    ~Tfrm_KSMem_CreateCards() override;
    std::string className() const override { return "Tfrm_KSMem_CreateCards"; }

    // Opens the dialog modally.
    static int Execute(int mode, long long stockIn);

    int Mode() const { return mode_; }
    // 1 cards carry their identity, 2 blank cards.
    int CardIdKind() const { return kind_; }
    ks::MemTable& Cards() { return cdsVCB_; }
    ks::MemTable& Packages() { return cdsPackage_; }
    ks::ui::PropertyGrid& StockGrid() const { return *vgrdStock_; }
    ks::ui::PropertyGrid& BuildGrid() const { return *vgrdBuild_; }
    ks::ui::DataGrid& CardGrid() const { return *grdCards_; }
    ks::ui::DataGrid& BatchGrid() const { return *grdBatch_; }
    ks::ui::PropertyGrid& CardInfo() const { return *vgrdCard_; }
    ks::ui::Panel& Overlay() const { return *pnlWriting_; }
    ks::ui::Label& OverlayText() const { return *lblWriting_; }
    ks::ui::Timer& AutoTimer() const { return *tmrAuto_; }
    bool AutoRunning() const { return autoRunning_; }

    // Mode 2: "制卡(F12)" on the current card (fromButton hides the overlay
    // afterwards); a failure reaches the caller.
    void WriteCurrent(bool fromButton);
    // Mode 2: "自动制卡" / "停止".
    void ToggleAuto();
    // Mode 2: "查找卡号".
    void FindCard();
    // Mode 1: the "请刷卡" button.
    void ReadCard();
    // Mode 0: the "收费项目" button of a package row: the charge items whose
    // name, code or initials hold the typed text.
    void PickPackageItem();
    ks::ui::DataGrid& PackageGrid() const { return *grdPackage_; }

protected:
    void ValidateOK(bool& canClose) override;
    void FirstShow() override;

private:
    void BuildStockPage();
    void BuildWritePage();
    void BuildBatchPage();
    void Open();
    void QuantityChanged();
    void ContinuousChanged();
    void CardTypeChanged();
    void SaveStockIn();
    void SaveOneCard(bool& canClose);
    void AutoTick();
    void UpdateWriteButton();
    std::string CardDocument(const ks::Value& key, const std::string& id, const std::string& number,
                             const std::string& validUntil);
    void RunWriteScript(const std::string& xml, int written);
    ks::ui::EditorRow& Row(const char* name) const;

    int mode_;
    long long stockIn_;
    int kind_ = 0;
    bool autoRunning_ = false;
    ks::MemTable cdsVCB_{"CdsVCB"};
    ks::MemTable cdsPackage_{"CdsPackage"};
    ks::ui::PageControl* pages_ = nullptr;
    ks::ui::PropertyGrid* vgrdStock_ = nullptr;
    ks::ui::PropertyGrid* vgrdBuild_ = nullptr;
    ks::ui::PropertyGrid* vgrdCard_ = nullptr;
    ks::ui::DataGrid* grdCards_ = nullptr;
    ks::ui::DataGrid* grdPackage_ = nullptr;
    ks::ui::DataGrid* grdBatch_ = nullptr;
    ks::ui::CheckBox* chkContinue_ = nullptr;
    ks::ui::Edit* edtFind_ = nullptr;
    ks::ui::Button* btnFind_ = nullptr;
    ks::ui::Button* btnAuto_ = nullptr;
    ks::ui::Button* btnOK_ = nullptr;
    ks::ui::Panel* pnlWriting_ = nullptr;
    ks::ui::Label* lblWriting_ = nullptr;
    ks::ui::Timer* tmrAuto_ = nullptr;
    std::unique_ptr<TCardWriter> writer_;
};

}  // namespace ksc
