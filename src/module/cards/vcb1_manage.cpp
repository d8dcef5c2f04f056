/*
 * Builds and runs the card stock screen: stock-in records on the left, the cards of the focused
 * record on the right, and, for stored-value records, a consumption grid below the cards.
 * Scrolling the stock-in table reloads the cards, and scrolling the card table reloads the
 * consumption. Both go through afterScroll handlers that the loading_ flag silences while a load
 * is filling a table. Toolbar items and actions run their work through RunReported, so an
 * exception from an operation is reported instead of escaping the event. All data comes from
 * SettingsDM(): the host's search query for the stock-ins, and numbered scripts for the cards and
 * the consumption.
 */
#include "module/cards/vcb1_manage.h"

#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "memtable/mem_query.h"
#include "module/cards/batch_create_cards.h"
#include "module/cards/create_cards.h"
#include "module/data/core_dm.h"
#include "module/data/grid_export.h"
#include "module/data/row_document.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/frame/procedure_run.h"
#include "module/frame/screen_guards.h"
#include "module/member/detail_columns.h"
#include "module/rules/settings_editor.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"

namespace ksc {

namespace {

// A function-local static, so the opener exists on first use. When it is empty, OpenDialog falls
// back to the modal dialogs.
TCardDialogOpener& DialogOpener() {
    static TCardDialogOpener opener;
    return opener;
}

constexpr TCodeCaptions kCardTypes = {{1, "会员卡"}, {2, "储值卡"}, {3, "消费卡"}, {4, "就诊卡"}};

}  // namespace

// Replaces the opener shared by every instance of the screen; passing an empty function brings
// back the modal dialogs.
void SetCardDialogOpener(TCardDialogOpener opener) { DialogOpener() = std::move(opener); }

TfrmKSMme_VCB1::TfrmKSMme_VCB1() : TCForm("frmKSMme_VCB1") {
    setCaption("会员卡管理");
    setClientSize(1000, 600);
    BuildActions();
    BuildToolBar();
    BuildLayout();
    // Set only after BuildLayout, because LoadCards touches grdVCB1_, pnlVCA1_ and
    // splConsumption_.
    cdsFAH1_.afterScroll = [this](ks::MemTable&) {
        if (!loading_) RunReported([this] { LoadCards(); });
    };
    cdsVcb1_.afterScroll = [this](ks::MemTable&) {
        // Consumption exists only for stored-value records, so scrolling the cards of any other
        // type does nothing.
        if (!loading_ && storedValue_) RunReported([this] { LoadConsumption(); });
    };
}

TfrmKSMme_VCB1::~TfrmKSMme_VCB1() {
    // The handlers capture this. Clearing them first keeps a scroll during teardown from calling
    // into a form that is being destroyed.
    cdsFAH1_.afterScroll = nullptr;
    cdsVcb1_.afterScroll = nullptr;
    // Detaching every grid from its table before the member MemTables are destroyed leaves no grid
    // pointing at a destroyed table.
    for (ks::ui::DataGrid* grid : componentsOf<ks::ui::DataGrid>()) grid->setTable(nullptr);
}

// ---- construction ----------------------------------------------------------

void TfrmKSMme_VCB1::BuildActions() {
    actions_ = create<ks::ui::ActionList>("ActionList1");
    const std::pair<const char*, const char*> defs[] = {{"Act_Create", "建卡"},
                                                        {"Act_Build", "制卡"},
                                                        {"Act_BatchVCB1", "批量制卡"},
                                                        {"Act_BuildSome", "批量写卡"},
                                                        {"Act_Delete", "删除"}};
    // The toolbar item of Act_Create sets its own caption, so the toolbar does not show this
    // action caption.
    for (auto [name, caption] : defs) actions_->add(name, caption, "");
    auto on = [this](const char* name, std::function<void()> run) {
        // Every handler is wrapped in RunReported, so a thrown ks::Error, such as the one from
        // BuildSome, appears as a report.
        find<ks::ui::Action>(name).onExecute = [run = std::move(run)](ks::ui::Action&) { RunReported(run); };
    };
    // Mode 0 opens the card dialog for a stock-in and mode 1 for one card; -1 selects the batch
    // dialog. All three pass 0 as the stock-in key.
    on("Act_Create", [this] { OpenDialog(0, 0); });
    on("Act_Build", [this] { OpenDialog(1, 0); });
    on("Act_BatchVCB1", [this] { OpenDialog(-1, 0); });
    on("Act_BuildSome", [this] { BuildSome(); });
    on("Act_Delete", [this] { DeleteCards(); });
}

void TfrmKSMme_VCB1::BuildToolBar() {
    tools_ = create<ks::ui::ToolBar>("BarTools");
    tools_->setAlign(ks::ui::Align::Top);
    tools_->setAllowUndock(false);
    auto item = [this](const char* name, const char* action, const char* caption) {
        auto* it = create<ks::ui::BarItem>(name);
        // Actions are looked up by name, so BuildActions must run before this; the constructor
        // keeps that order.
        it->setAction(&find<ks::ui::Action>(action));
        it->setCaption(caption);
        tools_->addItem(*it);
    };
    // Returns the item so the caller can adjust it further, as is done for the import item.
    auto plain = [this](const char* name, const char* caption, bool group, std::function<void()> run) {
        auto* it = create<ks::ui::BarItem>(name);
        it->setCaption(caption);
        it->onClick = [run = std::move(run)](ks::ui::BarItem&) { run(); };
        tools_->addItem(*it, group);
        return it;
    };
    item("btnCreate", "Act_Create", "入库");
    item("btnBuild", "Act_Build", "制卡");
    item("btnBatchVCB1", "Act_BatchVCB1", "批量制卡");
    item("btnBuildSome", "Act_BuildSome", "批量写卡");
    item("btnDelete", "Act_Delete", "删除");
    plain("btnSearch", "检索", true, [this] { RunReported([this] { LoadStockIns(); }); });
    // The import item has an empty handler and is created disabled, with only its hint set.
    ks::ui::BarItem* import = plain("btnImport", "导入", false, [] {});
    import->setEnabled(false);
    import->setHint("请导入指定格式的文本文件");
    plain("btnExport", "导出", false, [this] { RunReported([this] { Export(); }); });
    plain("btnClose", "关闭", true, [this] { close(); });
}

// Creates three titled, read-only grids: stock-ins docked left next to a splitter, cards filling
// the right panel, and consumption docked at the bottom of that panel with its own splitter. The
// consumption panel, its splitter and the balance columns start hidden; LoadCards shows them for
// stored-value records.
void TfrmKSMme_VCB1::BuildLayout() {
    // Each list sits in a panel that carries its title.
    auto titledGrid = [this](const char* panel, const char* title, const char* name, ks::MemTable& table) {
        auto* box = create<ks::ui::Panel>(panel);
        box->setCaption(title);
        auto* grid = create<ks::ui::DataGrid>(name);
        grid->setParent(box);
        grid->setAlign(ks::ui::Align::Client);
        grid->setReadOnly(true);
        grid->setTable(&table);
        return std::pair{box, grid};
    };
    // The stock-in records.
    auto [stockBox, stockGrid] = titledGrid("pnlFAH1", "会员卡入库单", "grdFAH1", cdsFAH1_);
    stockBox->setAlign(ks::ui::Align::Left);
    stockBox->setWidth(430);
    grdFAH1_ = stockGrid;
    // A hidden column that groups the stock-ins by type; expandAll after each load opens these
    // groups.
    ks::ui::GridColumn* type = grdFAH1_->addColumn("colFAH_FAH05", "类型", "FAH05");
    type->setValueCaptions(Captions(kCardTypes));
    type->setGroupIndex(0);
    type->setVisible(false);
    AddColumns(*grdFAH1_, "colFAH_",
               {{"单号", "FAH02"}, {"起始号码", "FAH08"}, {"结束号码", "FAH09"}, {"入库时间", "FAH15"},
                {"前缀", "FAH07"}, {"数量", "FAH12"}, {"库存数量", "FAH14"}, {"入库人", "BCE03A"}});

    create<ks::ui::Splitter>("Splitter1")->setAlign(ks::ui::Align::Left);

    // The cards of the focused record, and below them the consumption of a
    // stored-value card.
    auto* right = create<ks::ui::Panel>("pnlRight");
    right->setAlign(ks::ui::Align::Client);
    auto [cardBox, cardGrid] = titledGrid("pnlVCB1", "会员卡明细", "grdVCB1", cdsVcb1_);
    cardBox->setParent(right);
    cardBox->setAlign(ks::ui::Align::Client);
    grdVCB1_ = cardGrid;
    // A hidden column that groups the cards by status code, shown through the kCardStatus
    // captions.
    ks::ui::GridColumn* status = grdVCB1_->addColumn("colVCB_VCB12", "状态", "VCB12");
    status->setValueCaptions(Captions(kCardStatus));
    status->setGroupIndex(0);
    status->setVisible(false);
    AddColumns(*grdVCB1_, "colVCB_",
               {{"序号ID", "VCB01"}, {"卡号", "VCB04"}, {"基本余额", "VBU14"}, {"赠送余额", "VBU15"},
                {"标识号码", "VCB03"}, {"发卡人", "BCE03"}, {"建卡日期", "VCB15"}, {"发卡日期", "VCB16"},
                {"有效日期", "VCB17"}});
    // The two balance columns are formatted with two decimals and start hidden, because only
    // stored-value records show them.
    for (const char* money : {"colVCB_VBU14", "colVCB_VBU15"}) {
        grdVCB1_->column(money).setDisplayFormat("0.00");
        grdVCB1_->column(money).setVisible(false);
    }
    // Kept as a member, like pnlVCA1_, so LoadCards can show and hide both together.
    splConsumption_ = create<ks::ui::Splitter>("Splitter2");
    splConsumption_->setParent(right);
    splConsumption_->setAlign(ks::ui::Align::Bottom);
    splConsumption_->setVisible(false);
    auto [useBox, useGrid] = titledGrid("pnlVCA1", "消费记录", "grdVCA1", cdsVCA1_);
    pnlVCA1_ = useBox;
    pnlVCA1_->setParent(right);
    pnlVCA1_->setAlign(ks::ui::Align::Bottom);
    pnlVCA1_->setHeight(200);
    pnlVCA1_->setVisible(false);
    grdVCA1_ = useGrid;
    AddConsumptionColumns(*grdVCA1_, "colVCA1_", "优惠抵扣");
}

// ---- first show and loading ------------------------------------------------------

void TfrmKSMme_VCB1::FirstShow() {
    // The base first-show runs before the first search, which may open the host's condition
    // dialog.
    TCForm::FirstShow();
    RunReported([this] { LoadStockIns(); });
}

void TfrmKSMme_VCB1::LoadStockIns() {
    {
        // The guards in this block are released before the manual scroll call below, so that call
        // runs with loading_ cleared and the table updates resumed.
        TWaitShown wait(kLoadingText);
        TFlagRaised held(loading_);
        THeldUpdates repaint(cdsFAH1_);
        // With Silent false the host may show its condition dialog. When it is not answered,
        // RunHostQuery returns without touching the table.
        SettingsDM().RunHostQuery(&cdsFAH1_, "Member.Cards.Search", false, "");
        if (!cdsFAH1_.active()) return;  // the condition dialog was cancelled
        // The pseudo-record of the cards never taken into stock heads the list.
        cdsFAH1_.first();
        // The pseudo-record has key 0, which LoadCards passes to the card script as the stock-in
        // argument, and type 1, which places it in that type's group.
        cdsFAH1_.insert();
        cdsFAH1_.setFieldValue("FAH01", ks::Value(0));
        cdsFAH1_.setFieldValue("FAH05", ks::Value(1));
        cdsFAH1_.setFieldValue("FAH02", ks::Value(kPseudoCaption));
        cdsFAH1_.post();
        // Moving back to the first row leaves the pseudo-record focused.
        cdsFAH1_.first();
    }
    grdFAH1_->expandAll();
    // Scroll reactions are back: the one scroll event of the load.
    if (cdsFAH1_.afterScroll) cdsFAH1_.afterScroll(cdsFAH1_);
}

void TfrmKSMme_VCB1::LoadCards() {
    // Nothing is loaded when the stock-in table is inactive or empty; the card list then keeps its
    // previous rows.
    if (!cdsFAH1_.active() || cdsFAH1_.isEmpty()) return;
    // Type 2 marks stored-value records. For example, a record with FAH05 2 shows the balance
    // columns and the consumption panel and loads its cards with script 6504; any other type hides
    // them and uses 6459.
    storedValue_ = cdsFAH1_.fieldValue("FAH05").asInt() == 2;
    for (const char* money : {"colVCB_VBU14", "colVCB_VBU15"}) grdVCB1_->column(money).setVisible(storedValue_);
    pnlVCA1_->setVisible(storedValue_);
    splConsumption_->setVisible(storedValue_);
    const ks::Value stockIn(cdsFAH1_.fieldValue("FAH01").asInt());
    {
        // loading_ silences the card table's afterScroll while the table is filled; the
        // consumption is then loaded once, below.
        TFlagRaised held(loading_);
        THeldUpdates repaint(cdsVcb1_);
        SettingsDM().LoadScript(cdsVcb1_, storedValue_ ? 6504 : 6459, {stockIn});
    }
    grdVCB1_->expandAll();
    // For other types the consumption table is emptied, so rows from an earlier stored-value
    // record do not remain behind the hidden panel.
    if (storedValue_) LoadConsumption();
    else if (cdsVCA1_.active()) cdsVCA1_.emptyTable();
}

void TfrmKSMme_VCB1::LoadConsumption() {
    // A card without an account id (VBU01 null) has no consumption, so the list is emptied rather
    // than left holding the previous card's rows.
    if (!cdsVcb1_.active() || cdsVcb1_.isEmpty() || cdsVcb1_.fieldValue("VBU01").isNull()) {
        if (cdsVCA1_.active()) cdsVCA1_.emptyTable();
        return;
    }
    THeldUpdates repaint(cdsVCA1_);
    SettingsDM().LoadScript(cdsVCA1_, 6460, {ks::Value(cdsVcb1_.fieldValue("VBU01").asInt())});
}

// ---- operations -----------------------------------------------------------------------

void TfrmKSMme_VCB1::OpenDialog(int mode, long long stockIn) {
    // A set opener receives every mode, including -1. Without one, a negative mode selects the
    // batch dialog, and any other mode goes to the card dialog together with the stock-in key.
    if (DialogOpener()) {
        DialogOpener()(mode, stockIn);
    } else if (mode < 0) {
        Tfrm_Batch_CreateCards::Execute();
    } else {
        Tfrm_KSMem_CreateCards::Execute(mode, stockIn);
    }
}

void TfrmKSMme_VCB1::BuildSome() {
    // The message reaches the user through the RunReported wrapper of the action.
    if (!cdsFAH1_.active() || cdsFAH1_.isEmpty()) throw ks::Error("请选择入库单.");
    // Mode 2 with the focused record's key; for the pseudo-record this key is 0.
    OpenDialog(2, cdsFAH1_.fieldValue("FAH01").asInt());
}

void TfrmKSMme_VCB1::DeleteCards() {
    // Nothing happens on an inactive or empty list, or when the answer is anything but yes.
    if (!cdsVcb1_.active() || cdsVcb1_.isEmpty()) return;
    if (MsgBox("确定要删除入库的会员卡记录吗？", "提示", kMbQuestionYesNo) != ks::ui::mrYes) return;
    // Every unissued card of the list, not only the current one.
    ks::MemQuery query;
    query.registerTable("VCB1", cdsVcb1_);
    // The filter runs over every row of the card list, whatever row is focused; rows with VCB12
    // below 2 are the ones sent.
    std::unique_ptr<ks::MemTable> unissued = query.exec("select * from VCB1 where VCB12 < 2");
    std::string xml;
    // When no card qualifies, xml stays empty and the procedure is still executed with that empty
    // string.
    if (!unissued->isEmpty()) {
        ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
        AppendOperInfo(document.get());
        AppendRows(*unissued, document.get(), "/Root/VCB1");
        // A copy of the document is saved under a fixed file name before its XML text is taken.
        SaveDocumentCopy(document.get(), "DeleteCards.xml");
        xml = RootXml(document.get());
    }
    std::unique_ptr<ks::Query> statement = SettingsDM().NewQuery(true);
    // ParamCheck was true when the query was created, so :Xml becomes a parameter that takes the
    // document as one wide string.
    statement->setSql("Exec Customer_Cards_Delete :Xml ");
    statement->paramByName("Xml").setAsWideString(xml);
    SettingsDM().ExecQuery(*statement, false);
    // Reloads the cards of the still-focused stock-in record, so the list shows what the procedure
    // left.
    LoadCards();
}

// Only the card grid is exported.
void TfrmKSMme_VCB1::Export() { ExportGrid(*grdVCB1_, "会员卡"); }

}  // namespace ksc
