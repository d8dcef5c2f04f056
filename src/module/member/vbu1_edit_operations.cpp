// The account editor's rows, buttons and keys start its operations: the card
// and password operations (new_card, account_password) and the personal data
// and pickers (personal_data, editor_pickers), each working on the screen
// through its port. Failures reach the operator as the module's message box.
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/member/account_password.h"
#include "module/member/editor_pickers.h"
#include "module/member/new_card.h"
#include "module/member/personal_data.h"
#include "module/member/vbu1_edit.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace ksc {

namespace rows = editor_rows;

namespace {

// A refused entry is shown and keeps the row's old value.
template <class Check>
void RefuseShown(Check&& check) {
    try {
        check();
    } catch (const std::exception& e) {
        MsgBox(e.what(), "提示", kMbIconError);
        throw;
    }
}

}  // namespace

void Tfrm_KSRate_VBU1_Edit::WireOperations() {
    auto button = [this](const char* row, std::function<void()> run) {
        Row(row).onButtonClick = [run = std::move(run)](ks::ui::EditorRow& r, int) {
            // A click on a row's button is in that row: its text is what was typed.
            if (ks::ui::PropertyGrid* g = r.grid(); g && r.shown()) g->setFocusedRow(&r);
            RunReported(run, r.grid());
        };
    };
    button(rows::kSearch, [this] { SearchFromRow(*this); });
    button(rows::kIdNumber, [this] { ReadIdentityCard(*this); });
    for (const char* picker : {rows::kNation, rows::kRelation, rows::kLearnedFrom, rows::kWorkUnit, rows::kSalesman,
                               rows::kIntroducer})
        button(picker, [this, picker] { PickForRow(*this, picker); });

    // A typed identity number: refused with the routine's text, or silently after
    // its own warning (the row keeps its value).
    Row(rows::kIdNumber).onValidate = [this](ks::ui::EditorRow&, ks::Value& entry) {
        bool take = true;
        RefuseShown([&] { take = TakeTypedIdNumber(*this, entry); });
        if (!take) throw ks::Error("身份证号码未通过校验.");
    };
    Row(rows::kBirthDate).onChange = [this](ks::ui::EditorRow& r) {
        RunReported([this] { BirthDateChanged(*this); }, r.grid());
    };
    Row(rows::kMemberType).onChange = [this](ks::ui::EditorRow& r) {
        RunReported([this] { MemberTypeChanged(*this); }, r.grid());
    };

    // The confirmation differs from the new password as it is typed.
    Row(rows::kConfirmPassword).onValidate = [this](ks::ui::EditorRow&, ks::Value& entry) {
        const std::string typed = entry.isNull() ? std::string() : entry.asString();
        RefuseShown([&] { CheckConfirmTyping(RowText(rows::kNewPassword), typed); });
    };

    introducers_->onButtonClick = [this](ks::ui::DataGrid&, ks::ui::GridColumn& c, int) {
        if (c.fieldName() == "BCE03") RunReported([this] { PickIntroducerEmployee(*this); });
    };

    find<ks::ui::BarItem>("btn_Bank").onClick = [this](ks::ui::BarItem&) {
        RunReported([this] { ChargeAtTerminal(); }, rightGrid_);
    };
    find<ks::ui::BarItem>("btn_InsureCard").onClick = [this](ks::ui::BarItem&) {
        RunReported([this] { ReadInsuranceCard(*this); }, cgVBU1_);
    };
    find<ks::ui::BarItem>("btn_PrePay").onClick = [this](ks::ui::BarItem&) {
        RunReported([this] { FetchPrepay(); }, rightGrid_);
    };
    find<ks::ui::BarItem>("BtnResetPass").onClick = [this](ks::ui::BarItem&) {
        if (ResetPassword(*this)) setModalResult(ks::ui::mrCancel);
    };
}

}  // namespace ksc
