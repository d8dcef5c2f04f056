// Receipts on the member-card printer and the record of online payments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/error.h"
#include "module/devices/net_pay_record.h"
#include "module/devices/net_services.h"
#include "module/devices/receipt_print.h"
#include "module/frame/ks_application.h"
#include "module_devices/devices_fixture.h"
#include "refdb/payment_procedures.h"

namespace ksc::test {
namespace {

namespace fs = std::filesystem;
namespace printer = ks::host::card_print_setting;

// Reads a whole file as bytes. A file that cannot be opened yields an empty string, so content
// checks fail instead of throwing.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Adds patient 7 with a name, so receipts can print the name next to the id.
class ReceiptTest : public DevicesFixture {
protected:
    void SetUp() override {
        DevicesFixture::SetUp();
        host->core().db().execScript(
            "CREATE TABLE VAA1 (VAA01 INTEGER PRIMARY KEY, VAA05 VARCHAR(64));"
            "INSERT INTO VAA1 VALUES (7, '张三');");
    }
    fs::path receipts() const { return fs::path(host->core().workFolder()) / "receipts"; }
};

// Recharge receipts go to a 充值-<bill> file showing VBL01, and itemised ones to 清单-<bill> showing
// VAI01 and, from the last argument, VCA01. In file names '/', '.' and spaces become '_':
// "../../etc/VAI 9" becomes six '_' then etc_VAI_9, so the name stays inside the receipts folder.
TEST_F(ReceiptTest, ReceiptsOfBothKindsAreWrittenAsFilesWithPathSafeNames) {
    ASSERT_TRUE(PrintReceipt(nullptr, kReceiptRecharge, 7, "12", 2, 1, 0));
    const std::string recharge = readFile(receipts() / "充值-12.txt");
    EXPECT_TRUE(has(recharge, "会员充值凭证\r\n单据: VBL01=12\r\n病人: 张三 (7)\r\n打印类型: 1\r\n")) << recharge;
    ASSERT_TRUE(PrintReceipt(nullptr, kReceiptItemised, 7, "../../etc/VAI 9", 2, 0, 31));
    const std::string list = readFile(receipts() / "清单-______etc_VAI_9.txt");
    EXPECT_TRUE(has(list, "会员消费清单\r\n单据: VAI01=../../etc/VAI 9\r\n")) << list;
    EXPECT_TRUE(has(list, "消费记录: VCA01=31\r\n"));
    // A reprint keeps the first receipt.
    ASSERT_TRUE(PrintReceipt(nullptr, kReceiptRecharge, 7, "12", 2, 1, 0));
    // A second receipt for the same bill gets a -2 suffix instead of overwriting the first.
    EXPECT_TRUE(fs::exists(receipts() / "充值-12-2.txt"));
    // A device the caller opened itself prints the same way.
    ks::ComPtr<ks::IKsUnknown> obj = KsApp().GetIDCard();
    ks::ComPtr<ks::IKSIDCard> reader(static_cast<ks::IKSIDCard*>(obj.get()));
    ASSERT_TRUE(reader);
    reader->SelectDevice(u"CustomerCard");
    ASSERT_EQ(reader->OpenDevice(), 1);
    ASSERT_TRUE(PrintReceipt(reader.get(), kReceiptRecharge, 7, "No 13", 4, 2, 0));
    EXPECT_TRUE(fs::exists(receipts() / "充值-No_13.txt"));
    // Four files: the recharge, the itemised list, the reprint and No_13.
    EXPECT_EQ(std::distance(fs::directory_iterator(receipts()), fs::directory_iterator()), 4);
    const auto printed = records("MemberCardPrint");
    ASSERT_EQ(printed.size(), 4u);
    // Recharge prints are logged with kind=8, matching the error text's 8 for recharge. The
    // request names the key field first (Print=VBL01), then the bill, patient and print type.
    EXPECT_TRUE(has(printed[0], "device=CustomerCard\r\nkind=8\r\nrequest=Print=VBL01\r\nVBL01=12\r\nVAA01=7\r\n"
                                "PrintType=1\r\nanswer=1\r\nreply=File="))
        << printed[0];
}

// Only kinds 7 and 8 are accepted; others throw ks::Error. Device failures instead return false
// and log under source PrintReceipt, with a text matching the failure.
TEST_F(ReceiptTest, AWrongKindFailsLoudlyAndDeviceFailuresAnswerFalse) {
    for (int kind : {0, 6, 9}) {
        try {
            PrintReceipt(nullptr, kind, 7, "12", 2, 1, 0);
            ADD_FAILURE() << kind;
        } catch (const ks::Error& e) {
            EXPECT_STREQ(e.what(), "交易类型不正确，请传递打印交易类型(7=清单, 8=充值)。");
        }
    }
    struct Case {
        const ks::host::SimulatorSetting* setting;
        const char* value;
        const char* logged;
    } cases[] = {
        {&printer::Enabled, "0", "请升级会员消费接口."},
        {&printer::Fault, "打印机缺纸.", "打印机缺纸."},
        {&printer::Result, "0", "会员卡打印设备打印失败."},
    };
    for (const Case& c : cases) {
        setting(*c.setting, c.value);
        EXPECT_FALSE(PrintReceipt(nullptr, kReceiptRecharge, 7, "12", 2, 1, 0)) << c.value;
        EXPECT_TRUE(has(moduleLogs("PrintReceipt").back(), c.logged)) << moduleLogs("PrintReceipt").back();
        // Restores the setting for the next case: Fault is cleared, the others switched back to 1.
        setting(*c.setting, c.setting == &printer::Fault ? "" : "1");
    }
    // The card reader's device switched off.
    host->core().db().exec("UPDATE KsCardDevice SET Enabled = 0 WHERE Name = 'CustomerCard'");
    EXPECT_FALSE(PrintReceipt(nullptr, kReceiptItemised, 7, "5", 2, 1, 3));
    // With the card device off, no receipts folder exists at all, so the folder is made only when
    // a print goes through.
    EXPECT_FALSE(fs::exists(receipts()));
}

// Registers the payment procedures and creates FHN1, where online payments are recorded.
class NetPayRecordTest : public DevicesFixture {
protected:
    void SetUp() override {
        DevicesFixture::SetUp();
        ks::refdb::registerPaymentProcedures();
        host->core().db().execScript(
            "CREATE TABLE FHN1 (FHN01 INTEGER PRIMARY KEY, VAA01 INTEGER, VAA07 INTEGER, VBL01 INTEGER, ACF01 INTEGER,"
            " FHN05 VARCHAR(32), FHN06 VARCHAR(64), FHN07 INTEGER, FHN08 INTEGER, FHN09 INTEGER, FHN12 VARCHAR(64),"
            " FHN14 MONEY NOT NULL DEFAULT 0, FHN15 DATETIME, FHN20 VARCHAR(256), FHN21 INTEGER);");
    }
    // Joins the row's columns with '|', with NULL shown as empty, so one string compares a whole
    // record. Returns an empty string when the key has no row.
    std::string row(int key) {
        std::string columns;
        for (const char* c : {"VAA01", "VAA07", "VBL01", "ACF01", "FHN05", "FHN06", "FHN07", "FHN08", "FHN09", "FHN12",
                              "FHN14", "FHN20", "FHN21"})
            columns += std::string(columns.empty() ? "" : " || '|' || ") + "ifnull(" + c + ", '')";
        const auto r = host->core().db().rows("SELECT " + columns + " FROM FHN1 WHERE FHN01 = ?",
            {ks::Value(key)});
        return r.empty() ? std::string() : r[0][0].asString();
    }
};

// The pay reply is saved under a new FHN01 written into key. Reply keys map to columns: BillNo to
// FHN05, APlace to FHN09 and Amount to FHN14. The order id goes to FHN06, the name to FHN12, the
// note to FHN20, the fifth argument to FHN07 and the last to FHN21. A copy is also written to
// NetPay.xml.
TEST_F(NetPayRecordTest, APaymentsReplyIsRecordedThenChangedUnderItsKey) {
    TCommonNetPos* pay = GetNetPos(kNetPosWeChat);
    ASSERT_NE(pay, nullptr);
    std::string reply = "HWND=0\r\nBillNo=No720240506\r\nVAA01=7\r\nVAA07=0\r\nACF01=1\r\nAPlace=3\r\nPayFlag=10\r\n"
                        "Amount=100.5";
    ASSERT_TRUE(NetPosExecute(pay, kNetPayCommandPay, reply));
    int key = 0;
    SaveNetPayRecord(key, reply, 1, "微信扫码支付", 1, "WX00000001", "充值", 1);
    ASSERT_GT(key, 0);
    EXPECT_EQ(row(key), "7|0||1|No720240506|WX00000001|1|1|3|微信扫码支付|100.5|充值|1");
    const std::string copy = readFile(fs::path(host->core().workFolder()) / "NetPay.xml");
    EXPECT_TRUE(has(copy, "<Ie FHN01=\"0\" VAA01=\"7\" VAA07=\"0\" VBL01=\"\" ACF01=\"1\" FHN05=\"No720240506\""))
        << copy;
    EXPECT_TRUE(has(copy, "<OperInfo"));

    const int first = key;
    // A nonzero key updates that row instead of adding one. VAA01 and VAA07, absent from this
    // reply, become empty, so the row is replaced, not merged.
    SaveNetPayRecord(key, "VBL01=12\r\nBillNo=No720240506\r\nACF01=1\r\nAPlace=3\r\nAmount=-100.5", 1, "微信扫码退费", 2,
                     "R1", "SUCCESS", 1);
    EXPECT_EQ(key, first);
    EXPECT_EQ(row(key), "||12|1|No720240506|R1|2|1|3|微信扫码退费|-100.5|SUCCESS|1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM FHN1"), 1);

    int none = 0;
    SaveNetPayRecord(none, "", 1, "x", 1, "", "", 1);  // no reply: nothing recorded
    EXPECT_EQ(none, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM FHN1"), 1);
}

// Each bad reply throws before anything is written, and key keeps its value. The cases are a
// non-integer VAA01, a non-numeric amount, a 33-character BillNo that exceeds FHN05's 32, and an
// update of a missing key.
TEST_F(NetPayRecordTest, AReplyThatDoesNotFitRecordsNothing) {
    struct Case {
        int key;
        const char* reply;
        const char* refusal;
    } cases[] = {
        {0, "VAA01=abc\r\nAmount=1", "数据格式错误：VAA01=abc"},
        {0, "VAA01=7\r\nAmount=1元", "数据格式错误：FHN14=1元"},
        {0, "VAA01=7\r\nBillNo=123456789012345678901234567890123\r\nAmount=1", "数据过长：FHN05"},
        {99, "VAA01=7\r\nAmount=1", "在线支付记录[99]不存在。"},
    };
    for (const Case& c : cases) {
        int key = c.key;
        try {
            SaveNetPayRecord(key, c.reply, 1, "微信扫码支付", 1, "WX1", "", 1);
            ADD_FAILURE() << c.reply;
        } catch (const std::exception& e) {
            EXPECT_TRUE(has(e.what(), c.refusal)) << e.what();
        }
        EXPECT_EQ(key, c.key);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM FHN1"), 0);
}

}  // namespace
}  // namespace ksc::test
