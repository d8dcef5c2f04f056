// The insurance adapter and its records against the host's simulated
// "Ks.Insurance" component.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "module/frame/host_xml.h"
#include "module/insurance/kssi_adapter.h"
#include "module/insurance/kssi_dataset.h"
#include "module/person/personal_info.h"
#include "module_person/person_fixture.h"

namespace ksc::test {
namespace {

namespace setting = ks::host::insurance_setting;

class InsuranceTest : public PersonFixture {
protected:
    // An empty file in the test folder is enough: the count goes from 0 to 1 once it exists.
    void installLibrary() { std::ofstream(dir / "KsInsurance.Dll") << ""; }

    // What the component received, as the host log recorded it.
    std::vector<std::string> componentLog() {
        // Returns the log rows in the order they were written, as LogId orders them.
        std::vector<std::string> out;
        for (const auto& r : host->core().db().rows("SELECT Text FROM KsLog WHERE Module = 'Ks.Insurance' ORDER BY LogId"))
            out.push_back(r[0].asString());
        return out;
    }

    // The account editor's insurance card read: the person's name and number and
    // the institution and card number typed so far.
    int readCard(TPersonalInfo& person, TIAR1Helper& registration) {
        // Each call rewrites these fields before the exchange, so a second call in one test starts
        // from the same typed values.
        person.SetLocation(0);
        person.SetPtName("张三");
        person.SetIDNumber("11010519491231002X");
        registration.SetIAA01(3);
        registration.SetIAK05("YB001");
        // Sends kSICommandReadCard with parameter 3 and both records. On success both are filled
        // from the reply; otherwise they stay as set above.
        return KSSIAdapter().ExchangeRecords(kSICommandReadCard, 3, {&person, &registration});
    }
};

TEST_F(InsuranceTest, CountsServicesOnlyWhenTheLibraryIsInstalled) {
    // Without the library the count is 0 and the component is never called, so nothing reaches the
    // log.
    EXPECT_EQ(KSSIAdapter().InsuranceCount(), 0);
    EXPECT_TRUE(componentLog().empty()) << "the component was asked without its library";

    installLibrary();
    EXPECT_EQ(KSSIAdapter().InsuranceCount(), 1);
    setting(setting::Count, "3");
    EXPECT_EQ(KSSIAdapter().InsuranceCount(), 3);
    // There is one log entry for each count taken after the library exists. Each entry carries the
    // command, parameter, request and answer as lines.
    ASSERT_EQ(componentLog().size(), 2u);
    EXPECT_NE(componentLog()[0].find("command=100001\r\nparam=0\r\nrequest=\r\nanswer=1"), std::string::npos);

    // Replies the count cannot be read from count no service.
    struct Case {
        const char* reply;
        int count;
    };
    // The count is the first COUNT under ROOT, with spaces trimmed. Tag names are case-sensitive.
    // A negative, non-numeric or out-of-range value, a broken document or text that is not XML all
    // count 0.
    const Case cases[] = {
        {"<ROOT><COUNT>2</COUNT></ROOT>", 2},
        {"<ROOT><COUNT> 4 </COUNT></ROOT>", 4},
        {"<ROOT><COUNT>2</COUNT><COUNT>5</COUNT></ROOT>", 2},  // the first of two
        {"<ROOT/>", 0},
        {"<ROOT><COUNT></COUNT></ROOT>", 0},
        {"<ROOT><COUNT>abc</COUNT></ROOT>", 0},
        {"<ROOT><COUNT>-2</COUNT></ROOT>", 0},
        {"<ROOT><COUNT>99999999999</COUNT></ROOT>", 0},
        {"<root><count>4</count></root>", 0},
        {"<ROOT><COUNT>2</COUNT>", 0},
        {"COUNT=2", 0},
    };
    for (const Case& c : cases) {
        setting(setting::CountReply, c.reply);
        EXPECT_EQ(KSSIAdapter().InsuranceCount(), c.count) << c.reply;
    }

    // Clearing CountReply restores the default reply. A disabled component also counts 0 here,
    // whereas Execute throws in that case.
    setting(setting::CountReply, "");
    setting(setting::Enabled, "0");
    EXPECT_EQ(KSSIAdapter().InsuranceCount(), 0);
}

TEST_F(InsuranceTest, ExecuteKeepsTheComponentsAnswerAndError) {
    std::string text;
    // The text is passed in and out: the component's answer replaces it.
    EXPECT_EQ(KSSIAdapter().Execute(kSICommandCount, 0, text), kSIResultOk);
    EXPECT_EQ(text, "<ROOT><COUNT>1</COUNT></ROOT>");
    EXPECT_EQ(KSSIAdapter().LastError(), "");

    // Result 3 gives kSIResultFailed and keeps ErrorText as LastError. The error survives from one
    // KSSIAdapter() call to the next.
    setting(setting::Result, "3");
    setting(setting::ErrorText, "医保卡已挂失.");
    text = "<Root/>";
    EXPECT_EQ(KSSIAdapter().Execute(kSICommandReadCard, 3, text), kSIResultFailed);
    EXPECT_EQ(KSSIAdapter().LastError(), "医保卡已挂失.");

    // Result 2 gives kSIResultCancelled.
    setting(setting::Result, "2");
    EXPECT_EQ(KSSIAdapter().Execute(kSICommandReadCard, 3, text), kSIResultCancelled);

    text.clear();
    // An unknown command fails with a text naming the component and the number.
    EXPECT_EQ(KSSIAdapter().Execute(4711, 0, text), kSIResultFailed);
    EXPECT_EQ(KSSIAdapter().LastError(), "Ks.Insurance 不支持命令 4711.");

    // A success clears the error again.
    EXPECT_EQ(KSSIAdapter().Execute(kSICommandCount, 0, text), kSIResultOk);
    EXPECT_EQ(KSSIAdapter().LastError(), "");
}

// Once the component is disabled, Execute throws the start failure instead of returning
// kSIResultFailed, and GetComponent throws too. Turning the component back on is enough for the
// next call to work.
TEST_F(InsuranceTest, AComponentThatVanishesBetweenCallsIsReported) {
    std::string text;
    EXPECT_EQ(KSSIAdapter().Execute(kSICommandCount, 0, text), kSIResultOk);
    setting(setting::Enabled, "0");
    try {
        KSSIAdapter().Execute(kSICommandCount, 0, text);
        FAIL() << "ran without a component";
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "启动组件Ks.Insurance失败！");
    }
    EXPECT_THROW(KSSIAdapter().GetComponent(), ks::Error);
    setting(setting::Enabled, "1");
    EXPECT_EQ(KSSIAdapter().Execute(kSICommandCount, 0, text), kSIResultOk);
}

// The Card setting feeds the reply as CRLF Name=value lines. Fields for PersonInfo and for IAR1
// land in their own record.
TEST_F(InsuranceTest, ReadsTheInsuranceCardIntoBothRecords) {
    setting(setting::Card,
            "PtName=李四\r\nSex=1\r\nBirthDay=1980-02-03\r\nFolk=回族\r\nAddress=上海市\r\nIDNumber=110105198002030011"
            "\r\nIAK05=YB777\r\nIAR13=星光公司\r\nIAR33=12.5\r\nIAR22=2024-05-06 07:08:09");
    TPersonalInfo person;
    TIAR1Helper registration;
    ASSERT_EQ(readCard(person, registration), kSIResultOk) << KSSIAdapter().LastError();

    // The component received both records with what the editor filled in.
    const std::string sent = componentLog().back();
    // Only the fields readCard set appear, each record as one Ie row with RecordID 1.
    EXPECT_NE(sent.find("<PersonInfo><Ie RecordID=\"1\" Location=\"0\" PtName=\"张三\" IDNumber=\"11010519491231002X\"/>"),
              std::string::npos)
        << sent;
    EXPECT_NE(sent.find("<IAR1><Ie RecordID=\"1\" IAA01=\"3\" IAK05=\"YB001\"/>"), std::string::npos) << sent;

    EXPECT_EQ(person.PtName(), "李四");
    EXPECT_EQ(person.Sex(), 1);
    EXPECT_TRUE(person.HasBirthDay());
    EXPECT_EQ(person.BirthDay(), ks::DateTime::fromDate(1980, 2, 3));
    // The card gives a birthday, but Age is left at 0.
    EXPECT_EQ(person.Age(), 0);
    EXPECT_EQ(person.Folk(), "回族");
    EXPECT_EQ(person.Address(), "上海市");
    EXPECT_EQ(person.IDNumber(), "110105198002030011");
    EXPECT_EQ(registration.IAK05(), "YB777");
    EXPECT_EQ(registration.IAR13(), "星光公司");
    // Fields without a getter are read through FieldByName with their types: an integer, a
    // currency parsed from 12.5, and a date with time.
    EXPECT_EQ(registration.FieldByName("IAA01").asInt(), 3);
    EXPECT_EQ(registration.FieldByName("IAR33").asCurrency(), ks::Currency::parse("12.5"));
    EXPECT_EQ(registration.FieldByName("IAR22").asDateTime(), ks::DateTime::fromParts({2024, 5, 6, 7, 8, 9}));
}

// Cancel and failure both leave the typed name and card number in place. A failure without an
// ErrorText reports 医保读卡失败.
TEST_F(InsuranceTest, CancelAndFailureLeaveTheRecordsAsTheyWere) {
    setting(setting::Card, "PtName=李四\r\nIAK05=YB777");
    TPersonalInfo person;
    TIAR1Helper registration;
    setting(setting::Result, "2");
    EXPECT_EQ(readCard(person, registration), kSIResultCancelled);
    setting(setting::Result, "3");
    EXPECT_EQ(readCard(person, registration), kSIResultFailed);
    EXPECT_EQ(KSSIAdapter().LastError(), "医保读卡失败.");
    EXPECT_EQ(person.PtName(), "张三");
    EXPECT_EQ(registration.IAK05(), "YB001");

    // A card reader without a card.
    setting(setting::Result, "1");
    setting(setting::Card, "");
    EXPECT_EQ(readCard(person, registration), kSIResultFailed);
    EXPECT_EQ(KSSIAdapter().LastError(), "没有读到医保卡.");
}

// Each case starts from fresh records filled by readCard. An empty name or card number read back
// therefore means the reply replaced the typed 张三 or YB001: on success a record is taken from its
// node, and a missing node empties it.
TEST_F(InsuranceTest, RepliesWithMissingDuplicatedOrMalformedRows) {
    struct Case {
        const char* what;
        const char* reply;
        int result;
        const char* name;   // PtName read back
        const char* card;   // IAK05 read back
        const char* error;  // the start of the last error
    };
    // Of two Ie rows the first is current. Unknown attributes are dropped and an empty number
    // counts as none. A bad number or date fails with the field and value quoted. A repeated
    // attribute keeps its first value, while an unclosed element or text that is not XML fails.
    const Case cases[] = {
        {"no registration node", "<Root><PersonInfo><Ie PtName=\"王五\"/></PersonInfo></Root>", 1, "王五", "", ""},
        {"an empty document root", "<Root/>", 1, "", "", ""},
        {"two rows: the first is current",
         "<Root><IAR1><Ie IAK05=\"A1\"/><Ie IAK05=\"A2\"/></IAR1><PersonInfo><Ie PtName=\"王五\"/></PersonInfo></Root>",
         1, "王五", "A1", ""},
        {"attributes without a column are ignored, empty numbers are none",
         "<Root><IAR1><Ie IAK05=\"B1\" Nonsense=\"x\" IAA01=\"\"/></IAR1><PersonInfo><Ie Sex=\"\"/></PersonInfo></Root>",
         1, "", "B1", ""},
        {"a number that is none", "<Root><IAR1><Ie IAA01=\"abc\" IAK05=\"C1\"/></IAR1></Root>", 3, "", "",
         "读取XML数据失败: 字段[IAA01]的值[abc]无效."},
        {"a date that is none", "<Root><PersonInfo><Ie BirthDay=\"1980-02-30\"/></PersonInfo></Root>", 3, "", "",
         "读取XML数据失败: 字段[BirthDay]的值[1980-02-30]无效."},
        {"not a document", "IAK05=D1", 3, "", "", "医保组件返回的数据不是有效的XML文档: "},
        {"a duplicated attribute: the first", "<Root><IAR1><Ie IAK05=\"E1\" IAK05=\"E2\"/></IAR1></Root>", 1, "",
         "E1", ""},
        {"an unclosed element", "<Root><IAR1><Ie IAK05=\"F1\"></IAR1></Root>", 3, "", "",
         "医保组件返回的数据不是有效的XML文档: "},
    };
    for (const Case& c : cases) {
        setting(setting::CardReply, c.reply);
        TPersonalInfo person;
        TIAR1Helper registration;
        EXPECT_EQ(readCard(person, registration), c.result) << c.what;
        const std::string error = KSSIAdapter().LastError();
        // Only the start of the error is compared, since the XML failure text goes on with
        // details.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.what << ": " << error;
        // Records are checked only after a success.
        if (c.result != kSIResultOk) continue;
        EXPECT_EQ(person.PtName(), c.name) << c.what;
        EXPECT_EQ(registration.IAK05(), c.card) << c.what;
    }
}

// The IAR1 table has 77 fields, IAR01 first and IAR75 last. Two rows are written under /Root/Copy,
// the second added with append and post.
TEST_F(InsuranceTest, RecordsRoundTripThroughARowDocument) {
    TIAR1Helper out;
    EXPECT_EQ(out.Table().fieldCount(), 77u);
    EXPECT_EQ(out.Table().field(0).name(), "IAR01");
    EXPECT_EQ(out.Table().field(76).name(), "IAR75");
    out.SetIAA01(5);
    out.SetIAK05("YB9");
    out.Table().append();
    out.Table().fieldByName("IAR13").setValue(ks::Value("第二行"));
    out.Table().fieldByName("IAR60").setValue(ks::Value(ks::Currency::parse("1.2345")));
    out.Table().post();
    auto document = NewRowDocument();
    out.WriteToXML(document.get(), "/Root/Copy");

    TIAR1Helper in;
    // Read without a path, the record's own node is looked up; it is absent here, so the table
    // stays empty and IAK05 reads empty.
    in.ReadFromXML(document.get());  // nothing at its own node
    EXPECT_TRUE(in.Table().isEmpty());
    EXPECT_EQ(in.IAK05(), "");
    in.ReadFromXML(document.get(), "/Root/Copy");
    // Both rows come back with the first one current. The currency keeps its four decimals,
    // 1.2345.
    ASSERT_EQ(in.Table().recordCount(), 2);
    EXPECT_EQ(in.FieldByName("IAA01").asInt(), 5);
    EXPECT_EQ(in.IAK05(), "YB9");
    in.Table().next();
    EXPECT_EQ(in.IAR13(), "第二行");
    EXPECT_EQ(in.FieldByName("IAR60").asCurrency(), ks::Currency::parse("1.2345"));
}

// Restarting on a program folder makes its SIlog folder. The adapter exists while the module runs
// and DestroyKsApp removes it.
TEST_F(InsuranceTest, TheModuleStartMakesTheInsuranceLogFolderBesideTheHostProgram) {
    ks::host::HostOptions options = defaultOptions();
    options.programFolder = (dir / "program").string();
    std::filesystem::create_directories(options.programFolder);
    restartWith(options);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "program" / "SIlog"));
    EXPECT_TRUE(KSSIAdapterExists());
    ksc::DestroyKsApp();
    EXPECT_FALSE(KSSIAdapterExists()) << "the adapter outlived the module";
}

// A null, unopened or empty table gives 0.
TEST_F(InsuranceTest, TheDefaultInstitutionHasTheLowestPositiveRowNumber) {
    EXPECT_EQ(TKSSIAdapter::DefaultInstitution(nullptr), 0);
    ks::MemTable institutions;
    EXPECT_EQ(TKSSIAdapter::DefaultInstitution(&institutions), 0);  // not open
    institutions.addField("IAA01", ks::FieldType::Integer);
    institutions.addField("ROWNR", ks::FieldType::Integer);
    institutions.open();
    EXPECT_EQ(TKSSIAdapter::DefaultInstitution(&institutions), 0);  // empty
    institutions.appendRow({ks::Value(30LL), ks::Value(3LL)});
    institutions.appendRow({ks::Value(10LL), ks::Value(1LL)});
    institutions.appendRow({ks::Value(20LL), ks::Value(2LL)});
    // With rows appended at ROWNR 3, 1 and 2, the answer is 10, the IAA01 of ROWNR 1. The table is
    // left sorted by ROWNR, positioned on that row.
    EXPECT_EQ(TKSSIAdapter::DefaultInstitution(&institutions), 10);
    EXPECT_EQ(institutions.fieldValue("ROWNR").asInt(), 1);
    institutions.last();
    EXPECT_EQ(institutions.fieldValue("ROWNR").asInt(), 3) << "left ordered by ROWNR";
    // Once a row with ROWNR 0 is present, the answer is 0, not 10.
    institutions.appendRow({ks::Value(40LL), ks::Value(0LL)});
    EXPECT_EQ(TKSSIAdapter::DefaultInstitution(&institutions), 0);
}

}  // namespace
}  // namespace ksc::test
