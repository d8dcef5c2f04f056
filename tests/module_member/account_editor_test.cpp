// The account editor (command 2, the member screen's seven modes, the service
// commands 10 to 15) against the real reference host and demo members: how it
// is opened, what each mode shows, the defaults of a new account and what 确定
// does while saving is not part of this build.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>

#include "base/text_codec.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "memtable/mem_table.h"
#include "module/frame/case_package.h"
#include "module/insurance/kssi_dataset.h"
#include "module/member/account_editor_open.h"
#include "module/member/account_editor_state.h"
#include "module/member/mem_main.h"
#include "module/member/vbu1_edit.h"
#include "module/rules/define_interface.h"
#include "demo_members.h"
#include "ui/bars.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace member_test {
using namespace ks::test;
namespace {

using Editor = ksc::Tfrm_KSRate_VBU1_Edit;
using ksc::EditorMode;
using Strings = std::vector<std::string>;
namespace rows = ksc::editor_rows;

// Adds module parameters, demo cards, editor watching and service calls to the demo member
// fixture.
class AccountEditor : public ks::test::DemoMembersFixture {
protected:
    // A host parameter of the module (system 1, program 116001) for every user.
    void setParam(int system, int program, int item, const std::string& value) {
        // Inserts one parameter row for user 0 with the value quoted as given; a test that sets
        // the same parameter again deletes the old row first, as the gift test does.
        exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES (" +
             std::to_string(system) + ", " + std::to_string(program) + ", " + std::to_string(item) + ", 0, 'p', '" +
             value + "')");
    }
    // Shortcut for the module's own parameters: system 1, program 116001.
    void setParam(int item, const std::string& value) { setParam(1, 116001, item, value); }

    // A card that belongs to an account in use, and its account.
    std::pair<std::string, int> boundCard() {
        // The in-use account's card with the lowest card id; at() throws when the demo data has
        // none, and the ORDER BY makes repeated calls return the same card.
        const auto r = rows("SELECT c.VCB04, c.VBU01 FROM VCB1 c JOIN VBU1 u ON u.VBU01 = c.VBU01"
                            " WHERE u.VBU21 = 1 ORDER BY c.VCB01 LIMIT 1");
        return {r.at(0).at(0).asString(), static_cast<int>(r.at(0).at(1).asInt())};
    }
    // A card in stock, bound to no account.
    std::pair<std::string, int> stockCard() {
        // The card id is fixed, so a test calls this at most once.
        exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12, VCB15, VCB17) VALUES"
             " (990001, 'CHIP990001', 'HY99000001', 1, '2024-05-01', '9999-12-31')");
        return {"HY99000001", 990001};
    }

    // The editors shown: mode caption and what a check saw; each is cancelled.
    struct Seen {
        // Per editor shown: its caption, its account id and a map of shown flags.
        std::string caption;
        int account = 0;
        std::map<std::string, bool> shown;
    };
    std::vector<Seen> seen;
    // Run by the driver while the editor is shown, before it is cancelled; tests set it to read
    // rows of the live screen.
    std::function<void(Editor&)> look;
    // Registers a driver for the editor's class: each modal show records caption and account, runs
    // look and cancels, so an opener that reached the editor returns mrCancel.
    void watchEditors() {
        backend.setDriver(Editor::kClassName, [this](ks::ui::Form& f) {
            // Throws std::bad_cast if a form of another class is driven.
            auto& e = dynamic_cast<Editor&>(f);
            seen.push_back({e.caption(), e.AccountId(), {}});
            if (look) look(e);
            e.setModalResult(ks::ui::mrCancel);
        });
    }
    // A prepared editor of a mode that is not shown.
    std::unique_ptr<Editor> prepared(EditorMode mode, ksc::TAccountEditorArgs args = {}) {
        // Prepared but never shown, so no driver runs; used to inspect what Prepare sets.
        auto e = ksc::NewForm<Editor>(mode);
        e->Prepare(args);
        return e;
    }
    int executeWith(int command, const std::string& request, std::string* reply = nullptr) {
        // The request goes through the host's text conversion, and the reply comes back through
        // the reverse one.
        ks::KsString text(ksc::ToHost(request));
        // Stays -1 until the command writes its answer.
        std::int32_t answer = -1;
        // Every command must be accepted by the package; the returned answer is the int it writes.
        EXPECT_EQ(package->Execute(command, 0, text.inout(), &answer), ks::kOk);
        if (reply) *reply = ksc::FromHost(text);
        return answer;
    }
};

// The member list's row never asks for a card; without a row only the modes
// that find their account by card do (0, 3, 4, 5, 6), each with its caption.
TEST_F(AccountEditor, OpeningFromTheListOrByCardFollowsTheMode) {
    watchEditors();
    const auto [cardNo, account] = boundCard();
    // A one-row list whose current row carries the account id; the opener takes its account from
    // that row.
    ks::MemTable list("Cds_VBU1");
    list.addField("VBU01", ks::FieldType::Integer);
    list.open();
    list.appendRow({ks::Value(static_cast<long long>(account))});
    list.first();

    // Cases for modes 1 to 6 with their captions; mode 0 is covered by the issue test.
    struct Case {
        int mode;
        bool asksCard;
        const char* caption;
    } cases[] = {{1, false, "会员补卡"}, {2, false, "会员挂失"}, {3, true, "会员退卡"},
                 {4, true, "会员充值"}, {5, true, "会员更改密码"}, {6, true, "会员退费"}};
    for (const Case& c : cases) {
        seen.clear();
        const std::size_t before = cardDialogs.size();
        // From the list every mode opens on that account and returns the driver's cancel.
        EXPECT_EQ(ksc::OpenAccountEditor(&list, c.mode, false, true), ks::ui::mrCancel) << c.mode;
        EXPECT_EQ(cardDialogs.size(), before) << "a list row never asks for a card, mode " << c.mode;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, c.caption);
        EXPECT_EQ(seen[0].account, account);

        seen.clear();
        // Without the list only modes 3 to 6 ask for a card, which leads to the card's account;
        // modes 1 and 2 open on account 0.
        if (c.asksCard) cards.push_back({cardNo});
        ksc::OpenAccountEditor(nullptr, c.mode, false, true);
        EXPECT_EQ(cardDialogs.size(), before + (c.asksCard ? 1 : 0)) << c.mode;
        ASSERT_EQ(seen.size(), 1u) << c.mode;
        EXPECT_EQ(seen[0].account, c.asksCard ? account : 0) << c.mode;
    }
    // The card dialog's captions and states.
    Strings captions;
    // Only the four card-asking modes left dialogs: modes 3 and 6 carry the Refund state, recharge
    // and password change none.
    for (const auto& d : cardDialogs) captions.push_back(d.caption + "|" + d.state);
    EXPECT_EQ(captions, (Strings{"退卡 ->请刷卡检索会员信息|Refund", "充值 ->请刷卡检索会员信息|",
                                 "更改密码 ->请刷卡检索会员信息|", "退费 ->请刷卡检索会员信息|Refund"}));

    // A cancelled card dialog ends the operation without the editor.
    seen.clear();
    // A cancelled swipe returns 0 and shows no editor.
    cards.push_back({{}, true});
    EXPECT_EQ(ksc::OpenAccountEditor(nullptr, 4, false, true), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(AccountEditor, IssueWithACardOfAnAccountAnswersOneWithoutTheEditor) {
    watchEditors();
    // A card already bound to an account in use: issue answers 1 after its one dialog and shows no
    // editor.
    cards.push_back({boundCard().first});
    EXPECT_EQ(ksc::OpenAccountEditor(nullptr, 0, false, true), 1);
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(cardDialogs.size(), 1u);
    EXPECT_EQ(cardDialogs[0].caption, "发卡 ->请刷卡读取发卡信息");
    EXPECT_EQ(cardDialogs[0].state, "Send");

    // A card in stock opens the editor with that card as the new one.
    const auto [stockNo, stockId] = stockCard();
    std::string newCard, cardId;
    // Reads the new card rows while the editor is shown.
    look = [&](Editor& e) {
        newCard = e.RowText(rows::kNewCardNo);
        cardId = e.RowText(rows::kNewCardId);
    };
    // A card in stock opens the issue editor with that card prefilled as the new one.
    cards.push_back({stockNo});
    EXPECT_EQ(ksc::OpenAccountEditor(nullptr, 0, false, true), ks::ui::mrCancel);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "会员发卡");
    EXPECT_EQ(newCard, stockNo);
    EXPECT_EQ(cardId, std::to_string(stockId));
}

TEST_F(AccountEditor, ServiceCommandsOpenTheirModeAndAnswerOnlyTenToFifteen) {
    watchEditors();
    // Commands 9 and 16 lie outside 10 to 15: they answer 0 and open nothing.
    std::string request = "VBU01=1";
    EXPECT_EQ(ksc::ExecuteAccountService(9, request), 0);
    EXPECT_EQ(ksc::ExecuteAccountService(16, request), 0);
    EXPECT_TRUE(seen.empty());

    const int account = boundCard().second;
    // Set beforehand so that the service command can be seen to reset it.
    ksc::AccountEditorState().LastSavedPatient = 77;
    std::string reply;
    // Command 15 opens the password change editor on the requested account and answers 2 once the
    // driver cancels it.
    EXPECT_EQ(executeWith(15, "VBU01=" + std::to_string(account) + "\r\nVBU09=secret", &reply), 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "会员更改密码");
    EXPECT_EQ(seen[0].account, account);
    EXPECT_EQ(ksc::AccountEditorState().LastSavedPatient, 0) << "every service command forgets the last save";
    // The request is logged without the stored password.
    const auto logged = rows("SELECT Text FROM KsLog WHERE Source = '会员发卡' AND Action = 'Plugin'");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0][0].asString().find("secret"), std::string::npos);

    // A request whose number is not a number is refused before anything shows.
    EXPECT_EQ(executeWith(14, "VBU01=12a"), 3);
    EXPECT_EQ(lastError(), "会员发卡请求的[VBU01]不是整数: 12a");
    EXPECT_EQ(seen.size(), 1u);
    // The reply lists VBU01, VCB01 and VAA01 in that order, one per CRLF line.
    EXPECT_EQ(ksc::AccountReply(5, 6, 7), "VBU01=5\r\nVCB01=6\r\nVAA01=7");
}

// Request texts as other modules send them: names without regard to case, the
// first line of a name counting, missing numbers 0, numbers refused by name.
TEST(AccountRequest, KeysAreReadAsTheConventionSays) {
    // Traced: "vbu01" and "VBU01" are one key and the first (12) wins; " 7 " is trimmed to 7;
    // Recharge=1 is true; an empty VAA01 reads 0; SecondArg has no line in the text and stays 0;
    // the password keeps its letter case.
    const ksc::TAccountRequest r =
        ksc::ParseAccountRequest("vbu01=12\r\nVBU01=13\r\nVCB01= 7 \r\nRecharge=1\r\nVAA01=\r\nVBU09=AbC");
    EXPECT_EQ(r.AccountId, 12);
    EXPECT_EQ(r.CardId, 7);
    EXPECT_TRUE(r.Recharge);
    EXPECT_EQ(r.PatientId, 0);
    EXPECT_EQ(r.SecondArg, 0);
    EXPECT_EQ(r.Password, "AbC");
    // No request, or Recharge=0, means false.
    EXPECT_FALSE(ksc::ParseAccountRequest("").Recharge);
    EXPECT_FALSE(ksc::ParseAccountRequest("Recharge=0").Recharge);
    // A decimal, letters, a number beyond the int range and a lone minus are each refused with an
    // error naming the key in brackets.
    for (const char* bad : {"VBU01=1.5", "VCB01=x", "VAA01=99999999999", "SCA01=-"}) {
        try {
            ksc::ParseAccountRequest(bad);
            ADD_FAILURE() << bad;
        } catch (const ks::Error& e) {
            // Every bad text starts with its five-character key, which is cut off here to look for
            // it in the message.
            const std::string key(bad, 5);
            EXPECT_NE(std::string(e.what()).find("[" + key + "]"), std::string::npos) << e.what();
        }
    }
}

TEST_F(AccountEditor, CommandTwoOpensTheIssueEditor) {
    watchEditors();
    // Through the fixture's execute: the issue editor shows and the command answers 2 after the
    // cancel.
    EXPECT_EQ(execute(2), 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "会员发卡");
}

// Which sections and rows each mode shows (account found: the search row hides).
TEST_F(AccountEditor, SectionsFollowTheMode) {
    // The bound card's account serves every mode but issue, which opens on account 0.
    const int account = boundCard().second;
    // Columns: old card, new card, recharge and back sections, deposit, old and new password rows,
    // introducer grid and reset button, then the titles of the password and recharge sections;
    // return and refund title the recharge section for paying back, the password mode titles its
    // section for a change.
    struct Case {
        EditorMode mode;
        bool oldCard, newCard, recharge, back, deposit, oldPass, newPass, introducers, reset;
        const char* passTitle;
        const char* rechargeTitle;
    } cases[] = {
        {EditorMode::Issue, false, true, true, false, true, false, true, true, false, "帐号密码", "充值"},
        {EditorMode::Replace, true, true, false, false, false, true, false, false, false, "帐号密码", "充值"},
        {EditorMode::Lost, true, false, false, false, false, true, false, false, false, "帐号密码", "充值"},
        {EditorMode::Return, true, false, true, true, true, true, false, false, false, "帐号密码", "退费"},
        {EditorMode::Recharge, false, false, true, false, false, true, false, true, false, "帐号密码", "充值"},
        {EditorMode::Password, false, false, false, false, false, true, true, false, true, "更改密码", "充值"},
        {EditorMode::Refund, false, false, true, false, false, true, false, true, false, "帐号密码", "退费"},
    };
    for (const Case& c : cases) {
        ksc::TAccountEditorArgs args;
        args.AccountId = c.mode == EditorMode::Issue ? 0 : account;
        auto e = prepared(c.mode, args);
        const int m = static_cast<int>(c.mode);
        // Sections are checked as rows of the right grid found by name, single rows through
        // RowShown.
        ks::ui::PropertyGrid& g = e->RightGrid();
        EXPECT_EQ(g.anyRow("Form_OldCard").visible(), c.oldCard) << m;
        EXPECT_EQ(g.anyRow(rows::kNewCardSection).visible(), c.newCard) << m;
        EXPECT_EQ(g.anyRow(rows::kRechargeSection).visible(), c.recharge) << m;
        EXPECT_EQ(g.anyRow("Cancel_Cate").visible(), c.back) << m;
        // Deposit and amount to pay show only where the mode has a deposit and its recharge
        // section shows: at issue and at return.
        EXPECT_EQ(e->RowShown(rows::kDeposit), c.deposit && c.recharge) << m;
        EXPECT_EQ(e->RowShown(rows::kPayAmount), c.deposit && c.recharge) << m;
        EXPECT_EQ(e->RowShown(rows::kOldPassword), c.oldPass) << m;
        EXPECT_EQ(e->RowShown(rows::kNewPassword), c.newPass) << m;
        EXPECT_EQ(e->RowShown(rows::kConfirmPassword), c.newPass) << m;
        EXPECT_EQ(e->IntroducerGrid().visible(), c.introducers) << m;
        EXPECT_EQ(e->find<ks::ui::BarItem>("BtnResetPass").visible(), c.reset) << m;
        EXPECT_EQ(g.anyRow(rows::kPasswordSection).caption(), c.passTitle) << m;
        EXPECT_EQ(g.anyRow(rows::kRechargeSection).caption(), c.rechargeTitle) << m;
        EXPECT_EQ(e->caption(), std::string("会员") + ksc::EditorModeName(c.mode));
        // Only issue shows the search row; once an account is found it hides.
        EXPECT_EQ(e->RowShown(rows::kSearch), c.mode == EditorMode::Issue) << m;
        // Personal data is typed only at issue.
        EXPECT_EQ(e->Row(rows::kName).readOnly(), c.mode != EditorMode::Issue) << m;
        // The form is as high as the taller grid's rows ask.
        const auto height = [](const ks::ui::PropertyGrid& grid) {
            // Counts rows whose shown() is on; with 12 shown rows a grid asks for 12 × kRowHeight
            // + kGridRoom.
            int n = 0;
            for (const ks::ui::GridRow* r : grid.allRows()) n += r->shown() ? 1 : 0;
            return n * Editor::kRowHeight + Editor::kGridRoom;
        };
        const int left = height(e->AccountGrid());
        // The right grid adds kIntroducerMargin only when the introducer grid shows.
        const int right = height(g) + (c.introducers ? Editor::kIntroducerMargin : 0);
        // The minimum height is the taller of the two grids' needs, and the prepared form already
        // has that height.
        EXPECT_EQ(e->MinClientHeight(), std::max(left, right)) << m;
        EXPECT_EQ(e->clientHeight(), e->MinClientHeight()) << m;
    }
}

TEST_F(AccountEditor, WithoutTheRechargeSwitchTheIntroducersAndRechargeHide) {
    // Recharge=false at issue hides both the introducers and the recharge section.
    ksc::TAccountEditorArgs args;
    args.Recharge = false;
    auto e = prepared(EditorMode::Issue, args);
    EXPECT_FALSE(e->IntroducerGrid().visible());
    EXPECT_FALSE(e->RightGrid().anyRow(rows::kRechargeSection).visible());
    // The right grid keeps no room for the hidden introducers.
    int shown = 0;
    // The minimum height is the account grid's alone, so with both hidden the right grid needs no
    // more than the left.
    for (const ks::ui::GridRow* r : e->AccountGrid().allRows()) shown += r->shown() ? 1 : 0;
    EXPECT_EQ(e->MinClientHeight(), shown * Editor::kRowHeight + Editor::kGridRoom);
}

// The gift row at issue and recharge: shown and editable unless a privilege flag
// hides it or the gift comes from the rule (parameter 36).
TEST_F(AccountEditor, GiftRowFollowsPrivilegesAndTheGiftRule) {
    watchEditors();
    const int account = boundCard().second;
    struct Case {
        const char* what;
        // The issue flag hides the row only at issue, the recharge flag only at recharge;
        // parameter 36 leaves the row shown but not editable.
        bool issueHides, rechargeHides, rule;
        int mode;
        bool shown, editable;
    } cases[] = {
        {"no flags, issue", false, false, false, 0, true, true},
        {"no flags, recharge", false, false, false, 4, true, true},
        {"Act_MemDisGiftAmount, issue", true, false, false, 0, false, false},
        {"Act_MemDisGiftAmount, recharge", true, false, false, 4, true, true},
        {"Act_DisableGiftAmount, recharge", false, true, false, 4, false, false},
        {"Act_DisableGiftAmount, issue", false, true, false, 0, true, true},
        {"gift by rule, recharge", false, false, true, 4, true, false},
    };
    for (const Case& c : cases) {
        // Parameter 36 is deleted before each case, so a rule case leaves nothing for the next.
        exec("DELETE FROM KsParameter WHERE SystemNo = 1 AND ProgramNo = 116001 AND ParamNo = 36");
        if (c.rule) setParam(36, "1");
        // The flags are shared module state, set afresh for each case.
        ksc::TMemberModuleFlags& flags = ksc::MemberModuleFlags();
        flags.IssueHidesGift = c.issueHides;
        flags.DisableGiftAmount = c.rechargeHides;
        bool shown = false, editable = false;
        look = [&](Editor& e) {
            shown = e.RowShown(rows::kGiftAmount);
            // Editability is asked only of a shown row, so a hidden row reads as not editable.
            editable = shown && e.Row(rows::kGiftAmount).editable();
        };
        ksc::TAccountEditorArgs args;
        args.AccountId = c.mode == 0 ? 0 : account;
        // Shown inside a user event, during which the watching driver runs look and then cancels.
        userEvent([&] { ksc::ShowAccountEditor(args, static_cast<EditorMode>(c.mode)); });
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(editable, c.editable) << c.what;
    }
}

// A replacement charges the card fee again only with parameter 13; a return
// pays back the balances (and the deposit with parameter 4) and starts its
// unlink box from parameter 15.
TEST_F(AccountEditor, ReplacementAndReturnPresetTheirAmounts) {
    // Balances for the return: basic 120.5 and deposit 30, so the amount paid back is 120.5 + 30 =
    // 150.5.
    exec("UPDATE VBU1 SET VBU14 = 120.5, VBU15 = 0, VBU16 = 30 WHERE VBU01 = " + std::to_string(boundCard().second));
    ksc::TAccountEditorArgs args;
    args.AccountId = boundCard().second;
    {
        // Without parameters a replacement has no recharge section and a zero basic amount.
        auto e = prepared(EditorMode::Replace, args);
        EXPECT_FALSE(e->RightGrid().anyRow(rows::kRechargeSection).visible());
        EXPECT_EQ(e->Row(rows::kBasicAmount).value().asCurrency(), ks::Currency());
    }
    // Card fee 15, charge it again at replacement, pay back the deposit at return and start the
    // unlink box checked; the host restarts before the next editor is prepared.
    setParam(12, "15");
    setParam(13, "1");
    setParam(4, "1");
    setParam(15, "1");
    restartAs("admin");
    {
        // With parameter 13 the section is titled for the replacement and the basic amount becomes
        // the card fee of parameter 12; gift and points rows hide.
        auto e = prepared(EditorMode::Replace, args);
        EXPECT_EQ(e->RightGrid().anyRow(rows::kRechargeSection).caption(), "补卡");
        EXPECT_EQ(e->Row(rows::kBasicAmount).caption(), "工本费");
        EXPECT_EQ(e->Row(rows::kBasicAmount).value().asCurrency(), ks::Currency::parse("15"));
        EXPECT_EQ(e->Row(rows::kMemo).caption(), "补卡备注");
        EXPECT_FALSE(e->RowShown(rows::kGiftAmount));
        EXPECT_FALSE(e->RowShown(rows::kPointsAmount));
    }
    // A return starts from the account's balances; the amount to pay is their sum and read-only,
    // and the gift row is read-only.
    auto e = prepared(EditorMode::Return, args);
    EXPECT_EQ(e->Row(rows::kBasicAmount).value().asCurrency(), ks::Currency::parse("120.5"));
    EXPECT_EQ(e->Row(rows::kDeposit).value().asCurrency(), ks::Currency::parse("30"));
    EXPECT_EQ(e->Row(rows::kPayAmount).value().asCurrency(), ks::Currency::parse("150.5"));
    EXPECT_TRUE(e->Row(rows::kPayAmount).readOnly());
    EXPECT_TRUE(e->Row(rows::kGiftAmount).readOnly()) << "nothing to pay back";
    EXPECT_EQ(e->RowText(rows::kUnlinkPatient), "1");
    // More than the balance is refused and the amount stays.
    EXPECT_FALSE(e->Row(rows::kBasicAmount).enterText("200"));
    EXPECT_EQ(e->Row(rows::kBasicAmount).lastError(), "请输入在 0 和 120.5 之间的金额");
    EXPECT_TRUE(e->Row(rows::kBasicAmount).enterText("100"));
}

// 待结账统计 (parameter 19): the patient's pending charges as rows; a recharge
// with parameter 37 starts with what the balance lacks.
TEST_F(AccountEditor, PendingBillsAreSummedAndARechargeStartsWithTheDifference) {
    const int account = boundCard().second;
    // The patient the account belongs to.
    const long long patient = scalar("SELECT VAA01 FROM VBU1 WHERE VBU01 = " + std::to_string(account)).asInt();
    // Clears the patient's pending rows so only the row inserted below counts.
    exec("DELETE FROM VAI1 WHERE VAA01 = " + std::to_string(patient));
    // The sum of VBU14 over all the patient's accounts in use.
    const ks::Currency balance =
        scalar("SELECT SUM(VBU14) FROM VBU1 WHERE VBU21 = 1 AND VAA01 = " + std::to_string(patient)).asCurrency();
    // Owed is 80.5 more than the balance, so the shortfall a recharge starts with is 80.5 whatever
    // the balance; with a balance of 120, owed is 200.5.
    const ks::Currency owed = balance + ks::Currency::parse("80.5");
    // One pending row for the patient with the owed amount.
    exec("INSERT INTO VAI1 (VAI01, VAA01, ACF01, VAI04, VAI13, VAI22, VAI31) VALUES (990001, " +
         std::to_string(patient) + ", 1, 'X1', " + owed.toString() + ", 0, '2024-06-02')");
    ksc::TAccountEditorArgs args;
    args.AccountId = account;
    {
        auto e = prepared(EditorMode::Recharge, args);
        // Without parameter 19 the pending section hides.
        EXPECT_FALSE(e->RightGrid().anyRow("CustomList").visible()) << "without parameter 19";
    }
    // Parameter 19 shows the section and 37 starts a recharge with the shortfall; the host
    // restarts before the next editor.
    setParam(19, "2");
    setParam(37, "1");
    restartAs("admin");
    auto e = prepared(EditorMode::Recharge, args);
    ks::ui::GridRow& section = e->RightGrid().anyRow("CustomList");
    EXPECT_TRUE(section.visible());
    Strings shown;
    // Reads each child row's caption and text; four rows, the first of them the number of pending
    // rows.
    for (const ks::ui::GridRow* r : section.childRows())
        shown.push_back(r->caption() + "=" + static_cast<const ks::ui::EditorRow*>(r)->text());
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "笔数=1");
    EXPECT_EQ(e->PendingAmount(), owed);
    // Basic amount = owed − balance = 80.5.
    EXPECT_EQ(e->Row(rows::kBasicAmount).value().asCurrency(), ks::Currency::parse("80.5"));

    // A patient with nothing pending starts with no amount.
    exec("DELETE FROM VAI1 WHERE VAA01 = " + std::to_string(patient));
    // Nothing pending: the four rows stay, the pending amount is zero and the basic amount is
    // null, not zero.
    auto none = prepared(EditorMode::Recharge, args);
    EXPECT_EQ(none->RightGrid().anyRow("CustomList").childRows().size(), 4u);
    EXPECT_EQ(none->PendingAmount(), ks::Currency());
    EXPECT_TRUE(none->Row(rows::kBasicAmount).isNull());
}

// The amount to pay is the basic amount and the deposit, whichever is typed.
TEST_F(AccountEditor, TheAmountToPayFollowsTheBasicAmountAndTheDeposit) {
    // Default deposit 20 (system 1, program 1, item 41), which the amount to pay includes from the
    // start.
    setParam(1, 1, 41, "20");
    auto e = prepared(EditorMode::Issue);
    const auto amount = [&](const char* row) { return e->Row(row).value().asCurrency().toString(); };
    // Pay = basic + deposit: 100 + 20 = 120.
    ASSERT_TRUE(e->Row(rows::kBasicAmount).enterText("100"));
    EXPECT_EQ(amount(rows::kPayAmount), "120");
    // Typing the amount to pay moves the basic amount instead: 200 − 20 = 180.
    ASSERT_TRUE(e->Row(rows::kPayAmount).enterText("200"));
    EXPECT_EQ(amount(rows::kBasicAmount), "180");
    // A new deposit recomputes the amount to pay from the kept basic amount: 180 + 30 = 210.
    ASSERT_TRUE(e->Row(rows::kDeposit).enterText("30"));
    EXPECT_EQ(amount(rows::kPayAmount), "210");
    // Text that is not a number, or has too many decimals, is refused with an error, and the basic
    // amount keeps 180.
    for (const char* bad : {"12abc", "1.23456"}) {
        EXPECT_FALSE(e->Row(rows::kBasicAmount).enterText(bad)) << bad;
        EXPECT_FALSE(e->Row(rows::kBasicAmount).lastError().empty()) << bad;
    }
    EXPECT_EQ(amount(rows::kBasicAmount), "180");
}

TEST_F(AccountEditor, EnteringTheEmptyIntroducerListStartsARowOfAGuide) {
    // A recharge on the bound card's account with the introducers shown and no introducer rows
    // yet.
    auto e = prepared(EditorMode::Recharge, {0, 0, {}, nullptr, true, 0, boundCard().second});
    ASSERT_TRUE(e->IntroducerGrid().visible());
    EXPECT_EQ(e->Introducers().recordCount(), 0);
    // The form is shown first; entering the empty grid then puts the introducer table into insert
    // with SAK03 set to 1.
    e->show();
    e->IntroducerGrid().setFocus();
    ASSERT_EQ(e->Introducers().state(), ks::TableState::Insert);
    EXPECT_EQ(e->Introducers().fieldValue("SAK03").asInt(), 1);
    // After posting, the SAK03 column's picker offers five entries.
    e->Introducers().post();
    EXPECT_EQ(e->IntroducerGrid().column("cxGrid1DBTableView1SAK03").editor().items.size(), 5u);
    // Leaving and entering again: the list already has a row, so nothing is inserted.
    e->RightGrid().setFocus();
    e->IntroducerGrid().setFocus();
    EXPECT_EQ(e->Introducers().recordCount(), 1) << "a list with a row takes no other";
    e->hide();
}

TEST_F(AccountEditor, ANewAccountRowTakesTheDefaults) {
    // Credit limit 300 and default deposit 20.5; sex '2' is marked as the default in ABW1.
    setParam(27, "300");          // credit limit
    setParam(1, 1, 41, "20.5");   // default deposit
    exec("UPDATE ABW1 SET ISDEF = 1 WHERE ABW01 = '2'");
    // A new issue row stays in insert with its defaults filled in.
    auto e = prepared(EditorMode::Issue);
    ks::MemTable& row = e->Account();
    ASSERT_EQ(row.state(), ks::TableState::Insert);
    // Null reads as "".
    const auto text = [&](const char* f) { return row.fieldValue(f).isNull() ? std::string() : row.fieldValue(f).asString(); };
    EXPECT_EQ(text("ABW01"), "2");
    EXPECT_EQ(text("AAU01"), "Y");
    EXPECT_EQ(text("ACK01"), "9");
    EXPECT_EQ(text("BDP02"), "普通病人");
    // The member type is the lowest positive SAA01, and ABC02 comes from that same type row.
    EXPECT_EQ(text("VBU08"), scalar("SELECT MIN(SAA01) FROM SAA1 WHERE SAA01 > 0").asString());
    EXPECT_EQ(text("ABC02"), scalar("SELECT ABC02 FROM SAA1 WHERE SAA01 = (SELECT MIN(SAA01) FROM SAA1 WHERE SAA01 > 0)").asString());
    EXPECT_EQ(row.fieldValue("BEP06B").asCurrency(), ks::Currency::parse("300"));
    EXPECT_EQ(row.fieldValue("VBU16").asCurrency(), ks::Currency::parse("20.5"));
    EXPECT_EQ(row.fieldValue("VBU07").asInt(), 1);
    // Balances, flags and ids of a new row start at 0.
    for (const char* zero : {"VBU01A", "BAQ01A", "VBU14", "VBU15", "VBU17", "VBU19", "VBU21"})
        EXPECT_EQ(row.fieldValue(zero).asInt(), 0) << zero;
    // The valid-until date takes its far default, the created date the fixed clock's day.
    EXPECT_EQ(row.fieldValue("VBU22").asDateTime().toDateText(), "9999-12-31");
    EXPECT_EQ(row.fieldValue("VBU23").asDateTime().toDateText(), "2024-06-03");
    // The operator's name fills both the row's issuer field and the new-card issuer row.
    EXPECT_EQ(text("BCE03A"), ksc::KsApp().GetEmpName());
    EXPECT_EQ(e->RowText(rows::kNewCardIssuer), ksc::KsApp().GetEmpName());
    EXPECT_EQ(e->Row(rows::kNewCardValid).value().asDateTime().toDateText(), "9999-12-31");
    // The default deposit also stands as the amount to pay, since no basic amount is typed yet.
    EXPECT_EQ(e->Row(rows::kDeposit).value().asCurrency(), ks::Currency::parse("20.5"));
    EXPECT_EQ(e->Row(rows::kPayAmount).value().asCurrency(), ks::Currency::parse("20.5"));
    EXPECT_EQ(e->PatientId(), 0);
}

TEST_F(AccountEditor, AnAccountLoadsWithItsCardAndIntroducer) {
    // An in-use account with its newest card, the highest VCB01 bound to it.
    const auto r = rows("SELECT u.VBU01, u.VBU01B, c.VCB04 FROM VBU1 u JOIN VCB1 c ON c.VCB01 = ("
                        "SELECT MAX(VCB01) FROM VCB1 WHERE VBU01 = u.VBU01) WHERE u.VBU21 = 1 LIMIT 1");
    ASSERT_FALSE(r.empty());
    const int account = static_cast<int>(r[0][0].asInt());
    // Makes the lowest other account this account's introducer.
    exec("UPDATE VBU1 SET VBU01B = (SELECT MIN(VBU01) FROM VBU1 WHERE VBU01 <> " + std::to_string(account) +
         ") WHERE VBU01 = " + std::to_string(account));
    // The introducer's name is the name of the introducing account's patient.
    const std::string introducer =
        scalar("SELECT p.VAA05 FROM VBU1 u JOIN VAA1 p ON p.VAA01 = u.VAA01 WHERE u.VBU01 = (SELECT VBU01B FROM VBU1"
               " WHERE VBU01 = " + std::to_string(account) + ")").asString();
    ksc::TAccountEditorArgs args;
    args.AccountId = account;
    auto e = prepared(EditorMode::Replace, args);
    // A replacement loads the account for editing, with its patient, its newest card as the old
    // card and the introducer's name in VBU01BEx.
    EXPECT_EQ(e->Account().state(), ks::TableState::Edit);
    EXPECT_EQ(e->AccountId(), account);
    EXPECT_GT(e->PatientId(), 0);
    EXPECT_EQ(e->RowText(rows::kOldCardNo), r[0][2].asString());
    EXPECT_TRUE(e->RowShown("cg_VBU1DBEditorRow10"));
    EXPECT_EQ(e->Account().fieldValue("VBU01BEx").asString(), introducer);
}

TEST_F(AccountEditor, MemberTypesThatFailToLoadAreReportedAndTheEditorGoesOn) {
    // Renaming a column of SAA1 makes the member types fail to load.
    exec("ALTER TABLE SAA1 RENAME COLUMN SAA04 TO SAA04X");
    auto e = prepared(EditorMode::Issue);
    ASSERT_EQ(boxes.size(), 1u);
    // One error box whose text starts with the fixed prefix and goes on with the error; the editor
    // still holds its new row and an empty member type list.
    EXPECT_EQ(boxes[0].text.rfind("会员类型读取失败.", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.size(), std::string("会员类型读取失败.").size()) << "the error text follows";
    EXPECT_EQ(boxes[0].icon, ksc::TMsgIcon::Error);
    EXPECT_EQ(e->Account().state(), ks::TableState::Insert);
    EXPECT_TRUE(e->Row(rows::kMemberType).editor().items.empty());
}

// 确定 checks what the screen owns, then says saving is not part of this build;
// the editor stays open and nothing is written.
TEST_F(AccountEditor, ConfirmChecksMustInputRowsAndWritesNothing) {
    // Counted first, to show afterwards that no account was written.
    const long long accounts = scalar("SELECT COUNT(*) FROM VBU1").asInt();
    std::vector<std::string> texts;
    // The steps run in turn on the shown editor: F5 confirms with every must-input row empty; then
    // name, phone and sex are typed and saving is pressed; then F12 closes.
    drive(Editor::kClassName,
          {[&](ks::ui::Form& f) {
               auto& e = dynamic_cast<Editor&>(f);
               e.keyDown(ks::ui::key::F5);
           },
           [&](ks::ui::Form& f) {
               auto& e = dynamic_cast<Editor&>(f);
               // After F5 the focus sits on the name row, the first empty must-input row.
               EXPECT_EQ(e.AccountGrid().focusedRow(), &e.Row(rows::kName)) << "the first empty must-input row";
               e.Row(rows::kName).enterText("王小明");
               e.Row("cg_VBU1DBEditorRow13").enterText("13800000000");
               e.Row("col_ABW01").enterText("女");
               e.find<ks::ui::BarItem>("btnSave").click();
           },
           [&](ks::ui::Form& f) { f.keyDown(ks::ui::key::F12); }});
    std::string reply;
    // Command 10 opens the editor the steps drive and answers 2.
    EXPECT_EQ(executeWith(10, "", &reply), 2);
    // Two boxes: the must-input text from F5, then the empty-age message from the save, since no
    // age was typed.
    EXPECT_EQ(boxTexts(), (Strings{Editor::kMustInputText, "会员-[年龄]不能为空."}));
    // No row was added to VBU1.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VBU1").asInt(), accounts);
}

TEST_F(AccountEditor, KeysMoveBetweenTheGridsAndF12Cancels) {
    // A recharge on the bound card's account.
    auto e = prepared(EditorMode::Recharge, {0, 0, {}, nullptr, true, 0, boundCard().second});
    const std::vector<ks::ui::EditorRow*> left = e->AccountGrid().shownEditorRows();
    e->AccountGrid().setFocus();
    // The focus sits on the left grid's last shown row before the form is shown.
    e->AccountGrid().setFocusedRow(left.back());
    ks::ui::KeyCode key = ks::ui::key::Enter;
    e->show();
    // Enter on the left grid's last row moves to the right grid's first shown row.
    e->keyDown(key);
    EXPECT_EQ(e->activeControl(), &e->RightGrid());
    EXPECT_EQ(e->RightGrid().focusedRow(), e->RightGrid().shownEditorRows().front());
    e->RightGrid().setFocusedRow(e->RightGrid().shownEditorRows().back());
    // Enter on the right grid's last row is taken without moving anywhere.
    e->keyDown(ks::ui::key::Enter);
    EXPECT_EQ(e->RightGrid().focusedRow(), e->RightGrid().shownEditorRows().back()) << "swallowed on the last row";
    e->hide();
}

// With the customer display configured for this workstation (bit 8 of its
// AppMode), the editor greets the display on creation, shows the account it
// loads and the amount left, and, closing, sends "Leave" and then the closing
// display of event 3.
TEST_F(AccountEditor, TheCustomerDisplayIsGreetedAndLeftWhenInUse) {
    // Each customer display log row holds the sent text after "text="; at + 5 skips those five
    // characters, and the text ends at the next CRLF, or at the row's end when there is none.
    const auto sent = [this] {
        Strings out;
        for (const auto& r : rows("SELECT Text FROM KsLog WHERE Module = 'CustomerDisplay' ORDER BY LogId")) {
            const std::string t = r[0].asString();
            const auto at = t.find("text=");
            out.push_back(t.substr(at + 5, t.find("\r\n", at) - at - 5));
        }
        return out;
    };
    bool inUse = true;
    // look only reads whether the display is in use.
    look = [&](Editor& e) { inUse = e.UseCustomerDisplay(); };
    watchEditors();
    ksc::TAccountEditorArgs args;
    // Without a view row for this workstation the display is not used and nothing is logged.
    ksc::ShowAccountEditor(args, EditorMode::Issue);
    EXPECT_FALSE(inUse);
    EXPECT_TRUE(sent().empty());

    // AppMode 256 is bit 8 (1 << 8), which turns the display on for this workstation.
    exec("INSERT INTO KSWorkstationView (HostName, ViewName, AppMode) VALUES ('" + host->core().workstation().name +
         "', 'RegistrationView', 256)");
    // A recharge: the account loaded is shown, and so is the amount the
    // operator leaves.
    const auto [cardNo, account] = boundCard();
    args.AccountId = account;
    // The amount is typed between two focus changes, and the display then shows it as the amount
    // entered.
    look = [&](Editor& e) {
        inUse = e.UseCustomerDisplay();
        e.FocusRow(rows::kBasicAmount);
        e.Row(rows::kBasicAmount).enterText("100");
        e.FocusRow(rows::kMemo);
        // Another component of the workstation asks for the second QR code; other messages are not the screen's.
        EXPECT_TRUE(e.ReceiveWindowMessage(0x466A));
        EXPECT_FALSE(e.ReceiveWindowMessage(0x466B));
    };
    ksc::ShowAccountEditor(args, EditorMode::Recharge);
    EXPECT_TRUE(inUse);
    Strings texts = sent();
    // Six messages; the one at index 3 answers the message above and is removed, leaving in order:
    // online, the loaded account with the patient's name, the typed amount of 100.00, Leave and
    // the closing display of event 3.
    ASSERT_EQ(texts.size(), 6u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[3].find("Event=\"103\" AppMode=\"2\" Status=\"0\" ShowQRCode=\"2\""), std::string::npos) << texts[3];
    texts.erase(texts.begin() + 3);
    EXPECT_NE(texts[0].find("Command=\"OnLine\""), std::string::npos);
    const std::string name = scalar("SELECT p.VAA05 FROM VBU1 u JOIN VAA1 p ON p.VAA01 = u.VAA01 WHERE u.VBU01 = " +
                                    std::to_string(account)).asString();
    EXPECT_NE(texts[1].find("Event=\"1\""), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("<姓名>" + name + "</姓名>"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("Event=\"103\""), std::string::npos) << texts[2];
    EXPECT_NE(texts[2].find("Status=\"2\""), std::string::npos) << texts[2];
    EXPECT_NE(texts[2].find("<Rate><基本账户>100.00</基本账户>"), std::string::npos) << texts[2];
    EXPECT_NE(texts[3].find("Command=\"Leave\""), std::string::npos);
    EXPECT_NE(texts[4].find("Command=\"Display\" Event=\"3\""), std::string::npos);
    // The display's XML file is written to the working folder.
    EXPECT_TRUE(std::filesystem::exists(dir / "MemberLed.xml"));
}

// 300 ms after it is shown the editor puts the focus where each mode starts.
TEST_F(AccountEditor, TheFirstFocusFollowsTheMode) {
    // The bound card's account serves every mode but issue.
    const int account = boundCard().second;
    struct Case {
        EditorMode mode;
        const char* row;
    } cases[] = {{EditorMode::Issue, rows::kSearch}, {EditorMode::Recharge, rows::kPayMethod},
                 {EditorMode::Password, rows::kOldPassword}};
    for (const Case& c : cases) {
        std::string before, after;
        drive(Editor::kClassName, {[&](ks::ui::Form& f) {
                                       auto& e = dynamic_cast<Editor&>(f);
                                       // The left grid's focused row unless the right grid is the
                                       // active control; "" when there is none.
                                       const auto focused = [&] {
                                           ks::ui::EditorRow* r = e.AccountGrid().focusedRow();
                                           if (e.activeControl() == &e.RightGrid()) r = e.RightGrid().focusedRow();
                                           return r ? r->name() : std::string();
                                       };
                                       // Before the 300 ms pass the focus is elsewhere; after them
                                       // it is on the mode's row.
                                       before = focused();
                                       backend.advanceMs(300);
                                       after = focused();
                                       // Cancelled within the step, so ShowAccountEditor returns.
                                       e.setModalResult(ks::ui::mrCancel);
                                   }});
        ksc::TAccountEditorArgs args;
        args.AccountId = c.mode == EditorMode::Issue ? 0 : account;
        ksc::ShowAccountEditor(args, c.mode);
        EXPECT_NE(before, c.row);
        EXPECT_EQ(after, c.row) << static_cast<int>(c.mode);
    }
}

// 界面设置 needs Act_SetInterface; it opens the account grid's settings dialog.
TEST_F(AccountEditor, InterfaceSettingsNeedTheirPrivilegeAndOpenTheDialog) {
    // Signed in with neither Act_SetInterface nor Act_Recharge.
    signInAs("clerk", "张三", {"1", "2"});
    bool shown = true, recharge = true;
    look = [&](Editor& e) {
        shown = e.find<ks::ui::BarItem>("btn_SetInterface").visible();
        recharge = e.RightGrid().anyRow(rows::kRechargeSection).visible();
    };
    watchEditors();
    ksc::TAccountEditorArgs args;
    ksc::ShowAccountEditor(args, EditorMode::Issue);
    // The settings button hides, and so does the recharge section at issue.
    EXPECT_FALSE(shown);
    EXPECT_FALSE(recharge) << "issuing takes money only with Act_Recharge";

    // Now with Act_SetInterface, still without Act_Recharge.
    signInAs("lead", "李四", {"1", "2", "Act_SetInterface"});
    std::string dialog;
    // Records the settings dialog's caption and cancels it.
    backend.setDriver("TfrmKSCRM_Define_Interface", [&](ks::ui::Form& f) {
        dialog = f.caption();
        f.setModalResult(ks::ui::mrCancel);
    });
    look = [&](Editor& e) {
        shown = e.find<ks::ui::BarItem>("btn_SetInterface").visible();
        recharge = e.RightGrid().anyRow(rows::kRechargeSection).visible();
        // The click opens the dialog while the editor is shown.
        e.find<ks::ui::BarItem>("btn_SetInterface").click();
    };
    ksc::ShowAccountEditor(args, EditorMode::Issue);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(recharge);
    EXPECT_EQ(dialog, "自定义界面");
}

// Insurance cards switched on (parameter 23): the section, its button and the
// institutions; parameter 28 makes the insurance number editable and shows the
// patient class.
TEST_F(AccountEditor, InsuranceRowsFollowTheirParameters) {
    // Without parameters 23 and 28 the insurance section, its button and the patient class row
    // hide.
    auto off = prepared(EditorMode::Issue);
    EXPECT_FALSE(off->AccountGrid().anyRow("cg_VBU1CategoryRow2").visible());
    EXPECT_FALSE(off->find<ks::ui::BarItem>("btn_InsureCard").visible());
    EXPECT_FALSE(off->RowShown("col_BDP02"));
    // Destroyed before the next editor is prepared.
    off.reset();

    // Both on: section, button and class row show and the insurance number is editable, but with
    // no insurance service the record stays null.
    setParam(23, "1");
    setParam(28, "1");
    auto on = prepared(EditorMode::Issue);
    EXPECT_TRUE(on->AccountGrid().anyRow("cg_VBU1CategoryRow2").visible());
    EXPECT_TRUE(on->find<ks::ui::BarItem>("btn_InsureCard").visible());
    EXPECT_TRUE(on->RowShown("col_BDP02"));
    EXPECT_FALSE(on->Row(rows::kInsuranceNo).readOnly());
    EXPECT_FALSE(on->InsuranceAvailable()) << "no insurance service on this workstation";
    EXPECT_EQ(on->InsuranceRecord(), nullptr);
    on.reset();

    // With the insurance component's library in the working folder the
    // institutions are listed.
    std::ofstream(dir / "KsInsurance.Dll") << "";
    // An empty library file in the working folder is enough for the insurance to count as
    // available.
    auto listed = prepared(EditorMode::Issue);
    EXPECT_TRUE(listed->InsuranceAvailable());
    // The registration record the insurance card fills lives with the screen.
    ASSERT_NE(listed->InsuranceRecord(), nullptr);
    // The record is the IAR1 node under Root.
    EXPECT_EQ(listed->InsuranceRecord()->NodePath(), "/Root/IAR1");
    // One institution item per IAA1 row.
    EXPECT_EQ(listed->Row(rows::kInstitution).editor().items.size(),
              static_cast<std::size_t>(scalar("SELECT COUNT(*) FROM IAA1").asInt()));
}

// The password check at the card dialog (the caller asks for it) and of a
// return's service request (with Act_ReChgChkPass): a cancelled or wrong
// password ends the operation before the editor shows.
TEST_F(AccountEditor, PasswordChecksComeBeforeTheEditor) {
    // Mode 6 with the check asked for by the caller: the password box is cancelled and the
    // operation throws its request for a password.
    watchEditors();
    const auto [cardNo, account] = boundCard();
    cards.push_back({cardNo});
    try {
        ksc::OpenAccountEditor(nullptr, 6, true, true);
        ADD_FAILURE() << "a cancelled password must end the operation";
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "请输入会员帐号密码。");
    }
    // Mode 3 with a wrong password throws as well, and neither attempt showed an editor.
    cards.push_back({cardNo});
    ui->inputAnswers.push_back({true, "wrong"});
    EXPECT_THROW(ksc::OpenAccountEditor(nullptr, 3, true, true), ks::Error);
    EXPECT_TRUE(seen.empty());

    // The administrator holds Act_ReChgChkPass: a return asks for the password.
    ui->inputAnswers.push_back({true, "wrong"});
    // As administrator, command 13 for a return asks for the password; a wrong one answers 3 with
    // the wrong-password text.
    EXPECT_EQ(executeWith(13, "VBU01=" + std::to_string(account)), 3);
    EXPECT_EQ(lastError(), "会员帐号密码错误。");
    EXPECT_TRUE(seen.empty());
    // A recharge does not.
    EXPECT_EQ(executeWith(14, "VBU01=" + std::to_string(account)), 2);
    EXPECT_EQ(seen.size(), 1u);
}

// The rows and keys start the editor's operations: F1 reads the new card, the
// search row's button the patient search, the identity number is checked as it
// is typed and the confirmation of the new password as well.
TEST_F(AccountEditor, RowsAndKeysStartTheOperations) {
    const auto [stockNo, stockId] = stockCard();
    ksc::TAccountEditorArgs args;
    args.AccountId = boundCard().second;
    {
        // A replacement on the bound card's account, shown, with the stock card queued for F1.
        auto e = prepared(EditorMode::Replace, args);
        e->show();
        cards.push_back({stockNo});
        // F1 reads the new card into the rows and, by pressing save, sets off the confirmation's
        // old password check.
        e->keyDown(ks::ui::key::F1);
        ASSERT_EQ(cardDialogs.size(), 1u);
        EXPECT_EQ(cardDialogs[0].caption, "补卡 ->请刷卡读取发卡信息");
        EXPECT_EQ(e->RowText(rows::kNewCardNo), stockNo);
        EXPECT_EQ(e->RowText(rows::kNewCardId), std::to_string(stockId));
        // The card read shows 保存 pressed: the confirmation asks for the old password.
        EXPECT_EQ(boxTexts(), (Strings{"原始密码不正确，请重新输入."}));
        e->hide();
    }
    // Cleared so the later counts start from zero.
    boxes.clear();
    auto e = prepared(EditorMode::Issue);
    // A surname several patients share: the pick list shows them.
    const std::string surname = scalar("SELECT substr(VAA05, 1, 1) AS c FROM VAA1 GROUP BY c HAVING COUNT(*) > 1"
                                       " ORDER BY COUNT(*) DESC LIMIT 1").asString();
    // An empty pick is queued: the search runs with the typed surname and picks nothing.
    picks.push_back({});
    e->Row(rows::kSearch).enterText(surname);
    EXPECT_TRUE(e->Row(rows::kSearch).pressButton(0));
    ASSERT_EQ(pickSearches.size(), 1u);
    EXPECT_EQ(pickSearches[0], surname);

    // A 16-digit identity number is refused as it is typed; the row stays empty and one box shows.
    EXPECT_FALSE(e->Row(rows::kIdNumber).enterText("1101051949123100"));
    EXPECT_TRUE(e->Row(rows::kIdNumber).isNull());
    ASSERT_EQ(boxes.size(), 1u) << "the refusal is shown";

    // A picker row writes what was picked; 重置密码 cancelled changes nothing.
    picks.push_back({"ABQ01", ks::Value(3)});
    // Typing into the picker row and pressing its button writes the name of the picked ABQ01 row
    // into ABQ02.
    e->Row("col_ABQ02").enterText("族");
    EXPECT_TRUE(e->Row("col_ABQ02").pressButton(0));
    EXPECT_EQ(e->Account().fieldValue("ABQ02").asString(), "回族");

    // The confirmation is checked as it is typed: a different one is refused with a box, the same
    // one accepted.
    ASSERT_TRUE(e->Row(rows::kNewPassword).enterText("135790"));
    EXPECT_FALSE(e->Row(rows::kConfirmPassword).enterText("135791"));
    EXPECT_EQ(boxes.back().text, "确认密码不正确，请重新输入。");
    EXPECT_TRUE(e->Row(rows::kConfirmPassword).enterText("135790"));

    // The reset button shows in password mode; its box is cancelled, the editor keeps no modal
    // result and no box appears.
    auto password = prepared(EditorMode::Password, args);
    ks::ui::BarItem& reset = password->find<ks::ui::BarItem>("BtnResetPass");
    ASSERT_TRUE(reset.visible());
    const std::size_t shown = boxes.size();
    reset.click();
    EXPECT_EQ(password->modalResult(), ks::ui::mrNone);
    EXPECT_EQ(boxes.size(), shown);
}

}  // namespace
}  // namespace member_test
