#pragma once
// Tfrm_AttachCard_Refund ("副卡退费") and its descendant Tfrm_AttachCard_AfterPay
// ("副卡补交"): the refund of a secondary account's basic balance with the gift
// money that goes back with it, and the payment of the part of a consumption
// card's contract amount still outstanding. The account is shown from script
// 6485; a refund's default amount comes from script 6507 when script 6506 has
// a row (the amount is then fixed), else from the named query
// "KS.Auto.Attach.BackAccount", and the gift share from
// "KS.Auto.Attach.GiftAccount" while module parameter 36 (automatic gift) is on.
// Typed amounts are checked at once (a refused one keeps the old value); 确定
// books one bill through Customer_VBU3_Charge, which decides again on the
// account as it then stands.
#include <string>

#include "base/currency.h"
#include "memtable/mem_table.h"
#include "module/frame/editor_dialog.h"

namespace ks::ui {
class EditorRow;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

class Tfrm_AttachCard_Refund : public TEditorDialog {
public:
    static constexpr const char* kStatement = "Exec Customer_VBU3_Charge :Xml , :VBU01 , :Atype";
    static constexpr int kAccountScript = 6485;
    static constexpr int kFixedRefundSwitch = 6506;
    static constexpr int kFixedRefundScript = 6507;
    static constexpr int kPayMethods = 4203;
    static constexpr int kAutoGiftParam = 36;
    static constexpr int kRefund = 0;
    static constexpr int kAfterPay = 1;

    explicit Tfrm_AttachCard_Refund(long long account)
        : Tfrm_AttachCard_Refund(account, kRefund, "frm_AttachCard_Refund") {}
    ~Tfrm_AttachCard_Refund() override;

    // Shows the refund (mode 0) or after-pay (mode 1) of a secondary account;
    // answers whether a bill was saved.
    static bool Execute(long long account, int mode);

    ks::ui::PropertyGrid& Grid() const { return *grid_; }
    ks::ui::EditorRow& Row(const char* field) const;
    long long Account() const { return account_; }
    bool AutoGift() const { return autoGift_; }
    bool FixedRefund() const { return fixedRefund_; }
    const std::string& PayClass() const { return payClass_; }

    // The pay method's button: the pick list of pay methods.
    void PickPayMethod();
    // 确定.
    void Confirm();

protected:
    Tfrm_AttachCard_Refund(long long account, int mode, std::string name);

private:
    void BuildRows();
    void Load();
    void LoadRefundAmount();
    ks::Currency GiftShare(const ks::Currency& amount);
    void CheckAmount(ks::Value& entered);
    void SetValue(const char* field, const ks::Value& v);
    ks::Currency Money(const char* field);
    void Save();

    long long account_;
    ks::MemTable data_{"Cds_AttachCard"};
    ks::ui::PropertyGrid* grid_ = nullptr;
    std::string payClass_;
    bool autoGift_ = false;
    bool fixedRefund_ = false;
    bool loading_ = false;
};

class Tfrm_AttachCard_AfterPay : public Tfrm_AttachCard_Refund {
public:
    explicit Tfrm_AttachCard_AfterPay(long long account);
};

}  // namespace ksc
