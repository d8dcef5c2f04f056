/*
 * Builds a grid of the patient's earlier payments through one channel and a side page of totals.
 * On first show it loads the payments, adjusts them by the refunds still waiting in the refund
 * journal, and spreads the amount to refund over the rows with Allocate. Edits to RefundMoney go
 * through ValidateRefund, which keeps allocated_ equal to the sum of the rows and no larger than
 * amount_. Confirm runs RefundLoop, which sends the open rows in order and stops at the first one
 * it cannot send. ShowTotals then refreshes the boxes.
 */
#include "module/refunds/netpay_refund.h"

#include <map>

#include "base/error.h"
#include "base/keyvalue.h"
#include "base/sql_text.h"
#include "module/data/core_dm.h"
#include "module/frame/ks_application.h"
#include "module/frame/procedure_run.h"
#include "module/refunds/refund_journal.h"
#include "module/refunds/refund_service.h"
#include "module/rules/settings_editor.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/pages.h"

namespace ksc {

namespace {

constexpr const char* kMoneyFormat = "0.00;-,0.00";
constexpr const char* kStartHint =
    "提示：系统自动分配待退费\r\n金额，点击确认交易后，退\r\n费成功记录以蓝色字体显示.";

// Null gives zero, text is parsed, and any other kind is read as currency. For example "12.5"
// gives 12.50, and text that does not parse gives zero.
ks::Currency MoneyOf(const ks::Value& v) {
    if (v.isNull()) return {};
    ks::Currency c;
    if (v.kind() == ks::Value::Kind::Text) return ks::Currency::tryParse(v.asString(), c) ? c : ks::Currency();
    return v.asCurrency();
}

std::string Config(int system, int program, int item) { return KsApp().ReadParameter(system, program, item, 1); }

}  // namespace

std::string Tfrm_NetPay_Refund::PayMethodCode(int Channel) {
    static const char* const codes[] = {"09", "10", "12", "13", "08"};
    // Channel 0 gives "09" and channel 4 gives "08"; 1 and 3 also have codes although only 0, 2
    // and 4 are named constants. Anything outside 0 to 4 gives an empty code.
    return Channel >= 0 && Channel <= 4 ? codes[Channel] : "";
}

Tfrm_NetPay_Refund::Tfrm_NetPay_Refund(long long Patient, long long Account, int Channel, ks::Currency Amount,
                                       std::string PayMethod)
    : TDForm("frm_NetPay_Refund"),
      patient_(Patient),
      account_(Account),
      channel_(Channel),
      amount_(Amount),
      payMethod_(std::move(PayMethod)) {
    setCaption("会员退费");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::MainFormCenter);
    setClientSize(640, 360);

    grid_ = create<ks::ui::DataGrid>("grdNetPay");
    grid_->setAlign(ks::ui::Align::Client);
    grid_->setTable(&data_);
    grid_->setShowFooter(true);
    grid_->setLevelCaption("交易明细");
    ks::ui::GridColumn* refund = grid_->addColumn("col_RefundMoney", "退费金额", "RefundMoney");
    ks::ui::EditorProperties money;
    money.kind = ks::ui::EditorKind::Currency;
    refund->setEditor(money);
    refund->setDisplayFormat(kMoneyFormat);
    refund->setSortable(false);
    refund->setMovable(false);
    // A throw from ValidateRefund refuses the typed value, and the row keeps its old amount.
    refund->onValidate = [this](ks::ui::GridColumn&, ks::Value& v) { ValidateRefund(v); };
    // Each accepted change is posted at once, so the footer sums and allocated_ agree with the
    // rows.
    refund->onChange = [this](ks::ui::GridColumn&) {
        if (data_.state() == ks::TableState::Edit) data_.post();
    };
    ks::ui::GridColumn* paid = grid_->addColumn("col_VBL13", "支付金额", "VBL13");
    paid->setEditing(false);
    paid->setDisplayFormat(kMoneyFormat);
    grid_->addColumn("col_VBL11", "支付单号", "VBL11")->setEditing(false);
    // These columns are present but hidden; onRowStyle reads Status through the grid.
    for (const char* hidden : {"Status", "VBU01", "VBU14", "VBU15", "VBU07"})
        grid_->addColumn(std::string("col_") + hidden, hidden, hidden)->setVisible(false);
    grid_->addFooterSummary(*refund, ks::ui::SummaryKind::Sum, "0.00");
    grid_->addFooterSummary(*paid, ks::ui::SummaryKind::Sum, "0.00");
    grid_->onRowStyle = [](const ks::ui::DataGrid& g, int record, ks::ui::RowStyle& style) {
        if (g.value(record, "Status").asInt() == 1) style.textColor = ks::ui::color::Green;
    };

    auto* pages = create<ks::ui::PageControl>("pgcTrade");
    pages->setAlign(ks::ui::Align::Right);
    pages->setWidth(220);
    ks::ui::Page* page = pages->addPage("tsTrade", "交易窗口");
    int top = 12;
    // Each call places a label and a read-only edit at the current top, then moves top down 32 so
    // the next pair stacks below it. The "lbl"/"edt" name prefixes are what Box relies on.
    auto box = [&](const char* name, const char* caption) {
        auto* label = create<ks::ui::Label>(std::string("lbl") + name);
        label->setParent(page);
        label->setCaption(caption);
        label->setBounds(10, top + 3, 60, 20);
        auto* edit = create<ks::ui::Edit>(std::string("edt") + name);
        edit->setParent(page);
        edit->setReadOnly(true);
        edit->setBounds(75, top, 130, 24);
        top += 32;
        return edit;
    };
    edtCount_ = box("Count", "交易笔数");
    edtAmount_ = box("Amount", "应退金额");
    edtRefunded_ = box("Refunded", "已退金额");
    edtRemaining_ = box("Remaining", "待退金额");
    btnConfirm_ = create<ks::ui::Button>("btnConfirm");
    btnConfirm_->setParent(page);
    btnConfirm_->setCaption("确认交易");
    // After the four boxes top is 12 + 4 × 32 = 140, so the buttons sit at 140 and the hint at
    // 180.
    btnConfirm_->setBounds(10, top, 95, 28);
    btnConfirm_->onClick = [this](ks::ui::Button&) { Confirm(); };
    auto* close = create<ks::ui::Button>("btnClose");
    close->setParent(page);
    close->setCaption("关闭");
    close->setBounds(110, top, 95, 28);
    close->setModalResult(ks::ui::mrOk);
    lblHint_ = create<ks::ui::Label>("lblHint");
    lblHint_->setParent(page);
    lblHint_->setTextColor(ks::ui::color::Red);
    lblHint_->setWordWrap(true);
    lblHint_->setBounds(10, top + 40, 200, 80);
}

Tfrm_NetPay_Refund::~Tfrm_NetPay_Refund() { grid_->setTable(nullptr); }

int Tfrm_NetPay_Refund::Execute(long long Patient, long long Account, int Channel, std::string_view PayMethod,
                                ks::Currency& Amount, std::string& RefundBills) {
    auto dialog = NewForm<Tfrm_NetPay_Refund>(Patient, Account, Channel, Amount, std::string(PayMethod));
    dialog->showModal();
    // Every way of closing hands back what was refunded: the money has moved.
    Amount = dialog->Refunded();
    RefundBills = dialog->RefundBills();
    // The modal result is ignored; Amount is overwritten with what was refunded, which can be
    // zero, and OK is always answered.
    return ks::ui::mrOk;
}

const std::string& Tfrm_NetPay_Refund::Hint() const { return lblHint_->caption(); }

std::string Tfrm_NetPay_Refund::Box(std::string_view Caption) const {
    // Pairs each edit with its label by swapping the "edt" prefix for "lbl" (edtAmount to
    // lblAmount), then compares the label's caption. An unknown caption throws.
    for (ks::ui::Edit* e : {edtCount_, edtAmount_, edtRefunded_, edtRemaining_})
        if (find<ks::ui::Label>("lbl" + e->name().substr(3)).caption() == Caption) return e->text();
    throw ks::Error("没有[" + std::string(Caption) + "]");
}

void Tfrm_NetPay_Refund::FirstShow() {
    TDForm::FirstShow();
    RunReported([this] { Load(); });
}

void Tfrm_NetPay_Refund::Load() {
    // Starts from nothing refunded or allocated before the rows are loaded and allocated again.
    refunded_ = {};
    allocated_ = {};
    refundBills_.clear();
    edtAmount_->setText(amount_.toString());
    edtRemaining_->setText(amount_.toString());
    edtRefunded_->setText("0");
    switch (channel_) {
        case kScanCode:
        case kCardSwipe: {
            // Scan code reads program 7101001 and card swipe reads program 7103001, both under
            // system 7100. Items 9, 1, 2 and 3 become the CRLF-separated key=value lines that
            // RefundLoop parses.
            const int program = channel_ == kScanCode ? 7101001 : 7103001;
            config_ = "Url=" + Config(7100, program, 9) + "\r\nAppID=" + Config(7100, program, 1) +
                      "\r\nMchID=" + Config(7100, program, 2) + "\r\nApiKey=" + Config(7100, program, 3);
            break;
        }
        // For the online channel config_ holds the single setting itself.
        case kOnline: config_ = Config(100, 103010, 304); break;
        // Any other channel leaves config_ empty, and RefundLoop then sends nothing.
        default: config_.clear();
    }
    lblHint_->setCaption(kStartHint);

    // Refunds made but not yet recorded are recorded first; those still waiting
    // are taken off what their payments may give back.
    RecordJournaledRefunds();
    // Read after recording, because RecordJournaledRefunds removes from the file the entries it
    // managed to record.
    const std::map<long long, ks::Currency> waiting = JournaledRefundsByBill();
    // Controls are enabled again both on success and before the exception is rethrown.
    data_.disableControls();
    try {
        SettingsDM().LoadScript(data_, kPaymentsScript,
                                {ks::Value(patient_), ks::Value(ks::quoteSql(PayMethodCode(channel_)))});
        for (std::size_t i = 0; i < data_.fieldCount(); ++i) {
            const std::string& n = data_.field(i).name();
            // VBL13 stays writable only so the loop below can rewrite it; it is made read-only
            // once the loop ends.
            data_.field(i).setReadOnly(n != "RefundMoney" && n != "Status" && n != "VBL13");
        }
        // No step in the header: the loop advances itself, and after deleteRecord it goes on
        // without next() because the cursor is then on the following row.
        for (data_.first(); !data_.eof();) {
            const auto it = waiting.find(data_.fieldValue("VBL01").asInt());
            if (it == waiting.end()) {
                data_.next();
                continue;
            }
            // A row whose result is zero or less is removed; any other row keeps the result as its
            // VBL13.
            const ks::Currency left = MoneyOf(data_.fieldValue("VBL13")) - it->second;
            if (left <= ks::Currency()) {
                data_.deleteRecord();
                continue;
            }
            data_.edit();
            data_.fieldByName("VBL13").setValue(ks::Value(left));
            data_.post();
            data_.next();
        }
        data_.fieldByName("VBL13").setReadOnly(true);
    } catch (...) {
        data_.enableControls();
        throw;
    }
    data_.enableControls();
    // Counted after the deletions, so the box shows only the rows left.
    edtCount_->setText(std::to_string(data_.recordCount()));
    Allocate();
}

void Tfrm_NetPay_Refund::Allocate() {
    // Rows are filled in list order, each with at most its payment. With amount 150 and payments
    // 100, 80 and 30, the rows get 100, 50 and 0. If the amount exceeds all payments, allocated_
    // ends at their sum.
    ks::Currency remaining = amount_;
    for (data_.first(); !data_.eof(); data_.next()) {
        const ks::Currency paid = MoneyOf(data_.fieldValue("VBL13"));
        const ks::Currency share = remaining > paid ? paid : remaining;
        remaining -= share;
        data_.edit();
        data_.fieldByName("RefundMoney").setValue(ks::Value(share));
        data_.post();
        allocated_ += share;
    }
    data_.first();
}

// Checks the value typed into the current row. It must not be negative, must not exceed that row's
// VBL13, and must keep the total within amount_. For example, with amount and allocated_ both 150,
// changing a row from 50 to 60 is refused (160), while 40 is accepted and leaves allocated_ at
// 140.
void Tfrm_NetPay_Refund::ValidateRefund(ks::Value& entered) {
    const ks::Currency v = MoneyOf(entered);
    const ks::Currency old = MoneyOf(data_.fieldValue("RefundMoney"));
    if (v < ks::Currency()) throw ks::Error("退费金额不能小于0");
    if (v > MoneyOf(data_.fieldValue("VBL13"))) throw ks::Error("退费金额不能大于原支付金额。");
    if (allocated_ - old + v > amount_) throw ks::Error("退费总额大于待退费总额。");
    allocated_ = allocated_ - old + v;
    // The value is stored back as parsed currency, so unparsable text is written as zero.
    entered = ks::Value(v);
}

void Tfrm_NetPay_Refund::Confirm() {
    // The button is disabled during the pass so it cannot start a second one; RunReported catches
    // errors, so the button is always enabled again.
    btnConfirm_->setEnabled(false);
    RunReported([this] { RefundLoop(); });
    btnConfirm_->setEnabled(true);
    ShowTotals();
    // Otherwise the dialog stays open, and the rows still open can be sent with another click.
    if (refunded_ == amount_) setModalResult(ks::ui::mrOk);
}

void Tfrm_NetPay_Refund::ShowTotals() {
    const ks::Currency remaining = amount_ - refunded_;
    edtRefunded_->setText(refunded_.toString());
    edtRemaining_->setText(remaining.toString());
    lblHint_->setCaption("已退费金额：" + refunded_.toString() + "\r\n待退费金额：" + remaining.toString());
}

void Tfrm_NetPay_Refund::RefundLoop() {
    // Scan code and card swipe use format A, and the online channel uses format B. Any other
    // channel returns at once.
    const bool formatA = channel_ == kScanCode || channel_ == kCardSwipe;
    if (!formatA && channel_ != kOnline) return;
    // A missing Url (format A) or an empty address (format B) makes the pass send nothing and show
    // no message.
    if (formatA && ks::KeyValueText::parse(config_).value("Url").empty()) return;
    if (!formatA && config_.empty()) return;
    // Posts any pending edit, so the amount typed last is the one sent.
    data_.checkBrowseMode();
    std::string recordProblems;
    for (data_.first(); !data_.eof(); data_.next()) {
        const ks::Currency amount = MoneyOf(data_.fieldValue("RefundMoney"));
        // Rows already refunded (Status not 0) and rows with no positive amount are skipped
        // without ending the pass.
        if (data_.fieldValue("Status").asInt() != 0 || amount <= ks::Currency()) continue;
        const long long bill = data_.fieldValue("VBL01").asInt();
        const std::string order = data_.fieldValue("VBL11").asString();
        // A break ends the whole pass, and later rows stay open for the next Confirm.
        if (bill < 1 || order.empty()) break;
        if (payMethod_.empty()) break;
        const TRefundOrder request{amount, MoneyOf(data_.fieldValue("OVBL13")), std::to_string(bill), order};
        const TRefundResult r = formatA ? RefundFormatA(channel_, config_, request) : RefundFormatB(config_, request);
        // A refused refund ends the pass; rows before it keep Status 1 and their amounts in
        // refunded_.
        if (!r.Refunded) break;
        refunded_ += amount;
        data_.edit();
        data_.fieldByName("Status").setValue(ks::Value(1));
        data_.post();
        // Each refund number is followed by a comma, as in "R1,R2,". A record problem thrown next
        // still leaves this row counted and marked.
        refundBills_ += r.RefundNo + ",";
        // The service has paid: the refund stands; the record waits in the journal.
        if (!r.RecordProblem.empty()) throw ks::Error(r.RecordProblem);
    }
}

}  // namespace ksc
