// The account editor's card swipe and password operations, run against the
// real host (card reader simulator, input boxes, encryption, log) and a fresh
// reference database, with a small stand-in for the editor screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "base/datetime.h"
#include "base/error.h"
#include "db/connection.h"
#include "db/procedure.h"
#include "host/host_options.h"
#include "host/card_reader.h"
#include "host/crypto.h"
#include "memtable/mem_table.h"
#include "module/devices/card_dialog.h"
#include "module/frame/ks_application.h"
#include "module/member/account_editor_port.h"
#include "module/member/account_password.h"
#include "module/member/new_card.h"
#include "support/screen_fixture.h"

namespace account_editor_ops_test {
using namespace ks::test;
using namespace ksc::editor_rows;
using ksc::EditorMode;
namespace {

// Secret that Stored hands to the host encryption; the comparisons with ksc::EncryptPassword and
// with the values the operations store hold only while the code under test encrypts under this
// same secret.
constexpr const char* kSiteSecret = "settings-site-secret";

// What the operations see of the editor screen.
class FakeEditor : public ksc::IAccountEditorPort {
public:
    // Fields are declared before open(): nine text fields of length 64, then VBU01 and VAA10 as
    // integers and VAA12 as a date on the account row, and one integer key each on the member type
    // and institution tables. The account table starts empty, so the first EditAccountRow appends
    // its only row.
    FakeEditor() {
        for (const char* f : {"VBU03", "VBU09", "VAA05", "ABW01", "AAU01", "VAA15", "VAA35", "VAA47", "VAA33"})
            account.addField(f, ks::FieldType::String, 64);
        account.addField("VBU01", ks::FieldType::Integer);
        account.addField("VAA10", ks::FieldType::Integer);
        account.addField("VAA12", ks::FieldType::Date);
        account.open();
        types.addField("SAA01", ks::FieldType::Integer);
        types.open();
        institutions.addField("IAA01", ks::FieldType::Integer);
        institutions.open();
    }

    // The mode is a public field, so a test switches modes by plain assignment; it starts as
    // Issue.
    EditorMode Mode() const override { return mode; }
    ks::MemTable& Account() override { return account; }
    // A row already in insert or edit is left as it is, so repeated calls between two posts never
    // add a second row; an empty table gets its first row, a browsed one is put into edit.
    void EditAccountRow() override {
        if (account.isEmpty()) account.append();
        else if (account.state() == ks::TableState::Browse) account.edit();
    }
    // Loading an account, patient ids, the age mode and locking personal rows do nothing here, so
    // the operations work on the account row exactly as the test filled it, with patient 0.
    void LoadAccount(int) override {}
    int PatientId() const override { return 0; }
    void SetPatientId(int) override {}
    bool AllowPatientEdit() const override { return false; }
    int AgeMode() const override { return 0; }
    // 0 means no minimum length is asked for; the password rule cases set 6.
    int RequiredPasswordLength() const override { return required; }
    void SetPersonalRowsEditable(bool) override {}
    ks::MemTable& MemberTypes() override { return types; }
    ks::MemTable& Institutions() override { return institutions; }
    // A row never written reads as the empty string, which the checks treat like an empty field.
    std::string RowText(std::string_view row) const override {
        auto it = rows.find(std::string(row));
        return it == rows.end() ? std::string() : it->second;
    }
    // Every row an operation writes lands in this one map, so a test can compare the whole map and
    // see that nothing else was touched.
    void SetRowText(std::string_view row, std::string_view text) override { rows[std::string(row)] = text; }
    // Every row, section names included, counts as shown unless a test put its name into hidden.
    bool RowShown(std::string_view row) const override { return !hidden.count(std::string(row)); }
    // Keeps only the last row focused; it stays empty while no check has refused anything, which
    // the rule cases compare against.
    void FocusRow(std::string_view row) override { focused = row; }
    std::string EditorText() const override { return {}; }
    // Counts presses instead of saving, so a test sees how many card reads ended in a save.
    void PressSave() override { ++saves; }
    ks::ui::Control* Window() override { return nullptr; }
    ks::MemTable& Introducers() override { return introducers; }
    void FocusIntroducerColumn(std::string_view) override {}

    // The account row with an id and a stored password (or a new row without).
    void setAccount(long long id, const std::string& number, const std::string& stored) {
        // Puts the row into insert or edit first, so calling setAccount twice on one editor edits
        // the same row rather than adding another.
        EditAccountRow();
        // An id of 0 leaves VBU01 null, as for an account not yet stored whose password key must
        // come from its number.
        if (id > 0) account.fieldByName("VBU01").setValue(ks::Value(id));
        account.fieldByName("VBU03").setValue(ks::Value(number));
        account.fieldByName("VBU09").setValue(ks::Value(stored));
        // Posting returns the row to browse, so the next EditAccountRow puts it back into edit.
        account.post();
    }
    // Null reads as "", so a field never written compares equal to an empty expectation.
    std::string field(const char* name) {
        const ks::Value v = account.fieldValue(name);
        return v.isNull() ? std::string() : v.asString();
    }

    // Defaults: an issue, no required password length, nothing hidden, nothing focused, no saves.
    EditorMode mode = EditorMode::Issue;
    int required = 0;
    // Each table carries its own name; the introducer table gets no fields here.
    ks::MemTable account{"CdsVBU1"}, types{"CdsSAA1"}, institutions{"kbm_IAA1"}, introducers{"Cds_SAK1"};
    std::map<std::string, std::string> rows;
    std::set<std::string> hidden;
    std::string focused;
    int saves = 0;
};

// The stored form of a password: the host's encryption of password + "zqp".
std::string Stored(const std::string& key, const std::string& clear) {
    // Builds the expected stored form for a key and a password: the "zqp" suffix is appended
    // before encryption, so Stored("10", "246810") is what account 10 holds for that password.
    return ks::host::encryptText(kSiteSecret, key, clear + "zqp");
}

// Upper-cases ASCII letters only, by subtracting 32 ('a' is 97, 'A' is 65); every other byte,
// UTF-8 ones included, passes unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Runs each operation against the screen fixture's host with a fixed clock, one patient, account
// 10 whose password is stored under its own id as key, card 100 bound to that account and card 101
// in stock.
class AccountEditorOps : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // A fixed clock makes ages, the year in account numbers and the minutes of the password
        // lock repeatable; minutes() moves it forward.
        clock.set(ks::DateTime::parse("2024-06-03 09:30:00"));
        // The clock is a fixture member; TearDown unsets it again before the base teardown runs.
        ks::setDefaultServerClock(&clock);
        exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10) VALUES (3, '赵六', '1', 40)");
        // The stored password is built with Stored, so the right answer for account 10 is 246810
        // under key "10".
        exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU09, VBU21) VALUES (10, 3, '202400000010', 1, '" +
             Stored("10", "246810") + "', 1)");
        // Card 101 has a NULL VBU01, so a swipe of K101 finds a card bound to no account.
        exec("INSERT INTO VCB1 (VCB01, VBU01, VCB02, VCB04, VCB12, VCB15, VCB17) VALUES"
             " (100, 10, 'ID100', 'HY00000100123456', 2, '2024-01-05', '2030-12-31'),"
             " (101, NULL, 'ID101', 'K101', 1, '2024-02-01', '9999-12-31')");
    }
    void TearDown() override {
        ks::setDefaultServerClock(nullptr);
        ScreenFixture::TearDown();
    }

    // The failure text of an operation; "" when it went through.
    static std::string failure(const std::function<void()>& op) {
        try {
            op();
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // Queues an accepted input box answer; the true flag marks it as accepted, where the cancel
    // cases queue {false, ""}.
    void typeInput(const std::string& text) { ui->inputAnswers.push_back({true, text}); }
    std::vector<std::string> logTexts() {
        std::vector<std::string> out;
        // Joins source, action and text with '|' so that one search for a password covers all
        // three columns of every log row.
        for (const auto& r : rows("SELECT Source || '|' || Action || '|' || Text FROM KsLog"))
            out.push_back(r[0].asString());
        return out;
    }
    // Widened to 64 bits before multiplying; ten minutes advance the clock by 600000 ms.
    void minutes(int n) { clock.advanceMs(std::int64_t{n} * 60 * 1000); }

    ks::FixedClock clock;
    FakeEditor editor;
};

// ---- the card dialog ---------------------------------------------------------------------

TEST_F(AccountEditorOps, TheCardDialogShowsItsLinesHandsOnTrimmedValuesAndAlwaysClosesTheReader) {
    // The number of open readers is taken first, so each check compares against this baseline
    // rather than an absolute count.
    const int open = ks::host::openCardReaders();
    // A queued swipe: card number, cancelled flag and holder text; the spaces, tab and line breaks
    // around the values show that the dialog hands on trimmed values.
    cards.push_back({"HY00000100123456", false, "Name=钱七 \t\r\nVCB01=100  "});
    {
        // Caption and state go in as ".Name=value" lines; the third argument adds the
        // ".MemberAccount=" line.
        std::optional<ksc::TCardReader> card = ksc::AskCard(".Caption=发卡", ".State=Send", {".MemberAccount="});
        ASSERT_TRUE(card);
        EXPECT_EQ(cardDialogs.back().caption, "发卡");
        EXPECT_EQ(cardDialogs.back().state, "Send");
        EXPECT_EQ(card->Value("VCB01"), "100");
        // VBU01 is not in the holder text: it comes from card 100's row in VCB1, which SetUp binds
        // to account 10.
        EXPECT_EQ(card->Value("VBU01"), "10");
        EXPECT_EQ(card->HolderName(), "钱七");
        // While the returned reader lives the device stays open; leaving the block closes it.
        EXPECT_EQ(ks::host::openCardReaders(), open + 1);
    }
    EXPECT_EQ(ks::host::openCardReaders(), open) << "the reader stays open after the operation";

    // A cancelled swipe gives no reader and leaves none open.
    cards.push_back({{}, true});
    EXPECT_FALSE(ksc::AskCard(".Caption=退卡", ".State=Refund"));
    EXPECT_EQ(ks::host::openCardReaders(), open);

    // The fourth value is a reader error: AskCard throws it as its message, and the reader is
    // closed all the same.
    cards.push_back({"HY00000100123456", false, "", "读卡器通讯失败"});
    EXPECT_EQ(failure([] { ksc::AskCard(".Caption=退卡", ".State=Refund"); }), "读卡器通讯失败");
    EXPECT_EQ(ks::host::openCardReaders(), open);
}

// ---- passwords -----------------------------------------------------------------------------

TEST_F(AccountEditorOps, PasswordsAreTheHostsEncryptionAndVerifyUnderTheAccountOrTheEmptyKeyInAnyCase) {
    // The password the operations store is exactly Stored's value for the same key and password.
    EXPECT_EQ(ksc::EncryptPassword("10", "246810"), Stored("10", "246810"));
    // Read across the cases: the stored text matches in any letter case, a password stored under
    // the empty key still verifies, but the typed password is compared with its case ("ABC" for
    // "abc" fails), and a password stored under another account's key fails.
    struct Case {
        const char* name;
        std::string stored;
        bool cancel;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"account key", Stored("10", "246810"), false, "246810", ""},
        {"upper case", Upper(Stored("10", "246810")), false, "246810", ""},
        {"empty key", Upper(Stored("", "abc")), false, "abc", ""},
        {"password letters count", Stored("10", "abc"), false, "ABC", ksc::kPasswordWrongText},
        {"another account's key", Stored("11", "246810"), false, "246810", ksc::kPasswordWrongText},
        {"cancelled", Stored("10", "246810"), true, "", ksc::kPasswordCancelledText},
    };
    // The first field of each answer is false only for the cancel case, which CheckAccountPassword
    // reports with its own cancelled text.
    for (const Case& c : cases) {
        ui->inputAnswers.push_back({!c.cancel, c.typed});
        EXPECT_EQ(failure([&] { ksc::CheckAccountPassword(10, c.stored); }), c.expected) << c.name;
        // Every case, the cancelled one too, showed a masked input box with the same caption and
        // prompt.
        ASSERT_FALSE(ui->inputs.empty());
        EXPECT_EQ(ui->inputs.back().caption, "验证会员密码");
        EXPECT_EQ(ui->inputs.back().prompt, "请输入密码:");
        EXPECT_TRUE(ui->inputs.back().masked) << c.name;
    }
    // After all six checks no log row holds either typed password in clear.
    for (const std::string& line : logTexts()) {
        EXPECT_EQ(line.find("246810"), std::string::npos) << line;
        EXPECT_EQ(line.find("abc"), std::string::npos) << line;
    }
}

// Wrong answers for an account id without a row count the same way, so the lock tells nothing
// about whether an account exists.
TEST_F(AccountEditorOps, FiveWrongPasswordsLockTheAccountForTenMinutesWhetherOrNotItExists) {
    const std::string stored = Stored("10", "246810");
    for (int account : {10, 4711}) {  // 4711: no such account, answered alike
        // Attempts one to four answer "wrong", never "locked".
        for (int i = 1; i <= 4; ++i) {
            typeInput("000000");
            EXPECT_EQ(failure([&] { ksc::CheckAccountPassword(account, stored); }), ksc::kPasswordWrongText)
                << account << " #" << i;
        }
        // A two-minute pause before the fifth attempt does not set the count back.
        minutes(2);
        typeInput("000000");
        // The fifth wrong answer locks the account and answers with the locked text instead of the
        // wrong one.
        EXPECT_EQ(failure([&] { ksc::CheckAccountPassword(account, stored); }), ksc::kPasswordLockedText) << account;
    }
    // Locked: nobody is asked, also not for the right password, from any editor.
    const auto asked = ui->inputs.size();
    // While locked even the right password is refused without an input box, and the editor's own
    // check at confirmation meets the same lock.
    EXPECT_EQ(failure([&] { ksc::CheckAccountPassword(10, stored); }), ksc::kPasswordLockedText);
    // Password mode with the recharge section hidden and the correct old password typed, so the
    // lock is the only thing left to refuse.
    editor.mode = EditorMode::Password;
    editor.hidden.insert(kRechargeSection);
    editor.setAccount(10, "202400000010", stored);
    editor.rows[kOldPassword] = "246810";
    EXPECT_EQ(failure([&] { ksc::CheckEditorPasswords(editor); }), ksc::kPasswordLockedText);
    // The number of input boxes did not grow through either locked check.
    EXPECT_EQ(ui->inputs.size(), asked);

    // Account 10 locked at minute two and account 4711 at minute four; ten more minutes bring the
    // clock to minute fourteen, twelve minutes after account 10's lock began.
    minutes(10);
    // The right old password now passes and sets the count back to zero.
    EXPECT_EQ(failure([&] { ksc::CheckEditorPasswords(editor); }), "");
    // The right password started the count again: four wrong ones do not lock.
    for (int i = 0; i < 4; ++i) {
        typeInput("1");
        EXPECT_EQ(failure([&] { ksc::CheckAccountPassword(10, stored); }), ksc::kPasswordWrongText);
    }
    // The right password still passes after the four misses.
    typeInput("246810");
    EXPECT_EQ(failure([&] { ksc::CheckAccountPassword(10, stored); }), "");
}

TEST_F(AccountEditorOps, TheEditorsPasswordRulesAtConfirmation) {
    const std::string stored = Stored("10", "246810");
    const std::string emptyKey = Stored("", "246810");
    // Read across the cases: a required length of 6 refuses an empty new password and focuses the
    // new password row; at recharge the old password is checked when a length is required or the
    // basic amount is negative, not for a plain positive recharge; a loss report accepts an old
    // password stored under the empty key; the confirmation must match the new password letter for
    // letter.
    struct Case {
        const char* name;
        EditorMode mode;
        int required;
        bool rechargeShown;
        const char* basic;
        std::string stored;
        const char* oldPassword, *newPassword, *confirm;
        const char* expected;
        const char* focused;
    } cases[] = {
        {"issue without a required password", EditorMode::Issue, 0, true, "100", "", "", "", "", "", ""},
        {"issue with length 6 and no password", EditorMode::Issue, 6, true, "100", "", "", "", "",
         ksc::kPasswordRequiredText, kNewPassword},
        {"recharge with length 6 needs the old password", EditorMode::Recharge, 6, true, "100", stored, "1", "",
         "", ksc::kOldPasswordWrongText, kOldPassword},
        {"recharge of a negative amount needs it too", EditorMode::Recharge, 0, true, "-50", stored, "1", "", "",
         ksc::kOldPasswordWrongText, kOldPassword},
        {"a plain recharge does not", EditorMode::Recharge, 0, true, "100", stored, "1", "", "", "", ""},
        {"loss report: no recharge section", EditorMode::Lost, 0, false, "", emptyKey, "246810", "", "", "", ""},
        {"confirmation letters count", EditorMode::Password, 0, false, "", stored, "246810", "Abc", "abc",
         ksc::kConfirmWrongText, kConfirmPassword},
        {"password change to empty with length 6", EditorMode::Password, 6, false, "", stored, "246810", "", "",
         ksc::kPasswordRequiredText, kNewPassword},
    };
    // A fresh editor per case, so no row, focus or hidden name carries over from the case before.
    for (const Case& c : cases) {
        FakeEditor e;
        e.mode = c.mode;
        e.required = c.required;
        if (!c.rechargeShown) e.hidden.insert(kRechargeSection);
        // At issue the old password row is hidden and the account id is 0, as for an account not
        // yet stored.
        if (c.mode == EditorMode::Issue) e.hidden.insert(kOldPassword);
        e.setAccount(c.mode == EditorMode::Issue ? 0 : 10, "202400000010", c.stored);
        // The basic amount and the three password rows are set all at once; any other row reads as
        // empty.
        e.rows = {{kBasicAmount, c.basic}, {kOldPassword, c.oldPassword}, {kNewPassword, c.newPassword},
                  {kConfirmPassword, c.confirm}};
        EXPECT_EQ(failure([&] { ksc::CheckEditorPasswords(e); }), c.expected) << c.name;
        // A passing case expects no focus, so a check that passes never moves it.
        EXPECT_EQ(e.focused, c.focused) << c.name;
    }
    // With the password section hidden nothing is checked, not even a mismatched confirmation
    // under a required length of 6.
    FakeEditor hiddenSection;
    hiddenSection.hidden.insert(kPasswordSection);
    hiddenSection.required = 6;
    hiddenSection.rows = {{kNewPassword, "a"}, {kConfirmPassword, "b"}};
    EXPECT_EQ(failure([&] { ksc::CheckEditorPasswords(hiddenSection); }), "");

    // The typing check refuses only when both texts are given and differ, letter case included; an
    // empty side passes.
    EXPECT_EQ(failure([] { ksc::CheckConfirmTyping("abc", "abd"); }), ksc::kConfirmTypingText);
    EXPECT_EQ(failure([] { ksc::CheckConfirmTyping("abc", "ABC"); }), ksc::kConfirmTypingText);
    EXPECT_EQ(failure([] { ksc::CheckConfirmTyping("abc", ""); }), "");
    EXPECT_EQ(failure([] { ksc::CheckConfirmTyping("", "abc"); }), "");
}

// The cases show the key rule: a stored id is the key; without one it is the number the account
// number ends in with leading zeros dropped ("…0123" gives "123"), and "0" when the number ends in
// a letter or is empty.
TEST_F(AccountEditorOps, ANewAccountsPasswordKeyIsTheNumberAtTheEndOfItsAccountNumber) {
    struct Case {
        long long id;
        const char* number;
        const char* key;
    } cases[] = {{10, "202400000010", "10"}, {0, "202400000123", "123"}, {0, "2024ABCDEFGH", "0"}, {0, "", "0"},
                 {0, "77", "77"}};
    for (const Case& c : cases) {
        FakeEditor e;
        // A fresh editor for each case, with no stored password.
        e.setAccount(c.id, c.number, "");
        EXPECT_EQ(ksc::PasswordKey(e), c.key) << c.number;
    }
    FakeEditor e;
    e.setAccount(0, "202400000123", "");
    e.rows[kNewPassword] = "9876";
    // The new password row is encrypted under the key taken from the account number, here "123".
    EXPECT_EQ(ksc::NewPasswordValue(e), Stored("123", "9876"));
}

TEST_F(AccountEditorOps, AResetStoresTheNewPasswordAndACancelDoesNothing) {
    editor.mode = EditorMode::Password;
    editor.setAccount(10, "202400000010", Stored("10", "246810"));
    // A cancelled input box makes the reset return false and shows no message box.
    ui->inputAnswers.push_back({false, ""});
    EXPECT_FALSE(ksc::ResetPassword(editor));
    EXPECT_EQ(ui->inputs.back().caption, "重置密码");
    EXPECT_EQ(ui->inputs.back().prompt, "请输入新的密码:");
    EXPECT_TRUE(ui->inputs.back().masked);
    EXPECT_TRUE(boxes.empty());

    // An accepted new password returns true and reaches VBU1 under key "10", as the read from the
    // database, not from the editor row, shows.
    typeInput("135790");
    EXPECT_TRUE(ksc::ResetPassword(editor));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(scalar("SELECT VBU09 FROM VBU1 WHERE VBU01 = 10").asString(), Stored("10", "135790"));

    // Thirteen characters are refused with a single message box and the reset returns false.
    typeInput("1234567890123");  // longer than the 12 characters a password may have
    EXPECT_FALSE(ksc::ResetPassword(editor));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "密码不能超过12个字符。");
    // The accepted new password never reached the log in clear.
    for (const std::string& line : logTexts()) EXPECT_EQ(line.find("135790"), std::string::npos) << line;
}

TEST_F(AccountEditorOps, AResetSendsTheNewPasswordOnTheAccountRowToTheSaveScript) {
    // The host's default scripts are copied into the test folder and this save's script file is
    // replaced by a call to the procedure registered below, passing the version, the XML and the
    // state.
    const std::filesystem::path folder = dir / "scripts";
    std::filesystem::copy(ks::host::defaultScriptFolder(), folder, std::filesystem::copy_options::recursive);
    std::ofstream(folder / "6449.sql") << "Exec Test_Account_Save :Ver , :Xml , :State";
    // Set before the restart, so the restarted host runs with this script folder.
    scriptFolder = folder.string();
    restartAs("admin");
    std::string version, xml;
    long long state = -1;
    std::string refusal;
    // Captures the three arguments; when refusal is set it throws that text, which is how a
    // refusing save is produced.
    ks::ProcedureRegistry::instance().add("Test_Account_Save", [&](ks::ProcedureCall& call) {
        version = call.textArg("Ver");
        xml = call.textArg("Xml");
        state = call.intArg("State");
        if (!refusal.empty()) throw ks::Error(refusal);
    });
    // Removes the procedure when the test leaves, also when an ASSERT returns early, so no later
    // test meets it.
    struct Unregister {
        ~Unregister() { ks::ProcedureRegistry::instance().remove("Test_Account_Save"); }
    } unregister;

    editor.mode = EditorMode::Password;
    editor.setAccount(10, "202400000010", Stored("10", "246810"));
    typeInput("135790");
    // A reset goes through the save script with state 5, the application's version text and an XML
    // document.
    EXPECT_TRUE(ksc::ResetPassword(editor));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(state, 5);
    EXPECT_EQ(version, ksc::TKsApplication::GetVersionText(false));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str())) << xml;
    // The account row sits at /Root/VBU/Ie with its id and the new stored password, and no
    // operator element is sent.
    const pugi::xml_node row = document.select_node("/Root/VBU/Ie").node();
    EXPECT_STREQ(row.attribute("VBU01").value(), "10");
    EXPECT_EQ(row.attribute("VBU09").value(), Stored("10", "135790"));
    EXPECT_FALSE(document.child("Root").child("OperInfo")) << "no operator element";
    // Neither the clear nor the encrypted new password is logged.
    for (const std::string& line : logTexts()) {
        EXPECT_EQ(line.find("135790"), std::string::npos) << line;
        EXPECT_EQ(line.find(Stored("10", "135790")), std::string::npos) << line;
    }

    // A refusing save: ResetPassword returns false and shows the procedure's message as the only
    // box, which also shows that the first reset showed none.
    refusal = "会员帐号已注销。";
    typeInput("24680");
    EXPECT_FALSE(ksc::ResetPassword(editor));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "会员帐号已注销。");
}

// ---- the new card and the holder's data ----------------------------------------------------

TEST_F(AccountEditorOps, ANewCardIsReadIntoTheCardRowsAndAReadWithoutACardKeepsThem) {
    // Card 100 fills exactly the five new-card rows from its VCB1 row.
    ksc::LoadNewCard(editor, 100);
    const std::map<std::string, std::string> card100 = {
        {kNewCardId, "100"}, {kNewCardInner, "ID100"}, {kNewCardNo, "HY00000100123456"},
        {kNewCardCreated, "2024-01-05"}, {kNewCardValid, "2030-12-31"}};
    EXPECT_EQ(editor.rows, card100);
    // Card id 0 and an id without a row in VCB1 leave the rows as they were.
    ksc::LoadNewCard(editor, 0);
    ksc::LoadNewCard(editor, 999);
    EXPECT_EQ(editor.rows, card100);

    const int open = ks::host::openCardReaders();
    cards.push_back({"K101"});
    // A swipe reads card 101 into the rows under the replacement caption and the Replace state,
    // then presses save once.
    EXPECT_TRUE(ksc::ReadNewCard(editor));
    EXPECT_EQ(cardDialogs.back().caption, "补卡 ->请刷卡读取发卡信息");
    EXPECT_EQ(cardDialogs.back().state, "Replace");
    EXPECT_EQ(editor.rows[kNewCardId], "101");
    EXPECT_EQ(editor.rows[kNewCardValid], "9999-12-31");
    EXPECT_EQ(editor.saves, 1);

    const auto before = editor.rows;
    // A card number missing from the reference data gives no VCB01: the read returns true but no
    // row changes; between this read and the cancelled one below the save count rises by one.
    cards.push_back({"NOT-A-CARD"});  // the dialog gives no VCB01
    EXPECT_TRUE(ksc::ReadNewCard(editor));
    EXPECT_EQ(editor.rows, before);
    cards.push_back({{}, true});
    EXPECT_FALSE(ksc::ReadNewCard(editor));
    EXPECT_EQ(editor.saves, 2);
    // Every read closed its reader again.
    EXPECT_EQ(ks::host::openCardReaders(), open);

    // With the new card number row hidden no dialog is shown and the read returns false.
    editor.hidden.insert(kNewCardNo);
    const auto shown = cardDialogs.size();
    EXPECT_FALSE(ksc::ReadNewCard(editor));
    EXPECT_EQ(cardDialogs.size(), shown);
}

TEST_F(AccountEditorOps, TheHolderOfAnIssuedCardFillsTheNewAccountAndIsLoggedFirst) {
    // Holder text with padded values on CRLF lines, a phone among them under a key that starts
    // with an underscore.
    cards.push_back({"HY00000100123456", false,
                     "Name=李四  \r\nSex=2\r\nBirth=1990-05-01\r\nAddress=西街2号 \r\nIDNumber=110101199005010011\r\n"
                     "_联系电话=13900000000"});
    {
        std::optional<ksc::TCardReader> card = ksc::AskCard(".Caption=发卡", ".State=Send", {".MemberAccount="});
        ASSERT_TRUE(card);
        // The editor is in its default issue mode, the only mode that takes holder data.
        ksc::TakeHolderData(editor, *card);
    }
    EXPECT_EQ(editor.field("VAA05"), "李四");
    EXPECT_EQ(editor.field("ABW01"), "2");
    EXPECT_EQ(editor.account.fieldValue("VAA12").asDateTime(), ks::DateTime::fromDate(1990, 5, 1));
    // The age counts calendar years: the clock's year less the birth year, 2024 − 1990 = 34.
    EXPECT_EQ(editor.field("VAA10"), "34");  // calendar years to 2024
    EXPECT_EQ(editor.field("AAU01"), "Y");
    EXPECT_EQ(editor.field("VAA15"), "110101199005010011");
    EXPECT_EQ(editor.field("VAA35"), "13900000000");
    EXPECT_EQ(editor.field("VAA33"), "西街2号");
    // The account number is the clock's year followed by the 8 characters from the card number's
    // 8th: "HY00000100123456" gives "10012345", hence "202410012345".
    EXPECT_EQ(editor.field("VBU03"), "202410012345");  // the 8 digits from the 8th character
    // Exactly one log row under this action, from the issue source, its text starting with the
    // holder's name.
    const auto logged = rows("SELECT Source, Text FROM KsLog WHERE Action = '发卡数据' ORDER BY LogId");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0][0].asString(), "会员发卡");
    EXPECT_EQ(logged[0][1].asString().rfind("李四", 0), 0u) << logged[0][1].asString();

    // "K101" has only four characters, so no number is built and VBU03 stays empty.
    FakeEditor shortNumber;  // a card number without 8 characters from its 8th leaves VBU03 empty
    cards.push_back({"K101"});
    {
        std::optional<ksc::TCardReader> card = ksc::AskCard(".Caption=发卡", ".State=Send", {".MemberAccount="});
        ASSERT_TRUE(card);
        ksc::TakeHolderData(shortNumber, *card);
    }
    EXPECT_EQ(shortNumber.field("VBU03"), "");

    // In recharge mode the card's holder text changes no field.
    FakeEditor recharge;  // only an issue takes the holder's data
    recharge.mode = EditorMode::Recharge;
    recharge.setAccount(10, "202400000010", "");
    cards.push_back({"HY00000100123456", false, "Name=李四"});
    std::optional<ksc::TCardReader> card = ksc::AskCard(".Caption=充值", ".State=Send");
    ASSERT_TRUE(card);
    ksc::TakeHolderData(recharge, *card);
    EXPECT_EQ(recharge.field("VAA05"), "");
}

TEST_F(AccountEditorOps, AServiceRequestsHolderTextFillsTheAccountOrIsRefusedWhole) {
    // Read across the cases: each line is name=value; a face card's number gives VBU03 like a
    // swipe does ("Face.No12345678" from its 8th character gives "12345678"), another card number
    // leaves it empty; a birth date wins over Age and counts calendar years, so a birthday one day
    // after the clock's still gives 24; a negative age is left empty; a non-numeric age, a name
    // repeated in any case, a line without '=' and an impossible date each refuse the whole
    // request.
    struct Case {
        const char* name;
        const char* request;
        const char* expected;  // failure text
        const char* number;    // VBU03 afterwards
        const char* age;
    } cases[] = {
        {"face card", "CardNo=Face.No12345678\r\nName=王五\r\nAge=30\r\nAge_Code=Y", "", "202412345678", "30"},
        {"other card", "CardNo=88812345678\r\nName=王五", "", "", ""},
        {"birth gives the age", "Name=王五\nBirth=2000-06-04\nAge=99", "", "", "24"},
        {"negative age is left", "Name=王五\r\nAge=-3", "", "", ""},
        {"age not a number", "Name=王五\r\nAge=abc", "年龄[abc]不是有效的整数。", "", ""},
        {"repeated key", "Name=王五\r\nname=赵六", "请求内容中[name]重复出现。", "", ""},
        {"line without a name", "Name=王五\r\n王五", "请求内容格式错误，应为\"名称=值\"：王五", "", ""},
        {"bad birth date", "Name=王五\r\nBirth=2000-13-01", "出生日期[2000-13-01]无效。", "", ""},
    };
    // A fresh editor for each case, its account table empty.
    for (const Case& c : cases) {
        FakeEditor e;
        EXPECT_EQ(failure([&] { ksc::TakeHolderText(e, c.request); }), c.expected) << c.name;
        // A refused request must leave no row, or at least no name, so nothing is taken in part.
        if (*c.expected) {
            EXPECT_TRUE(e.account.isEmpty() || e.field("VAA05").empty()) << c.name << ": taken in part";
            continue;
        }
        // Every accepted request sets the name; number and age follow the case.
        EXPECT_EQ(e.field("VAA05"), "王五") << c.name;
        EXPECT_EQ(e.field("VBU03"), c.number) << c.name;
        EXPECT_EQ(e.field("VAA10"), c.age) << c.name;
    }
}

TEST_F(AccountEditorOps, ANewAccountNumberIsTheYearAndANewIdOfEightDigits) {
    // Two calls in a row: 12 characters, the clock's year first, then ids exactly one apart.
    const std::string first = ksc::NewAccountNumber();
    const std::string second = ksc::NewAccountNumber();
    ASSERT_EQ(first.size(), 12u) << first;
    EXPECT_EQ(first.substr(0, 4), "2024");
    EXPECT_EQ(std::stoll(second.substr(4)), std::stoll(first.substr(4)) + 1);

    // An empty account number gets a new 12-character one.
    editor.setAccount(0, "", "");
    ksc::FillAccountNumber(editor);
    EXPECT_EQ(editor.field("VBU03").size(), 12u);
    // setAccount edits the same row again, and FillAccountNumber keeps a number that is already
    // set.
    editor.setAccount(0, "202499999999", "");
    ksc::FillAccountNumber(editor);
    EXPECT_EQ(editor.field("VBU03"), "202499999999");
}

}  // namespace
}  // namespace account_editor_ops_test
