#pragma once
// Tfrm_KSRate_VBU1_Edit ("会员" + the mode's name, command 2): the one screen in
// which member accounts are created and every card event of an account happens,
// in one of seven modes (issue, replace, loss, return, recharge, password,
// refund). On the left the account grid cg_VBU1 over the account row CdsVBU1;
// on the right cxVerticalGrid1 with unbound sections (old card, new card,
// password, pending bills, recharge, return) and, in modes 0, 4 and 6, the
// introducer grid cxGrid1. The screen writes nothing until 确定; it is shown by
// the show operation (account_editor_open.h), which prepares it for one mode.
#include <memory>
#include <string>
#include <string_view>

#include "base/currency.h"
#include "memtable/mem_table.h"
#include "module/frame/dialog_screen.h"
#include "module/member/account_editor_port.h"
#include "ui/editor_properties.h"

namespace ks::ui {
class Action;
class BarItem;
class CategoryRow;
class DataGrid;
class EditorRow;
class Label;
class PageControl;
class PropertyGrid;
class Timer;
class ToolBar;
}  // namespace ks::ui


namespace ksc {

class TCardReader;
class TDefineInterface;
class TIAR1Helper;

// What the show operation hands the screen it prepares.
struct TAccountEditorArgs {
    int PatientId = 0;        // VAA01 to prefill at issue (service command only)
    int SecondArg = 0;        // SCA01, passed to the prefill script
    std::string Request;      // the service request text (holder data at issue)
    const TCardReader* Reader = nullptr;  // the card dialog that found the account, or none
    bool Recharge = true;     // the recharge switch
    int CardId = 0;           // the card to issue
    int AccountId = 0;        // the account to work on (0: none)
};

class Tfrm_KSRate_VBU1_Edit : public TDForm, public IAccountEditorPort {
public:
    static constexpr const char* kClassName = "Tfrm_KSRate_VBU1_Edit";
    static constexpr int kAccountScript = 6447;
    static constexpr int kCardScript = 6448;
    static constexpr int kMemberTypeScript = 6462;
    static constexpr int kIntroducerScript = 6463;
    static constexpr int kWorkstationScript = 505;
    static constexpr int kInstitutionScript = 2251;
    static constexpr int kFieldListScript = 6477;
    static constexpr int kPendingScript = 6469;
    // The account grid's custom settings: product, program, privilege level, switches.
    static constexpr int kInterfaceProduct = 100;
    static constexpr int kInterfaceProgram = 116001;
    static constexpr int kInterfaceSwitches = 3;
    // Layout: client size, the introducer grid's height and the right grid's
    // bottom margin while it shows, the room around the grids' rows, a row's height.
    static constexpr int kClientWidth = 723;
    static constexpr int kClientHeight = 735;
    static constexpr int kIntroducerHeight = 200;
    static constexpr int kIntroducerMargin = 204;
    static constexpr int kGridRoom = 86;
    static constexpr int kRowHeight = 20;
    static constexpr const char* kKeysText = "刷卡(F1  确定(F5  取消(F12";
    static constexpr const char* kMustInputText = "必输项目不能为空.";
    static constexpr const char* kTypesFailedText = "会员类型读取失败.";
    static constexpr const char* kHookScript =
        "Exec KSInterface_MemberEvents_Before :VBU01 , :Xml , :State , :DoStyle out , :MsgInfo out ";
    static constexpr const char* kChargeScript =
        "Exec Customer_VBU1_Charge :Xml , :VBU01 , :VAA01 , :VBU07 ,:State , :VBL01 out , :VBL02 out , :PayBills";
    // Rows of the right grid the port does not name.
    static constexpr const char* kBillNoRow = "cxVerticalGrid1EditorRow8";        // 票据号 (hidden)
    static constexpr const char* kFeeFromBasicRow = "cxVerticalGrid1EditorRow6";  // 工本费从基本账户扣

    explicit Tfrm_KSRate_VBU1_Edit(EditorMode mode = EditorMode::Issue);
    ~Tfrm_KSRate_VBU1_Edit() override;

    // Steps 2 to 13 of the show operation: sections, lists, mode, account, new
    // card, sizes and the issue's prefill. Runs once.
    void Prepare(const TAccountEditorArgs& args);
    bool Prepared() const { return prepared_; }

    // ---- IAccountEditorPort ----
    EditorMode Mode() const override { return mode_; }
    ks::MemTable& Account() override { return cdsVBU1_; }
    void EditAccountRow() override;
    void LoadAccount(int accountId) override;
    int PatientId() const override { return patientId_; }
    void SetPatientId(int id) override { patientId_ = id; }
    bool AllowPatientEdit() const override { return allowPatientEdit_; }
    int AgeMode() const override { return ageMode_; }
    int RequiredPasswordLength() const override;
    void SetPersonalRowsEditable(bool on) override;
    ks::MemTable& MemberTypes() override { return cdsSAA1_; }
    ks::MemTable& Institutions() override { return kbmIAA1_; }
    std::string RowText(std::string_view row) const override;
    void SetRowText(std::string_view row, std::string_view text) override;
    bool RowShown(std::string_view row) const override;
    void FocusRow(std::string_view row) override;
    std::string EditorText() const override;
    void PressSave() override;
    ks::ui::Control* Window() override { return this; }
    ks::MemTable& Introducers() override { return cdsSAK1_; }
    void FocusIntroducerColumn(std::string_view field) override;

    // ---- state ----
    int AccountId() const { return accountId_; }
    bool Saved() const { return saved_; }
    bool Finished() const { return finished_; }
    bool Recharge() const { return recharge_; }
    bool InsuranceCardOn() const { return insuranceCardOn_; }
    bool InsuranceAvailable() const { return insuranceAvailable_; }
    bool UseCustomerDisplay() const { return useCustomerDisplay_; }
    bool DisplayActive() const { return displayActive_; }
    const ks::Currency& DefaultCreditLimit() const { return defaultCreditLimit_; }
    const ks::Currency& DefaultDeposit() const;
    const std::string& CheckFields() const { return checkFields_; }
    bool BeforeSaveHook() const { return beforeSaveHook_; }
    bool DefaultToDifference() const { return defaultToDifference_; }
    const ks::Currency& PendingAmount() const { return pendingAmount_; }
    // The height both grids' rows ask for (the form's minimum client height).
    int MinClientHeight() const { return minClientHeight_; }

    // ---- controls and tables ----
    ks::ui::PropertyGrid& AccountGrid() const { return *cgVBU1_; }
    ks::ui::PropertyGrid& RightGrid() const { return *rightGrid_; }
    ks::ui::DataGrid& IntroducerGrid() const { return *introducers_; }
    ks::ui::ToolBar& Tools() const { return *tools_; }
    ks::MemTable& PayMethods() { return cdsBBP1_; }
    TDefineInterface& Interface() const { return *interface_; }
    // A row of either grid by name; ks::Error when neither has it.
    ks::ui::EditorRow& Row(std::string_view name) const;

    // ---- work ----
    // 确定 (F5, 保存): checks what the screen owns and then the save.
    void Confirm();
    // The confirmation (vbu1_edit_save.cpp): true when the operation was stored
    // and the screen may close; a refusal or failure throws with its text.
    bool ConfirmOperation();
    // The operation document: account row, new card, bill, introducers, operator.
    std::string BuildAccountDocument(bool withPayment);
    // The site's before-save rule; false when it refuses.
    bool RunBeforeSaveHook(const std::string& document);
    // The amounts check: true when money moves.
    bool CheckAmounts();
    void SaveOperation(bool withPayment);
    void FindDuplicatePatient();
    // Kind 0 issue and replacement, 2 loss, 3 return.
    void PushBankMessage(int kind);
    // The payment step (vbu1_edit_pay.cpp): takes or pays back the money of the
    // chosen pay method through the bank-card terminal, an online channel, the
    // online refund dialog or the site's pay command; throws with the operator's
    // text when it fails. A payment already made for this operation is not made
    // again when the same confirmation is retried.
    void PayStep();
    // 银联刷卡: the terminal sale of the amount before the confirmation.
    void ChargeAtTerminal();
    // The amount last charged at (or paid back by) the terminal; never cleared by a failure.
    const ks::Currency& PaidAtTerminal() const { return paidAtTerminal_; }
    int TerminalRecordId() const { return terminalRecordId_; }
    const std::string& ExternalPayNo() const { return externalPayNo_; }
    const std::string& RefundBills() const { return refundBills_; }
    int BillId() const { return billId_; }
    const std::string& RequestKey() const { return requestKey_; }
    // 界面设置: the account grid's settings dialog (they apply on the next opening).
    void SetInterface();
    // The form's size and the grids' places for the client size.
    void Layout();
    // The customer display's message of an event (vbu1_edit_display.cpp), and
    // sending it when the display is in use.
    std::string BuildDisplayMessage(int event, int status, int selector);
    void SendDisplay(int event, int status, int selector);
    // A window message another component of the workstation sends the screen:
    // 0x4669, 0x466A and 0x4673 ask the customer display for its QR code 1, 2 or
    // 3 (event 103). False for any other message.
    bool ReceiveWindowMessage(unsigned message);
    static constexpr unsigned kQRCodeMessages[] = {0x4669, 0x466A, 0x4673};

    // 预充值 (vbu1_edit_prepay.cpp): the member's pre-charged amounts from the
    // site's pre-recharge service, one of them taken into the recharge section;
    // after the recharge is booked the service is told which one.
    void FetchPrepay();
    void ConfirmPrepay();
    const std::string& PrepayId() const { return prepayId_; }
    const std::string& PrepayUrl() const { return prepayUrl_; }
    const std::string& PrepayConfirmUrl() const { return prepayConfirmUrl_; }
    // The insurance registration record the insurance card fills (only while
    // insurance is available).
    TIAR1Helper* InsuranceRecord() const override { return insuranceRecord_.get(); }

    // Command 2 through the registry: the request is the service text (mode 0).
    void ReceiveParams(const std::string& text) override;
    // "VBU01=%d\r\nVCB01=%d\r\nVAA01=%d" after a save.
    std::string GetResultText() override;

protected:
    void Created() override;
    void FirstShow() override;
    void ValidateOK(bool& canClose) override;
    void doKeyDown(ks::ui::KeyCode& key, ks::ui::ShiftState shift) override;
    void doActivate() override;
    void doClose(ks::ui::CloseAction& action) override;
    // A recharge that was booked but whose receipt or follow-up failed is
    // reported once more when the screen closes.
    bool closeQuery() override;

private:
    // vbu1_edit_rows.cpp
    void BuildToolBar();
    void BuildAccountRows();
    void BuildRightRows();
    void BuildIntroducerGrid();
    // vbu1_edit_operations.cpp: rows, buttons and keys start the operations.
    void WireOperations();

    void ApplyMode();
    void ApplyPrivilegeRows();
    void FillCodeLists();
    void LoadMemberTypes();
    void LoadPayMethods();
    void NewAccountRow();
    void LoadOldCard(int cardId);
    void SizeForm();
    int RowsHeight(const ks::ui::PropertyGrid& grid) const;
    void FocusFirstRow();
    void SetRechargeShown(bool on);
    void PresetRefundAmounts();
    // The recharge section's amount relations and the gift by rule.
    void LinkAmounts();
    ks::Currency Amount(const char* row) const;
    ks::Currency RuleGift(const ks::Currency& amount);
    // 待结账统计: the patient's pending bills (module parameter 19: 1 today's, 2 all).
    void BuildPendingRows();
    // vbu1_edit_save.cpp
    void ChargeAccount(bool withPayment);
    void AfterPayment();
    void SendBusinessEvent(int event, const ks::Currency& amount);
    void PrintRechargeReceipt();
    // vbu1_edit_prepay.cpp
    void TakePrepayRecord(const std::string& record);
    ks::Currency PaidAmount() const;
    // vbu1_edit_pay.cpp
    void TerminalSale(const ks::Currency& amount);
    void TerminalRefund(const ks::Currency& amount);
    void OnlinePay(const std::string& cls, const std::string& name, const ks::Currency& amount);
    void OnlineRefund(const std::string& cls, const ks::Currency& amount);
    void RunPayCommand(const std::string& name, const ks::Currency& amount);
    // What an outside party took or paid back becomes the operation's amount.
    void TakeOutsideAmount(const ks::Currency& total);
    // The failure of a save after money moved outside: the reason and what was kept.
    std::string PaymentKeptText(const std::string& reason) const;
    std::string PayBillNo() const;
    ks::ui::EditorRow* FindRow(std::string_view name) const;

    EditorMode mode_;
    int accountId_ = 0;
    int patientId_ = 0;
    int cardId_ = 0;
    bool saved_ = false, finished_ = false, prepared_ = false;
    bool recharge_ = true;
    bool allowPatientEdit_ = false;
    int ageMode_ = 0;
    ks::Currency defaultCreditLimit_;
    bool useCustomerDisplay_ = false;
    bool displayActive_ = false;
    std::string checkFields_;
    bool beforeSaveHook_ = false;
    bool insuranceCardOn_ = false;
    bool insuranceAvailable_ = false;
    bool insuranceEditable_ = false;
    bool terminalOnRecharge_ = false;
    bool defaultToDifference_ = false;
    bool autoSettle_ = false;
    bool giftByRule_ = false;
    std::string payStyleCommands_;
    std::string prepayUrl_, prepayConfirmUrl_;
    std::string prepayId_;
    int minClientHeight_ = 0;
    ks::Currency pendingAmount_;
    std::string request_;
    std::string requestKey_;  // one operation's key, kept while it is retried
    int billId_ = 0;
    bool confirmed_ = false;
    // The payment state: the terminal's last amount and record, the order number
    // of an online payment or pay command, the online refund numbers.
    ks::Currency paidAtTerminal_;
    int terminalRecordId_ = 0;
    std::string externalPayNo_;
    std::string refundBills_;
    // An online payment, pay command or online refund made for the operation of
    // `key`: a retry of that operation with the method and an amount it names
    // takes it instead of paying again.
    struct TOutsidePayment {
        std::string key;
        std::string method;
        ks::Currency asked;
        ks::Currency paid;
        std::string orderNo;
        std::string bills;
    };
    TOutsidePayment outside_;
    // What the payment step of this confirmation moved ("" when nothing): told
    // with a save that fails after it.
    std::string movedText_;
    bool FindOutside(const std::string& method, const ks::Currency& amount) const;

    // The remembered default entries of the code lists.
    std::string defSex_, defAgeUnit_, defMarriage_, defPatientClass_, defFeeClass_;

    ks::MemTable cdsVBU1_{"CdsVBU1"}, cdsSAA1_{"CdsSAA1"}, cdsSAK1_{"Cds_SAK1"}, cdsBBP1_{"CdsBBP1"},
        kbmIAA1_{"kbm_IAA1"}, kbmGiftMoney_{"kbm_Gift_Money"}, kbmMemberCheck_{"kbm_Member_Check"};
    std::unique_ptr<TDefineInterface> interface_;
    std::unique_ptr<TIAR1Helper> insuranceRecord_;

    ks::ui::ToolBar* tools_ = nullptr;
    ks::ui::PageControl* pages_ = nullptr;
    ks::ui::PropertyGrid* cgVBU1_ = nullptr;
    ks::ui::PropertyGrid* rightGrid_ = nullptr;
    ks::ui::DataGrid* introducers_ = nullptr;
    ks::ui::Label* keys_ = nullptr;
    ks::ui::Timer* focusTimer_ = nullptr;
    bool introducerMargin_ = false;
};

}  // namespace ksc
