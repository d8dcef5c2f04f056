// The identity card reader the host's "KS.Plugin.Container" offers, reached the
// way the account editor reaches it.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/text_codec.h"
#include "kestrel/devices.h"
#include "module/frame/ks_application.h"
#include "module_person/person_fixture.h"

namespace ksc::test {
namespace {

namespace setting = ks::host::container_setting;

// Each test starts on the person fixture, so the container and its reader follow the simulator
// settings written through setting().
class IDCardContainerTest : public PersonFixture {
protected:
    // The object the container answers for Name: (answer, reader).
    std::pair<int, ks::ComPtr<ks::IKSIDCard>> create(const char* name) {
        // Loads the container afresh on every call; once Enabled is set to "0" this load throws
        // ks::Error, as the end of the first test shows.
        ks::ComPtr<ks::IKSExtention> container = KsApp().LoadComponent("KS.Plugin.Container");
        ks::ComPtr<ks::IKsUnknown> obj;
        // Starts at -1 so that a CreateObject which never writes the answer shows up as neither 1
        // (offered) nor 0 (not offered).
        std::int32_t answer = -1;
        const ks::KsString n(ks::utf8ToUtf16(name));
        EXPECT_EQ(container->CreateObject(obj.put(), 0, n.in(), &answer), ks::kOk);
        // A null object yields an empty reader, so callers check the answer and the pointer
        // separately.
        return {answer, obj ? obj.as<ks::IKSIDCard>() : ks::ComPtr<ks::IKSIDCard>()};
    }

    // Calls any of the reader's string getters through a member pointer and expects kOk. It turns
    // the UTF-16 result into UTF-8 for comparison with the literals.
    static std::string str(ks::IKSIDCard& card, ks::KsResult (ks::IKSIDCard::*get)(ks::KsStr*)) {
        ks::KsString s;
        EXPECT_EQ((card.*get)(s.put()), ks::kOk);
        return ks::utf16ToUtf8(s.view());
    }
};

TEST_F(IDCardContainerTest, ReadsTheCardLyingOnTheReader) {
    auto [answer, reader] = create("IKSChinaIDCard");
    ASSERT_EQ(answer, 1);
    ASSERT_TRUE(reader);
    // The device calls answer 1 on success. ReadCard answers 1 for a card read, 0 when no card is
    // there and -1 for a failure with a text.
    ASSERT_EQ(reader->SelectDevice(u"ChinaIDCard"), 1);
    ASSERT_EQ(reader->OpenDevice(), 1);
    EXPECT_EQ(reader->ReadCard(0), 0) << "no card on the reader";

    // A stranger's card: what the card carries.
    setting(setting::Card, "IDNumber=110105198002030011\r\nName=李四\r\nSex=1\r\nNation=回族\r\nBirth=1980-02-03"
                           "\r\nAddress=上海市\r\nAge=44\r\nAgeUnit=Y");
    // The Card setting is CRLF-separated Name=value lines. GetCardNo and GetIDNumber both give
    // IDNumber back.
    ASSERT_EQ(reader->ReadCard(0), 1) << lastError(reader.get());
    EXPECT_EQ(str(*reader, &ks::IKSIDCard::GetCardNo), "110105198002030011");
    EXPECT_EQ(str(*reader, &ks::IKSIDCard::GetIDNumber), "110105198002030011");
    EXPECT_EQ(str(*reader, &ks::IKSIDCard::GetHolderName), "李四");
    EXPECT_EQ(str(*reader, &ks::IKSIDCard::GetNation), "回族");
    EXPECT_EQ(str(*reader, &ks::IKSIDCard::GetAddress), "上海市");
    EXPECT_EQ(str(*reader, &ks::IKSIDCard::GetAgeUnit), "Y");
    EXPECT_EQ(reader->GetSexCode(), 1);
    EXPECT_EQ(reader->GetAge(), 44);
    // The fixture's patient table does not hold this number, so no patient is known.
    EXPECT_LT(reader->GetKnownPatient(), 1);
    double birth = 0;
    ASSERT_EQ(reader->GetBirthDate(&birth), ks::kOk);
    EXPECT_EQ(ks::DateTime::fromDays(birth), ks::DateTime::fromDate(1980, 2, 3));

    // A patient the hospital knows by the number.
    setting(setting::Card, "IDNumber=11010519491231002X");
    // This card carries only a number the table knows. Name 张三 and sex code 2 come from the
    // fixture's patient row, whose VAA01 is 7.
    ASSERT_EQ(reader->ReadCard(0), 1);
    EXPECT_EQ(reader->GetKnownPatient(), 7);
    EXPECT_EQ(str(*reader, &ks::IKSIDCard::GetHolderName), "张三");
    EXPECT_EQ(reader->GetSexCode(), 2);

    // A broken reader and a malformed card fail with a text; nothing is kept.
    setting(setting::Fault, "读卡器未连接.");
    EXPECT_EQ(reader->ReadCard(0), -1);
    EXPECT_EQ(lastError(reader.get()), "读卡器未连接.");
    // After a failed read the earlier card's data are gone, not kept.
    EXPECT_EQ(str(*reader, &ks::IKSIDCard::GetCardNo), "");
    setting(setting::Fault, "");
    // Clearing Fault lets reading resume. 30 February then fails the date check, with the date
    // quoted.
    setting(setting::Card, "IDNumber=110105198002030011\r\nBirth=1980-02-30");
    EXPECT_EQ(reader->ReadCard(0), -1);
    EXPECT_EQ(lastError(reader.get()), "出生日期[1980-02-30]无效.");
    // Text without the Name=value form is refused too, with some non-empty text.
    setting(setting::Card, "110105198002030011");
    EXPECT_EQ(reader->ReadCard(0), -1);
    EXPECT_FALSE(lastError(reader.get()).empty());

    // The container taken away while its reader is held.
    setting(setting::Card, "IDNumber=11010519491231002X");
    // Disabling the container fails the reader still held, and loading the container again throws.
    setting(setting::Enabled, "0");
    EXPECT_EQ(reader->ReadCard(0), -1);
    EXPECT_EQ(lastError(reader.get()), "身份证读卡器不可用.");
    EXPECT_THROW(KsApp().LoadComponent("KS.Plugin.Container"), ks::Error);
}

// By default IKSChinaIDCard is offered and IKSIDCard is not. Objects replaces that list, and an
// empty Objects offers neither rather than the default.
TEST_F(IDCardContainerTest, OffersOnlyTheObjectsItIsSetUpWith) {
    EXPECT_EQ(create("IKSIDCard").first, 0);
    setting(setting::Objects, "IKSIDCard");
    EXPECT_EQ(create("IKSChinaIDCard").first, 0);
    auto [answer, reader] = create("IKSIDCard");
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(reader);
    setting(setting::Objects, "");
    EXPECT_EQ(create("IKSIDCard").first, 0);
    EXPECT_EQ(create("IKSChinaIDCard").first, 0);
}

}  // namespace
}  // namespace ksc::test
