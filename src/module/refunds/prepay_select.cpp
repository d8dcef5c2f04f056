/*
 * Shows the pre-charge records of one service answer in an in-memory table with fixed fields. On
 * first show the table is filled from ReadPrePayRecords, and the creator's name is looked up in
 * BCE1 when a record names one. The grid is read-only; a double click on a non-empty table closes
 * with OK. Execute then returns ResultText for the current row.
 */
#include "module/refunds/prepay_select.h"

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/frame/procedure_run.h"
#include "module/refunds/service_replies.h"
#include "module/rules/settings_editor.h"
#include "ui/data_grid.h"

namespace ksc {

Tfrm_PrePay::Tfrm_PrePay(std::string answer) : TDForm("frm_PrePay"), answer_(std::move(answer)) {
    setCaption("预充值记录");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::MainFormCenter);
    setClientSize(520, 300);

    data_.addField("Money", ks::FieldType::Currency);
    data_.addField("GiftMoney", ks::FieldType::Currency);
    data_.addField("BCE01", ks::FieldType::Integer);
    data_.addField("BCE03", ks::FieldType::String, 20);
    data_.addField("Memo", ks::FieldType::String, 256);
    data_.addField("PrePayId", ks::FieldType::String, 100);
    // The fields are defined and the table opened here, before Load appends rows.
    data_.open();

    grid_ = create<ks::ui::DataGrid>("grdPrePay");
    grid_->setAlign(ks::ui::Align::Client);
    grid_->setReadOnly(true);
    grid_->setTable(&data_);
    grid_->addColumn("col_Money", "充值金额", "Money")->setDisplayFormat("0");
    grid_->addColumn("col_GiftMoney", "赠送金额", "GiftMoney")->setDisplayFormat("0");
    grid_->addColumn("col_BCE03", "介绍人", "BCE03");
    grid_->addColumn("col_Memo", "备注", "Memo");
    grid_->onDblClick = [this](ks::ui::DataGrid&, int) {
        // A double click on an empty or closed table does nothing.
        if (data_.active() && !data_.isEmpty()) setModalResult(ks::ui::mrOk);
    };
}

Tfrm_PrePay::~Tfrm_PrePay() { grid_->setTable(nullptr); }

bool Tfrm_PrePay::Execute(const std::string& answer, std::string& result) {
    auto dialog = NewForm<Tfrm_PrePay>(answer);
    // Any other result returns false and leaves result unchanged.
    if (dialog->showModal() != ks::ui::mrOk) return false;
    result = dialog->ResultText();
    return true;
}

void Tfrm_PrePay::FirstShow() {
    TDForm::FirstShow();
    RunReported([this] { Load(); });
}

void Tfrm_PrePay::Load() {
    for (const TPrePayRecord& record : ReadPrePayRecords(answer_)) {
        data_.append();
        data_.fieldByName("Money").setValue(ks::Value(record.Money));
        data_.fieldByName("GiftMoney").setValue(ks::Value(record.GiftMoney));
        data_.fieldByName("Memo").setValue(ks::Value(record.Memo));
        data_.fieldByName("PrePayId").setValue(ks::Value(record.PrePayId));
        // Without a creator, BCE01 and BCE03 stay null.
        if (record.CreatedBy) {
            const long long id = *record.CreatedBy;
            data_.fieldByName("BCE01").setValue(ks::Value(id));
            ks::MemTable name("Cds_BCE1");
            // One query per record that has a creator; when no row is found, BCE03 stays null.
            SettingsDM().LoadSQL(name, "select BCE03 from BCE1 where BCE01=" + std::to_string(id));
            if (!name.isEmpty()) data_.fieldByName("BCE03").setValue(name.fieldValue("BCE03"));
        }
        data_.post();
    }
    data_.first();
}

// Writes every field in the order the constructor defined them, with a null value written as empty
// ("Memo="). An empty or closed table gives an empty string.
std::string Tfrm_PrePay::ResultText() {
    std::string out;
    if (!data_.active() || data_.isEmpty()) return out;
    for (std::size_t i = 0; i < data_.fieldCount(); ++i) {
        const ks::Field& f = data_.field(i);
        out += f.name() + "=" + (f.value().isNull() ? std::string() : f.value().asString()) + "\r\n";
    }
    return out;
}

}  // namespace ksc
