/*
 * Runs the batch card dialog: a property grid of rule, range and operator rows sits beside a
 * read-only grid over the in-memory table cdsCards_. Each read from the card writer appends one
 * row to that table. The row is numbered by BatchCardNumber from a running sequence, carries the
 * host digest of the ID and the encrypted default password, and is stamped with the operator.
 * Saving turns every row into one XML document, keeps a copy of it and then runs the batch
 * procedure with it.
 */
#include "module/cards/batch_create_cards.h"

#include "base/error.h"
#include "base/text_codec.h"
#include "module/cards/card_writer.h"
#include "module/data/core_dm.h"
#include "module/data/row_document.h"
#include "module/frame/editor_dialog.h"
#include "module/frame/host_xml.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/member/detail_columns.h"
#include "module/rules/settings_editor.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace ksc {

// Pads with thirteen zeros and keeps the last (length − prefix length) characters. For example,
// prefix "VIP", length 8 and seq 42 give padded "000000000000042", width 5 and the result
// "VIP00042". With length 4 the width is 1 and the result is "VIP2". With length 3 or less only
// "VIP" comes back.
std::string BatchCardNumber(const std::string& prefix, int length, long long seq) {
    const std::string padded = "0000000000000" + std::to_string(seq);
    const long long width = static_cast<long long>(length) - static_cast<long long>(prefix.size());
    if (width <= 0) return prefix;
    // When the width is larger than the padded text, the whole padded text is kept, so the card
    // number can come out shorter than length.
    const std::size_t keep = std::min<std::size_t>(padded.size(), static_cast<std::size_t>(width));
    return prefix + padded.substr(padded.size() - keep);
}

Tfrm_Batch_CreateCards::Tfrm_Batch_CreateCards() : TDForm("frm_Batch_CreateCards") {
    setCaption("批量制卡");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::ScreenCenter);
    setClientSize(700, 480);
    vgrd_ = create<ks::ui::PropertyGrid>("vgrdBatch");
    vgrd_->setAlign(ks::ui::Align::Left);
    vgrd_->setWidth(330);
    using K = ks::ui::EditorKind;
    ks::ui::PropertyGrid& g = *vgrd_;
    g.addRow("row_Valid", "有效期", K::Date);
    g.addRow("row_Password", "默认密码", K::Password)->setNullText("空密码，消费时，不需要输入密码。");
    ks::ui::CategoryRow* rule = g.addCategory("cat_Rule", "卡号生成规则（长度=前缀长度+号码长度)");
    g.addRow("row_Prefix", "前缀", K::Text, rule)->setMaxLength(16);
    g.addRow("row_Length", "长度", K::Integer, rule);
    ks::ui::CategoryRow* range = g.addCategory("cat_Range", "建卡信息");
    g.addRow("row_Start", "起始段", K::Integer, range);
    g.addRow("row_End", "终止段", K::Integer, range);
    ks::ui::CategoryRow* oper = g.addCategory("cat_Operator", "操作员信息");
    g.addRow("row_Operator", "入库人", K::Text, oper)->setReadOnly(true);
    g.addRow("row_Date", "入库日期", K::DateTime, oper)->setReadOnly(true);

    grdCards_ = create<ks::ui::DataGrid>("grdCards");
    grdCards_->setAlign(ks::ui::Align::Client);
    grdCards_->setReadOnly(true);
    grdCards_->setTable(&cdsCards_);
    // Only the ID and the printed number are shown; AddCard fills the other fields, which the grid
    // does not display.
    AddColumns(*grdCards_, "colCard_", {{"卡ID", "VCB02"}, {"卡号（卡面印刷号码）", "VCB04"}});

    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = create<ks::ui::Button>(name);
        b->setCaption(caption);
        b->setBounds(left, 448, 75, 25);
        return b;
    };
    // Exceptions from ReadCards, including its row checks, are handled by RunReported instead of
    // leaving the click handler.
    button("btnRead", "读卡", 440)->onClick = [this](ks::ui::Button&) {
        RunReported([this] { ReadCards(); }, vgrd_);
    };
    btnOK_ = button("btnOK", "确定", 525);
    // The dialog closes with OK only when Save reports success, so a failed save keeps the rows
    // for another try.
    btnOK_->onClick = [this](ks::ui::Button&) {
        if (Save()) setModalResult(ks::ui::mrOk);
    };
    ks::ui::Button* cancel = button("btnCancel", "取消", 610);
    cancel->setModalResult(ks::ui::mrCancel);
    cancel->setCancel(true);

    cdsCards_.addField("VCB02", ks::FieldType::String, 160);
    cdsCards_.addField("VCB03", ks::FieldType::String, 40);
    cdsCards_.addField("VCB04", ks::FieldType::String, 20);
    cdsCards_.addField("VCB05", ks::FieldType::String, 10);
    cdsCards_.addField("BCE01", ks::FieldType::Integer);
    cdsCards_.addField("BCE03", ks::FieldType::String, 20);
    cdsCards_.addField("VCB17", ks::FieldType::DateTime);
    cdsCards_.addField("CardSeq", ks::FieldType::Integer);
    // Fields are added before open, and the table starts empty; AddCard uses an empty table to
    // restart the sequence from the start row.
    cdsCards_.open();
    cdsCards_.setUniqueField("VCB02");
}

// The grid drops its pointer to cdsCards_ here, so it holds no pointer to the table while the
// members and the base are torn down.
Tfrm_Batch_CreateCards::~Tfrm_Batch_CreateCards() { grdCards_->setTable(nullptr); }

int Tfrm_Batch_CreateCards::Execute() { return ExecuteDialog<Tfrm_Batch_CreateCards>(); }

void Tfrm_Batch_CreateCards::FirstShow() {
    TDForm::FirstShow();
    try {
        writer_ = std::make_unique<TCardWriter>();
        // A writer that cannot be created, or is not ready, disables OK. The Error is swallowed
        // here, and ReadCards later tries creating the writer again.
        btnOK_->setEnabled(writer_->Ready());
    } catch (const ks::Error&) {
        btnOK_->setEnabled(false);
    }
    vgrd_->row("row_Operator").setValue(ks::Value(KsApp().GetEmpName()));
    vgrd_->row("row_Date").setValue(ks::Value(SettingsDM().ServerTime()));
    // The validity row defaults to 9999-12-31.
    vgrd_->row("row_Valid").setValue(ks::Value(ks::DateTime::parse("9999-12-31")));
}

void Tfrm_Batch_CreateCards::ReadCards() {
    // Throws TRowError on the row when it is null or holds only spaces, and otherwise hands the
    // row back, so each call both checks a row and reads it.
    auto required = [this](const char* row, const char* message) -> ks::ui::EditorRow& {
        ks::ui::EditorRow& r = vgrd_->row(row);
        if (r.isNull() || ks::trim(r.text()).empty()) throw TRowError(&r, message);
        return r;
    };
    const std::string prefix = ks::trim(required("row_Prefix", "请输入卡号前缀。").text());
    const long long length = required("row_Length", "请输入卡号长度。").value().asInt();
    const long long start = required("row_Start", "请输入起始段。").value().asInt();
    ks::ui::EditorRow& endRow = required("row_End", "请输入终止端。");
    const long long end = endRow.value().asInt();
    // A start above the end is refused, for example start 20 with end 10; equal values allow a
    // single read.
    if (start > end) throw TRowError(&vgrd_->row("row_Start"), "起始号码不能大于终止号码。");
    if (prefix.find_first_of(" '\"") != std::string::npos)
        throw TRowError(&vgrd_->row("row_Prefix"), "卡号前缀不能含有空格或引号。");
    if (!writer_) writer_ = std::make_unique<TCardWriter>();
    writer_->RequireReady();
    // Allows at most end − start + 1 reads, for example five for 1 to 5. A read that returns no ID
    // ends the loop early. The loop's n is not used, because numbering comes from AddCard's
    // sequence.
    for (long long n = start; n <= end; ++n) {
        const std::string id = writer_->ReadCardId(true);
        if (id.empty()) break;
        AddCard(id);
    }
    (void)length;
}

void Tfrm_Batch_CreateCards::AddCard(const std::string& id) {
    TKsApplication& app = KsApp();
    // The sequence restarts at the start row when the table is empty and otherwise follows the
    // last card. For example, start 100 gives 100, 101 and 102 for three reads. A later ReadCards
    // call continues from the last number.
    seq_ = cdsCards_.isEmpty() ? vgrd_->row("row_Start").value().asInt() : seq_ + 1;
    const std::string prefix = ks::trim(vgrd_->row("row_Prefix").text());
    const int length = static_cast<int>(vgrd_->row("row_Length").value().asInt());
    ks::ui::EditorRow& password = vgrd_->row("row_Password");
    ks::ui::EditorRow& valid = vgrd_->row("row_Valid");
    cdsCards_.append();
    try {
        cdsCards_.fieldByName("VCB02").setValue(ks::Value(id));
        cdsCards_.fieldByName("VCB03").setValue(ks::Value(HostDigest(id)));
        cdsCards_.fieldByName("VCB04").setValue(ks::Value(BatchCardNumber(prefix, length, seq_)));
        // The password is encrypted with an empty first argument, and a null password row encrypts
        // an empty text.
        cdsCards_.fieldByName("VCB05").setValue(
            ks::Value(app.EncryptText("", password.isNull() ? std::string() : password.text())));
        cdsCards_.fieldByName("VCB17").setValue(valid.value());
        cdsCards_.fieldByName("BCE01").setValue(ks::Value(static_cast<long long>(app.GetEmpId())));
        cdsCards_.fieldByName("BCE03").setValue(ks::Value(app.GetEmpName()));
        cdsCards_.fieldByName("CardSeq").setValue(ks::Value(seq_));
        cdsCards_.post();
    } catch (...) {
        cdsCards_.cancel();
        --seq_;
        throw;
    }
}

bool Tfrm_Batch_CreateCards::Save() {
    return RunReported([this] {
        // An empty table throws before any document is built. After that the order is document,
        // local copy, procedure and message, so the copy is written before the procedure runs.
        if (cdsCards_.isEmpty()) throw ks::Error("没有需要保存的数据。");
        ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
        AppendOperInfo(document.get());
        AppendRows(cdsCards_, document.get(), "/Root/VCB1");
        SaveDocumentCopy(document.get(), "BatchCreateCards.xml");
        RunXmlProcedure("Exec Customer_Batch_CreateCards :Xml", RootXml(document.get()));
        MsgBox("保存成功。", "提示", kMbIconInformation);
    });
}

}  // namespace ksc
