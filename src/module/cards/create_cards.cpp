/*
 * Runs one dialog in three modes chosen by mode_, which sets the page, the caption and the grid
 * that Row() reads. Mode 0 stocks in cards, either as a continuous number range or as a typed card
 * list with optional package items, and sends them as one XML document to script 6452. Mode 1
 * reads one card, stores its record through script 6451 and then writes the card. Mode 2 writes
 * the waiting cards of a stock-in record one by one, by button, by F12 or by timer, tracking each
 * row's VCB12 status.
 */
#include "module/cards/create_cards.h"

#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "base/datetime.h"
#include "base/error.h"
#include "base/sql_text.h"
#include "base/text_codec.h"
#include "module/cards/card_writer.h"
#include "module/data/core_dm.h"
#include "module/data/data_picker.h"
#include "module/data/row_document.h"
#include "module/frame/editor_dialog.h"
#include "module/frame/host_xml.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/frame/screen_guards.h"
#include "module/member/detail_columns.h"
#include "module/rules/settings_editor.h"
#include "ui/action.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/pages.h"
#include "ui/property_grid.h"
#include "ui/timer.h"

namespace ksc {

namespace {

constexpr const char* kSaving = "正在保存，请稍候...";
constexpr const char* kEndOfList = "已经到了卡列表末尾.";
constexpr const char* kWriteFailed = "制卡失败，写卡错误.";
constexpr const char* kNoEnd = "9999-12-31";
// Captions for the VCB12 status codes 0 to 3 in the batch grid's status column; kWaiting,
// kWriting, kWritten and kFailed are compared against that same column.
constexpr TCodeCaptions kProgress = {{0, "等待中"}, {1, "制卡成功"}, {2, "制卡失败"}, {3, "制卡中,请稍候"}};

// A null row reads as empty text and any other row is trimmed; SaveStockIn leaves a head field
// null when this gives empty.
std::string Text(const ks::ui::EditorRow& row) { return row.isNull() ? std::string() : ks::trim(row.text()); }

// A null row reads as 0, which QuantityChanged treats as not entered because it acts only on
// values above 0.
long long Number(const ks::ui::EditorRow& row) { return row.isNull() ? 0 : row.value().asInt(); }

// Keeps only the date part and appends a fixed " 00:00:00"; a null row gives empty text.
std::string DateText(const ks::ui::EditorRow& row) {
    if (row.isNull()) return {};
    return row.value().asDateTime().toDateText() + " 00:00:00";
}

std::string Now() { return WorkstationNow().toDateTimeText(); }

// Closes and clears the table before redefining it, so it can rebuild a table that mode 2 or an
// earlier open defined differently. The table reopens empty with three string fields and VCB02 as
// its unique field.
void PrepareCardTable(ks::MemTable& t) {
    t.close();
    t.clearFields();
    t.addField("VCB02", ks::FieldType::String, 160);
    t.addField("VCB03", ks::FieldType::String, 40);
    t.addField("VCB04", ks::FieldType::String, 20);
    t.open();
    t.setUniqueField("VCB02");
}

}  // namespace

// All three pages and their controls are built here whatever the mode. Open later picks the page,
// with the tabs hidden, so every control a handler touches already exists.
Tfrm_KSMem_CreateCards::Tfrm_KSMem_CreateCards(int mode, long long stockIn)
    : TDForm("frm_KSMem_CreateCards"), mode_(mode), stockIn_(stockIn) {
    setCaption("建卡管理 ");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::ScreenCenter);
    setClientSize(450, 560);
    pages_ = create<ks::ui::PageControl>("pgcMain");
    pages_->setAlign(ks::ui::Align::Client);
    pages_->setShowTabs(false);
    BuildStockPage();
    BuildWritePage();
    BuildBatchPage();

    btnOK_ = create<ks::ui::Button>("btnOK");
    btnOK_->setCaption("确定");
    btnOK_->setBounds(270, 528, 75, 25);
    btnOK_->setModalResult(ks::ui::mrOk);
    auto* cancel = create<ks::ui::Button>("btnCancel");
    cancel->setCaption("取消");
    cancel->setBounds(355, 528, 75, 25);
    cancel->setModalResult(ks::ui::mrCancel);
    cancel->setCancel(true);

    tmrAuto_ = create<ks::ui::Timer>("tmrAuto");
    tmrAuto_->setEnabled(false);
    // The handler also checks autoRunning_, so a tick while auto-run is off does nothing.
    tmrAuto_->onTimer = [this](ks::ui::Timer&) {
        if (autoRunning_) AutoTick();
    };
    auto* actions = create<ks::ui::ActionList>("ActionList1");
    ks::ui::Action* write = actions->add("Act_WriteCard", "制卡(F12)", "F12");
    // F12 acts only in mode 2 and only while OK is enabled, matching the button. Passing false
    // leaves the writing panel shown after a success.
    write->onExecute = [this](ks::ui::Action&) {
        if (mode_ == 2 && btnOK_->enabled()) RunReported([this] { WriteCurrent(false); });
    };
}

Tfrm_KSMem_CreateCards::~Tfrm_KSMem_CreateCards() {
    // The timer is stopped and afterScroll cleared first, so neither a tick nor a scroll reaches
    // the write handlers during teardown. Then every grid, including the bound card grid, drops
    // its table pointer.
    tmrAuto_->setEnabled(false);
    cdsVCB_.afterScroll = nullptr;
    vgrdCard_->setTable(nullptr);
    for (ks::ui::DataGrid* grid : componentsOf<ks::ui::DataGrid>()) grid->setTable(nullptr);
}

int Tfrm_KSMem_CreateCards::Execute(int mode, long long stockIn) {
    return ExecuteDialog<Tfrm_KSMem_CreateCards>(mode, stockIn);
}

ks::ui::EditorRow& Tfrm_KSMem_CreateCards::Row(const char* name) const {
    // Mode 1 reads rows from the write page's grid, and modes 0 and 2 read from the stock page's
    // grid.
    return (mode_ == 1 ? vgrdBuild_ : vgrdStock_)->row(name);
}

// ---- construction ----------------------------------------------------------

void Tfrm_KSMem_CreateCards::BuildStockPage() {
    ks::ui::Page* page = pages_->addPage("tsAuto", "自动建卡");
    auto* note = create<ks::ui::Label>("lblNote");
    note->setParent(page);
    note->setAlign(ks::ui::Align::Top);
    note->setCaption("储值卡：仅用于消费，不关联病人信息。每次入库<1000条。");
    vgrdStock_ = create<ks::ui::PropertyGrid>("vgrdStock");
    vgrdStock_->setParent(page);
    vgrdStock_->setAlign(ks::ui::Align::Left);
    vgrdStock_->setWidth(440);
    ks::ui::PropertyGrid& g = *vgrdStock_;
    using K = ks::ui::EditorKind;
    auto row = [&g](ks::ui::GridRow* category, const char* name, const char* caption, K kind) {
        return g.addRow(name, caption, kind, category);
    };
    ks::ui::CategoryRow* basic = g.addCategory("cat_Basic", "基本信息");
    ks::ui::EditorRow* type = row(basic, "row_CardType", "建卡类型", K::DropDownList);
    // Type codes run from 1 to 4; CardTypeChanged treats 3 specially, showing the package page for
    // it.
    type->setItems(Captions({{1, "会员卡"}, {2, "储值卡"}, {3, "消费卡"}, {4, "就诊卡"}}));
    type->setHeaderStyle(ks::ui::HeaderStyle::MustInput);
    type->onChange = [this](ks::ui::EditorRow&) { CardTypeChanged(); };
    row(basic, "row_Valid", "有效期", K::Date)->setHeaderStyle(ks::ui::HeaderStyle::MustInput);
    row(basic, "row_Password", "默认密码", K::Password)->setNullText("空密码，消费时，不需要输入密码。");
    ks::ui::CategoryRow* idRule = g.addCategory("cat_IdRule", "卡ID生成规则（长度=前缀长度+号码长度)");
    // The card-ID rule rows are hidden, yet SaveStockIn still reads them as ID_CHAR and ID_LEN;
    // left null, they read as empty and stay null in the head row.
    idRule->setVisible(false);
    row(idRule, "row_IdPrefix", "前缀", K::Text)->setMaxLength(16);
    row(idRule, "row_IdLength", "长度", K::Integer);
    ks::ui::CategoryRow* numberRule = g.addCategory("cat_NumberRule", "卡号生成规则（长度=前缀长度+号码长度)");
    row(numberRule, "row_Prefix", "前缀", K::Text)->setMaxLength(16);
    row(numberRule, "row_Length", "长度", K::Integer);
    ks::ui::EditorRow* same = row(numberRule, "row_SameId", "卡ID和卡号相同", K::CheckBox);
    // Checked stores "1" and unchecked stores "0"; the code reads the box through isChecked.
    same->setCheckValues(ks::Value("1"), ks::Value("0"));
    ks::ui::CategoryRow* range = g.addCategory("cat_Range", "建卡信息");
    ks::ui::EditorRow* continuous = row(range, "row_Continuous", "连续号码", K::CheckBox);
    continuous->setCheckValues(ks::Value("1"), ks::Value("0"));
    continuous->setHint("入库的卡，号码是连续的，请勾选");
    continuous->onChange = [this](ks::ui::EditorRow&) { ContinuousChanged(); };
    row(range, "row_Start", "起始段", K::Integer);
    ks::ui::EditorRow* quantity = row(range, "row_Quantity", "数量(最大1000)", K::Integer);
    // Null passes so the row can be cleared. Any other value must lie between 1 and 1000, so 0 or
    // 1001 throws.
    quantity->onValidate = [](ks::ui::EditorRow&, ks::Value& v) {
        if (!v.isNull() && (v.asInt() < 1 || v.asInt() > 1000)) throw ks::Error("数量最大1000条，最小1条");
    };
    quantity->onChange = [this](ks::ui::EditorRow&) { QuantityChanged(); };
    row(range, "row_End", "终止段", K::Integer);
    ks::ui::CategoryRow* charge = g.addCategory("cat_Charge", "预充值");
    for (auto [name, caption] : {std::pair{"row_Charge", "充值金额"}, {"row_Gift", "赠送金额"}})
        row(charge, name, caption, K::Currency)->setDisplayFormat("0.00");
    ks::ui::CategoryRow* oper = g.addCategory("cat_Operator", "操作员信息");
    row(oper, "row_Operator", "入库人", K::Text)->setReadOnly(true);
    row(oper, "row_Date", "入库日期", K::DateTime)->setReadOnly(true);
    row(g.addCategory("cat_Memo", "说明"), "row_Memo", "说明", K::Memo);

    // The typed cards and the package items beside the rows.
    auto* tabs = create<ks::ui::PageControl>("pgcDetail");
    tabs->setParent(page);
    tabs->setAlign(ks::ui::Align::Client);
    // The detail tabs stay hidden until ContinuousChanged (box unchecked) or CardTypeChanged (type
    // 3) shows them.
    tabs->setVisible(false);
    grdCards_ = create<ks::ui::DataGrid>("grdCards");
    grdCards_->setParent(tabs->addPage("tsCards", "会员卡明细"));
    grdCards_->setAlign(ks::ui::Align::Client);
    grdCards_->setTable(&cdsVCB_);
    AddColumns(*grdCards_, "colCard_", {{"卡ID", "VCB02"}, {"卡号（卡面印刷号码）", "VCB04"}});
    // The number column cannot be edited because cdsVCB_'s beforePost copies the ID into VCB04.
    grdCards_->column("colCard_VCB04").setEditing(false);
    grdPackage_ = create<ks::ui::DataGrid>("grdPackage");
    grdPackage_->setParent(tabs->addPage("tsPackage", "套餐明细"));
    grdPackage_->setAlign(ks::ui::Align::Client);
    grdPackage_->setTable(&cdsPackage_);
    AddColumns(*grdPackage_, "colPkg_", {{"收费项目", "BBY05"}, {"价格", "BBY25"}, {"数量", "Quantity"}, {"金额", "AMoney"}});
    for (const char* c : {"colPkg_BBY25", "colPkg_AMoney"}) grdPackage_->column(c).setEditing(false);
    // The column's editor properties are copied, turned into a button edit with one button, and
    // set back on the column.
    ks::ui::EditorProperties itemButton = grdPackage_->column("colPkg_BBY05").editor();
    itemButton.kind = ks::ui::EditorKind::ButtonEdit;
    itemButton.buttons = {ks::ui::EditorButton{}};
    grdPackage_->column("colPkg_BBY05").setEditor(itemButton);
    grdPackage_->onButtonClick = [this](ks::ui::DataGrid&, ks::ui::GridColumn& column, int) {
        if (column.name() == "colPkg_BBY05") RunReported([this] { PickPackageItem(); });
    };
    // A package row: a whole quantity (1 when it is none) and its amount.
    cdsPackage_.beforePost = [](ks::MemTable& t) {
        // For example, a null or 0 quantity becomes 1, and price 12.50 with quantity 3 gives
        // amount 37.50. A null price gives a default Currency amount.
        const ks::Value q = t.fieldValue("Quantity");
        const long long quantity = q.isNull() || q.asInt() < 1 ? 1 : q.asInt();
        t.fieldByName("Quantity").setValue(ks::Value(quantity));
        const ks::Value price = t.fieldValue("BBY25");
        t.fieldByName("AMoney").setValue(ks::Value(price.isNull() ? ks::Currency() : price.asCurrency() * quantity));
    };
    grdPackage_->setShowFooter(true);
    grdPackage_->addFooterSummary(grdPackage_->column("colPkg_AMoney"), ks::ui::SummaryKind::Sum, "0.00");
    // Entering an empty list that may take rows starts its first row.
    const auto startFirstRow = [](ks::ui::DataGrid& grid, ks::MemTable& t) {
        // Only an editable grid over an open, browsing, empty table gets a first row, so entering
        // a grid that already has rows, or is mid-edit, adds nothing.
        if (grid.readOnly() || !t.active() || t.state() != ks::TableState::Browse || !t.isEmpty()) return;
        t.append();
    };
    grdCards_->onEnter = [this, startFirstRow](ks::ui::Control&) {
        // Rows are typed here only in mode 0, since this grid lives on the stock page.
        if (mode_ == 0) startFirstRow(*grdCards_, cdsVCB_);
    };
    grdPackage_->onEnter = [this, startFirstRow](ks::ui::Control&) {
        if (mode_ == 0) startFirstRow(*grdPackage_, cdsPackage_);
    };
    // A typed card: its number is its ID; an ID twice is refused.
    cdsVCB_.beforePost = [this](ks::MemTable& t) {
        // Rows loaded in modes 1 and 2 skip this handler. In mode 0 a new row with an ID throws
        // when lookup finds another row with the same VCB02, while edits of existing rows are not
        // checked. The ID is then copied into the number, so ID "8001" posts with number "8001".
        if (mode_ != 0) return;
        const ks::Value id = t.fieldValue("VCB02");
        if (t.state() == ks::TableState::Insert && !id.isNull() && !t.lookup("VCB02", {id}, "VCB02").isNull())
            throw ks::Error("卡ID[" + id.asString() + "]已经存在.");
        t.fieldByName("VCB04").setValue(id);
    };
}

void Tfrm_KSMem_CreateCards::BuildWritePage() {
    ks::ui::Page* page = pages_->addPage("tsBuild", "制卡");
    vgrdBuild_ = create<ks::ui::PropertyGrid>("vgrdBuild");
    vgrdBuild_->setParent(page);
    vgrdBuild_->setAlign(ks::ui::Align::Client);
    ks::ui::CategoryRow* cat = vgrdBuild_->addCategory("cat_Build", "制卡");
    ks::ui::EditorRow* id = vgrdBuild_->addRow("row_CardId", "请刷卡", ks::ui::EditorKind::ButtonEdit, cat);
    id->setButtons({ks::ui::EditorButton{}});
    // The card is read inside RunReported; when no card is read, the rows stay as they are.
    id->onButtonClick = [this](ks::ui::EditorRow&, int) { RunReported([this] { ReadCard(); }, vgrdBuild_); };
    vgrdBuild_->addRow("row_CardNo", "卡号", ks::ui::EditorKind::Text, cat)->setHint("请输入卡面号码");
    vgrdBuild_->addRow("row_BuildValid", "有效期", ks::ui::EditorKind::Date, cat);
    chkContinue_ = create<ks::ui::CheckBox>("chkContinue");
    chkContinue_->setParent(page);
    // Shown only in mode 1; when it is checked, SaveOneCard clears the rows and keeps the dialog
    // open for the next card.
    chkContinue_->setAlign(ks::ui::Align::Bottom);
    chkContinue_->setCaption("连续建卡");
}

void Tfrm_KSMem_CreateCards::BuildBatchPage() {
    ks::ui::Page* page = pages_->addPage("tsBatch", "批量写卡");
    grdBatch_ = create<ks::ui::DataGrid>("grdBatch");
    grdBatch_->setParent(page);
    grdBatch_->setAlign(ks::ui::Align::Client);
    grdBatch_->setReadOnly(true);
    // This grid and the stock page's card grid share cdsVCB_; in mode 2, Open reloads that table
    // with the stock-in record's cards.
    grdBatch_->setTable(&cdsVCB_);
    AddColumns(*grdBatch_, "colBatch_",
               {{"ID", "VCB01"}, {"卡标识号码", "VCB02"}, {"卡号", "VCB04"}, {"发卡人", "BCE03"}, {"状态", "VCB12"}});
    grdBatch_->column("colBatch_VCB01").setVisible(false);
    grdBatch_->column("colBatch_VCB12").setValueCaptions(Captions(kProgress));
    grdBatch_->onRowStyle = [](const ks::ui::DataGrid& grid, int record, ks::ui::RowStyle& style) {
        // A row whose VCB12 equals kFailed is drawn in red; a null status keeps the default style.
        const ks::Value v = grid.value(record, "VCB12");
        if (!v.isNull() && v.asInt() == kFailed) style.textColor = ks::ui::color::Red;
    };
    // The current card: read-only but for its valid-until date, which may be
    // changed before the card is written.
    vgrdCard_ = create<ks::ui::PropertyGrid>("vgrdCard");
    vgrdCard_->setParent(page);
    vgrdCard_->setAlign(ks::ui::Align::Right);
    vgrdCard_->setWidth(220);
    ks::ui::CategoryRow* card = vgrdCard_->addCategory("cat_Card", "卡信息");
    for (auto [field, caption, kind] :
         {std::tuple{"VCB02", "卡内码", ks::ui::EditorKind::Text}, {"VCB04", "卡号", ks::ui::EditorKind::Text},
          {"BCE03", "发卡人", ks::ui::EditorKind::Text}, {"VCB15", "创建日期", ks::ui::EditorKind::DateTime},
          {"VCB17", "有效日期", ks::ui::EditorKind::Date}}) {
        ks::ui::EditorRow* row =
            vgrdCard_->addBoundRow(std::string("rowCard_") + field, caption, field, kind, card);
        // WriteCurrent reads VCB17 from the current row at write time, so an edit made here
        // reaches the stored record.
        row->setReadOnly(std::string_view(field) != "VCB17");
    }
    auto* info = create<ks::ui::Label>("lblInstructions");
    info->setParent(page);
    info->setAlign(ks::ui::Align::Bottom);
    info->setWordWrap(true);
    info->setCaption("1. 请注意制卡信息是否正确.\r\n\r\n2. 请把卡放在读卡器感应区内.\r\n\r\n3. 如果是磁卡，请先点《制卡》然后刷卡."
                     "\r\n\r\n4. 写卡失败,请通过《重新制卡》完成.");
    edtFind_ = create<ks::ui::Edit>("edtFind");
    edtFind_->setParent(page);
    edtFind_->setBounds(8, 500, 150, 22);
    btnFind_ = create<ks::ui::Button>("btnFind");
    btnFind_->setParent(page);
    btnFind_->setCaption("查找卡号");
    btnFind_->setBounds(165, 500, 75, 25);
    btnFind_->onClick = [this](ks::ui::Button&) { RunReported([this] { FindCard(); }); };
    btnAuto_ = create<ks::ui::Button>("btnAuto");
    btnAuto_->setParent(page);
    btnAuto_->setCaption("自动制卡");
    btnAuto_->setBounds(8, 528, 75, 25);
    btnAuto_->onClick = [this](ks::ui::Button&) { RunReported([this] { ToggleAuto(); }); };
    // Overlay showing the card being written and auto-run errors. WriteCurrent shows it;
    // ToggleAuto and a success started from the button hide it.
    pnlWriting_ = create<ks::ui::Panel>("pnlWriting");
    pnlWriting_->setParent(page);
    pnlWriting_->setOverlay(true);
    pnlWriting_->setVisible(false);
    lblWriting_ = create<ks::ui::Label>("lblWriting");
    lblWriting_->setParent(pnlWriting_);
    lblWriting_->setWordWrap(true);
    // Moving to another card refreshes OK from that card's status.
    cdsVCB_.afterScroll = [this](ks::MemTable&) { UpdateWriteButton(); };
}

// ---- opening -------------------------------------------------------------------

void Tfrm_KSMem_CreateCards::FirstShow() {
    // Open runs after the base FirstShow. If Open throws, RunReported reports it and returns
    // false, and the dialog ends with cancel.
    TDForm::FirstShow();
    // A dialog that cannot work (no card-ID kind set) says why and closes.
    if (!RunReported([this] { Open(); })) setModalResult(ks::ui::mrCancel);
}

void Tfrm_KSMem_CreateCards::Open() {
    // The trimmed parameter "1" gives kind 1 and "2" gives kind 2. Anything else, empty included,
    // stops the dialog with an error before any page is set up.
    const std::string kind = ks::trim(KsApp().ReadParameter(1, 1, 31, 0));
    kind_ = kind == "1" ? 1 : kind == "2" ? 2 : 0;
    if (kind_ == 0) throw ks::Error("请在系统设置中，设置《初始化卡ID》参数。");
    static const char* const kCaptions[] = {"建卡入库", "制卡", "批量写卡"};
    // mode_ indexes this three-entry array and the page list, so it must be 0, 1 or 2.
    setCaption(kCaptions[mode_]);
    pages_->setActivePageIndex(mode_);
    chkContinue_->setVisible(mode_ == 1);
    btnFind_->setVisible(mode_ == 2);
    edtFind_->setVisible(mode_ == 2);
    btnAuto_->setVisible(mode_ == 2);
    if (mode_ == 0) {
        // Mode 0 rebuilds both tables from scratch: the three card fields, and the package fields
        // that PickPackageItem and beforePost fill.
        PrepareCardTable(cdsVCB_);
        cdsPackage_.close();
        cdsPackage_.clearFields();
        cdsPackage_.addField("BBY01", ks::FieldType::Integer);
        cdsPackage_.addField("BBY05", ks::FieldType::String, 64);
        cdsPackage_.addField("Quantity", ks::FieldType::Integer);
        cdsPackage_.addField("AMoney", ks::FieldType::Currency);
        cdsPackage_.addField("BBY25", ks::FieldType::Currency);
        cdsPackage_.open();
        if (kind_ == 2) {
            // Kind 2 hides the card-number rule and the continuous choice, yet row_Continuous is
            // still set to "1" below.
            for (const char* r : {"row_Prefix", "row_Length", "row_Continuous"}) Row(r).setVisible(false);
        }
        // Defaults are continuous on, same ID off, this workstation's time and operator, and
        // validity 9999-12-31. Mode 0 then returns without creating a card writer.
        Row("row_Continuous").setValue(ks::Value("1"));
        Row("row_SameId").setValue(ks::Value("0"));
        Row("row_Date").setValue(ks::Value(WorkstationNow()));
        Row("row_Operator").setValue(ks::Value(KsApp().GetEmpName()));
        Row("row_Valid").setValue(ks::Value(ks::DateTime::parse(kNoEnd)));
        return;
    }
    if (mode_ == 1) vgrdBuild_->row("row_BuildValid").setValue(ks::Value(ks::DateTime::parse(kNoEnd)));
    if (mode_ == 2) {
        // In mode 2, OK no longer closes the dialog. It writes the current card, then hides the
        // writing panel after a success.
        btnOK_->setCaption("制卡(F12)");
        btnOK_->setModalResult(ks::ui::mrNone);
        btnOK_->onClick = [this](ks::ui::Button&) { RunReported([this] { WriteCurrent(true); }); };
        // Loads the stock-in record's cards and makes the fields writable, so VCB12 can be posted
        // while cards are written.
        SettingsDM().LoadScript(cdsVCB_, 6459, {ks::Value(stockIn_)});
        cdsVCB_.setFieldsReadOnly(false);
        // Keeps only rows whose VCB12 is 0. next() is called only for kept rows, so after a delete
        // the loop tests whichever row the cursor then sits on.
        for (cdsVCB_.first(); !cdsVCB_.eof();) {
            if (cdsVCB_.fieldValue("VCB12").asInt() != 0) cdsVCB_.deleteRecord();
            else cdsVCB_.next();
        }
        cdsVCB_.first();
        // The card grid is bound after filtering, so it opens on the first remaining card.
        vgrdCard_->setTable(&cdsVCB_);
    }
    // The card writer: a device that cannot be opened leaves the button disabled.
    try {
        // Reached only in modes 1 and 2. A failed creation is swallowed here and leaves writer_
        // null; each later action tries creating it again and reports its error.
        writer_ = std::make_unique<TCardWriter>();
        btnOK_->setEnabled(writer_->Ready());
    } catch (const ks::Error&) {
        btnOK_->setEnabled(false);
    }
    // In mode 2 this narrows OK down by the current card's status; in mode 1 it returns at once.
    UpdateWriteButton();
}

// ---- mode 0: the stock-in rows -------------------------------------------------------

void Tfrm_KSMem_CreateCards::QuantityChanged() {
    // The start takes precedence: start 100 with quantity 50 gives end 149. With no start but end
    // 200, quantity 50 gives start 151. Clearing the quantity clears the derived end.
    const long long quantity = Number(Row("row_Quantity"));
    const long long start = Number(Row("row_Start"));
    const long long end = Number(Row("row_End"));
    if (start > 0) {
        Row("row_End").setValue(quantity > 0 ? ks::Value(start + quantity - 1) : ks::Value());
    } else if (end > 0) {
        Row("row_Start").setValue(quantity > 0 ? ks::Value(end - quantity + 1) : ks::Value());
    }
}

void Tfrm_KSMem_CreateCards::ContinuousChanged() {
    // When the box is checked, the range rows show and the detail tabs hide at width 450;
    // otherwise the tabs show, on the card list, at width 700.
    const bool continuous = Row("row_Continuous").isChecked();
    for (const char* r : {"row_Start", "row_Quantity", "row_End"}) Row(r).setVisible(continuous);
    auto& tabs = find<ks::ui::PageControl>("pgcDetail");
    tabs.setVisible(!continuous);
    if (!continuous) tabs.setActivePageIndex(0);
    setClientSize(continuous ? 450 : 700, clientHeight());
}

void Tfrm_KSMem_CreateCards::CardTypeChanged() {
    // Applies only while the continuous box is checked. Type 3 shows the tabs with the card-list
    // tab hidden and the package page active; any other type hides the tabs.
    if (!Row("row_Continuous").isChecked()) return;
    auto& tabs = find<ks::ui::PageControl>("pgcDetail");
    const bool consumption = !Row("row_CardType").isNull() && Row("row_CardType").value().asInt() == 3;
    tabs.setVisible(consumption);
    tabs.pages()[0]->setTabVisible(!consumption);
    if (consumption) tabs.setActivePageIndex(1);
    setClientSize(consumption ? 700 : 450, clientHeight());
}

void Tfrm_KSMem_CreateCards::ValidateOK(bool& canClose) {
    // Errors from modes 0 and 1 propagate to the caller. Mode 0 leaves canClose as passed, mode 1
    // may clear it, and mode 2 never closes through OK.
    if (mode_ == 0) SaveStockIn();
    else if (mode_ == 1) SaveOneCard(canClose);
    else canClose = false;
}

void Tfrm_KSMem_CreateCards::SaveStockIn() {
    // The wait notice stays up for the whole save, including the checks that throw.
    TWaitShown wait(kSaving);
    if (Row("row_CardType").isNull()) throw TRowError(&Row("row_CardType"), "请选择建卡类型.");
    if (Row("row_Valid").isNull()) throw TRowError(&Row("row_Valid"), "请选择有效期.");
    const auto& tabs = find<ks::ui::PageControl>("pgcDetail");
    // The typed list is used only when the tabs show with the card page active. Range mode is
    // taken from row_Start's visibility, which ContinuousChanged sets.
    const bool listShown = tabs.visible() && tabs.activePageIndex() == 0;
    const bool range = Row("row_Start").visible();
    if (range) {
        if (Row("row_Start").isNull()) throw TRowError(&Row("row_Start"), "起始段不能为空。");
        if (Row("row_End").isNull()) throw TRowError(&Row("row_End"), "终止段不能为空。");
        if (Row("row_Quantity").isNull()) throw TRowError(&Row("row_Quantity"), "数量不能为空。");
    } else {
        // A row started but left without an ID is no card.
        if (cdsVCB_.state() == ks::TableState::Insert && cdsVCB_.fieldValue("VCB02").isNull()) cdsVCB_.cancel();
        // Posting a pending card row runs beforePost, so a repeated ID throws here before anything
        // is sent.
        if (cdsVCB_.state() != ks::TableState::Browse) cdsVCB_.post();
        if (cdsVCB_.isEmpty()) throw ks::Error("会员卡明细不能为空.");
    }
    // A package row with no picked item is dropped; any other pending package row is posted, which
    // recomputes its amount.
    if (cdsPackage_.active() && cdsPackage_.state() == ks::TableState::Insert &&
        cdsPackage_.fieldValue("BBY01").isNull())
        cdsPackage_.cancel();
    if (cdsPackage_.active() && cdsPackage_.state() != ks::TableState::Browse) cdsPackage_.post();
    // With kind 1 and a range, any typed rows are replaced by one row per number, used as both ID
    // and number; 1001 to 1003 gives "1001", "1002" and "1003".
    if (range && kind_ == 1) {
        // Cards that carry their identity: one row per number of the range.
        cdsVCB_.emptyTable();
        for (long long n = Number(Row("row_Start")); n <= Number(Row("row_End")); ++n) {
            cdsVCB_.append();
            cdsVCB_.fieldByName("VCB02").setValue(ks::Value(std::to_string(n)));
            cdsVCB_.fieldByName("VCB04").setValue(ks::Value(std::to_string(n)));
            cdsVCB_.post();
        }
    }
    TKsApplication& app = KsApp();
    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
    AppendOperInfo(document.get());
    // The head values go into a one-row table of 256-character string fields, where empty texts
    // stay null. FAH12 is the quantity in range mode and the list's record count otherwise.
    ks::MemTable head("FAH1");
    const std::pair<const char*, std::string> values[] = {
        {"AAK01", "5"},
        {"FAH06", "会员卡入库明细"},
        {"VBU07", Row("row_CardType").value().asString()},
        {"FAH07", Text(Row("row_Prefix"))},
        {"VCB17", DateText(Row("row_Valid"))},
        {"VCB05", app.EncryptText("", Text(Row("row_Password")))},
        {"FAH08", range ? Text(Row("row_Start")) : std::string()},
        {"FAH09", range ? Text(Row("row_End")) : std::string()},
        {"FAH12", range ? Text(Row("row_Quantity")) : std::to_string(cdsVCB_.recordCount())},
        {"VBU15", Row("row_Gift").isNull() ? std::string() : Row("row_Gift").value().asCurrency().toString()},
        {"FAH13", Row("row_Charge").isNull() ? std::string() : Row("row_Charge").value().asCurrency().toString()},
        {"FAH15", Now()},
        {"BCE01A", std::to_string(app.GetEmpId())},
        {"BCE03A", app.GetEmpName()},
        {"FAH21", Text(Row("row_Memo"))},
        {"FAH22", Text(Row("row_Length"))},
        {"ID_CHAR", Text(Row("row_IdPrefix"))},
        {"ID_LEN", Text(Row("row_IdLength"))},
        {"ID_Format", Row("row_SameId").isChecked() ? "1" : "0"},
    };
    for (const auto& [name, value] : values) head.addField(name, ks::FieldType::String, 256);
    head.open();
    head.append();
    for (const auto& [name, value] : values)
        if (!value.empty()) head.fieldByName(name).setValue(ks::Value(value));
    head.post();
    AppendRows(head, document.get(), "/Root/FAH1");
    // Card rows are sent only with the typed list or the generated range, and package rows only
    // when the tabs show on the package page.
    const bool cardsUsed = listShown || (range && kind_ == 1);
    if (cardsUsed && !cdsVCB_.isEmpty()) AppendRows(cdsVCB_, document.get(), "/Root/VCB1");
    if (tabs.visible() && !listShown && !cdsPackage_.isEmpty()) AppendRows(cdsPackage_, document.get(), "/Root/BBY1");
    // A range gives state 0; otherwise the state is 2 when chkContinue_ is checked and 1 when it
    // is not.
    const int state = range ? 0 : chkContinue_->checked() ? 2 : 1;
    std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
    query->setSql(GetScriptText(6452));
    query->paramByName("VER").setAsWideString(TKsApplication::GetVersionText());
    query->paramByName("XML").setAsWideString(RootXml(document.get()));
    query->paramByName("State").setAsInteger(state);
    // The version, XML and state reach script 6452 as parameters rather than as formatted text.
    SettingsDM().ExecQuery(*query, false);
    app.ShowMessage("批量建卡成功.", kMbIconInformation);
}

void Tfrm_KSMem_CreateCards::PickPackageItem() {
    // Works on the text typed into the focused row's item cell; with no focused row or an empty
    // text it does nothing.
    const int record = grdPackage_->focusedRecord();
    const std::string text =
        record < 0 ? std::string() : ks::trim(grdPackage_->displayText(record, grdPackage_->column("colPkg_BBY05")));
    if (text.empty()) return;
    // For example, "aspirin" becomes a quoted SQL literal of %aspirin%, with any LIKE wildcards in
    // the typed text escaped first.
    const std::string pattern = ks::quoteSql("%" + ks::escapeLikeText(text) + "%");
    TKSDataPicker& picker = DataPicker();
    // A cancelled pick returns without touching the table.
    if (!picker.PickEx(grdPackage_, 6490, "", ks::Value(), {}, {ks::Value(pattern)}, "", kSettingsPickMode, text))
        return;
    // A browsing table goes into append when empty and into edit otherwise; a row already being
    // inserted or edited keeps its state.
    if (cdsPackage_.state() == ks::TableState::Browse) {
        if (cdsPackage_.isEmpty()) cdsPackage_.append();
        else cdsPackage_.edit();
    }
    cdsPackage_.fieldByName("BBY01").setValue(ks::Value(picker.PickedValue("BBY01").asInt()));
    cdsPackage_.fieldByName("BBY05").setValue(ks::Value(picker.PickedValue("BBY05").asString()));
    const ks::Currency price = picker.PickedValue("BBY25").asCurrency();
    cdsPackage_.fieldByName("BBY25").setValue(ks::Value(price));
    // Every pick resets the quantity to 1 and the amount to the price. Focus moves to the quantity
    // column, and beforePost recomputes the amount after a change.
    cdsPackage_.fieldByName("Quantity").setValue(ks::Value(1));
    cdsPackage_.fieldByName("AMoney").setValue(ks::Value(price));
    grdPackage_->setFocusedColumn(&grdPackage_->column("colPkg_Quantity"));
}

// ---- mode 1: one card -------------------------------------------------------------------

void Tfrm_KSMem_CreateCards::ReadCard() {
    if (!writer_) writer_ = std::make_unique<TCardWriter>();
    writer_->RequireReady();
    // Mode 1 reads without the application-mode setting. An empty result leaves the rows
    // unchanged; otherwise focus moves on to the card number.
    const std::string id = writer_->ReadCardId(false);
    if (id.empty()) return;
    vgrdBuild_->row("row_CardId").setValue(ks::Value(id));
    vgrdBuild_->setFocusedRow(&vgrdBuild_->row("row_CardNo"));
}

std::string Tfrm_KSMem_CreateCards::CardDocument(const ks::Value& key, const std::string& id,
                                                 const std::string& number, const std::string& validUntil) {
    TKsApplication& app = KsApp();
    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
    AppendOperInfo(document.get());
    // All nine fields are strings. VCB01 is set only for a non-null key, which mode 2 passes and
    // mode 1 does not. VCB12 is always "1", VCB03 holds the host digest of the ID, and VCB15 the
    // workstation time.
    ks::MemTable row("VCB");
    for (const char* f : {"VCB01", "VCB02", "VCB03", "VCB04", "BCE01", "BCE03", "VCB12", "VCB15", "VCB17"})
        row.addField(f, ks::FieldType::String, 160);
    row.open();
    row.append();
    if (!key.isNull()) row.fieldByName("VCB01").setValue(ks::Value(key.asString()));
    row.fieldByName("VCB02").setValue(ks::Value(id));
    row.fieldByName("VCB03").setValue(ks::Value(HostDigest(id)));
    row.fieldByName("VCB04").setValue(ks::Value(number));
    row.fieldByName("BCE01").setValue(ks::Value(std::to_string(app.GetEmpId())));
    row.fieldByName("BCE03").setValue(ks::Value(app.GetEmpName()));
    row.fieldByName("VCB12").setValue(ks::Value("1"));
    row.fieldByName("VCB15").setValue(ks::Value(Now()));
    row.fieldByName("VCB17").setValue(ks::Value(validUntil));
    row.post();
    AppendRows(row, document.get(), "/Root/VCB");
    return RootXml(document.get());
}

void Tfrm_KSMem_CreateCards::RunWriteScript(const std::string& xml, int written) {
    std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(false);
    // The XML is quoted as an SQL literal and formatted, together with the written flag, into
    // script 6451's text.
    query->setSql(KsApp().FormatScript(6451, {ks::Value(ks::quoteSql(xml)), ks::Value(written)}));
    SettingsDM().ExecQuery(*query, false);
}

void Tfrm_KSMem_CreateCards::SaveOneCard(bool& canClose) {
    TWaitShown wait(kSaving);
    ks::ui::EditorRow& idRow = vgrdBuild_->row("row_CardId");
    ks::ui::EditorRow& noRow = vgrdBuild_->row("row_CardNo");
    const std::string id = Text(idRow);
    const std::string number = Text(noRow);
    if (id.empty()) throw TRowError(&idRow, "请刷卡。");
    if (number.empty()) throw TRowError(&noRow, "卡号不能为空。");
    if (!writer_) writer_ = std::make_unique<TCardWriter>();
    writer_->RequireReady();
    ks::ui::EditorRow& valid = vgrdBuild_->row("row_BuildValid");
    // A null validity sends 9999-12-31 as it stands; a set validity sends its date followed by
    // midnight.
    const std::string xml = CardDocument(ks::Value(), id, number, valid.isNull() ? kNoEnd : DateText(valid));
    // The record is stored before the card is written; a failed write marks it.
    RunWriteScript(xml, 1);
    // After the record is stored with flag 1, a failed write runs the script again with flag 0 and
    // shows the error. Neither path throws, so the dialog still closes unless continuing is
    // checked.
    if (writer_->Write(id)) {
        KsApp().ShowMessage("制卡成功.", kMbIconInformation);
    } else {
        RunWriteScript(xml, 0);
        KsApp().ShowMessage(kWriteFailed, kMbIconError);
    }
    // Continuing clears both rows and keeps the dialog open for the next card.
    if (chkContinue_->checked()) {
        idRow.setValue(ks::Value());
        noRow.setValue(ks::Value());
        canClose = false;
    }
}

// ---- mode 2: the cards of a stock-in record ----------------------------------------------

void Tfrm_KSMem_CreateCards::UpdateWriteButton() {
    // Does nothing outside mode 2 or during auto-run, so auto-run keeps OK disabled.
    if (mode_ != 2 || autoRunning_) return;
    // OK is enabled only when the current card's status is kWaiting and the writer exists and is
    // ready.
    const bool waiting = cdsVCB_.active() && !cdsVCB_.isEmpty() && cdsVCB_.fieldValue("VCB12").asInt() == kWaiting;
    btnOK_->setEnabled(waiting && writer_ && writer_->Ready());
}

void Tfrm_KSMem_CreateCards::WriteCurrent(bool fromButton) {
    if (!writer_) writer_ = std::make_unique<TCardWriter>();
    writer_->RequireReady();
    // A closed or empty table, or a cursor past the last row, ends writing with the end-of-list
    // message.
    if (!cdsVCB_.active() || cdsVCB_.eof() || cdsVCB_.isEmpty()) throw ks::Error(kEndOfList);
    if (cdsVCB_.fieldValue("VCB12").asInt() == kWritten) {
        // A card already written moves the cursor on before the throw, so the next press writes
        // the following card.
        cdsVCB_.next();
        throw ks::Error("已经发卡，请不要重复发卡. 记录自动移动到下一条。");
    }
    const std::string id = cdsVCB_.fieldValue("VCB02").isNull() ? "" : cdsVCB_.fieldValue("VCB02").asString();
    const std::string number = cdsVCB_.fieldValue("VCB04").isNull() ? "" : cdsVCB_.fieldValue("VCB04").asString();
    if (ks::trim(id).empty()) throw ks::Error("卡内码不能为空。");
    if (ks::trim(number).empty()) throw ks::Error("卡号不能为空。");
    lblWriting_->setTextColor(ks::ui::color::Blue);
    lblWriting_->setCaption("正在写卡(" + id + ")，请稍候......\r\nIC卡：请放在感应区内。\r\n磁卡：请在写卡器中刷卡写入。");
    pnlWriting_->setVisible(true);
    // Each status change is posted at once and OK refreshed; kWriting is posted before the device
    // is touched.
    auto setProgress = [this](int progress) {
        cdsVCB_.edit();
        cdsVCB_.fieldByName("VCB12").setValue(ks::Value(progress));
        cdsVCB_.post();
        UpdateWriteButton();
    };
    setProgress(kWriting);
    try {
        // Anything thrown after kWriting, including a refused write with the device's last error
        // appended, marks the row kFailed and rethrows, and the cursor stays on that row.
        if (!writer_->Write(id)) throw ks::Error(std::string(kWriteFailed) + writer_->LastError());
        const ks::Value& valid = cdsVCB_.fieldValue("VCB17");
        // A DateTime value gives its date text, and a string keeps its first ten characters, so
        // "2030-06-30 12:00:00" becomes "2030-06-30". A null value gives 9999-12-31. Midnight is
        // then appended.
        const std::string validText =
            valid.isNull() ? kNoEnd : (valid.kind() == ks::Value::Kind::DateTime ? valid.asDateTime().toDateText()
                                                                                 : valid.asString().substr(0, 10));
        RunWriteScript(CardDocument(cdsVCB_.fieldValue("VCB01"), id, number, validText + " 00:00:00"), 1);
        setProgress(kWritten);
    } catch (...) {
        setProgress(kFailed);
        throw;
    }
    // Only a written card moves the cursor on, and afterScroll then refreshes OK for the next
    // card.
    cdsVCB_.next();
    UpdateWriteButton();
    // Auto-run passes false, so the panel keeps showing the last card's progress.
    if (fromButton) pnlWriting_->setVisible(false);
}

void Tfrm_KSMem_CreateCards::AutoTick() {
    try {
        WriteCurrent(false);
        // Success and failure set different intervals. The timer stays on after a failure, so the
        // next tick tries the current row again; a kFailed row is retried too, since only kWritten
        // is skipped.
        tmrAuto_->setInterval(kAfterSuccessMs);
    } catch (const std::exception& e) {
        lblWriting_->setTextColor(ks::ui::color::Red);
        lblWriting_->setCaption(e.what());
        pnlWriting_->setVisible(true);
        tmrAuto_->setInterval(kAfterFailureMs);
    }
}

void Tfrm_KSMem_CreateCards::ToggleAuto() {
    // A running auto-run stops here: the timer goes off, the caption returns, the panel hides and
    // OK is refreshed from the current card.
    if (autoRunning_) {
        autoRunning_ = false;
        tmrAuto_->setEnabled(false);
        btnAuto_->setCaption("自动制卡");
        pnlWriting_->setVisible(false);
        UpdateWriteButton();
        return;
    }
    if (!writer_) writer_ = std::make_unique<TCardWriter>();
    // Starting needs a ready writer, and RequireReady throws before any state changes. The first
    // write runs at once rather than after the first interval.
    writer_->RequireReady();
    autoRunning_ = true;
    btnAuto_->setCaption("停止");
    btnOK_->setEnabled(false);
    tmrAuto_->setEnabled(true);
    AutoTick();
}

void Tfrm_KSMem_CreateCards::FindCard() {
    const std::string text = ks::trim(edtFind_->text());
    if (text.empty()) throw ks::Error("请输入会员卡号码.");
    // Looks for an exact match on the card number. A hit moves the cursor, which refreshes OK
    // through afterScroll.
    if (!cdsVCB_.locate("VCB04", ks::Value(text)))
        throw ks::Error("没有找到卡号为\"" + text + "\"的记录。");
}

}  // namespace ksc
