/*
 * Implements the discount card issue editor: a property grid over data_ with recipient, member
 * type, fee class, salesman and expiry rows, plus 刷卡, 确定 and 取消. On showing, script 6476 loads the
 * card of the key, or a new row with a far-future expiry default. The recipient comes from pick
 * list 6474 or a card read, which fill VAA01 and VAA05; typing over the name clears VAA01. The
 * member-type pick fills SAA04 and ABC02. 确定 validates, posts, builds the /Root/VDN1 document with
 * operator info, keeps a copy and sends it to Customer_VDN1_Update, closing with OK only when
 * every step succeeds.
 */
#include "module/rules/vdn1_editor.h"

#include <memory>

#include "base/error.h"
#include "base/text_codec.h"
#include "kestrel/devices.h"
#include "module/devices/card_dialog.h"
#include "module/data/core_dm.h"
#include "module/data/row_document.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/rules/common_util.h"
#include "module/rules/settings_editor.h"
#include "ui/controls.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {


ks::ui::EditorRow* AddRow(ks::ui::PropertyGrid& grid, ks::ui::GridRow* category, const char* field,
                          const char* caption, ks::ui::EditorKind kind, bool mustInput) {
    // Row names are "col_" plus the field. Only ButtonEdit rows get their single default button.
    ks::ui::EditorRow* row = grid.addBoundRow(std::string("col_") + field, caption, field, kind, category);
    if (kind == ks::ui::EditorKind::ButtonEdit) row->setButtons({ks::ui::EditorButton{}});
    if (mustInput) row->setHeaderStyle(ks::ui::HeaderStyle::MustInput);
    return row;
}

}  // namespace

Tfrm_VDN1_Update::Tfrm_VDN1_Update(int key) : TEditorDialog("frm_VDN1_Update", EditModeOfKey(key), key) {
    setCaption("折扣卡领用");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::ScreenCenter);
    setClientSize(360, 240);

    vgrdVDN1_ = CreateEditorGrid("vgrdVDN1", data_);
    ks::ui::CategoryRow* category = vgrdVDN1_->addCategory("cat_VDN1", "发放信息");
    rowPatient_ = AddRow(*vgrdVDN1_, category, "VAA05", "领用人", ks::ui::EditorKind::ButtonEdit, true);
    rowMemberType_ = AddRow(*vgrdVDN1_, category, "SAA04", "类型", ks::ui::EditorKind::ButtonEdit, true);
    // The fee class row is plain text. The member-type pick fills it, but it can also be typed.
    rowFeeClass_ = AddRow(*vgrdVDN1_, category, "ABC02", "费别", ks::ui::EditorKind::Text, true);
    rowSalesman_ = AddRow(*vgrdVDN1_, category, "VDN05", "业务员", ks::ui::EditorKind::Text, false);
    AddRow(*vgrdVDN1_, category, "VDN06", "有效日期", ks::ui::EditorKind::Date, false);
    rowPatient_->onButtonClick = [this](ks::ui::EditorRow&, int) { PickPatient(); };
    // Typing in the name cell clears the picked patient key, then refreshes the button state.
    rowPatient_->onChange = [this](ks::ui::EditorRow&) {
        // A name typed over a pick no longer names the picked patient.
        data_.edit();
        data_.fieldByName("VAA01").clear();
        UpdatePatientButton();
    };
    rowMemberType_->onButtonClick = [this](ks::ui::EditorRow&, int) { PickMemberType(); };

    btnReadCard_ = create<ks::ui::Button>("btnReadCard");
    btnReadCard_->setCaption("刷卡");
    btnReadCard_->setBounds(12, 208, 75, 25);
    btnReadCard_->onClick = [this](ks::ui::Button&) { ReadCard(); };
    CreateOkCancel(190, 208, [this] { Save(); });

    // onNewRecord runs for each appended row, so the empty row appended in LoadCard gets the
    // expiry default.
    data_.onNewRecord = [](ks::MemTable& t) {
        SetFieldDate(t.fieldByName("VDN06"), ks::DateTime::fromDate(9999, 12, 30));
    };
}

Tfrm_VDN1_Update::~Tfrm_VDN1_Update() { vgrdVDN1_->setTable(nullptr); }

int Tfrm_VDN1_Update::Execute(int key) { return ExecuteDialog<Tfrm_VDN1_Update>(key); }

void Tfrm_VDN1_Update::doShow() {
    TDForm::doShow();
    // The record loads on showing rather than in the constructor. Focus then goes to the recipient
    // row.
    LoadCard();
    vgrdVDN1_->setFocus();
    vgrdVDN1_->setFocusedRow(rowPatient_);
}

void Tfrm_VDN1_Update::LoadCard() {
    SettingsDM().LoadScript(data_, 6476, {ks::Value(key_)});
    // A key with no row, as for key 0, yields an empty result, so an empty row is appended.
    if (data_.isEmpty()) data_.append();
    UpdatePatientButton();
}

void Tfrm_VDN1_Update::UpdatePatientButton() {
    ks::ui::EditorProperties editor = rowPatient_->editor();
    // at(0) refers to the single button AddRow created. It is enabled only while the name cell has
    // text, so erasing the name disables it.
    editor.buttons.at(0).enabled = !rowPatient_->text().empty();
    rowPatient_->setEditor(editor);
}

void Tfrm_VDN1_Update::PickPatient() {
    // The pick sets VAA01 as an integer and VAA05 as text. The button state is refreshed whether
    // or not a row was picked.
    PickIntoTable(*vgrdVDN1_, data_, kPatientList, PickerSearchText(*rowPatient_), {},
                  {{"VAA01", true}, {"VAA05", false}});
    UpdatePatientButton();
}

void Tfrm_VDN1_Update::PickMemberType() {
    // Focus moves on only after a pick. It skips the fee class row for the salesman row, since the
    // pick also filled ABC02.
    if (PickIntoTable(*vgrdVDN1_, data_, kMemberTypeList, PickerSearchText(*rowMemberType_), {},
                      {{"ABC02", false}, {"SAA04", false}}))
        vgrdVDN1_->setFocusedRow(rowSalesman_);
}

void Tfrm_VDN1_Update::ReadCard() {
    TCardRequest request;
    request.BeforeOpen.emplace_back(".AppMode=8");
    request.ReadMode = -1;
    request.ReportFailure = false;  // a reader that fails reads no card here
    std::optional<TCardReader> card = ksc::ReadCard(request);
    // When no card is read, nothing changes.
    if (!card) return;
    const std::int32_t patient = (*card)->GetKnownPatient();
    // A card whose known patient is 0 or negative changes nothing.
    if (patient <= 0) return;
    data_.edit();
    // The patient key and the holder's name are set as a patient pick would set them. Focus then
    // moves on to the member type.
    data_.fieldByName("VAA01").setValue(ks::Value(static_cast<long long>(patient)));
    data_.fieldByName("VAA05").setValue(ks::Value(card->HolderName()));
    UpdatePatientButton();
    vgrdVDN1_->setFocusedRow(rowMemberType_);
}

void Tfrm_VDN1_Update::Validate() {
    // The recipient, type and fee class are checked in that order.
    const std::optional<TRequiredChoice> missing =
        FirstMissingChoice(data_, {{"VAA05", rowPatient_, "请选择领用人。"},
                                   {"SAA04", rowMemberType_, "请选择类型。"},
                                   {"ABC02", rowFeeClass_, "费别不能为空。"}});
    // The error names the row of the first missing choice along with its message.
    if (missing) throw TRowError(missing->Row, missing->Message);
}

void Tfrm_VDN1_Update::Save() {
    const bool saved = RunReported(
        [this] {
            Validate();
            // A pending edit or insert is posted so that AppendRows sees the entered values.
            if (data_.state() == ks::TableState::Edit || data_.state() == ks::TableState::Insert) data_.post();
            ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
            AppendRows(data_, document.get(), "/Root/VDN1");
            AppendOperInfo(document.get());
            const std::string xml = RootXml(document.get());
            // The copy is written before the procedure runs, so it exists even when the procedure
            // fails.
            SaveDocumentCopy(document.get(), "VND1.xml");
            RunXmlProcedure("Exec Customer_VDN1_Update :Xml ", xml);
        },
        vgrdVDN1_);
    // A throw from validation, posting, the document or the procedure makes RunReported answer
    // false, and the dialog stays open.
    if (saved) setModalResult(ks::ui::mrOk);
}

}  // namespace ksc
