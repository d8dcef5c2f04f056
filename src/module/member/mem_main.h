#pragma once
// Tfrm_KSMem_Main ("会员管理", command 1): the front desk's member screen. The
// member list (grouped by status and member type) with the selected account's
// cards, introducer relations, secondary cards, bills and consumption beside
// it; the list is loaded with the screen's filter, by quick search, by a card
// swipe or for one account. Every account operation starts here: each names
// its operation target (the member list or nothing, which makes the account
// editor ask for a card) before it runs.
#include <functional>
#include <string>

#include "memtable/mem_table.h"
#include "module/frame/main_screen.h"
#include "module/member/member_filter.h"

namespace ks::ui {
class Action;
class ActionList;
class BarItem;
class Button;
class DataGrid;
class Edit;
class PageControl;
class PopupMenu;
class ToolBar;
}  // namespace ks::ui

namespace ksc {

// What an account editor call of the screen passes.
struct TAccountEditorCall {
    ks::MemTable* Target = nullptr;  // the member list, or null: the editor asks for a card
    int Mode = 0;                    // 0 issue, 1 replace, 2 loss, 3 return, 4 recharge, 5 password, 6 refund
    bool CheckPassword = false;
    bool RechargeSwitch = true;
    TMemberListFilter* Filter = nullptr;
};
// Opens the account editor; answers whether it ended with success. Without a
// registered editor the call fails with the form registry's "not available" text.
using TAccountEditorOpener = std::function<bool(const TAccountEditorCall&)>;
void SetAccountEditorOpener(TAccountEditorOpener opener);

// Flags of the module that the account editor reads; the member screen sets them
// from the user's privileges when it is bound to its command.
struct TMemberModuleFlags {
    bool NegativeRecharge = false;     // Act_ExitRec
    bool NegativeRechargeDecided = false;  // NegativeRecharge has been read
    bool DisableGiftAmount = false;    // Act_DisableGiftAmount (recharge)
    bool DisableIntegralAmount = false;// Act_DisableIntegralAmount (recharge)
    bool IssueHidesGift = false;       // Act_MemDisGiftAmount
    bool IssueHidesPoints = false;     // Act_MemDisIntegerAmount
};
TMemberModuleFlags& MemberModuleFlags();

class Tfrm_KSMem_Main : public TCForm {
public:
    static constexpr const char* kLoadingText = "正在加载数据，请稍候...";
    static constexpr const char* kDetailText = "正在显示帐号相关信息，请稍候...";

    Tfrm_KSMem_Main();
    ~Tfrm_KSMem_Main() override;

    // ---- data ----
    ks::MemTable& Members() { return cdsVBU1_; }
    ks::MemTable& Cards() { return cdsVCB1_; }
    ks::MemTable& Bills() { return cdsVBL1_; }
    ks::MemTable& Consumption() { return cdsVCA1_; }
    ks::MemTable& Relations() { return cdsVBU01B_; }
    ks::MemTable& Attached() { return cdsAttach_; }
    ks::MemTable& AttachedBills() { return cdsAttachVBL1_; }
    ks::MemTable& AttachedConsumption() { return cdsAttachVCA1_; }
    ks::MemTable& MemberTypes() { return cdsSAA1_; }
    TMemberListFilter& Filter() { return filter_; }
    const std::string& WhereText() const { return where_; }
    ks::MemTable* Target() const { return target_; }

    // ---- controls ----
    ks::ui::DataGrid& MemberGrid() const { return *grdVBU1_; }
    ks::ui::DataGrid& DetailGrid(const std::string& name) const;
    ks::ui::ActionList& Actions() const { return *actions_; }
    ks::ui::ToolBar& Tools() const { return *tools_; }
    ks::ui::Edit& SearchBox() const { return *edtSearch_; }
    ks::ui::PopupMenu& MemberPopup() const { return *pmMember_; }
    ks::ui::PopupMenu& CardPopup() const { return *pmCard_; }
    ks::ui::PopupMenu& BillPopup() const { return *pmBill_; }
    ks::ui::PopupMenu& AttachPopup() const { return *pmAttach_; }
    ks::ui::PageControl& UpperTabs() const { return *pgcUpper_; }
    ks::ui::PageControl& LowerTabs() const { return *pgcLower_; }

    // ---- switches read at first show ----
    bool CardMenuOn() const { return cardMenu_; }
    const std::string& AttachCardHost() const { return attachHost_; }
    bool PartialDeposit() const { return partialDeposit_; }
    bool DepositCheck() const { return depositCheck_; }

    // ---- work ----
    // Loads the member list: the target row alone, the search text, the filtered
    // list (account 0) or one account.
    void LoadMembers(const std::string& searchText = {}, long long account = 0);
    // "刷新(F8".
    void Refresh() { LoadMembers(); }
    // "设置刷新条件": the filter dialog; a confirmed filter reloads the list.
    void EditFilter();
    // " 快速检索 ".
    void QuickSearch();
    // "读卡(F1".
    void ReadCard();
    // "查找".
    void Find();
    // Sets the target as a click on this item does before it runs.
    void SetTargetForItem(const ks::ui::BarItem& item);
    // The detail lists of the current row of the member list.
    void LoadDetails();
    void LoadAttachedDetails();
    // Enabling of the member list's and the bills' popups.
    void UpdateMemberPopup();
    void UpdateBillPopup();
    void UpdateCardPopup();

    // ---- account actions (account_actions.cpp) ----
    // "启用" (2) and "失效" (5) on the card list: asks, runs the deposit check,
    // changes the status and reloads the member row.
    void ChangeCardStatus(int status, const std::string& caption);
    // The deposit check before a card status change: answers whether to go on.
    bool DepositCheckAllows(long long account, long long card);
    // "绑定主卡": the account of a swiped card becomes the row's main card.
    void BindMainCard();
    // "解除主卡绑定": asks, takes a reason and releases the main card.
    void ReleaseMainCard();
    // "清空积分".
    void ClearPoints();
    // "押金转余额": the swiped card must be the row's account.
    void DepositToBalance();
    // "副卡": the card service's page for a secondary card, in the browser.
    void OpenAttachCardPage();
    // "退费" (mode 0) and "补交" (mode 1) of the secondary-card list: the dialog
    // on its current secondary account; a saved bill reloads the list.
    void ChargeAttachedCard(int mode);
    // "修改会员卡信息": the member info editor on the current row.
    void EditMemberInfo();
    // The address of the secondary-card page for the current row.
    std::string AttachCardAddress();

    // ---- device actions (device_actions.cpp) ----
    // "第三方消息推送": the row's card state to the site's HTTP service (200008).
    void PushMessage();
    // The text of that push for the current row; empty unless the status is 1 or 2.
    std::string PushText();
    // "修改病人信息": the host's patient editor on the row's patient; a saved
    // patient is pushed to the site's HTTP service (200009).
    void ModifyPatient();
    // "电话回访": the row's patient to the telephony client.
    void CallBack();
    // The bills popup's print items (0 print, 1 preview, 2 design) by the
    // active lower tab; "无效的打印命令" on the secondary consumption tab.
    void ReprintBill(int printType);
    // The secondary-card list's print items: the secondary account's last bill.
    void ReprintAttached(int printType);

protected:
    void CommandChanged() override;
    void FirstShow() override;

private:
    void BuildActions();
    void BuildToolBar();
    void BuildLayout();
    void BuildPopups();
    void OpenEditor(int mode, bool checkPassword, bool recharge);
    void ApplyFilter();
    int CurrentStatus();
    bool HasMember();
    // A card swipe on the card reader: true when a card was read (and, with
    // knownOnly, belongs to a known patient); `account` is the card's VBU01 as
    // the reader gives it. The reader is closed in every case.
    static bool SwipeCard(bool appMode, int readMode, bool knownOnly, std::string& account);
    // The current member row reloaded (the member list as the target).
    void ReloadMemberRow();

    ks::MemTable cdsVBU1_{"Cds_VBU1"}, cdsVCB1_{"Cds_VCB1"}, cdsVBL1_{"Cds_VBL1"}, cdsVCA1_{"CdsVCA1"},
        cdsVBU01B_{"CdsVBU01B"}, cdsAttach_{"Cds_Attach"}, cdsAttachVBL1_{"Cds_AttachVBL1"},
        cdsAttachVCA1_{"Cds_AttachVCA1"}, cdsSAA1_{"Cds_SAA1"};
    TMemberListFilter filter_;
    std::string where_;
    ks::MemTable* target_ = nullptr;
    bool loading_ = false;

    bool reChgChkPass_ = false, backChkPass_ = false, cancelCardPop_ = false, exitRecPop_ = false,
         rechargeCardPop_ = false, chPassCardPop_ = false, reValidMdPad_ = false;
    bool cardMenu_ = false, partialDeposit_ = false, depositCheck_ = false;
    std::string attachHost_;

    ks::ui::ActionList* actions_ = nullptr;
    ks::ui::ToolBar* tools_ = nullptr;
    ks::ui::Edit* edtSearch_ = nullptr;
    ks::ui::Button* btnSearch_ = nullptr;
    ks::ui::DataGrid* grdVBU1_ = nullptr;
    ks::ui::PageControl* pgcUpper_ = nullptr;
    ks::ui::PageControl* pgcLower_ = nullptr;
    ks::ui::PopupMenu* pmMember_ = nullptr;
    ks::ui::PopupMenu* pmCard_ = nullptr;
    ks::ui::PopupMenu* pmBill_ = nullptr;
    ks::ui::PopupMenu* pmAttach_ = nullptr;
    ks::ui::BarItem* btnFind_ = nullptr;
};

}  // namespace ksc
