/*
 * Lists the deposits of an account, or of one card when card is positive, in an in-memory table
 * where only the "selected" tick can be edited, and books them through a stored procedure. The
 * constructor builds the grid and buttons, FirstShow fills the table from a settings script, and
 * 确定 runs Save under RunReported. Save posts any pending edit, requires at least one ticked row,
 * packs the rows into one XML document and executes kStatement. The dialog closes with OK only
 * when Save threw nothing.
 */
#include "module/refunds/deposit_select.h"

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/data/row_document.h"
#include "module/frame/host_xml.h"
#include "module/frame/ks_application.h"
#include "module/frame/list_screen.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/rules/settings_editor.h"
#include "ui/controls.h"
#include "ui/data_grid.h"

namespace ksc {

Ttfrm_Deposit_Select::Ttfrm_Deposit_Select(long long account, long long card)
    : TDForm("tfrm_Deposit_Select"), account_(account), card_(card) {
    setCaption("押金选择");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::MainFormCenter);
    setClientSize(420, 300);

    grid_ = create<ks::ui::DataGrid>("grdDeposit");
    grid_->setAlign(ks::ui::Align::Client);
    grid_->setTable(&data_);
    AddCheckColumn(*grid_, "col_selected", "选择", "selected");
    grid_->addColumn("col_VCB04", "卡号", "VCB04");
    grid_->addColumn("col_VBL13", "押金", "VBL13")->setDisplayFormat("0.00");

    auto* ok = create<ks::ui::Button>("btnOK");
    ok->setCaption("确定");
    ok->setBounds(250, 268, 75, 25);
    ok->onClick = [this](ks::ui::Button&) { Confirm(); };
    auto* cancel = create<ks::ui::Button>("btnCancel");
    cancel->setCaption("取消");
    cancel->setBounds(335, 268, 75, 25);
    cancel->setModalResult(ks::ui::mrCancel);
}

// Detaches the grid before the member table data_ is destroyed, so the grid keeps no pointer to
// it.
Ttfrm_Deposit_Select::~Ttfrm_Deposit_Select() { grid_->setTable(nullptr); }

bool Ttfrm_Deposit_Select::Execute(long long account, long long card) {
    auto dialog = NewForm<Ttfrm_Deposit_Select>(account, card);
    return dialog->showModal() == ks::ui::mrOk;
}

void Ttfrm_Deposit_Select::FirstShow() {
    TDForm::FirstShow();
    RunReported([this] {
        TCoreDM& dm = SettingsDM();
        // A card of 0 or less loads script 6483 with the account alone; a positive card loads
        // script 6484 with the account and the card.
        if (card_ <= 0) dm.LoadScript(data_, 6483, {ks::Value(account_)});
        else dm.LoadScript(data_, 6484, {ks::Value(account_), ks::Value(card_)});
        // Only the tick is the operator's; the deposits are as stored.
        for (std::size_t i = 0; i < data_.fieldCount(); ++i)
            data_.field(i).setReadOnly(data_.field(i).name() != "selected");
        data_.first();
    });
}

void Ttfrm_Deposit_Select::Save() {
    // Posts a pending edit first, so the tick the operator changed last is counted and sent.
    if (data_.state() == ks::TableState::Edit || data_.state() == ks::TableState::Insert) data_.post();
    if (!data_.active() || data_.isEmpty()) throw ks::Error("没有需要退费的押金。");
    bool any = false;
    // Only a value of exactly 1 counts as ticked; the scan just sets a flag and goes on to the
    // end.
    for (data_.first(); !data_.eof(); data_.next())
        if (data_.fieldValue("selected").asInt() == 1) any = true;
    // Moves back to the first row after the scan.
    data_.first();
    if (!any) throw ks::Error("请选择需要退押金的记录。");

    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
    AppendOperInfo(document.get());
    AppendRows(data_, document.get(), "/Root/VBL1");
    SaveDocumentCopy(document.get(), "DepositSel.xml");
    TKsApplication& app = KsApp();
    std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
    query->setSql(kStatement);
    query->paramByName("Xml").setAsWideString(RootXml(document.get()));
    query->paramByName("VBU01").setAsInteger(account_);
    query->paramByName("EmpId").setAsInteger(app.GetEmpId());
    query->paramByName("EmpNo").setAsString(app.GetEmpNo());
    query->paramByName("EmpName").setAsString(app.GetEmpName());
    query->paramByName("Atype").setAsInteger(1);
    // If this throws, the exception leaves Save before Confirm shows its success message.
    SettingsDM().ExecQuery(*query, false);
}

void Ttfrm_Deposit_Select::Confirm() {
    // RunReported answers false when Save threw, so the dialog stays open without a modal result.
    if (!RunReported([this] { Save(); })) return;
    MsgBox("保存成功！", "提示", kMbIconInformation);
    setModalResult(ks::ui::mrOk);
}

}  // namespace ksc
