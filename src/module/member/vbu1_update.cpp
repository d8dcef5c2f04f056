/*
 * Edits one member account row in a dialog and stores the change. The constructor copies the
 * list's current row into data_ and records the loaded text of each kRemembered column in loaded_.
 * It then builds the grid rows, where the personal rows are locked once VAA03 or VAA04 holds a
 * value. OK runs Confirm: Save validates the row and sends a document to kSaveScript that carries
 * the row plus an "Old<name>" attribute for each remembered value. Only after that succeeds does
 * CopyBack write data_ into the list row, with the list's afterScroll handler held back while it
 * does so.
 */
#include "module/member/vbu1_update.h"

#include "base/error.h"
#include "base/sql_text.h"
#include "module/data/core_dm.h"
#include "module/data/data_picker.h"
#include "module/data/row_document.h"
#include "module/frame/host_call.h"
#include "module/frame/host_xml.h"
#include "module/frame/ks_application.h"
#include "module/frame/procedure_run.h"
#include "module/rules/settings_editor.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {

// Null or whitespace-only.
bool Blank(const ks::Value& v) { return v.isNull() || ks::trim(v.asString()).empty(); }

// A value as the save sends the one loaded: dates "YYYY-MM-DD HH:NN:SS".
std::string LoadedText(const ks::Field& f) {
    const ks::Value& v = f.value();
    // Null gives "", which Save sends as the Old value.
    if (v.isNull()) return {};
    if (ks::isDateType(f.type())) return v.asDateTime().toDateTimeText();
    return v.asString();
}

}  // namespace

TfrmKSMem_VBU1_Updata::TfrmKSMem_VBU1_Updata(ks::MemTable& list)
    : TEditorDialog("frmKSMem_VBU1_Updata", kEditChange, 0), list_(list) {
    setCaption("会员卡信息 - 修改");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::MainFormCenter);
    // Construction stops with this error when the list has no current row.
    if (!list_.active() || list_.isEmpty()) throw ks::Error("请选择需要修改的会员。");

    // A copy of the current row, every column writable, with the introducer's name.
    data_.copyStructureFrom(list_);
    // Holds the introducer's name shown in the grid; it is added when the list lacks it.
    if (!data_.findField("VBU01BEx")) data_.addField("VBU01BEx", ks::FieldType::String, 64);
    data_.setFieldsReadOnly(false);
    data_.open();
    data_.append();
    // Columns are copied by name, so columns present only in data_ stay null.
    for (std::size_t i = 0; i < list_.fieldCount(); ++i)
        if (ks::Field* f = data_.findField(list_.field(i).name())) f->setValue(list_.field(i).value());
    data_.post();
    // Taken before any edit, so each Old attribute carries the value as loaded.
    for (const char* name : kRemembered)
        if (ks::Field* f = data_.findField(name)) loaded_[name] = LoadedText(*f);
    // A value in VAA03 or VAA04 locks the personal rows in BuildRows.
    visited_ = (data_.findField("VAA03") && !Blank(data_.fieldValue("VAA03"))) ||
               (data_.findField("VAA04") && !Blank(data_.fieldValue("VAA04")));

    grid_ = CreateEditorGrid("vgrdVBU1", data_);
    BuildRows();
    // 24 + 20 per grid row + 45: for 30 rows the client is 669 high, with OK/Cancel 33 above the
    // bottom.
    const int height = 24 + 20 * static_cast<int>(grid_->allRows().size()) + 45;
    setClientSize(400, height);
    CreateOkCancel(230, height - 33, [this] { Confirm(); });
}

// Detaches the grid from data_ before the dialog goes away.
TfrmKSMem_VBU1_Updata::~TfrmKSMem_VBU1_Updata() { grid_->setTable(nullptr); }

// True only on mrOk, which only Confirm sets, after the save and the copy back.
bool TfrmKSMem_VBU1_Updata::Execute(ks::MemTable& list) {
    auto dialog = NewForm<TfrmKSMem_VBU1_Updata>(list);
    return dialog->showModal() == ks::ui::mrOk;
}

void TfrmKSMem_VBU1_Updata::BuildRows() {
    using ks::ui::EditorKind;
    ks::ui::PropertyGrid& g = *grid_;
    // Rows are named "row_" plus the field, which Save relies on to point its errors at a row.
    auto row = [&](ks::ui::CategoryRow* cat, const char* field, const char* caption, EditorKind kind, bool editable) {
        ks::ui::EditorRow* r = g.addBoundRow(std::string("row_") + field, caption, field, kind, cat);
        r->setReadOnly(!editable);
        return r;
    };
    auto items = [](ks::ui::EditorRow* r, std::vector<ks::ui::ListItem> list) {
        ks::ui::EditorProperties e = r->editor();
        e.items = std::move(list);
        r->setEditor(e);
    };
    // While personal is false, only the address in this category stays editable.
    const bool personal = !visited_;

    ks::ui::CategoryRow* member = g.addCategory("cat_Member", "会员信息(就诊后，不允许修改)");
    row(member, "VAA05", "姓名", EditorKind::Text, personal);
    items(row(member, "ABW01", "性别", EditorKind::DropDownList, personal),
          {{ks::Value("1"), "男"}, {ks::Value("2"), "女"}});
    ks::ui::EditorRow* age = row(member, "VAA10", "年龄", EditorKind::Integer, personal);
    ks::ui::EditorProperties ageFormat = age->editor();
    // The age format is "0" followed by the AAU02 text, or just "0" when the column is missing.
    ageFormat.displayFormat = "0" + (data_.findField("AAU02") ? data_.fieldValue("AAU02").asString() : std::string());
    age->setEditor(ageFormat);
    row(member, "VAA12", "出生日期", EditorKind::Date, personal);
    row(member, "VAA33", "常住地址", EditorKind::Text, true);
    row(member, "VAA35", "移动电话", EditorKind::Text, personal);

    ks::ui::CategoryRow* account = g.addCategory("cat_Account", "帐号信息");
    row(account, "VBU03", "帐号", EditorKind::Text, false);
    std::vector<ks::ui::ListItem> types;
    ks::MemTable saa1("Cds_SAA1");
    // SAA01 is the stored value and SAA04 the caption of each member type.
    SettingsDM().LoadScript(saa1, 6462);
    for (saa1.first(); !saa1.eof(); saa1.next())
        types.push_back({ks::Value(saa1.fieldValue("SAA01").asInt()), saa1.fieldValue("SAA04").asString()});
    items(row(account, "VBU08", "会员类型", EditorKind::DropDownList, true), std::move(types));
    row(account, "VBU19", "发卡次数", EditorKind::Integer, false);
    row(account, "VBU23", "创建日期", EditorKind::DateTime, false);
    row(account, "VBU22", "有效日期", EditorKind::Date, true);
    row(account, "VBU27", "失效日期", EditorKind::Date, true);
    row(account, "BCE03A", "操作员", EditorKind::Text, false);
    row(account, "BCE03B", "停用人", EditorKind::Text, false);

    ks::ui::CategoryRow* card = g.addCategory("cat_Card", "卡信息");
    row(card, "VCB04", "卡号", EditorKind::Text, false);
    items(row(card, "VBU07", "卡性质", EditorKind::DropDownList, false),
          {{ks::Value(1), "就诊卡"}, {ks::Value(2), "储值卡"}, {ks::Value(3), "消费卡"}});

    ks::ui::CategoryRow* money = g.addCategory("cat_Money", "金额与积分");
    for (auto [field, caption] : {std::pair{"VBU12", "基本金额(总)"}, {"VBU14", "基本余额"}, {"VBU15", "赠送金额"},
                                  {"VBU16", "保证金"}, {"VBU17", "积分"}, {"VBU30", "积分余额"}})
        row(money, field, caption, EditorKind::Currency, false)->setContentStyle(ks::ui::ContentStyle::Money);

    ks::ui::CategoryRow* other = g.addCategory("cat_Other", "其他");
    row(other, "VBU28", "备注", EditorKind::Text, true);
    items(row(other, "VBU21", "状态", EditorKind::DropDownList, false),
          {{ks::Value(0), "制卡"}, {ks::Value(1), "发卡"}, {ks::Value(2), "失效"}});
    row(other, "VBU11", "业务员", EditorKind::Text, true);
    rowIntroducer_ = row(other, "VBU01BEx", "介绍人", EditorKind::ButtonEdit, true);
    rowIntroducer_->setButtons({ks::ui::EditorButton{}, ks::ui::EditorButton{"清空"}});
    // Button 0 picks and any other clears; errors are reported against the grid.
    rowIntroducer_->onButtonClick = [this](ks::ui::EditorRow&, int button) {
        RunReported([this, button] { button == 0 ? PickIntroducer() : ClearIntroducer(); }, grid_);
    };

    // The introducer's name, from its account.
    if (data_.findField("VBU01B")) {
        const long long introducer = data_.fieldValue("VBU01B").isNull() ? 0 : data_.fieldValue("VBU01B").asInt();
        ks::MemTable found("Cds_Introducer");
        if (introducer > 0) SettingsDM().LoadScript(found, kAccountList, {ks::Value(introducer)});
        data_.edit();
        data_.fieldByName("VBU01BEx").setValue(found.active() && !found.isEmpty() ? found.fieldValue("VAA05")
                                                                                  : ks::Value());
        data_.post();
    }
}

void TfrmKSMem_VBU1_Updata::PickIntroducer() {
    if (data_.state() != ks::TableState::Browse) data_.post();
    TKSDataPicker& picker = DataPicker();
    const std::string text = rowIntroducer_->text();
    // The row's text is passed to the picker; a cancelled pick changes nothing.
    if (!picker.PickEx(grid_, kAccountList, {}, ks::Value(), {}, {ks::Value(1)}, {}, kSettingsPickMode, text)) return;
    data_.edit();
    data_.fieldByName("VBU01BEx").setValue(picker.PickedValue("VAA05"));
    if (data_.findField("VBU01B")) data_.fieldByName("VBU01B").setValue(ks::Value(picker.PickedValue("VBU01").asInt()));
    data_.post();
}

void TfrmKSMem_VBU1_Updata::ClearIntroducer() {
    if (data_.state() != ks::TableState::Browse) data_.post();
    data_.edit();
    data_.fieldByName("VBU01BEx").clear();
    // Clearing sets VBU01B to 0, not null.
    if (data_.findField("VBU01B")) data_.fieldByName("VBU01B").setValue(ks::Value(0));
    data_.post();
}

void TfrmKSMem_VBU1_Updata::Save() {
    // Name and sex are required; the error names the row it concerns.
    if (data_.state() != ks::TableState::Browse) data_.post();
    if (Blank(data_.fieldValue("VAA05"))) throw TRowError(&grid_->row("row_VAA05"), "姓名不能为空.");
    if (Blank(data_.fieldValue("ABW01"))) throw TRowError(&grid_->row("row_ABW01"), "性别不能为空.");

    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
    AppendOperInfo(document.get());
    AppendRows(data_, document.get(), "/Root/VBU1");
    ks::ComPtr<ks::TKSXMLNode> node;
    HostCheck(document.get(), document->SelectNode(ToHost("/Root/VBU1/Ie").c_str(), node.put()), "SelectNode");
    if (!node) throw ks::Error("XML节点赋值失败.");
    // Each remembered column adds an "Old<name>" attribute to the VBU1 Ie node.
    for (const auto& [name, text] : loaded_)
        HostCheck(node.get(), node->SetAttributeText(ToHost("Old" + name).c_str(), ToHost(text).c_str()),
                  "SetAttributeText");
    // An exception here makes RunReported in Confirm fail, so CopyBack never runs.
    SettingsDM().OpenScript(nullptr, kSaveScript, true,
                            {ks::Value(TKsApplication::GetVersionText(true)), ks::Value(ks::quoteSql(RootXml(document.get())))});
}

void TfrmKSMem_VBU1_Updata::CopyBack() {
    // The list's scroll reactions stay quiet: the row changes, the account does not.
    ks::MemTable::Event scrolled = std::move(list_.afterScroll);
    list_.afterScroll = nullptr;
    struct Resume {
        ks::MemTable& list;
        ks::MemTable::Event& saved;
        // Resume puts the handler back at every exit, including a failing setValue.
        ~Resume() { list.afterScroll = std::move(saved); }
    } resume{list_, scrolled};
    list_.edit();
    for (std::size_t i = 0; i < data_.fieldCount(); ++i) {
        ks::Field* f = list_.findField(data_.field(i).name());
        if (!f) continue;
        // Read-only columns are unlocked just for the write, then locked again.
        const bool readOnly = f->readOnly();
        if (readOnly) f->setReadOnly(false);
        f->setValue(data_.field(i).value());
        if (readOnly) f->setReadOnly(true);
    }
    list_.post();
}

void TfrmKSMem_VBU1_Updata::Confirm() {
    // On failure the dialog stays open and the list row is untouched.
    if (!RunReported([this] { Save(); }, grid_)) return;
    CopyBack();
    setModalResult(ks::ui::mrOk);
}

}  // namespace ksc
