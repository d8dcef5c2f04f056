/*
 * The member account editor form: the constructor builds the toolbar and both property grids,
 * Created reads the member module's parameters and sets up insurance, user interface settings,
 * password rows, deposit and customer display, Prepare (run once) applies the mode, loads the
 * account and the new card and at issue prefills the patient, and FirstShow reads the remaining
 * parameters and starts the focus timer. The account row cdsVBU1_ is the shared state: LoadAccount
 * fills it or appends a new row, and the personal-data operations reach it and the rows through
 * the port methods at the end. Confirm and ValidateOK both end in ConfirmOperation.
 */
#include "module/member/vbu1_edit.h"

#include <bitset>
#include <cstdio>
#include <optional>

#include "base/error.h"
#include "base/sql_text.h"
#include "module/data/core_dm.h"
#include "module/devices/common_led.h"
#include "module/devices/common_pos.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/frame/privileges.h"
#include "module/frame/procedure_run.h"
#include "module/insurance/kssi_adapter.h"
#include "module/insurance/kssi_dataset.h"
#include "module/member/account_editor_open.h"
#include "module/member/account_editor_state.h"
#include "module/member/account_password.h"
#include "module/member/mem_main.h"
#include "module/member/new_card.h"
#include "module/member/personal_data.h"
#include "module/rules/define_interface.h"
#include "module/rules/member_settings.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/pages.h"
#include "ui/property_grid.h"
#include "ui/timer.h"

namespace ksc {

namespace rows = editor_rows;

namespace {

// Interval of the focus timer; the timer disables itself on firing, so each enabling in FirstShow
// focuses the mode's first row once.
constexpr int kFocusDelay = 300;  // ms after creation
constexpr int kDisplayCaller = 1;  // the registration view

// Reads one item of the member module's parameters; Flag counts only the exact text "1" as on, so
// "", "0" or " 1" are all off.
std::string Param(int item) { return KsApp().ReadParameter(kMemberParamSystem, kMemberParamProgram, item, 0); }
bool Flag(int item) { return Param(item) == "1"; }

ks::Currency MoneyOf(const std::string& text) {
    ks::Currency c;
    return ks::Currency::tryParse(ks::trim(text), c) ? c : ks::Currency();
}

// Compares the mode's integer value with each listed number, e.g. In(mode_, {3, 6}) is true in
// modes 3 and 6 only.
bool In(EditorMode mode, std::initializer_list<int> modes) {
    for (int m : modes)
        if (static_cast<int>(mode) == m) return true;
    return false;
}

// The workstation's name as the host library gives it.
std::string WorkstationName() {
    // A missing library or a failed call gives an empty name, and the workstation query then runs
    // with a quoted empty name.
    ks::IKSLibrary2* library = KsApp().Library();
    if (!library) return {};
    ks::KsString text;
    if (ks::failed(library->GetHostName(text.put()))) return {};
    return FromHost(text);
}

// Privilege check 1 gates the privilege lookups: while it answers 0, negative recharge stays
// undecided and the interface button is hidden.
bool ModuleCheckAnswers() { return RequirePrivileges().CheckPrivilege(1) != 0; }

}  // namespace

// Rows are built before LinkAmounts and WireOperations because Row throws for a row that does not
// exist yet.
Tfrm_KSRate_VBU1_Edit::Tfrm_KSRate_VBU1_Edit(EditorMode mode) : TDForm("frm_KSRate_VBU1_Edit"), mode_(mode) {
    setBorderStyle(ks::ui::BorderStyle::Sizeable);
    setPosition(ks::ui::FormPosition::MainFormCenter);
    setKeyPreview(true);
    setClientSize(kClientWidth, kClientHeight);
    BuildToolBar();
    BuildAccountRows();
    BuildRightRows();
    BuildIntroducerGrid();
    // Leaving the basic amount shows it on the customer display.
    rightGrid_->onFocusedRowChanged = [this](ks::ui::PropertyGrid&, ks::ui::EditorRow* previous) {
        // previous is null when the grid gets its first focused row; a failing display call is
        // reported and does not leave the grid's event.
        if (previous && previous->name() == rows::kBasicAmount) RunReported([this] { SendDisplay(103, 2, 0); });
    };
    LinkAmounts();
    WireOperations();
    keys_ = create<ks::ui::Label>("lblKeys");
    keys_->setCaption(kKeysText);
    focusTimer_ = create<ks::ui::Timer>("tmrFocus");
    focusTimer_->setEnabled(false);
    focusTimer_->setInterval(kFocusDelay);
    focusTimer_->onTimer = [this](ks::ui::Timer& t) {
        t.setEnabled(false);
        FocusFirstRow();
    };
    Layout();
}

// Both grids are unbound from their tables before the form's members are destroyed.
Tfrm_KSRate_VBU1_Edit::~Tfrm_KSRate_VBU1_Edit() {
    cgVBU1_->setTable(nullptr);
    introducers_->setTable(nullptr);
}

// Created fills DefaultDeposit; value() throws std::bad_optional_access if it is read before that.
const ks::Currency& Tfrm_KSRate_VBU1_Edit::DefaultDeposit() const { return AccountEditorState().DefaultDeposit.value(); }

// Searches the account grid first, then the right grid, ignoring case and skipping category rows;
// the first match wins, and null means no row of that name.
ks::ui::EditorRow* Tfrm_KSRate_VBU1_Edit::FindRow(std::string_view name) const {
    for (const ks::ui::PropertyGrid* g : {cgVBU1_, rightGrid_})
        for (ks::ui::GridRow* r : g->allRows())
            if (!r->isCategory() && ks::equalsIgnoreCase(r->name(), name)) return static_cast<ks::ui::EditorRow*>(r);
    return nullptr;
}

// Every step that names a missing row through Row stops here with the row's name in the message.
ks::ui::EditorRow& Tfrm_KSRate_VBU1_Edit::Row(std::string_view name) const {
    ks::ui::EditorRow* r = FindRow(name);
    if (!r) throw ks::Error("会员发卡界面没有行[" + std::string(name) + "].");
    return *r;
}

// ---- creation -------------------------------------------------------------------------

void Tfrm_KSRate_VBU1_Edit::Created() {
    TDForm::Created();
    TKsApplication& app = KsApp();
    // Parameter 29 on hides the bank button below even when a terminal is active.
    terminalOnRecharge_ = Flag(29);
    // Parameter 27 is the credit limit written into BEP06B of every new account row.
    defaultCreditLimit_ = MoneyOf(Param(27));

    // Insurance: the section and its button only with insurance cards switched on.
    insuranceEditable_ = Flag(28);
    insuranceCardOn_ = Flag(23);
    cgVBU1_->anyRow("cg_VBU1CategoryRow2").setVisible(insuranceCardOn_);
    find<ks::ui::BarItem>("btn_InsureCard").setVisible(insuranceCardOn_);
    Row(rows::kInsuranceNo).setReadOnly(!insuranceEditable_);
    // The institution list is filled only when insurance cards are on, the adapter exists and it
    // knows at least one insurance; otherwise insuranceAvailable_ stays as it was.
    if (insuranceCardOn_ && KSSIAdapterExists() && KSSIAdapter().InsuranceCount() > 0) {
        insuranceAvailable_ = true;
        insuranceRecord_ = std::make_unique<TIAR1Helper>();
        CoreDM->LoadScript(kbmIAA1_, kInstitutionScript, {});
        std::vector<ks::ui::ListItem> items;
        for (kbmIAA1_.first(); !kbmIAA1_.eof(); kbmIAA1_.next())
            items.push_back({kbmIAA1_.fieldValue("IAA01"), kbmIAA1_.fieldValue("IAA03").asString()});
        Row(rows::kInstitution).setItems(std::move(items));
    }

    for (const char* hidden : {"col_BEP06B", "col_VAA16", "col_VAA40", "col_VAA41", "col_VAA44"})
        Row(hidden).setVisible(false);

    // The user's settings of the account grid may show those rows again.
    interface_ = std::make_unique<TDefineInterface>(kInterfaceProduct, cgVBU1_, 0, kInterfaceProgram);
    interface_->LoadFieldList(kFieldListScript);
    interface_->SetSwitches(kInterfaceSwitches);
    interface_->LoadSettings();
    interface_->Apply();
    // Hidden after Apply, so the user's interface settings can never show col_VBU03.
    Row("col_VBU03").setVisible(false);
    // The patient class is an insurance matter: parameter 28 decides over the settings.
    if (!insuranceEditable_) Row("col_BDP02").setVisible(false);

    payStyleCommands_ = app.ReadParameter(100, 103010, 312, 0);

    // The customer display is used when bit 8 of the workstation's AppMode is set.
    ks::MemTable view("Cds_505");
    CoreDM->LoadScript(view, kWorkstationScript,
                       {ks::Value(ks::quoteSql(WorkstationName())), ks::Value(ks::quoteSql("RegistrationView"))});
    if (view.active() && !view.isEmpty()) {
        view.first();
        const ks::Value appMode = view.fieldValue("AppMode");
        // bitset<10>::to_string puts bit 9 first, so index 1 is bit 8: AppMode 256 gives
        // "0100000000" and turns the display on; null counts as 0, and only the low ten bits are
        // kept.
        const std::string bits = std::bitset<10>(appMode.isNull() ? 0 : appMode.asInt()).to_string();
        useCustomerDisplay_ = bits[1] == '1';
    }

    // Stays 0 until LoadAccount finds an account.
    accountId_ = 0;
    const TMemberSettings& settings = MemberSettings();
    rightGrid_->anyRow("Cancel_Cate").setVisible(false);
    setCaption(std::string("会员") + EditorModeName(mode_));
    saved_ = finished_ = false;

    for (const char* name : {rows::kOldPassword, rows::kNewPassword, rows::kConfirmPassword}) {
        ks::ui::EditorRow& r = Row(name);
        // A required password of a set length limits the three rows to that length; without it
        // they take up to 12 characters.
        if (settings.PasswordRequired && settings.PasswordLength > 0) {
            r.setMaxLength(settings.PasswordLength);
            r.setNullText("请输入密码");
            r.setNullTextColor(ks::ui::color::Red);
        } else {
            r.setMaxLength(12);
        }
    }
    // NoModify 1 fixes the deposit at its default.
    Row(rows::kDeposit).setReadOnly(settings.NoModify == 1);

    TMemberModuleFlags& flags = MemberModuleFlags();
    // The decision is kept in the module's shared flags: the first editor whose privilege check
    // answers decides negative recharge for all later ones.
    if (!flags.NegativeRechargeDecided && ModuleCheckAnswers()) {
        flags.NegativeRecharge = RequirePrivileges().HasPrivilege("Act_ExitRec", true);
        flags.NegativeRechargeDecided = true;
    }

    TAccountEditorState& state = AccountEditorState();
    // The default deposit (parameter 1/1/41) is read once into the shared state; later editors
    // reuse the cached amount.
    if (!state.DefaultDeposit) state.DefaultDeposit = MoneyOf(app.ReadParameter(1, 1, 41, 0));
    Row(rows::kDeposit).setValue(ks::Value(*state.DefaultDeposit));
    Row(rows::kPayAmount).setValue(ks::Value(*state.DefaultDeposit));

    Row(rows::kNewCardId).setVisible(false);
    Row("col_SearchCard").setVisible(false);

    if (useCustomerDisplay_) {
        // OnLine is called only when CommonLEDExists answered true before the CommonLED call.
        const bool existed = CommonLEDExists();
        TCommonLED& led = CommonLED(kDisplayCaller);
        if (existed) led.OnLine();
    }
    const bool terminal = CommonPOS().Active();
    // The bank button needs the recharge section shown, an active terminal and parameter 29 off.
    find<ks::ui::BarItem>("btn_Bank").setVisible(rightGrid_->anyRow(rows::kRechargeSection).visible() && terminal &&
                                                 !terminalOnRecharge_);
}

// ---- the show operation's preparation -----------------------------------------------

void Tfrm_KSRate_VBU1_Edit::Prepare(const TAccountEditorArgs& args) {
    // Only the first call prepares; a later ReceiveParams or show call returns here without
    // changes.
    if (prepared_) return;
    prepared_ = true;
    recharge_ = args.Recharge;
    request_ = args.Request;
    cardId_ = args.CardId;

    // The introducer grid and its list are used only in modes 0, 4 and 6.
    introducerMargin_ = In(mode_, {0, 4, 6});
    introducers_->setVisible(introducerMargin_);
    if (introducerMargin_) CoreDM->LoadScript(cdsSAK1_, kIntroducerScript);
    find<ks::ui::BarItem>("BtnResetPass").setVisible(mode_ == EditorMode::Password);
    ApplyPrivilegeRows();
    Row(rows::kNewCardInner).setVisible(false);
    FillCodeLists();
    LoadMemberTypes();
    // Both flags are read before LoadAccount, which uses allowPatientEdit_ for the personal rows
    // and defaultToDifference_ through BuildPendingRows.
    defaultToDifference_ = Flag(37);
    allowPatientEdit_ = Flag(31);

    // ApplyMode runs before LoadAccount, so a found account's personal-row setting replaces the
    // one ApplyMode made.
    ApplyMode();
    LoadAccount(args.AccountId);
    ksc::LoadNewCard(*this, args.CardId);

    // Without recharge the introducers and the recharge section are hidden whatever the mode
    // showed.
    if (!recharge_) {
        introducers_->setVisible(false);
        rightGrid_->anyRow(rows::kRechargeSection).setVisible(false);
    }
    // The search row is offered only when no account id was passed.
    Row(rows::kSearch).setVisible(args.AccountId == 0);
    // Sized after every visibility above is settled, since SizeForm counts shown rows.
    SizeForm();

    if (mode_ == EditorMode::Issue) {
        // Without a prefilled patient, the personal rows are editable when no patient is linked or
        // AllowPatientEdit is on.
        if (!PrefillPatient(*this, args.PatientId, args.SecondArg))
            SetPersonalRowsEditable(patientId_ == 0 || allowPatientEdit_);
        // Card reader data takes precedence over the request text; the account number is filled
        // after either.
        if (args.Reader) TakeHolderData(*this, *args.Reader);
        else if (!args.Request.empty()) TakeHolderText(*this, args.Request);
        FillAccountNumber(*this);
    }
}

// Only Recharge and Issue hide gift and points rows, each by its own pair of flags.
void Tfrm_KSRate_VBU1_Edit::ApplyPrivilegeRows() {
    const TMemberModuleFlags& flags = MemberModuleFlags();
    if (mode_ == EditorMode::Recharge) {
        if (flags.DisableGiftAmount) Row(rows::kGiftAmount).setVisible(false);
        if (flags.DisableIntegralAmount) Row(rows::kPointsAmount).setVisible(false);
    } else if (mode_ == EditorMode::Issue) {
        if (flags.IssueHidesGift) Row(rows::kGiftAmount).setVisible(false);
        if (flags.IssueHidesPoints) Row(rows::kPointsAmount).setVisible(false);
    }
}

// Each combo is filled from its code table, and the row marked ISDEF goes into the def member that
// NewAccountRow writes into new rows; the patient class uses BDP02 as both value and text.
void Tfrm_KSRate_VBU1_Edit::FillCodeLists() {
    struct List {
        const char* row;
        const char* table;
        const char* value;
        const char* text;
        std::string* def;
    } lists[] = {{"col_ABW01", "ABW1", "ABW01", "ABW02", &defSex_},
                 {"col_AAU01", "AAU1", "AAU01", "AAU02", &defAgeUnit_},
                 {"col_ACK01", "ACK1", "ACK01", "ACK02", &defMarriage_},
                 {"col_BDP02", "BDP1", "BDP02", "BDP02", &defPatientClass_}};
    for (const List& l : lists) {
        ks::ui::EditorRow& r = Row(l.row);
        ks::ui::EditorProperties e = r.editor();
        CoreDM->FillImageCombo(&e, l.table, l.value, l.text, "ISDEF", *l.def);
        r.setEditor(e);
    }
}

// A failed load is shown to the person and the member type row keeps no items; the editor stays
// usable.
void Tfrm_KSRate_VBU1_Edit::LoadMemberTypes() {
    try {
        CoreDM->LoadScript(cdsSAA1_, kMemberTypeScript, {});
        std::vector<ks::ui::ListItem> items;
        for (cdsSAA1_.first(); !cdsSAA1_.eof(); cdsSAA1_.next())
            items.push_back({cdsSAA1_.fieldValue("SAA01"), cdsSAA1_.fieldValue("SAA04").asString()});
        Row(rows::kMemberType).setItems(std::move(items));
    } catch (const std::exception& e) {
        MsgBox(std::string(kTypesFailedText) + e.what(), "提示", kMbIconError);
    }
}

// Per mode number: old card in 1 to 3, new card in 0 and 1, recharge in 0, 1, 3, 4 and 6, the
// cancel section only in Return, deposit and pay in 0 and 3, the old password everywhere but
// Issue, new and confirm passwords in 0 and 5.
void Tfrm_KSRate_VBU1_Edit::ApplyMode() {
    const int m = static_cast<int>(mode_);
    const TMemberSettings& settings = MemberSettings();
    ks::ui::EditorRow& search = Row(rows::kSearch);
    if (mode_ == EditorMode::Issue) {
        search.setCaption("检索病人");
        search.setNullText("请输入条件检索病人信息。");
        Row(rows::kBasicAmount).setReadOnly(settings.NoBasicAccount == 1);
    }
    auto section = [this](const char* name, bool on) { rightGrid_->anyRow(name).setVisible(on); };
    section("Form_OldCard", In(mode_, {1, 2, 3}));
    section(rows::kNewCardSection, In(mode_, {0, 1}));
    section(rows::kRechargeSection, In(mode_, {0, 1, 3, 4, 6}));
    section("Cancel_Cate", mode_ == EditorMode::Return);
    const bool withDeposit = In(mode_, {0, 3});
    Row(rows::kDeposit).setVisible(withDeposit);
    Row(rows::kPayAmount).setVisible(withDeposit);
    Row(rows::kOldPassword).setVisible(mode_ != EditorMode::Issue);
    Row(rows::kNewPassword).setVisible(In(mode_, {0, 5}));
    Row(rows::kConfirmPassword).setVisible(In(mode_, {0, 5}));

    // Mode 1: the card fee, when it is charged again, is the recharge section's one amount.
    ks::ui::GridRow& money = rightGrid_->anyRow(rows::kRechargeSection);
    // In Replace the recharge section either becomes the card fee (ReplaceFee into the basic
    // amount) or is hidden with a zero basic amount.
    if (mode_ == EditorMode::Replace) {
        if (settings.ReplaceFeeAgain == 1) {
            money.setCaption("补卡");
            Row(rows::kBasicAmount).setCaption("工本费");
            Row(rows::kBasicAmount).setValue(ks::Value(settings.ReplaceFee));
            Row(rows::kGiftAmount).setVisible(false);
            Row(rows::kPointsAmount).setVisible(false);
            Row(rows::kMemo).setCaption("补卡备注");
        } else {
            Row(rows::kBasicAmount).setValue(ks::Value(ks::Currency()));
            money.setVisible(false);
        }
    } else if (In(mode_, {3, 6})) {
        money.setCaption("退费");
        Row(rows::kMemo).setCaption("退费备注");
    }
    // A hidden recharge section loads no pay methods.
    if (money.visible()) LoadPayMethods();

    SetPersonalRowsEditable(mode_ == EditorMode::Issue);
    // Return mode takes the unlink default from the settings as "1" or "0".
    if (mode_ == EditorMode::Return) Row(rows::kUnlinkPatient).setValue(ks::Value(settings.UnlinkOnReturn ? "1" : "0"));
    setCaption(std::string("会员") + EditorModeName(mode_));
    // Every mode but 5 captions the password section "帐号密码".
    if (m != 5) rightGrid_->anyRow(rows::kPasswordSection).setCaption("帐号密码");
}

void Tfrm_KSRate_VBU1_Edit::LoadPayMethods() {
    // Replace uses script 6473, modes 3 and 6 use 6503 and all others 4203, each with the argument
    // '05'.
    const int script = mode_ == EditorMode::Replace ? 6473 : In(mode_, {3, 6}) ? 6503 : 4203;
    CoreDM->LoadScript(cdsBBP1_, script, {ks::Value(ks::quoteSql("05"))});
    std::vector<ks::ui::ListItem> items;
    ks::Value chosen;
    for (cdsBBP1_.first(); !cdsBBP1_.eof(); cdsBBP1_.next()) {
        items.push_back({cdsBBP1_.fieldValue("BBP01"), cdsBBP1_.fieldValue("BBP02").asString()});
        // The first row with ISDEF "1" is chosen, if the field exists at all; else the first item;
        // with no items the value stays null and the null text tells the person no pay method is
        // set.
        if (chosen.isNull() && cdsBBP1_.findField("ISDEF") && cdsBBP1_.fieldValue("ISDEF").asString() == "1")
            chosen = cdsBBP1_.fieldValue("BBP01");
    }
    if (chosen.isNull() && !items.empty()) chosen = items.front().value;
    ks::ui::EditorRow& method = Row(rows::kPayMethod);
    method.setNullText(items.empty() ? "您没有设置会员充值支付方式" : "");
    method.setItems(std::move(items));
    method.setValue(chosen);
}

// The same five rows make up the personal data in every mode.
void Tfrm_KSRate_VBU1_Edit::SetPersonalRowsEditable(bool on) {
    for (const char* name : {rows::kName, "col_ABW01", "cg_VBU1DBEditorRow9", "col_VAA10", "col_AAU01"})
        Row(name).setReadOnly(!on);
}

// ---- the account ------------------------------------------------------------------------

void Tfrm_KSRate_VBU1_Edit::LoadAccount(int accountId) {
    // An empty result appends a new row with accountId_ 0 and returns before patient, introducer,
    // refund, old card and pending steps.
    CoreDM->LoadScript(cdsVBU1_, kAccountScript, {ks::Value(static_cast<long long>(accountId))});
    accountId_ = accountId;
    SendDisplay(1, 0, 0);
    ks::ui::EditorRow& introducer = Row("cg_VBU1DBEditorRow10");
    // The introducer row is shown only when the script returns VBU01BEx.
    const bool withIntroducer = cdsVBU1_.findField("VBU01BEx") != nullptr;
    introducer.setVisible(withIntroducer);
    if (cdsVBU1_.isEmpty()) {
        accountId_ = 0;
        NewAccountRow();
        return;
    }
    cdsVBU1_.first();
    const ks::Value patient = cdsVBU1_.fieldValue("VAA01");
    // A null VAA01 means no linked patient (0).
    patientId_ = patient.isNull() ? 0 : static_cast<int>(patient.asInt());
    // The found row is put in edit state so the personal-data operations can write into it.
    cdsVBU1_.edit();
    SetPersonalRowsEditable(mode_ == EditorMode::Issue && allowPatientEdit_);
    // The introducer's name comes from loading the same account script with the introducer's id
    // and copying its VAA05 into VBU01BEx.
    if (withIntroducer && cdsVBU1_.findField("VBU01B")) {
        const ks::Value by = cdsVBU1_.fieldValue("VBU01B");
        if (!by.isNull() && by.asInt() > 0) {
            ks::MemTable other("Cds_Introducer");
            CoreDM->LoadScript(other, kAccountScript, {by});
            if (other.active() && !other.isEmpty()) {
                other.first();
                cdsVBU1_.fieldByName("VBU01BEx").setValue(other.fieldValue("VAA05"));
            }
        }
    }
    if (In(mode_, {3, 6})) PresetRefundAmounts();
    const ks::Value card = cdsVBU1_.fieldValue("VCB01");
    // Only a positive VCB01 loads the old card rows.
    if (!card.isNull() && card.asInt() > 0) LoadOldCard(static_cast<int>(card.asInt()));
    BuildPendingRows();
}

// ShowPending 0 or less leaves the pending section untouched; otherwise it is rebuilt each time
// and shown only for a linked patient.
void Tfrm_KSRate_VBU1_Edit::BuildPendingRows() {
    const int scope = MemberSettings().ShowPending;
    if (scope <= 0) return;
    ks::ui::GridRow& section = rightGrid_->anyRow("CustomList");
    rightGrid_->clearRows(&section);
    section.setVisible(patientId_ > 0);
    pendingAmount_ = ks::Currency();
    ks::MemTable pending("Cds_Pending");
    try {
        CoreDM->LoadScript(pending, kPendingScript, {ks::Value(static_cast<long long>(patientId_)),
                                                     ks::Value(static_cast<long long>(scope))});
    } catch (const std::exception&) {
        // The summary is a help to the cashier: without it the editor works on.
    }
    if (pending.active() && !pending.isEmpty()) {
        pending.first();
        // Every field of the first pending row becomes a read-only row CustomList_<i>; a non-null
        // "金额" becomes pendingAmount_.
        for (std::size_t i = 0; i < pending.fieldCount(); ++i) {
            const ks::Field& f = pending.field(i);
            ks::ui::EditorRow* r = rightGrid_->addRow("CustomList_" + std::to_string(i), f.name(),
                                                      ks::ui::EditorKind::Text, &section);
            r->setValue(f.isNull() ? ks::Value() : ks::Value(f.asString()));
            r->setReadOnly(true);
            if (f.name() == "金额" && !f.isNull()) pendingAmount_ = f.asCurrency();
        }
        const ks::Field* difference = pending.findField("差额");
        // Only in Recharge with parameter 37 on, a positive pending amount and a positive
        // difference: e.g. 金额 300 and 差额 120 put 120 into the basic amount.
        if (mode_ == EditorMode::Recharge && defaultToDifference_ && difference && !difference->isNull() &&
            pendingAmount_ > ks::Currency() && difference->asCurrency() > ks::Currency())
            Row(rows::kBasicAmount).setValue(ks::Value(difference->asCurrency()));
    }
    // No pending row, or a failed load, leaves the single "没有待结账信息" result row.
    if (section.childRows().empty()) {
        ks::ui::EditorRow* r = rightGrid_->addRow("CustomList_Result", "结果", ks::ui::EditorKind::Text, &section);
        r->setValue(ks::Value("没有待结账信息"));
        r->setReadOnly(true);
    }
}

// ---- amounts --------------------------------------------------------------------------

ks::Currency Tfrm_KSRate_VBU1_Edit::Amount(const char* row) const {
    // An empty row counts as zero.
    const ks::Value v = Row(row).value();
    return v.isNull() ? ks::Currency() : v.asCurrency();
}

// With deposit 50 and basic 100 the pay amount becomes 150; typing 200 into pay sets basic 150
// and, with the gift by rule, the gift follows 200.
void Tfrm_KSRate_VBU1_Edit::LinkAmounts() {
    // The amount to pay is the basic amount and the deposit; either one follows
    // when the other two change. With the gift by rule the gift follows the amount.
    Row(rows::kBasicAmount).onChange = [this](ks::ui::EditorRow&) {
        RunReported([this] {
            Row(rows::kPayAmount).setValue(ks::Value(Amount(rows::kBasicAmount) + Amount(rows::kDeposit)));
            if (giftByRule_) Row(rows::kGiftAmount).setValue(ks::Value(RuleGift(Amount(rows::kBasicAmount))));
        });
    };
    Row(rows::kPayAmount).onChange = [this](ks::ui::EditorRow&) {
        RunReported([this] {
            Row(rows::kBasicAmount).setValue(ks::Value(Amount(rows::kPayAmount) - Amount(rows::kDeposit)));
            if (giftByRule_) Row(rows::kGiftAmount).setValue(ks::Value(RuleGift(Amount(rows::kPayAmount))));
        });
    };
    // The deposit handler is not wrapped in RunReported and never touches the gift.
    Row(rows::kDeposit).onChange = [this](ks::ui::EditorRow&) {
        Row(rows::kPayAmount).setValue(ks::Value(Amount(rows::kDeposit) + Amount(rows::kBasicAmount)));
    };
}

// Asks the host query "KS.Auto.GiftAccount" with the account id and the amount at four decimals;
// an inactive or empty answer gives zero, and a Memo field in the answer replaces the memo row as
// well.
ks::Currency Tfrm_KSRate_VBU1_Edit::RuleGift(const ks::Currency& amount) {
    char params[96];
    std::snprintf(params, sizeof params, "VBU01=%d\r\nVBU14=%s", accountId_, amount.format(4).c_str());
    CoreDM->RunHostQuery(&kbmGiftMoney_, "KS.Auto.GiftAccount", true, params);
    if (!kbmGiftMoney_.active() || kbmGiftMoney_.isEmpty()) return {};
    kbmGiftMoney_.first();
    if (const ks::Field* memo = kbmGiftMoney_.findField("Memo"))
        Row(rows::kMemo).setValue(memo->isNull() ? ks::Value() : ks::Value(memo->asString()));
    const ks::Field* gift = kbmGiftMoney_.findField("VBU15");
    return gift && !gift->isNull() ? gift->asCurrency() : ks::Currency();
}

// With balance VBU14 80 the basic amount is preset to 80 and accepts 0 to 80; a balance of 0 fixes
// it at 0. In Return the deposit is VBU16 only with ReturnDeposit 1, and pay is fixed at balance
// plus deposit, e.g. 80 + 20 = 100.
void Tfrm_KSRate_VBU1_Edit::PresetRefundAmounts() {
    auto balance = [this](const char* field) {
        const ks::Value v = cdsVBU1_.findField(field) ? cdsVBU1_.fieldValue(field) : ks::Value();
        return v.isNull() ? ks::Currency() : v.asCurrency();
    };
    // A balance of 0 or less leaves nothing to pay back: its row is 0 and fixed;
    // otherwise the amount may be anything from 0 to the balance.
    auto limit = [](ks::ui::EditorRow& row, ks::Currency most) {
        if (most <= ks::Currency()) {
            row.setValue(ks::Value(ks::Currency()));
            row.setReadOnly(true);
            return;
        }
        row.setValue(ks::Value(most));
        // The validator captures the balance by value, so it keeps the limit of this preset.
        row.onValidate = [most](ks::ui::EditorRow&, ks::Value& v) {
            const ks::Currency amount = v.isNull() ? ks::Currency() : ks::Value(v).asCurrency();
            if (amount < ks::Currency() || amount > most)
                throw ks::Error("请输入在 0 和 " + most.toString() + " 之间的金额");
        };
    };
    limit(Row(rows::kBasicAmount), balance("VBU14"));
    limit(Row(rows::kGiftAmount), balance("VBU15"));
    if (mode_ == EditorMode::Return) {
        const ks::Currency deposit = MemberSettings().ReturnDeposit == 1 ? balance("VBU16") : ks::Currency();
        Row(rows::kDeposit).setValue(ks::Value(deposit));
        ks::ui::EditorRow& pay = Row(rows::kPayAmount);
        pay.setValue(ks::Value(balance("VBU14") + deposit));
        pay.setReadOnly(true);
    }
}

// Guarantees an account row to write into: loads account 0 if the table is closed, appends when
// empty, and turns a browsed row into editing; a row already inserting or editing is left as it
// is.
void Tfrm_KSRate_VBU1_Edit::EditAccountRow() {
    if (!cdsVBU1_.active()) LoadAccount(0);
    if (cdsVBU1_.isEmpty()) NewAccountRow();
    else if (cdsVBU1_.state() == ks::TableState::Browse) cdsVBU1_.edit();
}

// Each default is written only when the field exists, and an empty default string is skipped; the
// first member type overrides defFeeClass_ in ABC02. The deposit dereference relies on Created
// having set the default.
void Tfrm_KSRate_VBU1_Edit::NewAccountRow() {
    cdsVBU1_.append();
    auto set = [this](const char* field, const ks::Value& v) {
        if (ks::Field* f = cdsVBU1_.findField(field)) f->setValue(v);
    };
    auto setText = [&](const char* field, const std::string& text) {
        if (!text.empty()) set(field, ks::Value(text));
    };
    setText("ABW01", defSex_);
    setText("AAU01", defAgeUnit_);
    setText("ABC02", defFeeClass_);
    setText("ACK01", defMarriage_);
    setText("BDP02", defPatientClass_);
    set("BEP06B", ks::Value(defaultCreditLimit_));
    if (cdsSAA1_.active() && !cdsSAA1_.isEmpty()) {
        cdsSAA1_.first();
        set("VBU08", cdsSAA1_.fieldValue("SAA01"));
        set("ABC02", cdsSAA1_.fieldValue("ABC02"));
    }
    for (const char* zero : {"VBU01A", "BAQ01A", "VBU14", "VBU15", "VBU17", "VBU19", "VBU21"}) set(zero, ks::Value(0LL));
    set("VBU07", ks::Value(1LL));
    set("VBU16", ks::Value(*AccountEditorState().DefaultDeposit));
    set("VBU22", ks::Value(ks::DateTime::fromDate(9999, 12, 31)));
    set("VBU23", ks::Value(WorkstationNow()));
    TKsApplication& app = KsApp();
    set("BCE01A", ks::Value(static_cast<long long>(app.GetEmpId())));
    set("BCE03A", ks::Value(app.GetEmpName()));

    Row(rows::kNewCardIssuer).setValue(ks::Value(app.GetEmpName()));
    Row(rows::kNewCardCreated).setValue(ks::Value(WorkstationNow().date()));
    Row(rows::kNewCardValid).setValue(ks::Value(ks::DateTime::fromDate(9999, 12, 31)));
}

void Tfrm_KSRate_VBU1_Edit::LoadOldCard(int cardId) {
    ks::MemTable card("Cds_OldCard");
    CoreDM->LoadScript(card, kCardScript, {ks::Value(static_cast<long long>(cardId)), ks::Value(1LL)});
    if (!card.active() || card.isEmpty()) return;
    card.first();
    for (auto [row, field] : {std::pair{rows::kOldCardNo, "VCB04"}, {rows::kOldCardIssuer, "BCE03"},
                              {rows::kOldCardCreated, "VCB15"}, {rows::kOldCardIssued, "VCB16"},
                              {rows::kOldCardValid, "VCB17"}})
        Row(row).setValue(card.findField(field) ? card.fieldValue(field) : ks::Value());
}

// ---- sizes --------------------------------------------------------------------------------

int Tfrm_KSRate_VBU1_Edit::RowsHeight(const ks::ui::PropertyGrid& grid) const {
    // Counts every shown row, categories included; e.g. 12 shown rows give 12 times kRowHeight.
    int shown = 0;
    for (const ks::ui::GridRow* r : grid.allRows())
        if (r->shown()) ++shown;
    return shown * kRowHeight;
}

// The client height follows the taller grid, the right one including the introducer margin when
// the introducers are shown, and is kept as the minimum height.
void Tfrm_KSRate_VBU1_Edit::SizeForm() {
    int height = RowsHeight(*cgVBU1_) + kGridRoom;
    int right = RowsHeight(*rightGrid_) + kGridRoom;
    if (introducerMargin_ && introducers_->visible()) right += kIntroducerMargin;
    if (right > height) height = right;
    minClientHeight_ = height;
    setClientSize(clientWidth(), height);
    Layout();
}

// Two halves separated by 4 pixels: a client width of 812 gives half 400, the left pages at 4 and
// the right grid at 408.
void Tfrm_KSRate_VBU1_Edit::Layout() {
    const int top = 30;
    const int bottom = BottomHeight();
    const int half = (clientWidth() - 12) / 2;
    const int height = clientHeight() - top - bottom;
    pages_->setBounds(4, top, half, height);
    const bool below = introducerMargin_ && introducers_->visible();
    const int rightHeight = height - (below ? kIntroducerMargin : 0);
    rightGrid_->setBounds(8 + half, top, half, rightHeight);
    introducers_->setBounds(8 + half, top + rightHeight + 4, half, kIntroducerHeight);
    keys_->setBounds(8, clientHeight() - bottom + 12, 300, 20);
}

// ---- first show, keys, activation, closing -------------------------------------------

void Tfrm_KSRate_VBU1_Edit::FirstShow() {
    TDForm::FirstShow();
    ks::ui::EditorRow& fee = Row("cg_VBU1DBEditorRow9");
    ks::ui::EditorProperties e = fee.editor();
    // The fee class combo is filled here, at first show, and its ISDEF value goes into
    // defFeeClass_.
    CoreDM->FillImageCombo(&e, "ABC1", "ABC02", "ABC02", "ISDEF", defFeeClass_);
    fee.setEditor(e);
    // The fee-from-basic row belongs to Replace only.
    Row(kFeeFromBasicRow).setVisible(mode_ == EditorMode::Replace);

    TKsPrivileges& privileges = RequirePrivileges();
    ks::ui::BarItem& setInterface = find<ks::ui::BarItem>("btn_SetInterface");
    if (ModuleCheckAnswers()) {
        if (mode_ == EditorMode::Issue && !privileges.HasPrivilege("Act_Recharge", true))
            rightGrid_->anyRow(rows::kRechargeSection).setVisible(false);
        setInterface.setVisible(privileges.HasPrivilege("Act_SetInterface", true));
    } else {
        setInterface.setVisible(false);
    }
    if (In(mode_, {3, 6})) find<ks::ui::BarItem>("btn_Bank").setVisible(false);

    TKsApplication& app = KsApp();
    // Parameter 9999/9999/58 that is not a number gives age mode 0.
    ageMode_ = static_cast<int>(ParamInt(app.ReadParameter(9999, 9999, 58, 0)).value_or(0));
    autoSettle_ = Flag(35);
    giftByRule_ = Flag(36);
    checkFields_ = app.ReadParameter(9999, 9999, 108, 0);
    beforeSaveHook_ = Flag(45);
    // Prepay URLs are kept only in Recharge; the prepay button is shown only with a URL.
    if (mode_ == EditorMode::Recharge) {
        prepayUrl_ = Param(38);
        prepayConfirmUrl_ = Param(39);
    } else {
        prepayUrl_.clear();
        prepayConfirmUrl_.clear();
    }
    find<ks::ui::BarItem>("btn_PrePay").setVisible(!prepayUrl_.empty());
    ks::ui::EditorRow& gift = Row(rows::kGiftAmount);
    // A hidden gift row is left alone; a shown one is fixed when the gift follows the rule.
    if (gift.visible()) gift.setReadOnly(giftByRule_);
    focusTimer_->setEnabled(true);
}

void Tfrm_KSRate_VBU1_Edit::FocusFirstRow() {
    // Modes other than Issue, Recharge and Password focus no row.
    const char* name = mode_ == EditorMode::Issue      ? rows::kSearch
                       : mode_ == EditorMode::Recharge ? rows::kPayMethod
                       : mode_ == EditorMode::Password ? rows::kOldPassword
                                                       : nullptr;
    if (name) FocusRow(name);
}

// The base handler runs first and only unshifted keys are handled. F1 reads the new card only when
// its section and row are shown, F5 confirms and F12 cancels.
void Tfrm_KSRate_VBU1_Edit::doKeyDown(ks::ui::KeyCode& key, ks::ui::ShiftState shift) {
    TDForm::doKeyDown(key, shift);
    if (shift != ks::ui::shift::None) return;
    switch (key) {
        case ks::ui::key::F1:
            key = ks::ui::key::None;
            if (rightGrid_->anyRow(rows::kNewCardSection).shown() && Row(rows::kNewCardNo).shown())
                RunReported([this] { ReadNewCard(*this); }, rightGrid_);
            return;
        case ks::ui::key::F5:
            key = ks::ui::key::None;
            Confirm();
            return;
        case ks::ui::key::F12:
            key = ks::ui::key::None;
            setModalResult(ks::ui::mrCancel);
            return;
        // Enter on the last shown row of the account grid moves to the first shown row of the
        // right grid; on the last row of the right grid it is swallowed; elsewhere it passes on.
        case ks::ui::key::Enter: {
            auto last = [](const ks::ui::PropertyGrid& g) {
                const std::vector<ks::ui::EditorRow*> shown = g.shownEditorRows();
                return !shown.empty() && g.focusedRow() == shown.back();
            };
            if (activeControl() == cgVBU1_ && last(*cgVBU1_)) {
                key = ks::ui::key::None;
                const std::vector<ks::ui::EditorRow*> right = rightGrid_->shownEditorRows();
                rightGrid_->setFocus();
                if (!right.empty()) rightGrid_->setFocusedRow(right.front());
            } else if (activeControl() == rightGrid_ && last(*rightGrid_)) {
                key = ks::ui::key::None;
            }
            return;
        }
        default: return;
    }
}

void Tfrm_KSRate_VBU1_Edit::doActivate() {
    TDForm::doActivate();
    // displayActive_ is set only with the customer display in use, and doClose leaves the display
    // only after that.
    if (useCustomerDisplay_) displayActive_ = true;
}

void Tfrm_KSRate_VBU1_Edit::doClose(ks::ui::CloseAction& action) {
    if (useCustomerDisplay_ && displayActive_ && CommonLEDExists()) {
        TCommonLED& led = CommonLED(kDisplayCaller);
        if (led.Active()) {
            led.Leave();
            led.Display(3, {}, 0, 0);
        }
    }
    TDForm::doClose(action);
}

// ---- confirmation -------------------------------------------------------------------------

bool Tfrm_KSRate_VBU1_Edit::closeQuery() {
    // A recharge stored but not finished warns that the receipt must be reprinted from the member
    // management view.
    if (mode_ == EditorMode::Recharge && saved_ && !finished_)
        MsgBox("当前充值记录保存成功，打印失败，请到会员管理界面补打小票 .", "提示", kMbIconInformation);
    return TDForm::closeQuery();
}

// One of the three QR code messages sends its index plus one to the display and answers true;
// other messages are not handled here.
bool Tfrm_KSRate_VBU1_Edit::ReceiveWindowMessage(unsigned message) {
    for (int i = 0; i < 3; ++i) {
        if (kQRCodeMessages[i] != message) continue;
        RunReported([this, i] { SendDisplay(103, 0, i + 1); });
        return true;
    }
    return false;
}

// The form closes with OK only after ConfirmOperation answered true; an exception is reported by
// RunReported and stored stays false.
void Tfrm_KSRate_VBU1_Edit::Confirm() {
    // A refusal or failure keeps the editor open with the operator's input.
    bool stored = false;
    RunReported([&] { stored = ConfirmOperation(); });
    if (!stored) return;
    confirmed_ = true;
    setModalResult(ks::ui::mrOk);
}

void Tfrm_KSRate_VBU1_Edit::PressSave() { find<ks::ui::BarItem>("btnSave").click(); }

// A close already confirmed by Confirm is not stored twice.
void Tfrm_KSRate_VBU1_Edit::ValidateOK(bool& canClose) {
    // Closed by 确定 after the operation was stored; any other OK confirms now.
    canClose = confirmed_ || ConfirmOperation();
}

void Tfrm_KSRate_VBU1_Edit::SetInterface() { interface_->Customize(); }

// ---- the port's rows ------------------------------------------------------------------------

std::string Tfrm_KSRate_VBU1_Edit::RowText(std::string_view row) const {
    const ks::ui::EditorRow& r = Row(row);
    // An empty row reads as "".
    return r.isNull() ? std::string() : r.text();
}

void Tfrm_KSRate_VBU1_Edit::SetRowText(std::string_view row, std::string_view text) {
    // An empty text is stored as null, so it reads back as "".
    Row(row).setValue(text.empty() ? ks::Value() : ks::Value(std::string(text)));
}

// The first row of that name in either grid, category or not, decides; without one, Row throws
// with the name.
bool Tfrm_KSRate_VBU1_Edit::RowShown(std::string_view row) const {
    // Sections count as rows here: an operation may ask whether one is shown.
    for (const ks::ui::PropertyGrid* g : {cgVBU1_, rightGrid_})
        for (const ks::ui::GridRow* r : g->allRows())
            if (ks::equalsIgnoreCase(r->name(), row)) return r->shown();
    return Row(row).shown();
}

void Tfrm_KSRate_VBU1_Edit::FocusRow(std::string_view row) {
    ks::ui::EditorRow& r = Row(row);
    ks::ui::PropertyGrid* grid = r.grid();
    // A hidden row or one outside a grid is not focused, and no error follows.
    if (!grid || !r.shown()) return;
    grid->setFocus();
    grid->setFocusedRow(&r);
}

int Tfrm_KSRate_VBU1_Edit::RequiredPasswordLength() const {
    const TMemberSettings& settings = MemberSettings();
    // 0 means no length is required.
    return settings.PasswordRequired && settings.PasswordLength > 0 ? settings.PasswordLength : 0;
}

void Tfrm_KSRate_VBU1_Edit::FocusIntroducerColumn(std::string_view field) {
    ks::ui::GridColumn* column = introducers_->columnByField(field);
    // A missing column or hidden introducer grid leaves focus where it is.
    if (!column || !introducers_->visible()) return;
    introducers_->setFocus();
    introducers_->setFocusedColumn(column);
}

std::string Tfrm_KSRate_VBU1_Edit::EditorText() const {
    // The right grid's focused row when it is active, else the account grid's; no focused row
    // gives "".
    const ks::ui::PropertyGrid* grid = activeControl() == rightGrid_ ? rightGrid_ : cgVBU1_;
    const ks::ui::EditorRow* r = grid->focusedRow();
    return r ? r->displayText() : std::string();
}

// ---- command 2 --------------------------------------------------------------------------------

void Tfrm_KSRate_VBU1_Edit::ReceiveParams(const std::string& text) {
    // Parameters after preparation are ignored; the parsed request lives only for this call, so
    // Prepare keeps what it needs in its own members.
    if (prepared_) return;
    TAccountRequest request;
    Prepare(RequestArgs(text, request));
}

std::string Tfrm_KSRate_VBU1_Edit::GetResultText() {
    // The reply carries the account id, the card id and the last saved patient from the shared
    // editor state.
    return AccountReply(accountId_, cardId_, AccountEditorState().LastSavedPatient);
}

}  // namespace ksc
