// The host's card reader service over a reference database: configured devices,
// the card dialog as a person presents a card (or none, or a broken reader), the
// values a member card and an identity card answer, recorded writes and the
// writer's card stack.
#include <gtest/gtest.h>

#include "host/card_reader.h"
#include "host_fixture.h"
#include "refdb/database.h"
#include "ui/headless_backend.h"

namespace ks::host::test {
namespace {

// What a person does at the card dialog.
struct Presented {
    // What the dialog driver does on the next card dialog. confirm chooses OK or Cancel, and the
    // three strings are typed into the card number, holder and fault fields.
    bool confirm = true;
    std::string cardNo, holder, fault;
};

// Fixture: builds a reference database, starts the host on it, seeds a patient, an account and two
// cards, drives the card dialog headlessly and obtains the IKSIDCard object.
class CardReaderTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        HostOptions o = defaultOptions();
        o.databasePath = (dir / "member.db").string();
        // The database must exist before start() so the host opens this file.
        refdb::createDatabase(o.databasePath);
        start(o);
        auto& db = host->core().db();
        // Seeds patient 501, account 601 belonging to 501, card 701 linked to account 601, and
        // card 702 with no account.
        db.execScript(
            "INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10, AAU01, VAA12, VAA15, VAA35, VAA47, VAA33, ABQ02) VALUES"
            " (501, '张三', '1', 30, 'Y', '1994-03-05', '11010519940305123X', '13800000000', '东方公司', '北京市',"
            " '汉族');"
            "INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU09) VALUES (601, 501, '202400000601', 1, 'E1zqp');"
            "INSERT INTO VCB1 (VCB01, VBU01, VCB02, VCB04, VCB12) VALUES (701, 601, 'CHIP-701', 'NO701', 1);"
            "INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12) VALUES (702, 'CHIP-702', 'NO702', 0);");
        // Runs each time the card dialog is shown. It records the caption and state, fills the
        // fields from next and clicks OK or Cancel, so dialogs counts every dialog shown.
        backend.setDriver("TKsCardReadForm", [this](ui::Form& form) {
            auto& dialog = dynamic_cast<TKsCardReadForm&>(form);
            dialogs.push_back({dialog.caption(), dialog.state->caption()});
            dialog.cardNo->setText(next.cardNo);
            dialog.holder->setText(next.holder);
            dialog.fault->setText(next.fault);
            (next.confirm ? dialog.ok : dialog.cancel)->click();
        });
        ComPtr<IKsUnknown> obj;
        ComPtr<IKSExtention> service;
        // The reader is obtained like the privileges service: service by name, then CreateObject,
        // expecting answer 1.
        ASSERT_EQ(app->GetService(u"IKSIDCard", service.put()), kOk);
        std::int32_t answer = 0;
        ASSERT_EQ(service->CreateObject(obj.put(), 0, u"IKSIDCard", &answer), kOk);
        ASSERT_EQ(answer, 1);
        reader = obj.as<IKSIDCard>();
        ASSERT_TRUE(reader);
    }
    // The reader is released before the host is torn down.
    void TearDown() override {
        reader.reset();
        HostFixture::TearDown();
    }

    std::string value(const char* name) {
        return text([&](KsStr* out) { return reader->GetCardValue(wide(name).in(), out); });
    }
    int select(const std::string& device) { return reader->SelectDevice(wide(device).in()); }
    int set(const std::string& line) { return reader->SetDeviceValue(wide(line).in()); }

    // Members are built in declaration order, so backend exists before installed registers it. It
    // stays installed for the fixture's whole life.
    ui::HeadlessBackend backend;
    ui::ScopedBackend installed{backend};
    ComPtr<IKSIDCard> reader;
    // Persists between reads until a test changes it, so repeated reads present the same card.
    Presented next;
    std::vector<std::pair<std::string, std::string>> dialogs;  // caption, state
};

// The three seeded devices are configured and enabled; selecting each returns 1 and opening it
// returns 1.
TEST_F(CardReaderTest, OnlyConfiguredEnabledDevicesAreEnabled) {
    for (const char* device : {"CustomerCard", "ChinaIDCard", "VBU_Card"}) {
        EXPECT_EQ(select(device), 1) << device;
        EXPECT_EQ(reader->IsEnabled(), kTrue) << device;
        EXPECT_EQ(reader->OpenDevice(), 1) << device;
    }
    EXPECT_EQ(reader->IsEnabled(), kTrue);

    // An unknown device selects with 0 and sets an error naming it. Open gives 0 and read gives
    // -1, without showing a dialog.
    EXPECT_EQ(select("UnknownReader"), 0);
    EXPECT_EQ(reader->IsEnabled(), kFalse);
    EXPECT_EQ(lastError(reader.get()), "读卡设备[UnknownReader]没有配置.");
    EXPECT_EQ(reader->OpenDevice(), 0);
    EXPECT_EQ(reader->ReadCard(0), -1);
    EXPECT_TRUE(dialogs.empty()) << "a device that is not configured shows no dialog";

    host->core().db().exec("UPDATE KsCardDevice SET Enabled = 0 WHERE Name = 'CustomerCard'");
    // A configured but disabled device still selects with 1, found without regard to case. The
    // error quotes the name as given, and writing fails with -1.
    EXPECT_EQ(select("customercard"), 1) << "configured, only switched off";
    EXPECT_EQ(reader->IsEnabled(), kFalse);
    EXPECT_EQ(lastError(reader.get()), "读卡设备[customercard]没有启用.");
    EXPECT_EQ(reader->WriteCard(), -1);
}

TEST_F(CardReaderTest, AMemberCardAnswersFromTheDatabaseByIdentityOrPrintedNumber) {
    ASSERT_EQ(select("CustomerCard"), 1);
    // Caption and state settings answer 1, while ".AppMode=8" answers 8.
    EXPECT_EQ(set(".Caption=补卡 ->请刷卡读取发卡信息"), 1);
    EXPECT_EQ(set(".State=Replace"), 1);
    EXPECT_EQ(set(".AppMode=8"), 8);
    // Both the printed number and the chip identity find card 701, and both give the same values.
    for (const char* presented : {"NO701", "CHIP-701"}) {
        next.cardNo = presented;
        ASSERT_EQ(reader->ReadCard(0), 1) << presented;
        EXPECT_EQ(value("VCB01"), "701") << presented;
        EXPECT_EQ(value("VBU01"), "601");
        EXPECT_EQ(value("vbu09"), "E1zqp") << "names compare without regard to case";
        EXPECT_EQ(value("_身份证号"), "11010519940305123X");
        EXPECT_EQ(value("_联系电话"), "13800000000");
        EXPECT_EQ(value("_单位名称"), "东方公司");
        EXPECT_EQ(value("NoSuchValue"), "");
        // GetCardNo gives the printed number even when the chip identity was presented.
        EXPECT_EQ(text([&](KsStr* s) { return reader->GetCardNo(s); }), "NO701");
        EXPECT_EQ(text([&](KsStr* s) { return reader->GetCardId(s); }), "CHIP-701");
        EXPECT_EQ(text([&](KsStr* s) { return reader->GetHolderName(s); }), "张三");
        EXPECT_EQ(reader->GetKnownPatient(), 501);
        EXPECT_EQ(reader->GetSexCode(), 1);
        EXPECT_EQ(reader->GetAge(), 30);
        double birth = 0;
        reader->GetBirthDate(&birth);
        EXPECT_EQ(DateTime::fromDays(birth).toDateText(), "1994-03-05");
    }
    ASSERT_EQ(dialogs.size(), 2u);
    // The first dialog carries the caption and state set before the read.
    EXPECT_EQ(dialogs[0], (std::pair<std::string, std::string>{"补卡 ->请刷卡读取发卡信息", "Replace"}));

    // A card in stock has no account: no patient, no account values.
    next.cardNo = "NO702";
    // Card 702 has no account, so account values and the holder are empty and the patient is 0.
    ASSERT_EQ(reader->ReadCard(0), 1);
    EXPECT_EQ(value("VCB01"), "702");
    EXPECT_EQ(value("VBU01"), "");
    EXPECT_EQ(reader->GetKnownPatient(), 0);
    EXPECT_EQ(text([&](KsStr* s) { return reader->GetHolderName(s); }), "");

    // A blank card the database does not know: the identity read, nothing else.
    ASSERT_EQ(select("VBU_Card"), 1);
    // Surrounding spaces are trimmed from the presented number.
    next.cardNo = "  BLANK-9  ";
    ASSERT_EQ(reader->ReadCard(0), 1);
    EXPECT_EQ(text([&](KsStr* s) { return reader->GetCardId(s); }), "BLANK-9");
    EXPECT_EQ(value("VCB01"), "");
    // After selecting VBU_Card, the caption set while CustomerCard was selected does not carry
    // over.
    EXPECT_EQ(dialogs.back().first, "请刷卡") << "the dialog's own caption when the module set none";
}

TEST_F(CardReaderTest, NoCardOrABrokenReaderReadsNothing) {
    ASSERT_EQ(select("CustomerCard"), 1);
    next.cardNo = "NO701";
    // A successful read first, so each case can show that its values are cleared.
    ASSERT_EQ(reader->ReadCard(0), 1);

    struct Case {
        const char* what;
        Presented presented;
        int answer;
        std::string error;
    } cases[] = {
        {"cancelled", {false, "NO701", "", ""}, 0, ""},
        {"confirmed without a card", {true, "   ", "", ""}, 0, ""},
        {"the reader fails", {true, "NO701", "", "读卡器通讯失败"}, -1, "读卡器通讯失败"},
        {"unreadable holder data", {true, "NO701", "Birth=1994-13-40", ""}, -1, "出生日期[1994-13-40]无效."},
    };
    // Cancel and a blank number answer 0, a reader fault or bad holder data answers -1; every case
    // drops the earlier card.
    for (const Case& c : cases) {
        next = c.presented;
        EXPECT_EQ(reader->ReadCard(0), c.answer) << c.what;
        EXPECT_EQ(value("VCB01"), "") << c.what << ": what an earlier read gave is gone";
        EXPECT_EQ(reader->GetKnownPatient(), 0) << c.what;
        // Cancel and a blank number set no error text, so it is checked only where a case gives
        // one.
        if (!c.error.empty()) {
            EXPECT_EQ(lastError(reader.get()), c.error) << c.what;
        }
    }

    // A device with a fault fails before any dialog.
    host->core().db().exec("UPDATE KsCardDevice SET Fault = '读卡器未连接' WHERE Name = 'CustomerCard'");
    // A fault stored on the device row fails the read before any dialog. IsEnabled stays true, and
    // the dialog count is unchanged.
    const std::size_t shown = dialogs.size();
    EXPECT_EQ(reader->IsEnabled(), kTrue);
    EXPECT_EQ(reader->ReadCard(0), -1);
    EXPECT_EQ(lastError(reader.get()), "读卡器未连接");
    EXPECT_EQ(dialogs.size(), shown);
}

TEST_F(CardReaderTest, AnIdentityCardFindsItsPatientAndCarriesItsHolderData) {
    ASSERT_EQ(select("ChinaIDCard"), 1);
    next.cardNo = "11010519940305123x";
    // Holder data is CRLF-separated Name=value pairs, and it overrides the patient record's
    // values.
    next.holder = "Name=张三丰\r\nSex=2\r\nNation=满族\r\nBirth=1990-01-02\r\nAddress=天津市";
    ASSERT_EQ(reader->ReadCard(0), 1);
    // The lower-case x matches the upper-case X stored for patient 501.
    EXPECT_EQ(reader->GetKnownPatient(), 501) << "identity numbers compare without regard to case";
    EXPECT_EQ(text([&](KsStr* s) { return reader->GetCardNo(s); }), "11010519940305123x");
    EXPECT_EQ(text([&](KsStr* s) { return reader->GetHolderName(s); }), "张三丰");
    EXPECT_EQ(reader->GetSexCode(), 2);
    EXPECT_EQ(text([&](KsStr* s) { return reader->GetNation(s); }), "满族");
    EXPECT_EQ(text([&](KsStr* s) { return reader->GetAddress(s); }), "天津市");
    double birth = 0;
    reader->GetBirthDate(&birth);
    EXPECT_EQ(DateTime::fromDays(birth).toDateText(), "1990-01-02");

    // An unknown identity number finds no patient, and without Birth the birth date is 0.
    next.cardNo = "120101200001010011";
    next.holder = "Name=李四";
    ASSERT_EQ(reader->ReadCard(0), 1);
    EXPECT_LT(reader->GetKnownPatient(), 1) << "not a patient of the hospital";
    EXPECT_EQ(text([&](KsStr* s) { return reader->GetIDNumber(s); }), "120101200001010011");
    reader->GetBirthDate(&birth);
    EXPECT_EQ(birth, 0) << "a card without a birth date gives the zero date";
}

TEST_F(CardReaderTest, WritingRecordsTheValuesWritten) {
    ASSERT_EQ(select("VBU_Card"), 1);
    // Device settings need a leading dot; without it the call answers -1 and the error repeats the
    // line.
    EXPECT_EQ(set(".State=Build"), 1);
    EXPECT_EQ(set("State=Build"), -1);
    EXPECT_EQ(lastError(reader.get()), "设备参数[State=Build]无效，应为 .名称=值.");

    EXPECT_EQ(reader->SetWriteValue(u"CardId", u"OLD"), 1);
    // ClearValues drops CardId set earlier, so the next write has no card identity and fails.
    EXPECT_EQ(reader->ClearValues(), 1);
    EXPECT_EQ(reader->WriteCard(), -1) << "cleared: nothing to write";
    EXPECT_EQ(lastError(reader.get()), "没有要写入的卡ID(CardId).");

    EXPECT_EQ(reader->SetWriteValue(u"CardId", u"CHIP-900"), 1);
    EXPECT_EQ(reader->SetWriteValue(u"VCB04", u"NO900"), 1);
    // The write succeeds; then a fault on the device row makes the next write fail with that text.
    EXPECT_EQ(reader->WriteCard(), 1);
    host->core().db().exec("UPDATE KsCardDevice SET Fault = '写卡器故障' WHERE Name = 'VBU_Card'");
    EXPECT_EQ(reader->WriteCard(), -1);
    EXPECT_EQ(lastError(reader.get()), "写卡器故障");

    // Only the successful write is stored. The values are joined with CRLF in the order set,
    // stamped with the fixture clock, and recorded with the workstation WS-01.
    const auto rows = host->core().db().rows("SELECT Device, CardId, WriteValues, WrittenAt, Workstation FROM KsCardWrite");
    ASSERT_EQ(rows.size(), 1u) << "a failed write records nothing";
    EXPECT_EQ(rows[0][0].asString(), "VBU_Card");
    EXPECT_EQ(rows[0][1].asString(), "CHIP-900");
    EXPECT_EQ(rows[0][2].asString(), "CardId=CHIP-900\r\nVCB04=NO900");
    EXPECT_EQ(rows[0][3].asString(), "2024-05-06 07:08:09");
    EXPECT_EQ(rows[0][4].asString(), "WS-01");
}

TEST_F(CardReaderTest, WrittenCardsReadBackFromTheStackAndAWriteCanBeToldToFail) {
    ASSERT_EQ(select("VBU_Card"), 1);
    // Seeds the device's card stack with one card ahead of any write.
    placeCards(host->core().db(), "VBU_Card", {"PLACED-1"});
    // The padded identity is trimmed before it is stacked.
    EXPECT_EQ(reader->SetWriteValue(u"CardId", u" CHIP-901 "), 1);
    EXPECT_EQ(reader->WriteCard(), 1);
    EXPECT_EQ(cardStack(host->core().db(), "VBU_Card"), (std::vector<std::string>{"PLACED-1", "CHIP-901"}));

    // The next write fails with the text, once; nothing is stacked or recorded.
    failNextWrites(host->core().db(), "VBU_Card", 1, "卡片没有放好");
    EXPECT_EQ(reader->SetWriteValue(u"CardId", u"CHIP-902"), 1);
    // An injected failure answers 0, not -1. Retrying the same values then writes and stacks
    // CHIP-902.
    EXPECT_EQ(reader->WriteCard(), 0);
    EXPECT_EQ(lastError(reader.get()), "卡片没有放好");
    EXPECT_EQ(reader->WriteCard(), 1);

    // Reads take the stack oldest first, without the card dialog; then the dialog.
    std::vector<std::string> read;
    // Three reads take the three stacked cards oldest first, with no dialog shown.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(reader->ReadCard(0), 1);
        read.push_back(text([&](KsStr* out) { return reader->GetCardId(out); }));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"PLACED-1", "CHIP-901", "CHIP-902"}));
    EXPECT_TRUE(dialogs.empty());
    // With the stack empty, the fourth read falls back to the dialog, whose cancel gives 0.
    next.confirm = false;
    EXPECT_EQ(reader->ReadCard(0), 0);
    EXPECT_EQ(dialogs.size(), 1u);
    // Another device's stack is its own.
    EXPECT_TRUE(cardStack(host->core().db(), "CustomerCard").empty());
}

}  // namespace
}  // namespace ks::host::test
