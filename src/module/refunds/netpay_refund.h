#pragma once
// Tfrm_NetPay_Refund ("会员退费"): pays back money that reached a member
// account through a WeChat channel. The patient's earlier payments through the
// channel (script 6505) are listed with the amount to refund spread over them
// in list order; the operator may change the split within each payment and
// the total. 确认交易 asks the refund service for each open row in turn (the
// request formats of refund_service.h); a refunded row turns green and is
// never sent again. The dialog closes by itself once the whole amount is
// refunded; however it closes, the caller receives what was refunded.
#include <string>
#include <string_view>

#include "base/currency.h"
#include "memtable/mem_table.h"
#include "module/frame/dialog_screen.h"

namespace ks::ui {
class Button;
class DataGrid;
class Edit;
class Label;
}  // namespace ks::ui

namespace ksc {

class Tfrm_NetPay_Refund : public TDForm {
public:
    static constexpr int kPaymentsScript = 6505;
    // Refund channels the caller passes.
    static constexpr int kScanCode = 0;
    static constexpr int kCardSwipe = 2;
    static constexpr int kOnline = 4;

    Tfrm_NetPay_Refund(long long Patient, long long Account, int Channel, ks::Currency Amount,
                       std::string PayMethod);
    ~Tfrm_NetPay_Refund() override;

    // The account editor's opening routine: shows the dialog for the patient's
    // payments through the channel and answers its modal result, always OK.
    // Amount goes in as the amount to refund and comes back as the amount
    // refunded; RefundBills receives the refund numbers, each followed by ",".
    static int Execute(long long Patient, long long Account, int Channel, std::string_view PayMethod,
                       ks::Currency& Amount, std::string& RefundBills);

    // The pay method code of a channel's payments ("09", "10", "12", "13",
    // "08"); empty outside 0 to 4.
    static std::string PayMethodCode(int Channel);

    long long Patient() const { return patient_; }
    long long Account() const { return account_; }
    int Channel() const { return channel_; }
    ks::MemTable& Payments() { return data_; }
    ks::ui::DataGrid& Grid() const { return *grid_; }
    ks::Currency Refunded() const { return refunded_; }
    ks::Currency Allocated() const { return allocated_; }
    const std::string& RefundBills() const { return refundBills_; }
    const std::string& Hint() const;
    // What the box of a caption shows ("交易笔数", "应退金额", "已退金额", "待退金额").
    std::string Box(std::string_view Caption) const;

    // 确认交易.
    void Confirm();

protected:
    void FirstShow() override;

private:
    void Load();
    void Allocate();
    void ValidateRefund(ks::Value& entered);
    void RefundLoop();
    void ShowTotals();

    long long patient_;
    long long account_;
    int channel_;
    ks::Currency amount_;
    std::string payMethod_;
    ks::Currency refunded_;
    ks::Currency allocated_;
    std::string refundBills_;
    std::string config_;  // format A: the channel's key=value configuration; format B: the address

    ks::MemTable data_{"Cds_NetPay"};
    ks::ui::DataGrid* grid_;
    ks::ui::Edit* edtCount_;
    ks::ui::Edit* edtAmount_;
    ks::ui::Edit* edtRefunded_;
    ks::ui::Edit* edtRemaining_;
    ks::ui::Button* btnConfirm_;
    ks::ui::Label* lblHint_;
};

}  // namespace ksc
