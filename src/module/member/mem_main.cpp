/*
 * The member management screen, built around the member list cdsVBU1_ and its detail tables.
 * Scrolling the list reloads the current member's cards, bills, consumption, introducer relations
 * and attached cards, and scrolling the attached cards reloads their own bills and consumption.
 * The loading_ flag suppresses these scroll reactions while a table is refilled, and LoadMembers
 * fires one scroll at the end. target_ names the table whose current row an operation works on:
 * bar items set it through their tag and hint before their action runs. With target_ set,
 * LoadMembers refreshes just that row in place; otherwise it reloads the list by search text,
 * swiped account or filter. Editor operations go through a replaceable opener and reload the list
 * only when the opener reports success.
 */
#include "module/member/mem_main.h"

#include <charconv>
#include <tuple>
#include <utility>

#include "base/error.h"
#include "base/sql_text.h"
#include "kestrel/devices.h"
#include "module/data/core_dm.h"
#include "module/data/grid_find.h"
#include "module/data/grid_view_helper.h"
#include "module/devices/net_services.h"
#include "module/frame/form_classes.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/privileges.h"
#include "module/frame/procedure_run.h"
#include "module/frame/screen_guards.h"
#include "module/member/card_find.h"
#include "module/member/detail_columns.h"
#include "module/rules/main_setup.h"
#include "module/rules/member_settings.h"
#include "module/rules/settings_editor.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/pages.h"

namespace ksc {

namespace {

// A function-local static that stays empty until SetAccountEditorOpener fills it; OpenEditor
// checks it on each call.
TAccountEditorOpener& EditorOpener() {
    static TAccountEditorOpener opener;
    return opener;
}

// Shows a modal screen of a form class (a class not in this build fails with
// the registry's "not available" text).
void ShowFormClass(std::string_view className) {
    std::unique_ptr<ks::ui::Form> form = CreateFormOfClass(className);
    form->showModal();
}

}  // namespace

// Replaces the opener that every member screen uses from then on.
void SetAccountEditorOpener(TAccountEditorOpener opener) { EditorOpener() = std::move(opener); }

// One flag set shared by the module. CommandChanged writes it from the operator's privileges.
TMemberModuleFlags& MemberModuleFlags() {
    static TMemberModuleFlags flags;
    return flags;
}

Tfrm_KSMem_Main::Tfrm_KSMem_Main() : TCForm("frm_KSMem_Main") {
    setCaption("会员管理");
    setClientSize(1000, 640);
    // Actions are built first because the tool bar and popups bind to them by name. The layout
    // comes before the popups because the popups look up the detail grids by name.
    BuildActions();
    BuildToolBar();
    BuildLayout();
    BuildPopups();

    // Every bar item (tool bar, menus, popups) names its operation target first.
    onItemClick = [this](ks::ui::Form&, ks::ui::BarItem& item) { SetTargetForItem(item); };
    // During LoadMembers and LoadDetails the raised loading_ flag turns these into no-ops, so a
    // refill does not reload details once per record.
    cdsVBU1_.afterScroll = [this](ks::MemTable&) {
        if (!loading_) LoadDetails();
    };
    cdsAttach_.afterScroll = [this](ks::MemTable&) {
        if (!loading_) LoadAttachedDetails();
    };
    // The card popup's items follow the status of the current card row.
    cdsVCB1_.afterScroll = [this](ks::MemTable&) { UpdateCardPopup(); };
}

Tfrm_KSMem_Main::~Tfrm_KSMem_Main() {
    // The scroll handlers are cleared before the grids are unbound, so table activity during
    // teardown no longer calls back into the form.
    cdsVBU1_.afterScroll = nullptr;
    cdsAttach_.afterScroll = nullptr;
    cdsVCB1_.afterScroll = nullptr;
    for (ks::ui::DataGrid* grid : componentsOf<ks::ui::DataGrid>()) grid->setTable(nullptr);
}

// ---- construction ----------------------------------------------------------

void Tfrm_KSMem_Main::BuildActions() {
    actions_ = create<ks::ui::ActionList>("ActionList1");
    struct Def {
        const char* name;
        const char* caption;
        const char* shortCut;
        std::function<void()> run;
    };
    // Editor actions pass their mode to OpenEditor: 0 new card, 1 replace, 2 loss, 3 cancel, 4
    // recharge, 6 refund, 5 password. Replace and loss always work on the list row, and the others
    // rely on SetTargetForItem having set target_. New card passes whether Act_Recharge is visible
    // as its recharge flag.
    const Def defs[] = {
        {"Act_ReadCard", "读卡(F1", "F1", [this] { RunReported([this] { ReadCard(); }); }},
        {"Act_NewCard", "发卡(F2", "F2",
         [this] { OpenEditor(0, false, find<ks::ui::Action>("Act_Recharge").visible()); }},
        {"Act_ReplaceCard", "补卡(F3", "F3", [this] { target_ = &cdsVBU1_; OpenEditor(1, false, true); }},
        {"Act_LossCard", "挂失(F4", "F4", [this] { target_ = &cdsVBU1_; OpenEditor(2, false, true); }},
        {"Act_CancelCard", "退卡(F5", "F5", [this] { OpenEditor(3, reChgChkPass_, true); }},
        {"Act_Recharge", "充值(F6", "F6", [this] { OpenEditor(4, false, true); }},
        {"Act_ExitRec", "退费(F7", "F7", [this] { OpenEditor(6, backChkPass_, true); }},
        {"Act_ChPassCard", "更改密码", "", [this] { OpenEditor(5, false, true); }},
        {"Act_Setup", "参数设置 ", "", [] { RunReported([] { OpenMainSetup(); }); }},
        {"Act_ChInfo", "修改会员卡信息", "", [this] { RunReported([this] { EditMemberInfo(); }); }},
        {"Act_PrepayChange", "押金转余额", "", [this] { RunReported([this] { DepositToBalance(); }); }},
        {"Act_ModifyPatient", "修改病人信息", "", [this] { RunReported([this] { ModifyPatient(); }); }},
        {"Act_ClearBonusPoint", "清空积分", "", [this] { ClearPoints(); }},
        {"Act_AttachCard", "副卡", "", [this] { RunReported([this] { OpenAttachCardPage(); }); }},
        {"Act_AfterPay", "补交", "", [this] { RunReported([this] { ChargeAttachedCard(1); }); }},
    };
    for (const Def& d : defs) {
        ks::ui::Action* action = actions_->add(d.name, d.caption, d.shortCut);
        // Each handler holds its own copy of the run function, so the defs array may go out of
        // scope.
        action->onExecute = [run = d.run](ks::ui::Action&) { run(); };
    }
}

void Tfrm_KSMem_Main::BuildToolBar() {
    tools_ = create<ks::ui::ToolBar>("BarTools");
    tools_->setAlign(ks::ui::Align::Top);
    tools_->setAllowUndock(false);
    auto item = [this](const std::string& name, const char* action) {
        auto* it = create<ks::ui::BarItem>(name);
        it->setAction(&find<ks::ui::Action>(action));
        return it;
    };
    auto plain = [this](const std::string& name, const char* caption, std::function<void()> run) {
        auto* it = create<ks::ui::BarItem>(name);
        it->setCaption(caption);
        it->onClick = [run = std::move(run)](ks::ui::BarItem&) { run(); };
        return it;
    };

    // The menu's 基本操作 submenu reuses the same actions, so privileges and enablement on an action
    // show in every item bound to it.
    auto* menu = create<ks::ui::BarItem>("mnuMenu", ks::ui::BarItemKind::SubMenu);
    menu->setCaption("菜单 ");
    auto* basic = create<ks::ui::BarItem>("mnuBasic", ks::ui::BarItemKind::SubMenu);
    basic->setCaption("基本操作");
    for (auto [name, action] : {std::pair{"mnuNewCard", "Act_NewCard"}, {"mnuLossCard", "Act_LossCard"},
                                {"mnuRecharge", "Act_Recharge"}})
        basic->addItem(*item(name, action));
    menu->addItem(*basic);
    menu->addItem(*item("mnuSetup", "Act_Setup"));
    menu->addItem(*plain("mnuClose", "关闭(F12", [this] { close(); }));
    tools_->addItem(*menu);

    auto* read = item("btnReadCard", "Act_ReadCard");
    read->setCaption("刷卡(F1");
    tools_->addItem(*read, true);
    for (auto [name, action] :
         {std::pair{"btnNewCard", "Act_NewCard"}, {"btnReplaceCard", "Act_ReplaceCard"},
          {"btnAttachCard", "Act_AttachCard"}, {"btnLossCard", "Act_LossCard"}, {"btnCancelCard", "Act_CancelCard"},
          {"btnRecharge", "Act_Recharge"}, {"btnExitRec", "Act_ExitRec"}, {"btnChPassCard", "Act_ChPassCard"},
          {"btnClearBonusPoint", "Act_ClearBonusPoint"}})
        tools_->addItem(*item(name, action));
    // A submenu with its own click: clicking 刷新 reloads the list, and its item opens the filter
    // dialog.
    auto* refresh = create<ks::ui::BarItem>("btnRefresh", ks::ui::BarItemKind::SubMenu);
    refresh->setCaption("刷新(F8");
    refresh->setShortCut("F8");
    refresh->onClick = [this](ks::ui::BarItem&) { RunReported([this] { Refresh(); }); };
    refresh->addItem(*plain("mnuFilter", "设置刷新条件", [this] { RunReported([this] { EditFilter(); }); }));
    tools_->addItem(*refresh, true);
    // 查找 stays disabled until LoadDetails sees the list has rows.
    btnFind_ = plain("btnFind", "查找", [this] { Find(); });
    btnFind_->setEnabled(false);
    tools_->addItem(*btnFind_);
    auto* close = plain("btnClose", "关闭(F12", [this] { this->close(); });
    close->setShortCut("F12");
    tools_->addItem(*close, true);
}

void Tfrm_KSMem_Main::BuildLayout() {
    auto* top = create<ks::ui::Panel>("pnlSearch");
    top->setAlign(ks::ui::Align::Top);
    top->setHeight(30);
    edtSearch_ = create<ks::ui::Edit>("edtSearch");
    edtSearch_->setParent(top);
    edtSearch_->setAlign(ks::ui::Align::Client);
    edtSearch_->setTextHint("请输入编码、名称、英文名、拼音码以及五笔码");
    btnSearch_ = create<ks::ui::Button>("btnSearch");
    btnSearch_->setParent(top);
    btnSearch_->setAlign(ks::ui::Align::Right);
    btnSearch_->setWidth(90);
    btnSearch_->setCaption(" 快速检索 ");
    btnSearch_->setDefault(true);
    btnSearch_->onClick = [this](ks::ui::Button&) { RunReported([this] { QuickSearch(); }); };

    // The member list.
    grdVBU1_ = create<ks::ui::DataGrid>("grdVBU1");
    grdVBU1_->setAlign(ks::ui::Align::Left);
    grdVBU1_->setWidth(560);
    grdVBU1_->setReadOnly(true);
    grdVBU1_->setTable(&cdsVBU1_);
    ks::ui::DataGrid& g = *grdVBU1_;
    AddColumns(g, "col_",
               {{"帐号", "VBU03"}, {"卡号", "VCB04"}, {"基本余额", "VBU14"}, {"赠送余额", "VBU15"},
                {"积分余额", "VBU30"}, {"押金", "VBU16"}, {"病人ID", "VAA01"}, {"医疗证号", "VAA02"},
                {"门诊号", "VAA03"}, {"住院号", "VAA04"}, {"姓名", "VAA05"}, {"性别", "ABW01"},
                {"出生日期", "VAA12"}, {"年龄", "VAA10"}});
    // A second column over VAA12 with a wider width; FirstShow hides it.
    ks::ui::GridColumn* birth2 = g.addColumn("col_VAA12A", "出生日期", "VAA12");
    birth2->setWidth(120);
    AddColumns(g, "col_",
               {{"婚姻状况", "ACK01"}, {"其他证件", "VAA16"}, {"联系人姓名", "VAA40"}, {"与客户关系", "VAA41"},
                {"联系人手机", "VAA44"}, {"身份证件", "VAA14"}, {"身份证号", "VAA15"}, {"病人类别", "BDP02"},
                {"病人费别", "ABC02"}, {"民族", "ABQ02"}, {"了解途径", "BDX02"}, {"移动电话", "VAA35"},
                {"电话", "VAA34"}, {"创建时间", "VBU23"}, {"有效时间", "VBU22"}});
    // Expand1..Expand10 are added hidden with captions 扩展一..扩展十, indexed by i - 1.
    for (int i = 1; i <= 10; ++i) {
        static const char* const kNames[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
        const std::string field = "Expand" + std::to_string(i);
        g.addColumn("col_" + field, std::string("扩展") + kNames[i - 1], field)->setVisible(false);
    }
    ks::ui::GridColumn* deposit = &g.column("col_VBU16");
    deposit->setDisplayFormat("0.00");
    deposit->setSortable(false);
    g.column("col_VBU23").setDisplayFormat("yyyy-mm-dd");
    // The list is grouped by status (group 0) and then by member type (group 1), both as hidden
    // columns. The type captions arrive in FirstShow from script 6462.
    ks::ui::GridColumn* status = g.addColumn("col_VBU21", "状态", "VBU21");
    status->setValueCaptions(Captions({{0, "未使用"}, {1, "使用"}, {2, "失效"}}));
    status->setGroupIndex(0);
    status->setVisible(false);
    ks::ui::GridColumn* type = g.addColumn("col_VBU08", "会员类型", "VBU08");
    type->setGroupIndex(1);
    type->setVisible(false);
    g.addGroupSummary(g.column("col_VBU03"), ks::ui::SummaryKind::Count, "共计 0");
    g.setShowFooter(true);
    for (const char* c : {"col_VBU14", "col_VBU15", "col_VBU16", "col_VBU30"})
        g.addFooterSummary(g.column(c), ks::ui::SummaryKind::Sum, "0.00");
    // Rows whose VBU21 is 2 (captioned 失效) are drawn in red, and a null status is left as is.
    g.onRowStyle = [](const ks::ui::DataGrid& grid, int record, ks::ui::RowStyle& style) {
        const ks::Value v = grid.value(record, "VBU21");
        if (!v.isNull() && v.asInt() == 2) style.textColor = ks::ui::color::Red;
    };

    auto* splitter = create<ks::ui::Splitter>("Splitter1");
    splitter->setAlign(ks::ui::Align::Left);
    auto* right = create<ks::ui::Panel>("pnlRight");
    right->setAlign(ks::ui::Align::Client);

    // Every detail grid is read-only, fills its page and binds to its table.
    auto detail = [this](ks::ui::Page* page, const char* name, ks::MemTable& table) {
        auto* grid = create<ks::ui::DataGrid>(name);
        grid->setParent(page);
        grid->setAlign(ks::ui::Align::Client);
        grid->setReadOnly(true);
        grid->setTable(&table);
        return grid;
    };
    pgcUpper_ = create<ks::ui::PageControl>("pgcUpper");
    pgcUpper_->setParent(right);
    pgcUpper_->setAlign(ks::ui::Align::Top);
    pgcUpper_->setHeight(260);
    ks::ui::DataGrid* cards = detail(pgcUpper_->addPage("tsVCB1", "发卡记录"), "grdVCB1", cdsVCB1_);
    AddColumns(*cards, "colVCB1_",
               {{"卡号", "VCB04"}, {"发卡人", "BCE03"}, {"状态", "VCB12"}, {"发卡日期", "VCB16"},
                {"退卡(挂失)人", "BCE03A"}, {"退卡(挂失)日期", "VCB21"}, {"有效期", "VCB17"}});
    SetCaptions(*cards, "VCB12", kCardStatus);
    ks::ui::DataGrid* rel = detail(pgcUpper_->addPage("tsRelation", "介绍人关系"), "grdVBU01B", cdsVBU01B_);
    // The relation grid groups its rows by Types through a hidden column.
    ks::ui::GridColumn* kind = rel->addColumn("colRel_Types", "关系", "Types");
    kind->setGroupIndex(0);
    kind->setVisible(false);
    AddColumns(*rel, "colRel_",
               {{"帐号", "VBU03"}, {"级别", "Level"}, {"姓名", "VAA05"}, {"移动电话", "VAA35"}, {"常驻地址", "VAA33"}});
    ks::ui::DataGrid* attach = detail(pgcUpper_->addPage("tsAttach", "副卡记录"), "grdAttach", cdsAttach_);
    AddColumns(*attach, "colAtt_",
               {{"卡号", "VCB04"}, {"基本余额", "VBU14"}, {"赠送余额", "VBU15"}, {"姓名", "VAA05"},
                {"性别", "ABW02"}, {"年龄", "VAA10"}, {"手机号", "VAA35"}, {"操作员", "BCE03A"},
                {"应收金额", "VEB09"}, {"基本账户", "VBU12"}});

    auto* splitter2 = create<ks::ui::Splitter>("Splitter2");
    splitter2->setParent(right);
    splitter2->setAlign(ks::ui::Align::Top);
    pgcLower_ = create<ks::ui::PageControl>("pgcLower");
    pgcLower_->setParent(right);
    pgcLower_->setAlign(ks::ui::Align::Client);
    // The lower pages must keep this order: ReprintBill and UpdateBillPopup select by index, with
    // 0 main recharge, 1 main consumption, 2 attached recharge and 3 attached consumption.
    AddBillColumns(*detail(pgcLower_->addPage("tsVBL1", "充值记录"), "grdVBL1", cdsVBL1_), "colVBL1_");
    AddConsumptionColumns(*detail(pgcLower_->addPage("tsVCA1", "消费记录"), "grdVCA1", cdsVCA1_), "colVCA1_",
                          "优惠抵扣");
    AddBillColumns(*detail(pgcLower_->addPage("tsAttachVBL1", "副卡充值"), "grdAttachVBL1", cdsAttachVBL1_),
                   "colAttVBL1_");
    AddConsumptionColumns(*detail(pgcLower_->addPage("tsAttachVCA1", "副卡消费"), "grdAttachVCA1", cdsAttachVCA1_),
                          "colAttVCA1_", "优惠时扣费");
    // Switching pages re-evaluates the shared bill popup for the page now shown.
    pgcLower_->onChange = [this](ks::ui::PageControl&) { UpdateBillPopup(); };
}

// Tags and hints set here decide the operation target in SetTargetForItem. Tag 1 chooses by hint,
// tag 2 is cancel, 3 is refund and 4 is new card, and tag 0 clears the target.
void Tfrm_KSMem_Main::BuildPopups() {
    auto item = [this](ks::ui::ItemLinks& menu, const std::string& name, const char* action, int tag,
                       const char* hint, bool group) {
        auto* it = create<ks::ui::BarItem>(name);
        it->setAction(&find<ks::ui::Action>(action));
        it->setTag(tag);
        if (hint) it->setHint(hint);
        menu.addItem(*it, group);
        return it;
    };
    auto plain = [this](ks::ui::ItemLinks& menu, const std::string& name, const char* caption, bool group,
                        std::function<void()> run) {
        auto* it = create<ks::ui::BarItem>(name);
        it->setCaption(caption);
        it->onClick = [run = std::move(run)](ks::ui::BarItem&) { run(); };
        menu.addItem(*it, group);
        return it;
    };
    // Each grid item captures its grid by reference and runs the grid settings helpers on it.
    auto gridItems = [&](ks::ui::ItemLinks& menu, const std::string& prefix, ks::ui::DataGrid& grid) {
        plain(menu, prefix + "GridSetup", "表格设置", true,
              [&grid] { RunReported([&grid] { EditGridSettings(grid, false); }); });
        plain(menu, prefix + "GridDelete", "删除表格设置", false,
              [&grid] { RunReported([&grid] { DeleteGridSettings(grid); }); });
        plain(menu, prefix + "GridAutoWidth", "自动宽度", false, [&grid] { AutoSizeColumns(grid); });
    };

    pmMember_ = create<ks::ui::PopupMenu>("pmVBU1");
    ks::ui::PopupMenu& m = *pmMember_;
    item(m, "pmNewCard", "Act_NewCard", 4, nullptr, false);
    item(m, "pmReplaceCard", "Act_ReplaceCard", 1, "ReplaceCard", false);
    item(m, "pmLossCard", "Act_LossCard", 1, "LossCard", false);
    item(m, "pmCancelCard", "Act_CancelCard", 2, nullptr, false);
    plain(m, "pmBindMain", "绑定主卡", true, [this] { RunReported([this] { BindMainCard(); }); });
    plain(m, "pmUnbindMain", "解除主卡绑定", false, [this] { RunReported([this] { ReleaseMainCard(); }); });
    item(m, "pmRecharge", "Act_Recharge", 1, "Recharge", true);
    item(m, "pmExitRec", "Act_ExitRec", 3, nullptr, false);
    item(m, "pmChPassCard", "Act_ChPassCard", 1, "ChPassWord", false);
    item(m, "pmPrepayChange", "Act_PrepayChange", 1, "PrePayChange", true);
    item(m, "pmChInfo", "Act_ChInfo", 0, nullptr, true);
    item(m, "pmModifyPatient", "Act_ModifyPatient", 0, nullptr, false);
    plain(m, "pmCallBack", "电话回访", true, [this] { RunReported([this] { CallBack(); }); });
    // Hidden here; FirstShow shows it only when an HTTP command object exists.
    plain(m, "pmPush", "第三方消息推送", false, [this] { RunReported([this] { PushMessage(); }); })->setVisible(false);
    gridItems(m, "pmVBU1", *grdVBU1_);
    m.onPopup = [this](ks::ui::PopupMenu&) { UpdateMemberPopup(); };
    grdVBU1_->setPopupMenu(pmMember_);

    pmCard_ = create<ks::ui::PopupMenu>("pmVCB1");
    // Status code 2 for 启用 and 5 for 失效, applied to the current card row.
    plain(*pmCard_, "pmCardEnable", "启用", false, [this] { ChangeCardStatus(2, "启用"); });
    plain(*pmCard_, "pmCardVoid", "失效", false, [this] { ChangeCardStatus(5, "失效"); });
    pmCard_->onPopup = [this](ks::ui::PopupMenu&) { UpdateCardPopup(); };
    DetailGrid("grdVCB1").setPopupMenu(pmCard_);

    pmBill_ = create<ks::ui::PopupMenu>("pmBill");
    plain(*pmBill_, "pmBillPreview", "预览报表", false, [this] { RunReported([this] { ReprintBill(1); }); });
    plain(*pmBill_, "pmBillDesign", "设计报表", false, [this] { RunReported([this] { ReprintBill(2); }); });
    plain(*pmBill_, "pmBillPrint", "打印报表", false, [this] { RunReported([this] { ReprintBill(0); }); });
    pmBill_->onPopup = [this](ks::ui::PopupMenu&) { UpdateBillPopup(); };
    // One popup serves all four lower grids, and its items act on the page shown, not on the grid
    // that was clicked.
    for (const char* g : {"grdVBL1", "grdVCA1", "grdAttachVBL1", "grdAttachVCA1"})
        DetailGrid(g).setPopupMenu(pmBill_);

    pmAttach_ = create<ks::ui::PopupMenu>("pmAttach");
    ks::ui::PopupMenu& a = *pmAttach_;
    plain(a, "pmAttachPrint", "打印报表", false, [this] { RunReported([this] { ReprintAttached(0); }); });
    plain(a, "pmAttachPreview", "预览报表", false, [this] { RunReported([this] { ReprintAttached(1); }); });
    plain(a, "pmAttachDesign", "设计报表", false, [this] { RunReported([this] { ReprintAttached(2); }); });
    gridItems(a, "pmAttach", DetailGrid("grdAttach"));
    plain(a, "pmAttachRefund", "退费", true,
          [this] { RunReported([this] { ChargeAttachedCard(0); }); });
    item(a, "pmAttachAfterPay", "Act_AfterPay", 0, nullptr, false);
    // Printing needs an attached row; the refund and after-pay items are left to their own
    // handlers and action.
    a.onPopup = [this](ks::ui::PopupMenu&) {
        const bool any = cdsAttach_.active() && !cdsAttach_.isEmpty();
        for (const char* n : {"pmAttachPrint", "pmAttachPreview", "pmAttachDesign"})
            find<ks::ui::BarItem>(n).setEnabled(any);
    };
    DetailGrid("grdAttach").setPopupMenu(pmAttach_);
}

ks::ui::DataGrid& Tfrm_KSMem_Main::DetailGrid(const std::string& name) const {
    return find<ks::ui::DataGrid>(name);
}

// ---- binding and first show ---------------------------------------------------

void Tfrm_KSMem_Main::CommandChanged() {
    TCForm::CommandChanged();  // the command right; actions without their privilege hide
    TKsPrivileges& p = RequirePrivileges();
    // These privileges are cached on the form. OpenEditor reads the two password flags, and
    // SetTargetForItem and UpdateMemberPopup read the popup flags.
    reChgChkPass_ = p.HasPrivilege("Act_ReChgChkPass", true);
    backChkPass_ = p.HasPrivilege("Act_BackChkPass", true);
    cancelCardPop_ = p.HasPrivilege("Act_CancelCardPop", true);
    exitRecPop_ = p.HasPrivilege("Act_ExitRecPop", true);
    rechargeCardPop_ = p.HasPrivilege("Act_RechargeCardPop", true);
    chPassCardPop_ = p.HasPrivilege("Act_ChPassCardPop", true);
    reValidMdPad_ = p.HasPrivilege("Act_ReValidMdPad");
    TMemberModuleFlags& flags = MemberModuleFlags();
    flags.NegativeRecharge = p.HasPrivilege("Act_ExitRec", true);
    // Marks the negative-recharge flag as set from privileges.
    flags.NegativeRechargeDecided = true;
    flags.DisableGiftAmount = p.HasPrivilege("Act_DisableGiftAmount", true);
    flags.DisableIntegralAmount = p.HasPrivilege("Act_DisableIntegralAmount", true);
    flags.IssueHidesGift = p.HasPrivilege("Act_MemDisGiftAmount", true);
    flags.IssueHidesPoints = p.HasPrivilege("Act_MemDisIntegerAmount", true);
    find<ks::ui::Action>("Act_AfterPay")
        .setVisible(p.HasPrivilege("Act_AfterPay", true));
}

void Tfrm_KSMem_Main::FirstShow() {
    TCForm::FirstShow();
    // The settings are loaded before the filter is reset and applied, so ApplyFilter and
    // LoadMembers work with a ready cache.
    MemberSettings();  // the settings cache, loaded once per module life
    filter_.Reset(WorkstationNow());
    // ApplyFilter must run before LoadMembers because the list query appends where_.
    ApplyFilter();
    TCoreDM& dm = SettingsDM();
    dm.LoadScript(cdsSAA1_, 6462);
    std::vector<ks::ui::ListItem> types;
    for (cdsSAA1_.first(); !cdsSAA1_.eof(); cdsSAA1_.next())
        types.push_back({cdsSAA1_.fieldValue("SAA01"), cdsSAA1_.fieldValue("SAA04").asString()});
    grdVBU1_->column("col_VBU08").setValueCaptions(std::move(types));
    // These columns stay in the grid but start hidden; ACK01 is hidden yet still receives captions
    // below.
    for (const char* c : {"col_VAA01", "col_VAA02", "col_VAA04", "col_VAA12A", "col_ACK01", "col_VAA14",
                          "col_VAA15", "col_ABQ02", "col_VAA34"})
        grdVBU1_->column(c).setVisible(false);
    // Each lookup query's first column is the code and its second the caption shown for it.
    for (auto [column, sql] : {std::pair{"col_ABW01", "SELECT ABW01, ABW02 FROM ABW1"},
                               {"col_ACK01", "SELECT ACK01, ACK02 FROM ACK1"}}) {
        ks::MemTable names("Names");
        dm.LoadSQL(names, sql);
        std::vector<ks::ui::ListItem> items;
        for (names.first(); !names.eof(); names.next())
            items.push_back({names.field(0).value(), names.field(1).asString()});
        grdVBU1_->column(column).setValueCaptions(std::move(items));
    }
    RunReported([this] { LoadMembers(); });

    TKsApplication& app = KsApp();
    // Parameter 95 of system and program 9999 equal to "1" shows the new-card popup item and
    // attaches the card popup. Otherwise the card grid has no popup at all.
    cardMenu_ = app.ReadParameter(9999, 9999, 95, 0) == "1";
    attachHost_ = app.ReadParameter(kMemberParamSystem, kMemberParamProgram, 33, 0);
    partialDeposit_ = app.ReadParameter(kMemberParamSystem, kMemberParamProgram, 34, 0) == "1";
    depositCheck_ = MemberSettings().ReturnDeposit == 1;
    find<ks::ui::BarItem>("pmNewCard").setVisible(cardMenu_);
    DetailGrid("grdVCB1").setPopupMenu(cardMenu_ ? pmCard_ : nullptr);
    // With no parameter 33 the attach-card action is disabled.
    if (attachHost_.empty()) find<ks::ui::Action>("Act_AttachCard").setEnabled(false);
    find<ks::ui::BarItem>("pmPush").setVisible(GetHttpCmd() != nullptr);
}

// ---- loading -------------------------------------------------------------------

void Tfrm_KSMem_Main::ApplyFilter() {
    // Rebuilds the WHERE text from the current filter; the list is reloaded by a later LoadMembers
    // call.
    where_ = BuildMemberListWhere(filter_);
    LoadGridSettings(*grdVBU1_);
}

// A refresh of target_'s row, whatever its table, takes precedence; it rereads that row with
// script 6445 and WHERE VBU01=id. Next comes a search text (script 6466), then the filtered list
// (RowLimit plus where_) when account is 0, and finally the single swiped account. A target row no
// longer found in the database stays unchanged.
void Tfrm_KSMem_Main::LoadMembers(const std::string& searchText, long long account) {
    TCoreDM& dm = SettingsDM();
    TKsApplication& app = KsApp();
    {
        // The wait text, raised flag and held updates all end with this block, before the grid is
        // expanded and the scroll event fires.
        TWaitShown wait(kLoadingText);
        TFlagRaised held(loading_);
        THeldUpdates repaint(cdsVBU1_);
        if (target_ && target_->active() && !target_->isEmpty()) {
            const long long id = target_->fieldValue("VBU01").asInt();
            ks::MemTable row("Cds_Row");
            dm.LoadSQL(row, app.FormatScript(6445, {ks::Value(1)}) + " WHERE VBU01=" + std::to_string(id));
            if (!row.isEmpty()) {
                target_->edit();
                for (std::size_t i = 0; i < row.fieldCount(); ++i) {
                    ks::Field* f = target_->findField(row.field(i).name());
                    // Only fields the target table has and may write are copied, so computed or
                    // read-only columns keep their values.
                    if (f && !f->readOnly()) f->setValue(row.field(i).value());
                }
                target_->post();
            }
        } else if (!searchText.empty()) {
            // The search text is quoted for SQL before being put into the script.
            dm.LoadSQL(cdsVBU1_, app.FormatScript(6466, {ks::Value(ks::quoteSql(searchText))}));
        } else if (account == 0) {
            dm.LoadSQL(cdsVBU1_, app.FormatScript(6445, {ks::Value(filter_.RowLimit)}) + where_);
        } else {
            // For example, a swiped "123" gives the query for script 6445 with 1 and " WHERE
            // VBU01=123".
            dm.LoadSQL(cdsVBU1_, app.FormatScript(6445, {ks::Value(1)}) + " WHERE VBU01=" + std::to_string(account));
        }
    }
    grdVBU1_->expandAll();
    // Scroll reactions are back: the one scroll event of the load.
    if (cdsVBU1_.afterScroll) cdsVBU1_.afterScroll(cdsVBU1_);
}

void Tfrm_KSMem_Main::LoadDetails() {
    const bool any = cdsVBU1_.active() && !cdsVBU1_.isEmpty();
    btnFind_->setEnabled(any);
    // 解除主卡绑定 is enabled only for a member whose VBU01A is above 0.
    find<ks::ui::BarItem>("pmUnbindMain")
        .setEnabled(any && cdsVBU1_.fieldValue("VBU01A").asInt() > 0);
    // The detail tables are emptied first, so an empty list leaves no stale details from the
    // previous member.
    for (ks::MemTable* t : {&cdsVCB1_, &cdsVBL1_, &cdsVCA1_, &cdsVBU01B_})
        if (t->active()) t->emptyTable();
    if (!any) return;
    const ks::Value account(cdsVBU1_.fieldValue("VBU01").asInt());
    TCoreDM& dm = SettingsDM();
    TWaitShown wait(kDetailText);
    // Bills, consumption and relations all take the account id as their only argument; the cards
    // below take an extra 0.
    for (auto [table, script] : {std::pair{&cdsVBL1_, 6446}, {&cdsVCA1_, 6460}, {&cdsVBU01B_, 6464}}) {
        THeldUpdates held(*table);
        dm.LoadScript(*table, script, {account});
    }
    {
        THeldUpdates held(cdsVCB1_);
        dm.LoadScript(cdsVCB1_, 6448, {account, ks::Value(0)});
    }
    DetailGrid("grdVBU01B").expandAll();
    {
        // loading_ is raised while the attached cards refill, so their scroll handler does not
        // run. The attached details are then loaded once, explicitly.
        TFlagRaised held(loading_);
        THeldUpdates repaint(cdsAttach_);
        dm.LoadScript(cdsAttach_, 6479, {account});
    }
    LoadAttachedDetails();
    UpdateCardPopup();
    LoadGridSettings(DetailGrid("grdAttach"));
}

void Tfrm_KSMem_Main::LoadAttachedDetails() {
    const bool any = cdsAttach_.active() && !cdsAttach_.isEmpty();
    // 补交 is enabled only for an attached row whose VBU07 is 3.
    find<ks::ui::Action>("Act_AfterPay")
        .setEnabled(any && cdsAttach_.fieldValue("VBU07").asInt() == 3);
    for (ks::MemTable* t : {&cdsAttachVBL1_, &cdsAttachVCA1_})
        if (t->active()) t->emptyTable();
    if (!any) return;
    const ks::Value account(cdsAttach_.fieldValue("VBU01").asInt());
    TWaitShown wait(kDetailText);
    // Attached bills use the same script 6446 as the main bills, while attached consumption uses
    // 6486.
    for (auto [table, script] : {std::pair{&cdsAttachVBL1_, 6446}, {&cdsAttachVCA1_, 6486}}) {
        THeldUpdates held(*table);
        SettingsDM().LoadScript(*table, script, {account});
    }
}

// ---- the filter, quick search, card swipe, find ---------------------------------

void Tfrm_KSMem_Main::EditFilter() {
    // A cancelled dialog leaves the filter, where_ and the list as they were.
    if (!Tfrm_KSRate_Card_Find::Execute(filter_)) return;
    ApplyFilter();
    LoadMembers();
}

void Tfrm_KSMem_Main::QuickSearch() {
    // Clearing target_ makes LoadMembers take the search branch; an empty search text falls
    // through to the filtered list.
    target_ = nullptr;
    LoadMembers(edtSearch_->text());
}

void Tfrm_KSMem_Main::ReadCard() {
    std::string text;
    // A cancelled swipe changes nothing.
    if (!SwipeCard(true, -1, true, text)) return;
    long long account = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), account);
    // Text that is not a whole integer becomes account 0, which loads the filtered list rather
    // than one account.
    if (ec != std::errc() || end != text.data() + text.size()) account = 0;
    target_ = nullptr;
    LoadMembers({}, account);
}

void Tfrm_KSMem_Main::Find() {
    if (!cdsVBU1_.active() || cdsVBU1_.isEmpty()) return;
    ShowFind(*grdVBU1_, caption());
}

// ---- operation target and popups ---------------------------------------------------

bool Tfrm_KSMem_Main::HasMember() { return cdsVBU1_.active() && !cdsVBU1_.isEmpty(); }

// Points target_ at the list so that LoadMembers refreshes only the current member row in place.
void Tfrm_KSMem_Main::ReloadMemberRow() {
    target_ = &cdsVBU1_;
    LoadMembers();
}

// Answers -1 without a member, otherwise the list row's VBU21.
int Tfrm_KSMem_Main::CurrentStatus() {
    if (!cdsVBU1_.active() || cdsVBU1_.isEmpty()) return -1;
    return static_cast<int>(cdsVBU1_.fieldValue("VBU21").asInt());
}

// For example, a 充值 item (tag 1, hint "Recharge") clears target_ when the operator has
// rechargeCardPop_, leaving the editor without a row; otherwise it targets the list. Tag 3 targets
// the list unless exitRecPop_ is held and the status is not 2.
void Tfrm_KSMem_Main::SetTargetForItem(const ks::ui::BarItem& item) {
    ks::MemTable* list = &cdsVBU1_;
    switch (item.tag()) {
    case 1: {
        const std::string hint = item.hint();
        if (hint == "ReplaceCard" || hint == "LossCard" || hint == "PrePayChange")
            target_ = list;
        else if (hint == "ChPassWord")
            target_ = chPassCardPop_ ? nullptr : list;
        else if (hint == "Recharge")
            target_ = rechargeCardPop_ ? nullptr : list;
        break;
    }
    case 2: target_ = cancelCardPop_ ? nullptr : list; break;
    case 3: target_ = (!exitRecPop_ || CurrentStatus() == 2) ? list : nullptr; break;
    case 4: target_ = list; break;
    default: target_ = nullptr; break;
    }
}

// With status 1 everything is enabled. Status 2 allows replace, and a password change only with
// reValidMdPad_. Refund is always enabled, and the call-back needs any member (status -1 disables
// it).
void Tfrm_KSMem_Main::UpdateMemberPopup() {
    const int s = CurrentStatus();
    auto enable = [this](const char* name, bool on) {
        find<ks::ui::BarItem>(name).setEnabled(on);
    };
    enable("pmReplaceCard", s == 1 || s == 2);
    for (const char* n : {"pmLossCard", "pmCancelCard", "pmRecharge", "pmNewCard"}) enable(n, s == 1);
    enable("pmChPassCard", s == 1 || (s == 2 && reValidMdPad_));
    enable("pmExitRec", true);
    enable("pmCallBack", s >= 0);
}

void Tfrm_KSMem_Main::UpdateBillPopup() {
    const int page = pgcLower_->activePageIndex();
    ks::MemTable* tables[] = {&cdsVBL1_, &cdsVCA1_, &cdsAttachVBL1_, nullptr};
    // Page 3 maps to no table, so the reprint items are disabled on the attached consumption page,
    // where ReprintBill would throw.
    ks::MemTable* t = page >= 0 && page < 4 ? tables[page] : nullptr;
    const bool on = t && t->active() && !t->isEmpty();
    for (const char* n : {"pmBillPreview", "pmBillDesign", "pmBillPrint"})
        find<ks::ui::BarItem>(n).setEnabled(on);
}

void Tfrm_KSMem_Main::UpdateCardPopup() {
    const bool any = cdsVCB1_.active() && !cdsVCB1_.isEmpty();
    const long long s = any ? cdsVCB1_.fieldValue("VCB12").asInt() : -1;
    // 启用 applies to cards with status 5 or 3, and 失效 to any card not already 5.
    find<ks::ui::BarItem>("pmCardEnable").setEnabled(any && (s == 5 || s == 3));
    find<ks::ui::BarItem>("pmCardVoid").setEnabled(any && s != 5);
}

// ---- operations -----------------------------------------------------------------------

void Tfrm_KSMem_Main::OpenEditor(int mode, bool checkPassword, bool recharge) {
    RunReported([&] {
        // The call carries the current target_, so an editor opened without a target works without
        // a list row.
        TAccountEditorCall call{target_, mode, checkPassword, recharge, &filter_};
        // Without an opener the editor's form class is shown directly and counts as not done, so
        // the list is not reloaded.
        const bool done = EditorOpener() ? EditorOpener()(call) : (ShowFormClass("Tfrm_KSRate_VBU1_Edit"), false);
        // Reloading with target_ set refreshes only the edited row, not the whole list.
        if (done && target_) LoadMembers();
    });
}

}  // namespace ksc
