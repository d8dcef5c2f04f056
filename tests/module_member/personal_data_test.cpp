// The account editor's personal data: patient and account search, the typed
// identity number, prefill, the identity card reader, the insurance card, age
// and member type, and the site's identity check, each against the editor's
// port over demo members on the reference host.
#include <gtest/gtest.h>

#include "module/member/personal_data.h"
#include "module/member/personal_texts.h"
#include "personal_data_fixture.h"
#include "ui/backend.h"

namespace personal_data_test {
using namespace ks::test;
namespace {

using ksc::EditorMode;
namespace er = ksc::editor_rows;
namespace card = ks::host::container_setting;
namespace insurance = ks::host::insurance_setting;

// 1980-12-01, sequence 001 (a man): 44 years by calendar years on 2024-06-03,
// 43 whole years.
const std::string kStranger17 = "11010519801201001";

class PersonalData : public PersonalDataFixture {
protected:
    // Each test starts from an empty clipboard, because refusals put the refused identity number
    // there and the tests compare against it.
    void SetUp() override {
        PersonalDataFixture::SetUp();
        backend.setClipboardText("");
    }
    // The patient search's list, with the patient's birth date made known.
    long long memberWithBirth(const char* birth) {
        const long long id = memberPatient()[0].asInt();
        // VAA10 is set to 99 so that an age equal to the birth date's age shows it was recomputed
        // and not copied.
        exec("UPDATE VAA1 SET VAA12 = '" + std::string(birth) + " 00:00:00', VAA10 = 99 WHERE VAA01 = " +
             std::to_string(id));
        return id;
    }
    // The full 18-character number, with its check character computed from kStranger17.
    std::string stranger() { return idNumber(kStranger17); }
};

// ---- searches ---------------------------------------------------------------------

TEST_F(PersonalData, PatientSearchCopiesThePickedPatientAndFollowsAllowPatientEdit) {
    // Born 1980-12-01: AgeMode 1 gives 43 whole years and AgeMode 0 gives 44 calendar years on the
    // fixture's day.
    const long long id = memberWithBirth("1980-12-01");
    const auto patient = memberPatient();
    struct Case {
        bool allow;
        int ageMode;
        const char* age;
    };
    for (const Case c : {Case{false, 1, "43"}, Case{true, 0, "44"}}) {
        FakeEditor e(EditorMode::Issue);
        e.allowPatientEdit = c.allow;
        e.ageMode = c.ageMode;
        // The row holds only blanks; the search trims them, so the list is searched with "".
        e.editorText = "  ";
        // Queues the pick dialog's answer for the next list that is opened.
        picks.push_back({"VAA01", ks::Value(id)});
        userEvent([&] { ksc::SearchFromRow(e); });
        EXPECT_EQ(pickSearches.back(), "") << "the typed text is trimmed";
        EXPECT_EQ(e.patient, id);
        EXPECT_EQ(e.text("VAA01"), std::to_string(id));
        EXPECT_EQ(e.text("VAA05"), patient[1].asString());
        EXPECT_EQ(e.text("VAA15"), patient[2].asString());
        EXPECT_EQ(e.text("VAA10"), c.age) << "the age follows AgeMode " << c.ageMode;
        EXPECT_EQ(e.text("AAU01"), "Y");
        // After a pick, the personal rows are editable exactly when AllowPatientEdit is set.
        EXPECT_EQ(e.personalEditable, c.allow);
    }

    // Nothing picked: the personal rows stay editable and nothing changes.
    FakeEditor e(EditorMode::Issue);
    const auto before = e.personal();
    // No pick is queued, so the dialog returns nothing and SearchPatient answers false. The rows
    // are still set editable.
    EXPECT_FALSE(ksc::SearchPatient(e, ""));
    EXPECT_EQ(e.personal(), before);
    EXPECT_EQ(e.patient, 0);
    EXPECT_EQ(e.personalEditable, true);
}

TEST_F(PersonalData, AccountSearchLoadsThePickedAccountReadOnly) {
    // The lowest in-use account (VBU21 = 1) is picked in every mode.
    const long long account = rows("SELECT MIN(VBU01) FROM VBU1 WHERE VBU21 = 1")[0][0].asInt();
    struct Case {
        EditorMode mode;
        long long listArg;  // 2: invalid accounts too
    };
    // Replace lists invalid accounts too (argument 2); Recharge and Return pass 1.
    for (const Case c : {Case{EditorMode::Replace, 2}, Case{EditorMode::Recharge, 1}, Case{EditorMode::Return, 1}}) {
        FakeEditor e(c.mode);
        e.editorText = "";
        picks.push_back({"VBU01", ks::Value(account)});
        userEvent([&] { ksc::SearchFromRow(e); });
        ASSERT_EQ(pickParams.back().size(), 1u);
        EXPECT_EQ(pickParams.back()[0].asInt(), c.listArg);
        // LoadAccount records only nonzero ids, so the constructor's LoadAccount(0) is absent and
        // loaded holds just the pick.
        EXPECT_EQ(e.loaded, std::vector<int>{static_cast<int>(account)});
        EXPECT_EQ(e.text("VBU01"), std::to_string(account));
        // A searched account is always shown read-only, in every mode.
        EXPECT_EQ(e.personalEditable, false);
    }
    FakeEditor e(EditorMode::Recharge);
    EXPECT_FALSE(ksc::SearchAccount(e, ""));
    EXPECT_TRUE(e.loaded.empty());
    // personalEditable is optional, so no value proves SetPersonalRowsEditable was never called.
    EXPECT_FALSE(e.personalEditable.has_value()) << "a cancelled search leaves the rows as the mode set them";
}

TEST_F(PersonalData, SearchTextsAreBoundAndControlCharactersRefused) {
    FakeEditor e(EditorMode::Issue);
    // Quotes and SQL go to the list as text: the dialog opens on no row.
    EXPECT_FALSE(ksc::SearchPatient(e, "王' OR '1'='1"));
    EXPECT_EQ(pickSearches.back(), "王' OR '1'='1");
    EXPECT_EQ(pickRowCounts.back(), 0);
    const auto shown = pickSearches.size();
    EXPECT_EQ(failure([&] { ksc::SearchPatient(e, "王\x01五"); }), "检索条件含有无效字符.");
    // Trimming takes only outer whitespace; a CR LF inside the text is refused.
    EXPECT_EQ(failure([&] { ksc::SearchAccount(e, "13\r\n800"); }), "检索条件含有无效字符.");
    EXPECT_EQ(pickSearches.size(), shown) << "no list was opened";
}

// ---- the typed identity number ---------------------------------------------------------

TEST_F(PersonalData, TypedIdentityNumbersAreRefusedWithTheRoutinesMessage) {
    std::string wrongCheck = stranger();
    // Swaps the last character between '1' and '2', so the check character is wrong whatever it
    // was.
    wrongCheck.back() = wrongCheck.back() == '1' ? '2' : '1';
    struct Case {
        std::string typed;
        const char* error;  // "" : refused after the routine's warning
    };
    // The cases cover a 16-character number (length message), a letter in the check position, and
    // a tab that the message prints as '?'. They also cover month 13, reported as a birth date,
    // and a wrong check character, which throws nothing but is refused after a warning.
    const Case cases[] = {
        {"1101051980120100", "无效的身份证号码: 1101051980120100，位数不正确。"},
        {"11010519801201001A", "身份证号码无效: 11010519801201001A"},
        {"110105\t98012010011", "身份证号码无效: 110105?98012010011"},
        {"11010519801301001" + std::string("1"), "无效的出生日期: 1980-13-01"},
        {wrongCheck, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FakeEditor e(EditorMode::Issue);
        const auto before = e.personal();
        const auto messages = ui->messages.size();
        ks::Value entry(c.typed);
        bool accepted = true;
        EXPECT_EQ(failure([&] { accepted = ksc::TakeTypedIdNumber(e, entry); }), c.error);
        // An empty expected error marks the warning case: false is returned and one box captioned
        // 温馨提示 is shown.
        if (!*c.error) {
            EXPECT_FALSE(accepted);
            ASSERT_EQ(ui->messages.size(), messages + 1);
            EXPECT_EQ(ui->messages.back().caption, "温馨提示");
        }
        // No refused number may touch any personal column.
        EXPECT_EQ(e.personal(), before);
    }
    // An empty entry is taken as none.
    FakeEditor e(EditorMode::Issue);
    ks::Value entry(" \r\n");
    // An entry of only whitespace is accepted as no number and turned into null.
    EXPECT_TRUE(ksc::TakeTypedIdNumber(e, entry));
    EXPECT_TRUE(entry.isNull());
}

TEST_F(PersonalData, TypedIdentityNumberFillsTheRowOrFindsTheKnownPatient) {
    // A stranger's number, padded as pasted: the derived values and the age by AgeMode.
    {
        FakeEditor e(EditorMode::Issue);
        e.ageMode = 1;
        // The blanks and the trailing CR LF are trimmed, and the entry itself is rewritten to the
        // trimmed number.
        ks::Value entry(" " + stranger() + " \r\n");
        ASSERT_TRUE(ksc::TakeTypedIdNumber(e, entry));
        EXPECT_EQ(entry.asString(), stranger());
        EXPECT_EQ(e.text("VAA15"), stranger());
        EXPECT_EQ(e.text("ABW01"), "1");
        EXPECT_EQ(e.account.fieldValue("VAA12").asDateTime(), ks::DateTime::fromDate(1980, 12, 1));
        // AgeMode 1 counts whole years, so the result is 43 and not 44.
        EXPECT_EQ(e.text("VAA10"), "43");
        EXPECT_EQ(e.text("AAU01"), "Y");
        EXPECT_EQ(e.text("VAA05"), "") << "the name is not known from a number";
        EXPECT_TRUE(boxes.empty()) << "the identity check had nothing to say";
    }
    // A check character typed as x is stored as X, as the searches compare it.
    {
        FakeEditor e(EditorMode::Issue);
        // A lowercase x is upper-cased both in the entry and in VAA15.
        ks::Value entry("11010519491231002x");
        ASSERT_TRUE(ksc::TakeTypedIdNumber(e, entry));
        EXPECT_EQ(entry.asString(), "11010519491231002X");
        EXPECT_EQ(e.text("VAA15"), "11010519491231002X");
        EXPECT_EQ(e.text("ABW01"), "2");
    }
    // A known patient's number at issue: the site check asks (the member already
    // holds an account), then the patient search finds the patient by it.
    const auto patient = memberPatient();
    const std::string known = patient[2].asString();
    {
        FakeEditor e(EditorMode::Issue);
        ks::Value entry(known);
        // At Issue, the site check runs first and shows a Yes/No box naming the number. The
        // patient search then fills the patient id and name.
        ASSERT_TRUE(ksc::TakeTypedIdNumber(e, entry));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(known), std::string::npos);
        EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"btnYes", "btnNo"}));
        EXPECT_EQ(e.patient, patient[0].asInt());
        EXPECT_EQ(e.text("VAA05"), patient[1].asString());
    }
    // The same number while recharging only sets the number's values.
    {
        // In Recharge, no patient search runs, so the patient stays 0 and the name stays empty.
        FakeEditor e(EditorMode::Recharge);
        ks::Value entry(known);
        ASSERT_TRUE(ksc::TakeTypedIdNumber(e, entry));
        EXPECT_EQ(e.patient, 0);
        EXPECT_EQ(e.text("VAA15"), known);
        EXPECT_EQ(e.text("VAA05"), "");
    }
    // The site check refuses: the entry is cleared and the number left on the clipboard.
    {
        // The check's :VAA15 receives the number. DoStyle 3 refuses it, yet TakeTypedIdNumber
        // still returns true with the entry set to null.
        identityCheck("SELECT 3 AS DoStyle, '身份证号' || :VAA15 || '已列入黑名单' AS MsgInfo");
        FakeEditor e(EditorMode::Issue);
        const auto before = e.personal();
        ks::Value entry(stranger());
        ASSERT_TRUE(ksc::TakeTypedIdNumber(e, entry));
        EXPECT_TRUE(entry.isNull());
        EXPECT_EQ(e.personal(), before);
        EXPECT_EQ(backend.clipboardText(), stranger());
        // The box text is the query's MsgInfo as returned.
        EXPECT_EQ(boxes.back().text, "身份证号" + stranger() + "已列入黑名单");
    }
}

// ---- the identity check ------------------------------------------------------------------

TEST_F(PersonalData, IdentityCheckFollowsDoStyle) {
    struct Case {
        const char* sql;
        int answer;  // the person's answer to a question; 0: none
        bool accepted;
        bool shown;
        ksc::TMsgIcon icon;
    };
    using ksc::TMsgIcon;
    // No row or an empty MsgInfo accepts silently. DoStyle 1 informs and accepts. DoStyle 2 asks,
    // and the answer decides. DoStyle 3 informs and refuses. An unknown style such as 7 accepts
    // silently.
    const Case cases[] = {
        {"SELECT 3 AS DoStyle, 'x' AS MsgInfo WHERE 1 = 0", 0, true, false, TMsgIcon::Information},
        {"SELECT 3 AS DoStyle, '' AS MsgInfo", 0, true, false, TMsgIcon::Information},
        {"SELECT 1 AS DoStyle, 'N' || :VAA15 AS MsgInfo", 0, true, true, TMsgIcon::Information},
        {"SELECT 2 AS DoStyle, 'N' || :VAA15 AS MsgInfo", ks::ui::mrYes, true, true, TMsgIcon::Question},
        {"SELECT 2 AS DoStyle, 'N' || :VAA15 AS MsgInfo", ks::ui::mrNo, false, true, TMsgIcon::Question},
        {"SELECT 3 AS DoStyle, 'N' || :VAA15 AS MsgInfo", 0, false, true, TMsgIcon::Information},
        {"SELECT 7 AS DoStyle, 'N' || :VAA15 AS MsgInfo", 0, true, false, TMsgIcon::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        identityCheck(c.sql);
        boxes.clear();
        backend.setClipboardText("");
        // An answer is queued only for the question cases; the other boxes need none.
        if (c.answer) boxAnswers.push_back(c.answer);
        EXPECT_EQ(ksc::IdentityCheckAccepts(stranger()), c.accepted);
        ASSERT_EQ(boxes.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(boxes[0].text, "N" + stranger());
            EXPECT_EQ(boxes[0].caption, "提示");
            EXPECT_EQ(boxes[0].icon, c.icon);
        }
        // The number goes to the clipboard only when the check refuses it.
        EXPECT_EQ(backend.clipboardText(), c.accepted ? "" : stranger());
    }
    // A number that would break the parameter lines never reaches the query.
    EXPECT_EQ(failure([&] { ksc::IdentityCheckAccepts("1\r\nVAA15=2"); }), "身份证号码无效: 1??VAA15=2");
}

// ---- prefill ---------------------------------------------------------------------------------

TEST_F(PersonalData, PrefillCopiesTheCallersPatient) {
    const auto patient = memberPatient();
    FakeEditor e(EditorMode::Issue);
    e.allowPatientEdit = false;
    // With AllowPatientEdit false, the prefilled rows are locked.
    ASSERT_TRUE(ksc::PrefillPatient(e, static_cast<int>(patient[0].asInt()), 5));
    EXPECT_EQ(e.text("VAA05"), patient[1].asString());
    EXPECT_EQ(e.text("VAA15"), patient[2].asString());
    EXPECT_EQ(e.patient, patient[0].asInt());
    EXPECT_EQ(e.personalEditable, false);

    // No patient: nothing changes, a new patient's rows stay as they were.
    FakeEditor none(EditorMode::Issue);
    const auto before = none.personal();
    // Patient id 0 answers false and leaves the rows and their editability untouched.
    EXPECT_FALSE(ksc::PrefillPatient(none, 0, 0));
    EXPECT_EQ(none.personal(), before);
    EXPECT_FALSE(none.personalEditable.has_value());
}

// ---- the identity card reader -------------------------------------------------------------------

TEST_F(PersonalData, IdentityCardFillsTheRowFromTheCard) {
    // The card's values carry padding, a tab and CR LF line ends, and each one is trimmed before
    // it is stored.
    setting(card::Card, "IDNumber=" + stranger() + "  \r\nName= 李四\t\r\nSex=1\r\nNation=回族\r\nBirth=1980-12-01"
                        "\r\nAddress=上海市 \r\nAge=44\r\nAgeUnit=Y");
    // Both component object names must give the same row.
    for (const char* objects : {"IKSChinaIDCard", "IKSIDCard"}) {
        SCOPED_TRACE(objects);
        setting(card::Objects, objects);
        FakeEditor e(EditorMode::Issue);
        e.ageMode = 1;
        ASSERT_TRUE(ksc::ReadIdentityCard(e));
        EXPECT_EQ(e.text("VAA15"), stranger());
        EXPECT_EQ(e.text("VAA05"), "李四");
        EXPECT_EQ(e.text("ABQ02"), "回族");
        EXPECT_EQ(e.text("VAA33"), "上海市");
        EXPECT_EQ(e.text("ABW01"), "1");
        EXPECT_EQ(e.account.fieldValue("VAA12").asDateTime(), ks::DateTime::fromDate(1980, 12, 1));
        // The card's Age=44 is ignored: the age is recomputed from the birth date, 43 under
        // AgeMode 1.
        EXPECT_EQ(e.text("VAA10"), "43") << "the age from the birth date by AgeMode";
        // For a new person, focus moves on to the member type row.
        EXPECT_EQ(e.focused, std::vector<std::string>{er::kMemberType});
    }
}

TEST_F(PersonalData, IdentityCardOfAKnownPatientAtIssueSearchesThePatient) {
    const auto patient = memberPatient();
    setting(card::Card, "IDNumber=" + patient[2].asString());
    FakeEditor e(EditorMode::Issue);
    // A known patient's card at Issue runs the patient search instead, and focus does not move.
    ASSERT_TRUE(ksc::ReadIdentityCard(e));
    EXPECT_EQ(e.patient, patient[0].asInt()) << "found by the card's number";
    EXPECT_EQ(e.text("VAA05"), patient[1].asString());
    EXPECT_TRUE(e.focused.empty());

    FakeEditor recharge(EditorMode::Recharge);
    ASSERT_TRUE(ksc::ReadIdentityCard(recharge));
    // In Recharge, no patient search runs, so the patient stays 0 while the name is still filled.
    EXPECT_EQ(recharge.patient, 0);
    EXPECT_EQ(recharge.text("VAA05"), patient[1].asString()) << "copied from the card";
}

TEST_F(PersonalData, IdentityCardFailuresLeaveTheRow) {
    struct Case {
        std::function<void()> setup;
        const char* error;  // "": no card taken, no failure
    };
    const std::string number = stranger();
    // Each case breaks one thing: no component objects, a device fault, a disabled device, a
    // control character in the name, or a quote in the number. Two cases give no failure: an empty
    // card and a refusal by the site check.
    const Case cases[] = {
        {[&] { setting(card::Objects, ""); }, "访问<身份证读卡器>失败."},
        {[&] { setting(card::Fault, "读卡器未连接."); }, "读卡器未连接."},
        {[&] { exec("UPDATE KsCardDevice SET Enabled = 0 WHERE Name = 'ChinaIDCard'"); },
         "读卡设备[ChinaIDCard]没有启用."},
        {[&] { setting(card::Card, "IDNumber=" + number + "\r\nName=李\x01四"); }, "身份证读卡器返回的姓名含有无效字符."},
        {[&] { setting(card::Card, "IDNumber=1101'05"); }, "身份证读卡器返回的身份证号码无效: 1101'05"},
        {[&] { setting(card::Card, ""); }, ""},
        {[&] {
             setting(card::Card, "IDNumber=" + number + "\r\nName=李四");
             identityCheck("SELECT 3 AS DoStyle, '停用' AS MsgInfo");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        setting(card::Objects, "IKSChinaIDCard");
        setting(card::Fault, "");
        // Restores a working baseline before each case: objects set, no fault, a card with only
        // the number, every device enabled, and a check returning no row.
        setting(card::Card, "IDNumber=" + number);
        exec("UPDATE KsCardDevice SET Enabled = 1");
        identityCheck("SELECT 1 AS DoStyle, '' AS MsgInfo WHERE 1 = 0");
        c.setup();
        FakeEditor e(EditorMode::Issue);
        const auto before = e.personal();
        bool taken = false;
        EXPECT_EQ(failure([&] { taken = ksc::ReadIdentityCard(e); }), c.error);
        // A card is never taken, whether the case throws or not.
        EXPECT_FALSE(taken);
        EXPECT_EQ(e.personal(), before);
    }
    // Only the last case, the site check's refusal, leaves the number on the clipboard.
    EXPECT_EQ(backend.clipboardText(), number) << "the refused card's number";

    setting(card::Enabled, "0");
    FakeEditor e(EditorMode::Issue);
    // With the container disabled the host's own message comes through, so only a non-empty text
    // is required.
    EXPECT_FALSE(failure([&] { ksc::ReadIdentityCard(e); }).empty()) << "the host's text when it has no container";
}

// ---- the insurance card ----------------------------------------------------------------------------

TEST_F(PersonalData, InsuranceCardFillsTheRowAndTheDeposit) {
    // Sets the deposit to 100; with the basic amount 50.00, the pay row becomes 100.00 + 50.00 =
    // 150.00, written with two decimals.
    parameter(ksc::kInsuranceDepositParam, "100");
    setting(insurance::Card, "PtName=王五\r\nSex=1\r\nBirthDay=1980-12-01\r\nIDNumber=" + stranger() +
                                 "\r\nFolk=汉族\r\nAddress=北京市海淀区 \r\nIAK05=YB123\r\nIAR13=星河公司");
    FakeEditor e(EditorMode::Issue);
    e.ageMode = 1;
    // The institution's number 2 is sent to the component as param=2.
    e.SetRowText(er::kInstitution, "2");
    e.SetRowText(er::kBasicAmount, "50.00");
    ASSERT_TRUE(ksc::ReadInsuranceCard(e));
    EXPECT_EQ(e.RowText(er::kDeposit), "100.00");
    EXPECT_EQ(e.RowText(er::kPayAmount), "150.00");
    EXPECT_EQ(e.RowText(er::kInsuranceNo), "YB123");
    EXPECT_EQ(e.text("VAA05"), "王五");
    EXPECT_EQ(e.text("ABW01"), "1");
    EXPECT_EQ(e.text("VAA15"), stranger());
    EXPECT_EQ(e.text("ABQ02"), "汉族");
    EXPECT_EQ(e.text("VAA33"), "北京市海淀区");
    EXPECT_EQ(e.text("VAA47"), "星河公司");
    EXPECT_EQ(e.text("VAA10"), "43");
    const std::string request =
        scalar("SELECT Text FROM KsLog WHERE Module = 'Ks.Insurance' ORDER BY LogId DESC LIMIT 1").asString();
    EXPECT_NE(request.find("command=100210\r\nparam=2\r\n"), std::string::npos) << request;

    // Without a birth day the card's age is taken; without a deposit setting the
    // money rows stay.
    exec("DELETE FROM KsParameter WHERE ParamNo = 26");
    // This card has no BirthDay, so its Age=7 is stored as given.
    setting(insurance::Card, "PtName=赵六\r\nAge=7\r\nIAK05=YB7");
    FakeEditor young(EditorMode::Issue);
    young.SetRowText(er::kInstitution, "1");
    young.SetRowText(er::kDeposit, "20.00");
    ASSERT_TRUE(ksc::ReadInsuranceCard(young));
    EXPECT_EQ(young.text("VAA10"), "7");
    // Without a deposit setting, the deposit keeps 20.00 and the pay row stays empty.
    EXPECT_EQ(young.RowText(er::kDeposit), "20.00");
    EXPECT_EQ(young.RowText(er::kPayAmount), "");
}

TEST_F(PersonalData, InsuranceCardNeedsAnInstitution) {
    setting(insurance::Card, "PtName=王五\r\nIAK05=YB123");
    FakeEditor e(EditorMode::Issue);
    e.SetRowText(er::kInstitution, "");
    // An empty institution fails before the card is read and moves focus to the institution row.
    EXPECT_EQ(failure([&] { ksc::ReadInsuranceCard(e); }), "请选择保险机构。");
    EXPECT_EQ(e.focused, std::vector<std::string>{er::kInstitution});

    // 0: the institution listed first by ROWNR, unless its ROWNR is 0.
    e.SetRowText(er::kInstitution, "0");
    // "0" stands for the institution listed first by ROWNR, but the list holds a row with ROWNR 0,
    // so a different message is shown.
    EXPECT_EQ(failure([&] { ksc::ReadInsuranceCard(e); }), "请选择保险机构！");
    EXPECT_EQ(e.text("VAA05"), "");
    e.institutions.first();
    ASSERT_TRUE(e.institutions.locate("ROWNR", ks::Value(0)));
    // Removes that row so "0" can resolve; the next institution is then "1".
    e.institutions.deleteRecord();
    e.SetRowText(er::kInstitution, "0");
    ASSERT_TRUE(ksc::ReadInsuranceCard(e));
    EXPECT_EQ(e.RowText(er::kInstitution), "1");
    EXPECT_EQ(e.text("VAA05"), "王五");
}

TEST_F(PersonalData, InsuranceCardFailuresLeaveTheRow) {
    struct Case {
        std::function<void()> setup;
        const char* error;  // "": cancelled by the person
        bool asked;         // the component was asked
        const char* basic = "";
    };
    // Result 2 is a cancel and gives no failure; 3 fails. Bad address and number texts fail after
    // the component was asked. A bad deposit setting or basic amount fails before the component is
    // asked.
    const Case cases[] = {
        {[&] { setting(insurance::Result, "2"); }, "", true},
        {[&] { setting(insurance::Result, "3"); }, "医保读卡失败.", true},
        {[&] { setting(insurance::Card, "PtName=王五\r\nAddress=北京\x02市"); }, "医保卡返回的住址含有无效字符.", true},
        {[&] { setting(insurance::Card, "PtName=王五\r\nIDNumber=1101\"05"); }, "医保卡返回的身份证号码无效: 1101\"05",
         true},
        {[&] { parameter(ksc::kInsuranceDepositParam, "abc"); }, "医保病人押金设置[abc]不是有效的金额.", false},
        {[&] { parameter(ksc::kInsuranceDepositParam, "100"); }, "基本账户[12a]不是有效的金额.", false, "12a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        setting(insurance::Result, "1");
        setting(insurance::Card, "PtName=王五\r\nIAK05=YB123");
        exec("DELETE FROM KsParameter WHERE ParamNo = 26");
        c.setup();
        FakeEditor e(EditorMode::Issue);
        e.SetRowText(er::kInstitution, "1");
        e.SetRowText(er::kInsuranceNo, "OLD");
        e.SetRowText(er::kBasicAmount, c.basic);
        const auto before = e.personal();
        const auto asked = rows("SELECT LogId FROM KsLog WHERE Module = 'Ks.Insurance'").size();
        bool read = false;
        EXPECT_EQ(failure([&] { read = ksc::ReadInsuranceCard(e); }), c.error);
        EXPECT_FALSE(read);
        EXPECT_EQ(e.personal(), before);
        // The insurance number row keeps "OLD" on every failure.
        EXPECT_EQ(e.RowText(er::kInsuranceNo), "OLD");
        EXPECT_EQ(rows("SELECT LogId FROM KsLog WHERE Module = 'Ks.Insurance'").size(), asked + (c.asked ? 1 : 0));
    }
}

TEST_F(PersonalData, ColumnsChangeWholeOrNotAtAll) {
    FakeEditor e(EditorMode::Issue);
    e.EditAccountRow();
    const auto before = e.personal();
    EXPECT_FALSE(failure([&] {
                     // The name is set before the age fails, so the failure must put the name
                     // back.
                     ksc::SetColumns(e.account, {{"VAA05", ks::Value("王五")}, {"VAA10", ks::Value("七岁")}});
                 }).empty());
    EXPECT_EQ(e.personal(), before) << "the name set before the age that did not fit is put back";
    EXPECT_FALSE(failure([&] { ksc::SetColumns(e.account, {{"VAA05", ks::Value("王五")}, {"NoSuch", ks::Value(1)}}); })
                     .empty());
    EXPECT_EQ(e.personal(), before);
    // With the last argument true, the unknown column is skipped without failing and the name is
    // kept.
    ksc::SetColumns(e.account, {{"VAA05", ks::Value("王五")}, {"NoSuch", ks::Value(1)}}, true);
    EXPECT_EQ(e.text("VAA05"), "王五");
}

// ---- texts from people and devices ------------------------------------------------------------

TEST_F(PersonalData, OutsideTextsAreTrimmedAndControlCharactersRefused) {
    using ksc::TTextSource;
    // The outer CR LF is trimmed; the source only picks the message prefix used on failure.
    EXPECT_EQ(ksc::CheckedText(" 李四\r\n", "姓名", TTextSource::IdCard), "李四");
    EXPECT_EQ(ksc::CheckedText("O'Brien", "姓名", TTextSource::Typed), "O'Brien") << "quotes are text";
    EXPECT_EQ(failure([] { ksc::CheckedText("李\r\n四", "姓名", TTextSource::IdCard); }),
              "身份证读卡器返回的姓名含有无效字符.");
    // DEL (0x7f) counts as a control character too.
    EXPECT_EQ(failure([] { ksc::CheckedText("a\x7f", "住址", TTextSource::Insurance); }), "医保卡返回的住址含有无效字符.");
    EXPECT_EQ(ksc::CheckedIdNumber(" 11010519491231002x\r\n", TTextSource::IdCard), "11010519491231002X");
    // A number that is empty after trimming gets a message for its own source.
    EXPECT_EQ(failure([] { ksc::CheckedIdNumber("\r\n", TTextSource::IdCard); }), "身份证读卡器返回的身份证号码为空.");
    EXPECT_EQ(failure([] { ksc::CheckedIdNumber("", TTextSource::Typed); }), "身份证号码不能为空.");
    EXPECT_EQ(failure([] { ksc::CheckedIdNumber("1101X5", TTextSource::Typed); }), "身份证号码无效: 1101X5");
    // Tabs are trimmed as well as blanks and CR LF.
    EXPECT_EQ(ksc::CheckedSearchText("\t13800138000 \r\n"), "13800138000");
}

// ---- age and member type --------------------------------------------------------------------------

TEST_F(PersonalData, BirthDateAndMemberTypeKeepTheirColumns) {
    FakeEditor e(EditorMode::Issue);
    e.EditAccountRow();
    e.account.fieldByName("VAA12").setValue(ks::Value(ks::DateTime::fromDate(1980, 12, 1)));
    // AgeMode 0 gives 44 for 1980-12-01, with the unit Y.
    ksc::BirthDateChanged(e);
    EXPECT_EQ(e.text("VAA10"), "44");
    EXPECT_EQ(e.text("AAU01"), "Y");
    e.account.fieldByName("VAA12").clear();
    ksc::BirthDateChanged(e);
    EXPECT_EQ(e.text("VAA10"), "") << "a cleared date clears the age";

    e.account.fieldByName("VBU08").setValue(ks::Value(4));
    // Type 4 is found in the member types loaded by the editor, and its name goes to ABC02.
    ksc::MemberTypeChanged(e);
    EXPECT_EQ(e.text("ABC02"), "VIP会员");
    e.account.fieldByName("VBU08").setValue(ks::Value(99));
    ksc::MemberTypeChanged(e);
    // A type that is not in the list keeps the previous name instead of clearing it.
    EXPECT_EQ(e.text("ABC02"), "VIP会员") << "a type not in the list changes nothing";
}

}  // namespace
}  // namespace personal_data_test
