// The online refund dialog as the account editor opens it: the split over the
// patient's earlier WeChat payments, the checks of a typed refund, the two
// request formats against the simulated refund service on loopback (signs,
// encoded values, masked logs), the service's failures, and a refund whose
// record cannot be written, kept in the journal and recorded at the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/refund_service_sim.h"
#include "module/refunds/netpay_refund.h"
#include "module/refunds/refund_service.h"
#include "module_member/demo_members.h"
#include "refdb/ledger.h"
#include "ui/controls.h"
#include "ui/data_grid.h"

namespace netpay_refund_test {
using namespace ks::test;
namespace {

using Dialog = ksc::Tfrm_NetPay_Refund;
using Sim = ks::host::RefundServiceSim;
using Strings = std::vector<std::string>;

// Parses a currency literal such as "12.34" so that amounts compare exactly.
ks::Currency money(const char* text) { return ks::Currency::parse(text); }

// Holds what Execute hands back: its modal result, the amount (in as the sum to refund, out as the
// sum refunded) and the refund ids, each followed by a comma.
struct Outcome {
    int result = 0;
    ks::Currency amount;
    std::string bills;
};

class NetPayRefund : public DemoMembersFixture {
protected:
    // Picks the demo account with the lowest VBU01 whose patient has no bill of pay class 08, 09
    // or 12, so the dialog lists only the payments a test posts.
    void SetUp() override {
        DemoMembersFixture::SetUp();
        const auto r = rows(
            "SELECT a.VBU01, a.VAA01 FROM VBU1 a WHERE a.VAA01 > 0 AND NOT EXISTS (SELECT 1 FROM VBL1 b"
            " WHERE b.VAA01 = a.VAA01 AND b.VBL15 IN ('08', '09', '12')) ORDER BY a.VBU01 LIMIT 1");
        ASSERT_EQ(r.size(), 1u);
        account_ = r[0][0].asInt();
        patient_ = r[0][1].asInt();
        // Each test gets its own simulator with the default sign key. Programs 7101001 and 7103001
        // below configure channels 0 and 2: item 9 is the format-A address, and items 1, 2 and 3
        // reach the requests as appid, mchid and apiKey.
        sim_ = std::make_unique<Sim>(ksc::kDefaultRefundSignKey);
        // A key with characters a query must encode.
        for (const auto& [program, item, value] : std::vector<std::tuple<int, int, std::string>>{
                 {7101001, 9, sim_->formatAUrl()}, {7101001, 1, "wx&app"}, {7101001, 2, "mch 1"},
                 {7101001, 3, "k=y&z"}, {7103001, 9, sim_->formatAUrl()}, {7103001, 1, "app2"},
                 {7103001, 2, "mch2"}, {7103001, 3, "key2"}})
            parameter(7100, program, item, value);
        // Parameter 304 of program 103010 holds the format-B address, here padded with blanks.
        parameter(100, 103010, 304, " " + sim_->formatBUrl() + " ");
    }
    // Deletes before inserting, so a second call for the same item replaces the value. UserId is
    // 0.
    void parameter(int system, int program, int item, const std::string& value) {
        exec("DELETE FROM KsParameter WHERE SystemNo = " + std::to_string(system) + " AND ProgramNo = " +
             std::to_string(program) + " AND ParamNo = " + std::to_string(item));
        exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (" +
             std::to_string(system) + ", " + std::to_string(program) + ", " + std::to_string(item) + ", 0, 'p', '" +
             value + "')");
    }
    // An earlier payment of the patient through a WeChat class; later payments list first.
    long long payment(const char* payClass, const char* orderNo, const char* amount, int day) {
        // The returned bill id is what the requests send as outRefundNo or billNo, and what FHN1
        // stores in FHN05 as text.
        ks::refdb::BillEntry bill;
        bill.account = account_;
        bill.basic = money(amount);
        bill.payClass = payClass;
        bill.payMethod = "微信";
        bill.orderNo = orderNo;
        bill.memo = "充值";
        bill.when = ks::DateTime::fromParts({2024, 6, day, 10, 0, 0});
        return ks::refdb::postBill(host->core().db().connection(), bill).id;
    }
    // Runs Execute inside userEvent, so the handlers queued by drive() act on the dialog. The
    // default pay method 09 lists only class 09 payments.
    Outcome open(int channel, const char* amount, const char* payMethod = "09") {
        Outcome out;
        out.amount = money(amount);
        userEvent([&] { out.result = Dialog::Execute(patient_, account_, channel, payMethod, out.amount, out.bills); });
        return out;
    }
    // Returns the FHN1 rows of one bill. The tests index the columns as 0 refund id, 3 refund
    // kind, 4 signed amount, 5 note and 7 bill id.
    std::vector<std::vector<ks::Value>> records(long long bill) {
        return rows("SELECT FHN06, FHN07, FHN08, FHN12, FHN14, FHN20, FHN21, FHN05 FROM FHN1 WHERE VBL01 = " +
                    std::to_string(bill) + " ORDER BY FHN01");
    }
    // The journal sits in the test folder, beside NetPay.xml.
    std::string journal() const { return (dir / "NetPayRefund.journal").string(); }
    std::vector<std::string> refundLogs() {
        std::vector<std::string> out;
        for (const auto& r : rows("SELECT Text FROM KsLog WHERE Source = '会员退费' ORDER BY LogId"))
            out.push_back(r[0].asString());
        return out;
    }
    // Reads the Status of each grid row: 1 once refunded, 0 while open.
    static std::vector<int> statuses(Dialog& d) {
        std::vector<int> out;
        for (int i = 0; i < d.Grid().recordCount(); ++i) out.push_back(static_cast<int>(d.Grid().value(i, "Status").asInt()));
        return out;
    }
    // Reads RefundMoney of each row, in list order.
    static std::vector<ks::Currency> split(Dialog& d) {
        std::vector<ks::Currency> out;
        for (int i = 0; i < d.Grid().recordCount(); ++i) out.push_back(d.Grid().value(i, "RefundMoney").asCurrency());
        return out;
    }

    long long account_ = 0;
    long long patient_ = 0;
    std::unique_ptr<Sim> sim_;
};

// Of 70 and 60 paid, 100 is split in list order: the newer 60 first, then 40 of the older payment.
TEST_F(NetPayRefund, TheAmountIsSpreadInListOrderAndTypedRefundsStayWithinPaymentAndTotal) {
    payment("09", "WX-OLD", "70", 1);
    payment("09", "WX-NEW", "60", 2);
    payment("12", "WX-SWIPE", "500", 3);  // another channel's payment is not listed
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) {
              EXPECT_EQ(d.caption(), "会员退费");
              ASSERT_EQ(d.Grid().recordCount(), 2);
              EXPECT_EQ(d.Grid().value(0, "VBL11").asString(), "WX-NEW");
              EXPECT_EQ(split(d), (std::vector<ks::Currency>{money("60"), money("40")}));
              EXPECT_EQ(d.Allocated(), money("100"));
              EXPECT_EQ(d.Box("交易笔数"), "2");
              EXPECT_EQ(d.Box("应退金额"), "100");
              EXPECT_EQ(d.Box("已退金额"), "0");
              EXPECT_EQ(d.Box("待退金额"), "100");
              EXPECT_EQ(d.Hint(), "提示：系统自动分配待退费\r\n金额，点击确认交易后，退\r\n费成功记录以蓝色字体显示.");
              ks::ui::GridColumn& refund = d.Grid().column("col_RefundMoney");
              const struct {
                  int record;
                  const char* entered;
                  const char* refusal;  // empty: taken
              } cases[] = {
                  {0, "-1", "退费金额不能小于0"},
                  {0, "60.01", "退费金额不能大于原支付金额。"},
                  {1, "40.01", "退费总额大于待退费总额。"},
                  {0, "50", ""},
                  {1, "50", ""},
                  {1, "50.01", "退费总额大于待退费总额。"},
              };
              for (const auto& c : cases) {
                  const ks::Currency before = d.Grid().value(c.record, "RefundMoney").asCurrency();
                  // enterValue answers whether the value was taken; each refusal sets the grid's
                  // error and keeps the old value. Raising row 1 to 40.01 fails while row 0 holds
                  // 60. Once row 0 drops to 50, 50 for row 1 fits the total of 100.
                  EXPECT_EQ(d.Grid().enterValue(c.record, refund, ks::Value(std::string(c.entered))), !*c.refusal)
                      << c.entered;
                  if (*c.refusal) {
                      EXPECT_EQ(d.Grid().lastError(), c.refusal);
                      EXPECT_EQ(d.Grid().value(c.record, "RefundMoney").asCurrency(), before);
                  }
                  EXPECT_EQ(d.Payments().state(), ks::TableState::Browse) << "a taken value is posted at once";
              }
              EXPECT_EQ(split(d), (std::vector<ks::Currency>{money("50"), money("50")}));
              EXPECT_EQ(d.Allocated(), money("100"));
          })});
    // Closing without confirming still answers mrOk, but zeroes the amount, hands back no bills
    // and sends nothing.
    const Outcome out = open(0, "100");
    EXPECT_EQ(out.result, ks::ui::mrOk) << "closing without a refund still answers OK";
    EXPECT_EQ(out.amount, ks::Currency());
    EXPECT_EQ(out.bills, "");
    EXPECT_TRUE(sim_->requests().empty());
}

// Only 30 is available toward 100, so 30 is allocated. With nothing confirmed, 0 comes back.
TEST_F(NetPayRefund, PaymentsHoldingLessThanTheAmountLeaveTheRestUnallocated) {
    payment("09", "WX-1", "30", 1);
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) {
              EXPECT_EQ(split(d), (std::vector<ks::Currency>{money("30")}));
              EXPECT_EQ(d.Allocated(), money("30"));
          })});
    EXPECT_EQ(open(0, "100").amount, ks::Currency());
}

// Confirm refunds each row, newest first: the 50 payment in full and 12.34 of the 70 one, 62.34 in
// all. Fees go in cents, so 12.34 becomes 1234 of a total of 7000.
TEST_F(NetPayRefund, FormatARefundsEveryRowSignedAndEncodedRecordsThemAndCloses) {
    const long long older = payment("09", "WX-A", "70", 1);
    const long long newer = payment("09", "WX-B", "50", 2);
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) { Click(d, "btnConfirm"); })});
    const Outcome out = open(0, "62.34");
    EXPECT_EQ(out.result, ks::ui::mrOk);
    EXPECT_EQ(out.amount, money("62.34"));
    EXPECT_EQ(out.bills, "RF1,RF2,");
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;

    const auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 2u);
    const struct {
        long long bill;
        const char* order;
        const char* refundFee;
        const char* totalFee;
    } expected[] = {{newer, "WX-B", "5000", "5000"}, {older, "WX-A", "1234", "7000"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& q = requests[i].query;
        EXPECT_TRUE(requests[i].signValid) << i;
        // The decoded query values equal the configured ones, so &, = and the blank survived
        // encoding.
        EXPECT_EQ(q.at("apiKey"), "k=y&z");
        EXPECT_EQ(q.at("appid"), "wx&app");
        EXPECT_EQ(q.at("mchid"), "mch 1");
        EXPECT_EQ(q.at("outRefundNo"), std::to_string(expected[i].bill));
        EXPECT_EQ(q.at("outTradeNo"), expected[i].order);
        EXPECT_EQ(q.at("refundFee"), expected[i].refundFee);
        EXPECT_EQ(q.at("totalFee"), expected[i].totalFee);
        const int nonce = std::stoi(q.at("nonStr"));
        // nonStr is a number from 1 to 65534.
        EXPECT_TRUE(nonce >= 1 && nonce <= 65534);
    }
    const auto b = records(newer);
    ASSERT_EQ(b.size(), 1u);
    // The service's refund id goes to FHN06 and the amount, made negative, to FHN14. FHN20 holds
    // the service's result with the original order number.
    EXPECT_EQ(b[0][0].asString(), "RF1");
    EXPECT_EQ(b[0][1].asInt(), 2);
    EXPECT_EQ(b[0][2].asInt(), 1);
    EXPECT_EQ(b[0][3].asString(), "微信扫码退费");
    EXPECT_EQ(b[0][4].asCurrency(), money("-50"));
    EXPECT_EQ(b[0][5].asString(), "SUCCESS 原微信支付单号：WX-B");
    EXPECT_EQ(b[0][6].asInt(), 1);
    EXPECT_EQ(b[0][7].asString(), std::to_string(newer));
    const auto a = records(older);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][4].asCurrency(), money("-12.34"));

    // The log shows the addresses without either key, and the replies.
    const auto logs = refundLogs();
    // In the first line, the address shows values percent-encoded as wx%26app and mch%201, with
    // apiKey and signKey masked. k%3Dy would be the encoded apiKey, so no line carries the key
    // even in encoded form.
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_NE(logs[0].find("apiKey=***&appid=wx%26app&mchid=mch%201"), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("signKey=***&sign="), std::string::npos) << logs[0];
    for (const std::string& line : logs) {
        EXPECT_EQ(line.find("k%3Dy"), std::string::npos) << line;
        EXPECT_EQ(line.find(ksc::kDefaultRefundSignKey), std::string::npos) << line;
    }
    EXPECT_EQ(violations(), "");
}

// Channel 2 with pay method 12 uses program 7103001. The scripted HTTP error fails the older row
// after the newer one is refunded.
TEST_F(NetPayRefund, AFailedRowStopsTheRunKeepsEarlierRefundsAndARetrySendsOnlyOpenRows) {
    payment("12", "WX-A", "70", 1);
    const long long newer = payment("12", "WX-B", "60", 2);
    sim_->script({Sim::Answer::Refund, Sim::Answer::HttpError});
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) { Click(d, "btnConfirm"); }),
                                 On<Dialog>([&](Dialog& d) {
                                     // The refunded row turns green, the totals show 60 refunded
                                     // and 40 open, and Confirm stays enabled for a retry.
                                     EXPECT_EQ(statuses(d), (std::vector<int>{1, 0}));
                                     EXPECT_EQ(d.Grid().rowStyle(0).textColor, ks::ui::color::Green);
                                     EXPECT_EQ(d.Box("已退金额"), "60");
                                     EXPECT_EQ(d.Box("待退金额"), "40");
                                     EXPECT_EQ(d.Hint(), "已退费金额：60\r\n待退费金额：40");
                                     EXPECT_TRUE(d.find<ks::ui::Button>("btnConfirm").enabled());
                                     Click(d, "btnConfirm");
                                 })});
    const Outcome out = open(2, "100", "12");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "微信刷卡支付退费地址失败：Internal Server Error");
    EXPECT_EQ(out.amount, money("100"));
    const auto requests = sim_->requests();
    // The first click sends two requests and the retry one, carrying only WX-A; the retry
    // succeeds, so 100 comes back.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].query.at("outRefundNo"), std::to_string(newer));
    EXPECT_EQ(requests[2].query.at("outTradeNo"), "WX-A") << "the refunded row is not sent again";
    EXPECT_EQ(requests[0].query.at("appid"), "app2") << "channel 2 has its own configuration";
    // Both refunds are recorded with FHN07 2, and none has an FHN21 below 3.
    EXPECT_EQ(rows("SELECT FHN21 FROM FHN1 WHERE FHN07 = 2").size(), 2u);
    EXPECT_EQ(scalar("SELECT MIN(FHN21) FROM FHN1 WHERE FHN07 = 2").asInt(), 3);
}

// A timeout of 0.3 against a reply slowed by 1500 ms makes the Slow answer time out. Each failure
// leaves the row open, hands back 0 and no bills, and shows an error box titled 提示 whose text
// starts as listed. A declined result code shows no box.
TEST_F(NetPayRefund, TheServiceFailingOrDecliningLeavesTheRowOpenWithAClearText) {
    const long long bill = payment("09", "WX-1", "50", 1);
    parameter(1, 116001, ksc::kRefundTimeoutItem, "0.3");
    sim_->setSlowMs(1500);
    const struct {
        const char* name;
        Sim::Answer answer;
        const char* text;  // the box's text starts so; empty: no box
    } cases[] = {
        {"garbage", Sim::Answer::Garbage, "微信扫码退费失败。<html>oops"},
        {"HTTP error", Sim::Answer::HttpError, "微信扫码退费地址失败：Internal Server Error"},
        {"timeout", Sim::Answer::Slow, "微信扫码退费地址失败：Operation timed out"},
        {"return code", Sim::Answer::Fail, "微信扫码退费失败原因。<xml><return_code>FAIL"},
        {"result code", Sim::Answer::Decline, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Each case scripts one answer and opens a fresh dialog, in which the still-open row is
        // listed again.
        sim_->script({c.answer});
        drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) {
                  Click(d, "btnConfirm");
                  EXPECT_EQ(statuses(d), (std::vector<int>{0}));
              })});
        const Outcome out = open(0, "20");
        EXPECT_EQ(out.amount, ks::Currency());
        EXPECT_EQ(out.bills, "");
        if (*c.text) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << boxes[0].text;
            EXPECT_EQ(boxes[0].caption, "提示");
            EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Error);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // No failure writes an FHN1 record.
    EXPECT_TRUE(records(bill).empty());
    EXPECT_EQ(violations(), "");
}

// When the service reports success without a refund id, the order number is used instead, both in
// the bills and in FHN06.
TEST_F(NetPayRefund, ASuccessWithoutARefundIdHandsBackTheOrderNumber) {
    const long long bill = payment("09", "WX-7", "50", 1);
    sim_->script({Sim::Answer::RefundWithoutId});
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) { Click(d, "btnConfirm"); })});
    const Outcome out = open(0, "20");
    EXPECT_EQ(out.amount, money("20"));
    EXPECT_EQ(out.bills, "WX-7,");
    ASSERT_EQ(records(bill).size(), 1u);
    EXPECT_EQ(records(bill)[0][0].asString(), "WX-7");
}

// Pay method 08 on channel 4 goes through format B, signed with the key from kRefundSignKeyItem.
// The simulator is rebuilt to check that key, and the address is reset without blanks.
TEST_F(NetPayRefund, FormatBSignsWithTheConfiguredKeyAndReadsTheErrorNode) {
    parameter(1, 116001, ksc::kRefundSignKeyItem, "site-sign-key");
    sim_ = std::make_unique<Sim>("site-sign-key");
    parameter(100, 103010, 304, sim_->formatBUrl());
    const long long bill = payment("08", "WX-ON", "50", 1);
    // A decline, then garbage, then a refund: each of the three Confirm clicks sends one request,
    // and each of the two failures leaves a box.
    sim_->script({Sim::Answer::Decline, Sim::Answer::Garbage, Sim::Answer::Refund});
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) { Click(d, "btnConfirm"); }),
                                 On<Dialog>([&](Dialog& d) { Click(d, "btnConfirm"); }),
                                 On<Dialog>([&](Dialog& d) { Click(d, "btnConfirm"); })});
    const Outcome out = open(4, "12.34", "08");
    EXPECT_EQ(boxTexts(), (Strings{"微信退费失败原因。余额不足", "微信退费失败。<html>oops"}));
    EXPECT_EQ(out.amount, money("12.34"));
    EXPECT_EQ(out.bills, "WX-ON,");
    const auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/refundB");
    EXPECT_TRUE(requests[2].signValid);
    // Format B sends the amount as a decimal, 12.34, not in cents, together with the bill id and
    // the WeChat order number.
    EXPECT_EQ(requests[2].query.at("amount"), "12.34");
    EXPECT_EQ(requests[2].query.at("billNo"), std::to_string(bill));
    EXPECT_EQ(requests[2].query.at("wxBillNo"), "WX-ON");
    const auto r = records(bill);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0].asString(), "WX-ON");
    EXPECT_EQ(r[0][3].asString(), "微信线上支付退费");
    EXPECT_EQ(r[0][4].asCurrency(), money("-12.34"));
    // The reference procedure trims texts; the document sent carries the note as built.
    EXPECT_EQ(r[0][5].asString(), "原微信支付单号：WX-ON");
    // NetPay.xml in the test folder holds the document as sent, with FHN20 still starting with a
    // blank.
    std::ifstream sent(dir / "NetPay.xml");
    const std::string document((std::istreambuf_iterator<char>(sent)), std::istreambuf_iterator<char>());
    EXPECT_NE(document.find("FHN20=\" 原微信支付单号：WX-ON\""), std::string::npos) << document;
    // FHN21 is 5 here, on channel 4.
    EXPECT_EQ(r[0][6].asInt(), 5);
    // The configured sign key never appears in the refund log.
    for (const std::string& line : refundLogs()) EXPECT_EQ(line.find("site-sign-key"), std::string::npos) << line;
}

// An empty pay method, and later channel 0 with its address item 9 emptied, each close with
// nothing refunded, no request and no box.
TEST_F(NetPayRefund, WithoutAPayMethodOrConfigurationNothingIsSent) {
    payment("09", "WX-1", "50", 1);
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) { Click(d, "btnConfirm"); })});
    EXPECT_EQ(open(0, "20", "").amount, ks::Currency());
    parameter(7100, 7101001, 9, "");
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) { Click(d, "btnConfirm"); })});
    EXPECT_EQ(open(0, "20").amount, ks::Currency());
    EXPECT_TRUE(sim_->requests().empty());
    EXPECT_TRUE(boxes.empty());
}

// The trigger aborts every FHN1 insert after the service has paid. The refund still counts toward
// the amount and bills, but goes to the journal instead of FHN1.
TEST_F(NetPayRefund, ARefundWhoseRecordFailsCountsIsJournaledAndRecordedAtTheNextStart) {
    const long long bill = payment("09", "WX-J", "50", 1);
    exec("CREATE TRIGGER refuse_fhn1 BEFORE INSERT ON FHN1 BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) {
              Click(d, "btnConfirm");
              EXPECT_EQ(statuses(d), (std::vector<int>{1})) << "the service has paid";
          })});
    const Outcome out = open(0, "20");
    EXPECT_EQ(out.amount, money("20"));
    EXPECT_EQ(out.bills, "RF1,");
    ASSERT_EQ(boxes.size(), 1u);
    // The box gives the sum with two decimals, the database's text and the notice that the record
    // waits for the next start.
    EXPECT_NE(boxes[0].text.find("已退费20.00元"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("磁盘已满"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("记录已暂存，下次启动会员模块时将自动补记"), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(records(bill).empty());
    struct stat st {};
    ASSERT_EQ(::stat(journal().c_str(), &st), 0);
    // The journal is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Until it is recorded the journaled refund is off what the payment may give back.
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) {
              ASSERT_EQ(d.Grid().recordCount(), 1);
              // A reopened dialog already counts the journaled 20: VBL13 shows 30 of the 50 paid.
              EXPECT_EQ(d.Grid().value(0, "VBL13").asCurrency(), money("30"));
          })});
    open(0, "20");

    exec("DROP TRIGGER refuse_fhn1");
    // With the trigger gone, the restart writes the journaled refund as FHN1 would have held it
    // and deletes the journal. A second restart adds nothing.
    restartAs("admin");
    const auto r = records(bill);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0].asString(), "RF1");
    EXPECT_EQ(r[0][4].asCurrency(), money("-20"));
    EXPECT_EQ(r[0][5].asString(), "SUCCESS 原微信支付单号：WX-J");
    EXPECT_FALSE(std::filesystem::exists(journal()));
    restartAs("admin");
    EXPECT_EQ(records(bill).size(), 1u) << "recorded once";
    EXPECT_EQ(violations(), "");
}

TEST_F(NetPayRefund, WhenNeitherRecordNorJournalCanBeWrittenTheOperatorIsToldWhatToNoteDown) {
    const long long bill = payment("09", "WX-K", "50", 1);
    exec("CREATE TRIGGER refuse_fhn1 BEFORE INSERT ON FHN1 BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
    drive("Tfrm_NetPay_Refund", {On<Dialog>([&](Dialog& d) {
              // A folder at the journal's path makes the journal write fail too.
              std::filesystem::create_directory(journal());  // the journal's place is taken
              Click(d, "btnConfirm");
          })});
    const Outcome out = open(0, "20");
    EXPECT_EQ(out.amount, money("20")) << "the service has paid";
    ASSERT_EQ(boxes.size(), 1u);
    // The box names the order number and the sum, so the operator can note the refund by hand.
    EXPECT_NE(boxes[0].text.find("支付单号WX-K已退费20.00元"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("暂存也失败"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("请记下此笔退费"), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(records(bill).empty());
}

}  // namespace
}  // namespace netpay_refund_test
