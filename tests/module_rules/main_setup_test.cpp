// The module's parameters (command 9, Tfrm_Main_Setup) and the settings cache,
// driven as a person uses the dialog against the reference host's parameter store.
#include <gtest/gtest.h>

#include "module/rules/main_setup.h"
#include "module/rules/member_settings.h"
#include "support/screen_fixture.h"
#include "ui/data_grid.h"
#include "ui/pages.h"
#include "ui/property_grid.h"

namespace rules_test {
using namespace ks::test;
namespace {

using Dialog = ksc::Tfrm_Main_Setup;
using Strings = std::vector<std::string>;

class MainSetup : public ScreenFixture {
protected:
    // The stored site-wide text of a place; "<none>" when nothing is stored.
    std::string stored(int system, int program, int item) {
        const auto r = rows("SELECT Value FROM KsParameter WHERE SystemNo = " + std::to_string(system) +
                            " AND ProgramNo = " + std::to_string(program) + " AND ParamNo = " + std::to_string(item) +
                            " AND UserId = 0");
        return r.empty() ? "<none>" : r[0][0].asString();
    }
    void store(int system, int program, int item, const std::string& value, int user = 0) {
        exec("INSERT OR REPLACE INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Value) VALUES (" +
             std::to_string(system) + ", " + std::to_string(program) + ", " + std::to_string(item) + ", " +
             std::to_string(user) + ", '" + value + "')");
    }
    // Opens the dialog through its command, runs the steps, answers the result.
    int open(std::function<void(Dialog&)> f, std::vector<Step> more = {}) {
        std::vector<Step> steps{On<Dialog>(std::move(f))};
        for (Step& s : more) steps.push_back(std::move(s));
        drive("Tfrm_Main_Setup", std::move(steps));
        return execute(ksc::kMainSetupCommand);
    }
    static ks::ui::EditorRow& row(Dialog& s, const std::string& name) { return s.Grid().row(name); }
    static bool focusCardInfo(Dialog& s, int types, const char* column) {
        return s.CardInfo().locate("TYPES;ColName", {ks::Value(types), ks::Value(column)});
    }
    std::vector<std::string> hostMessages() {
        Strings out;
        for (const auto& m : ui->messages) out.push_back(m.text);
        return out;
    }
};

// A stored value is shown through its row, and an amount the editor cannot show is shown as an
// empty text. Group rows tagged as a bit mask check one entry per set bit: 5 is 2^0 + 2^2, so
// entries _0 and _2 are checked and _1 is not.
TEST_F(MainSetup, OpensWithEveryRowInItsPlaceAndTheStoredValues) {
    store(1, 1, 31, "2");
    store(1, 116001, 15, "1");
    // This row is stored under user 1, so stored(), which reads only UserId 0, never sees it; the
    // dialog still shows it checked.
    store(100, 116001, 2, "1", 1);       // the user's own value: the special row reads scope 1
    store(9999, 9999, 95, "x", 1);       // unreadable: shown as 0
    store(1, 116001, 16, "8");
    store(1, 116001, 5, "5");            // entries 1 and 3
    store(1, 116001, 26, "abc");         // an amount the editor cannot show
    store(1, 1, 41, "30");
    store(1, 116001, 2, "2");
    // Each card-information line is the column name, "=", a one-character 显示 flag and then the
    // alias. VBU14=0 is hidden and NOSUCH names no column, so neither appears in cardRows.
    store(1, 1, 28, "VAA05=1姓名\r\nVBU14=0\r\nNOSUCH=1x");
    store(1, 1, 29, "VCB04=1");

    Strings captions, categories, names;
    std::vector<ks::ui::EditorKind> kinds;
    Strings texts;
    bool waitShowing = false;
    std::string page;
    Strings cardRows;
    // Values are collected inside the step and checked after execute() returns, because the
    // dialog's modal loop has to finish before the command answers.
    const int result = open([&](Dialog& s) {
        waitShowing = ui->waitShowing;
        page = s.Pages().activePage()->caption();
        for (const ks::ui::GridRow* r : s.Grid().allRows()) {
            if (r->isCategory()) {
                categories.push_back(r->caption());
                continue;
            }
            const auto* e = static_cast<const ks::ui::EditorRow*>(r);
            const ks::ui::GridRow* parent = r->parentRow();
            // Only children of a read-only editor row are skipped, which leaves the top-level
            // editors and the other category members in the lists.
            if (parent && !parent->isCategory() && static_cast<const ks::ui::EditorRow*>(parent)->readOnly())
                continue;  // the entries of a check group
            captions.push_back(e->caption());
            names.push_back(e->name());
            kinds.push_back(e->kind());
        }
        // The expected texts for these rows: 1.31 shows its stored index with the item text, 1.41
        // shows "30" as "30.00 (人民币)", 116001.26 shows "abc" as empty, and 116001.11 shows "0"
        // with nothing stored.
        for (const char* n : {"row_1_31", "row_116001_16", "row_116001_5", "row_116001_26", "row_1_41",
                              "row_116001_2", "row_116001_11", "row_116001_19"})
            texts.push_back(row(s, n).displayText());
        for (const char* n : {"row_116001_15", "row_100_2", "row_9999_95", "row_116001_17"})
            texts.push_back(row(s, n).isChecked() ? "on" : "off");
        const ks::ui::DataGrid& grid = s.CardInfoGrid();
        for (int rec : grid.orderedRecords()) {
            const std::string view = grid.value(rec, "View").asString();
            const std::string alias = grid.value(rec, "AliasName").asString();
            if (view == "1" || !alias.empty())
                cardRows.push_back(grid.displayText(rec, grid.column("col_TYPES")) + "/" +
                                   grid.value(rec, "ColName").asString() + "/" + view + "/" + alias);
        }
        // The card-information table has a fixed set of 26 records, whatever the stored texts
        // hold.
        EXPECT_EQ(s.CardInfo().recordCount(), 26);
        EXPECT_TRUE(row(s, "row_116001_5_0").isChecked());
        EXPECT_FALSE(row(s, "row_116001_5_1").isChecked());
        EXPECT_TRUE(row(s, "row_116001_5_2").isChecked());
        EXPECT_EQ(row(s, "row_116001_3_5").caption(), "6 更改密码");
        EXPECT_EQ(row(s, "row_116001_8_9").caption(), "10 住院收费");
        EXPECT_EQ(row(s, "row_116001_2").editor().items.at(2).text, "3 选择是否打印");
        EXPECT_EQ(row(s, "row_116001_15").hint(), "退卡时取消关联病人");
        s.setModalResult(ks::ui::mrCancel);
    });
    // The command answers 2 when the dialog is left with cancel; lastError() explains any other
    // answer.
    EXPECT_EQ(result, 2) << lastError();
    // The loading notice was recorded in ui->waits, and it no longer shows once the dialog takes
    // input.
    EXPECT_FALSE(waitShowing);
    ASSERT_GE(ui->waits.size(), 2u);
    EXPECT_EQ(ui->waits[0].text, "正在加载参数，请稍候...");
    EXPECT_EQ(page, "基本参数");
    EXPECT_EQ(categories, (Strings{"会员卡", "发卡", "刷卡(读卡)", "充值", "消费"}));
    EXPECT_EQ(captions,
              (Strings{"初始卡ID", "退卡时取消关联", "就诊时绑定病人费别", "医保病人发卡时押金", "医保病人发卡时校验唯一性",
                       "禁用会员积分", "禁用自动升级", "默认信用额度", "会员充值时自动调用Pos接口", "检索会员卡默认返回条数",
                       "副卡发放调用地址", "必须输入密码", "密码长度", "保存前调用特殊数据校验", "发卡时允许修改病人信息",
                       "发卡时从医保卡获取信息", "发卡时一个账户建立多个卡号", "发卡时允许建卡", "发卡时允许写卡", "卡号前缀",
                       "卡号长度", "刷卡自动返回场合", "刷卡无效卡显示", "对未入库卡发卡", "手工输入卡号", "密码验证场合",
                       "显示待结账金额", "赠送账户充值打印小票", "赠送金额按规则自动生成", "打印小票",
                       "充值后余额大于待收费用时，自动扣费", "押金(保证金)", "退卡时", "禁止基本账户", "禁止修改",
                       "部分押金转余额", "补卡(工本费)", "工本费", "会员充值金额默认为差额", "预充值调用URL", "预充值确认URL",
                       "副卡退费时优先退回赠送账户", "打印小票", "刷卡场合", "打印场合", "验证密码", "密码验证场合"}));
    using K = ks::ui::EditorKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::DropDownList, K::CheckBox, K::CheckBox, K::Currency, K::CheckBox, K::CheckBox,
                                     K::CheckBox, K::Currency, K::CheckBox, K::Integer, K::Text, K::CheckBox,
                                     K::Integer, K::CheckBox, K::CheckBox, K::CheckBox, K::CheckBox, K::CheckBox,
                                     K::CheckBox, K::Text, K::Integer, K::Integer, K::DropDownList, K::CheckBox,
                                     K::DropDownList, K::Integer, K::DropDownList, K::CheckBox, K::CheckBox,
                                     K::DropDownList, K::CheckBox, K::Currency, K::DropDownList, K::CheckBox,
                                     K::CheckBox, K::CheckBox, K::Currency, K::DropDownList, K::CheckBox, K::Text,
                                     K::Text, K::CheckBox, K::DropDownList, K::Integer, K::Integer, K::DropDownList,
                                     K::Integer}));
    EXPECT_EQ(texts, (Strings{"2 需要初始化(空白卡)", "8", "5", "", "30.00 (人民币)", "3 选择是否打印", "0", "",  //
                              "on", "on", "off", "off"}));
    // Only records with 显示 set or with an alias are listed, so the VAA05 alias stored for issuing
    // shows as 发卡 and VCB04 from the second text shows as 读卡.
    EXPECT_EQ(cardRows, (Strings{"发卡/VAA05/1/姓名", "读卡/VCB04/1/"}));
}

TEST_F(MainSetup, OkSavesEveryRowToItsPlaceAndRefreshesPartOfTheCache) {
    // A check box that nobody touches writes back its stored text unchanged, even "abc". Item 25,
    // stored nowhere, is then written as an empty text.
    store(1, 116001, 24, "abc");  // a check box nobody touches keeps its text
    store(1, 116001, 16, "6");
    store(1, 116001, 4, "0");
    ASSERT_EQ(ksc::MemberSettings().PasswordLength, 6);
    ASSERT_EQ(ksc::MemberSettings().ReturnDeposit, 0);

    const int result = open([&](Dialog& s) {
        EXPECT_TRUE(row(s, "row_116001_15").setChecked(true));
        EXPECT_TRUE(row(s, "row_100_2").setChecked(true));
        EXPECT_TRUE(row(s, "row_9999_95").setChecked(true));
        // A drop-down entry is saved as its index, not its caption: "1 不需要初始化(卡自带ID)" becomes "1",
        // 退押金 on row 4 becomes "1", and 显示所有待结账金额 on row 19 becomes "2".
        EXPECT_TRUE(row(s, "row_1_31").enterText("1 不需要初始化(卡自带ID)"));
        EXPECT_TRUE(row(s, "row_116001_26").enterText("200"));
        EXPECT_TRUE(row(s, "row_1_41").enterText("12.5"));
        EXPECT_TRUE(row(s, "row_116001_16").enterText("20"));
        EXPECT_TRUE(row(s, "row_116001_4").enterText("退押金"));
        EXPECT_TRUE(row(s, "row_116001_2").enterText("1 自动打印"));
        EXPECT_TRUE(row(s, "row_116001_1").setChecked(true));
        EXPECT_TRUE(row(s, "row_116001_19").enterText("显示所有待结账金额"));
        EXPECT_TRUE(row(s, "row_116001_21").setChecked(true));
        // Row 40 on without a card number length is refused (see the next test), so row 42 is
        // filled in here to let OK save.
        EXPECT_TRUE(row(s, "row_116001_40").setChecked(true));
        EXPECT_TRUE(row(s, "row_116001_42").enterText("16"));
        EXPECT_TRUE(row(s, "row_116001_33").enterText("http://cards.example/attach?id="));
        EXPECT_TRUE(row(s, "row_116001_11_1").setChecked(true));
        EXPECT_TRUE(row(s, "row_116001_11_9").setChecked(true));
        // The group's text is its bit mask: entries 1 and 9 give 2^1 + 2^9 = 2 + 512 = 514.
        EXPECT_EQ(row(s, "row_116001_11").text(), "514");
        // Card information: VAA05 shown as 姓名 when issuing, VBU14 shown when reading.
        ks::ui::DataGrid& grid = s.CardInfoGrid();
        // TYPES 0 is the issuing side, saved into item 1.1.28; TYPES 1 is the reading side, saved
        // into 1.1.29.
        ASSERT_TRUE(focusCardInfo(s, 0, "VAA05"));
        EXPECT_TRUE(grid.enterValue(grid.focusedRecord(), grid.column("col_View"), ks::Value(1)));
        EXPECT_TRUE(grid.enterValue(grid.focusedRecord(), grid.column("col_AliasName"), ks::Value("姓名")));
        ASSERT_TRUE(focusCardInfo(s, 1, "VBU14"));
        EXPECT_TRUE(grid.enterValue(grid.focusedRecord(), grid.column("col_View"), ks::Value(1)));
        ASSERT_TRUE(focusCardInfo(s, 1, "VAA05"));  // an alias without 显示 is not written
        EXPECT_TRUE(grid.enterValue(grid.focusedRecord(), grid.column("col_AliasName"), ks::Value("名字")));
        Click(s, "btnOK");
    });
    // The command answers 1 for OK, and a clean save shows no host message.
    ASSERT_EQ(result, 1) << lastError();
    EXPECT_TRUE(hostMessages().empty());

    // Item 116001.5 was never touched and has no entry checked, so it is saved as an empty text
    // rather than "0". The two special rows keep their own system and program numbers.
    const std::vector<std::tuple<int, int, int, std::string>> expected = {
        {1, 116001, 15, "1"},  {1, 116001, 24, "abc"}, {1, 116001, 25, ""},    {1, 1, 31, "1"},
        {1, 116001, 26, "200"}, {1, 1, 41, "12.5"},     {1, 116001, 16, "20"},  {1, 116001, 4, "1"},
        {1, 116001, 2, "1"},   {1, 116001, 1, "1"},     {1, 116001, 19, "2"},   {1, 116001, 21, "1"},
        {1, 116001, 42, "16"}, {1, 116001, 11, "514"},  {1, 116001, 5, ""},     {100, 116001, 2, "1"},
        {9999, 9999, 95, "1"}, {1, 116001, 33, "http://cards.example/attach?id="},
        {1, 1, 28, "VAA05=1姓名"}, {1, 1, 29, "VBU14=1"},
    };
    for (const auto& [system, program, item, value] : expected)
        EXPECT_EQ(stored(system, program, item), value) << system << "." << program << "." << item;
    // 45 rows by their tags, the two special rows and the two card texts.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KsParameter WHERE UserId = 0").asInt(), 49);
    // Saving a row also writes its caption as Name and its hint as Description; the
    // card-information texts carry both empty.
    EXPECT_EQ(scalar("SELECT Name || '/' || Description FROM KsParameter WHERE SystemNo = 1 AND ProgramNo = 116001 "
                     "AND ParamNo = 15")
                  .asString(),
              "退卡时取消关联/退卡时取消关联病人");
    EXPECT_EQ(scalar("SELECT Name || '/' || Description FROM KsParameter WHERE SystemNo = 9999").asString(),
              "会员发卡时允许一个账号建立多个卡号/会员发卡时允许一个账号建立多个卡号");
    EXPECT_EQ(scalar("SELECT Name || '/' || Description FROM KsParameter WHERE SystemNo = 1 AND ProgramNo = 1 "
                     "AND ParamNo = 28")
                  .asString(),
              "/");

    // The six values take effect at once; the password length at the next start.
    const ksc::TMemberSettings& cache = ksc::MemberSettings();
    // After OK the cache holds the new ReturnDeposit, RechargePrint, AllowBuildCard, ShowPending,
    // NoModify and PrintOccasions, while PasswordLength and UnlinkOnReturn keep their loaded
    // values.
    EXPECT_EQ(cache.ReturnDeposit, 1);
    EXPECT_EQ(cache.RechargePrint, 1);
    EXPECT_EQ(cache.AllowBuildCard, 1);
    EXPECT_EQ(cache.ShowPending, 2);
    EXPECT_EQ(cache.NoModify, 1);
    EXPECT_EQ(cache.PrintOccasions, 514);
    EXPECT_EQ(cache.PasswordLength, 6);
    EXPECT_FALSE(cache.UnlinkOnReturn);
    // Restarting drops the cache, and the first MemberSettings() call afterwards reads the saved
    // 20 and the checked unlink flag.
    restartAs("admin");
    EXPECT_FALSE(ksc::MemberSettingsLoaded()) << "a new module life loads the cache anew";
    EXPECT_EQ(ksc::MemberSettings().PasswordLength, 20);
    EXPECT_TRUE(ksc::MemberSettings().UnlinkOnReturn);

    // Reopening shows what was saved; the hidden column has no alias.
    std::string hiddenAlias = "?", shownAlias;
    // The alias typed on the hidden reading VAA05 was never written, so it comes back empty. 12.5
    // reappears formatted with two decimals.
    open([&](Dialog& s) {
        ASSERT_TRUE(focusCardInfo(s, 1, "VAA05"));
        hiddenAlias = s.CardInfo().fieldValue("AliasName").asString();
        ASSERT_TRUE(focusCardInfo(s, 0, "VAA05"));
        shownAlias = s.CardInfo().fieldValue("AliasName").asString();
        EXPECT_TRUE(row(s, "row_116001_11_9").isChecked());
        EXPECT_EQ(row(s, "row_1_41").displayText(), "12.50 (人民币)");
        s.setModalResult(ks::ui::mrCancel);
    });
    EXPECT_EQ(hiddenAlias, "");
    EXPECT_EQ(shownAlias, "姓名");
}

TEST_F(MainSetup, CardWritingWithoutACardNumberLengthIsRefusedAndNothingIsSaved) {
    std::string focused, message;
    bool stillOpen = false;
    // The extra step runs in the next modal round, which shows that the refused OK left the dialog
    // open.
    const int result = open(
        [&](Dialog& s) {
            EXPECT_TRUE(row(s, "row_116001_15").setChecked(true));
            EXPECT_TRUE(row(s, "row_116001_40").setChecked(true));
            // Switching to page 1 before OK shows that the refusal brings back page 0, where the
            // missing row is focused.
            s.Pages().setActivePageIndex(1);
            Click(s, "btnOK");
        },
        {On<Dialog>([&](Dialog& s) {
             stillOpen = s.visible();
             focused = s.Grid().focusedRow() ? s.Grid().focusedRow()->name() : "";
             EXPECT_EQ(s.Pages().activePageIndex(), 0);
             Click(s, "btnCancel");
         })});
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focused, "row_116001_42");
    EXPECT_EQ(hostMessages(), (Strings{"请设置卡号长度！"}));
    // A refusal writes nothing at all, not even the unrelated row 15 that was checked.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KsParameter").asInt(), 0);
}

TEST_F(MainSetup, BadEntriesAreRefusedWithTheirReasonAndKeepTheOldValue) {
    store(1, 116001, 16, "6");
    // Each case types a refused value into one row and names the reason the row reports.
    const struct {
        const char* row;
        const char* typed;
        const char* reason;
    } cases[] = {
        {"row_116001_16", "25", "密码长度不能大于24。"},
        {"row_116001_16", "-1", "密码长度不能小于0。"},
        {"row_116001_16", "六", "无效的输入值\"六\""},
        {"row_116001_16", "6.5", "无效的输入值\"6.5\""},
        {"row_116001_30", "-5", "检索会员卡默认返回条数不能小于0。"},
        {"row_116001_42", "abc", "无效的输入值\"abc\""},
        {"row_116001_26", "100.5", "医保病人发卡时押金只能是整数。"},
        {"row_116001_27", "-1", "默认信用额度不能小于0。"},
        {"row_1_41", "十元", "无效的输入值\"十元\""},
        {"row_116001_12", "-0.01", "补卡(工本费)不能小于0。"},
    };
    Strings reasons, kept;
    open([&](Dialog& s) {
        for (const auto& c : cases) {
            ks::ui::EditorRow& r = row(s, c.row);
            const std::string before = r.text();
            EXPECT_FALSE(r.enterText(c.typed)) << c.row << " " << c.typed;
            reasons.push_back(r.lastError());
            // A refused entry has to leave the row's text as it was, so any row listed in kept has
            // failed.
            if (r.text() != before) kept.push_back(c.row);
        }
        EXPECT_EQ(row(s, "row_116001_16").text(), "6");
        // Blanks empty a number; the row is then saved empty.
        EXPECT_TRUE(row(s, "row_116001_30").enterText("   "));
        EXPECT_TRUE(row(s, "row_116001_30").isNull());
        // An alias cannot break the stored lines: 确定 refuses it before writing.
        ks::ui::DataGrid& grid = s.CardInfoGrid();
        // The card-information table refuses new records and keeps only its fixed ones.
        EXPECT_FALSE(grid.appendRecord());
        ASSERT_TRUE(focusCardInfo(s, 0, "VAA05"));
        EXPECT_TRUE(grid.enterValue(grid.focusedRecord(), grid.column("col_View"), ks::Value(1)));
        // The stored texts keep one column per line, as the CR-LF pairs in the first test show, so
        // an alias holding a line break could add a forged line. OK refuses it before anything is
        // written.
        EXPECT_TRUE(grid.enterValue(grid.focusedRecord(), grid.column("col_AliasName"), ks::Value("姓\r\nVBU14=1")));
        Click(s, "btnOK");
    }, {On<Dialog>([&](Dialog& s) {
        // Only the row 16 stored before the test exists, which shows the refused OK wrote none of
        // the rows.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM KsParameter").asInt(), 1);
        // Cancelling the pending card edit drops the alias and the 显示 flag, so the second OK saves
        // the issuing text empty.
        s.CardInfo().cancel();
        Click(s, "btnOK");
    })});
    EXPECT_EQ(hostMessages(), (Strings{"别名不能包含换行。"}));
    Strings expected;
    for (const auto& c : cases) expected.push_back(c.reason);
    EXPECT_EQ(reasons, expected);
    EXPECT_TRUE(kept.empty()) << kept.front();
    EXPECT_EQ(stored(1, 116001, 16), "6");
    EXPECT_EQ(stored(1, 116001, 30), "");
    EXPECT_EQ(stored(1, 1, 28), "");
}

TEST_F(MainSetup, AFailedSaveReportsTheHostsTextAndPutsBackWhatItHadWritten) {
    store(1, 116001, 15, "0");
    store(1, 116001, 4, "0");
    // The store refuses the last row by tag (item 5): every row before it was
    // already written when the failure comes.
    exec("CREATE TRIGGER refuse_item5 BEFORE INSERT ON KsParameter WHEN NEW.ParamNo = 5 AND NEW.ProgramNo = 116001 "
         "BEGIN SELECT RAISE(ABORT, '参数表已锁定'); END");
    ASSERT_EQ(ksc::MemberSettings().ReturnDeposit, 0);
    bool stillOpen = false;
    const int result = open(
        [&](Dialog& s) {
            EXPECT_TRUE(row(s, "row_116001_15").setChecked(true));
            EXPECT_TRUE(row(s, "row_116001_4").enterText("退押金"));
            Click(s, "btnOK");
        },
        {On<Dialog>([&](Dialog& s) {
             stillOpen = s.visible();
             EXPECT_TRUE(row(s, "row_116001_15").isChecked()) << "the entries stay for another try";
             Click(s, "btnCancel");
         })});
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(stillOpen);
    const Strings messages = hostMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The host's message starts with the dialog's own failure text and contains the database's
    // error text.
    EXPECT_EQ(messages[0].rfind("保存配置信息失败.", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("参数表已锁定"), std::string::npos) << messages[0];
    // Both rows are back at their earlier "0", even though they were written before item 5 failed.
    EXPECT_EQ(stored(1, 116001, 15), "0");
    EXPECT_EQ(stored(1, 116001, 4), "0");
    // A failed save leaves the cache at what it loaded before the save.
    EXPECT_EQ(ksc::MemberSettings().ReturnDeposit, 0) << "the cache keeps what is stored";
}

TEST_F(MainSetup, TheRightActSetupOpensTheDialogAndCancelSavesNothing) {
    // A user holding only command right "1" is refused: the command answers 3 and names the user
    // and the screen.
    signInAs("clerk", "李四", {"1"});
    EXPECT_EQ(execute(ksc::kMainSetupCommand), 3);
    EXPECT_EQ(lastError(), "[李四]:没有权限操作[会员 - 参数设置].");

    // The Act_Setup right alone is enough to open the dialog.
    signInAs("keeper", "王五", {"Act_Setup"});
    const int result = open([&](Dialog& s) {
        EXPECT_TRUE(row(s, "row_116001_15").setChecked(true));
        Click(s, "btnCancel");
    });
    EXPECT_EQ(result, 2) << lastError();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KsParameter").asInt(), 0);

    // The member screen opens the same dialog through its open operation.
    drive("Tfrm_Main_Setup", {On<Dialog>([&](Dialog& s) {
              EXPECT_EQ(s.caption(), "会员 - 参数设置");
              Click(s, "btnOK");
          })});
    EXPECT_EQ(ksc::OpenMainSetup(), ks::ui::mrOk);
    // The OK with nothing changed still writes the untouched row 15, and since nothing was stored
    // it is written as an empty text.
    EXPECT_EQ(stored(1, 116001, 15), "");
}

TEST(MemberSettings, ParsedFromTheParameterLines) {
    // With no lines, every field keeps its default: a password length of 12, counts at 0 and flags
    // off.
    const ksc::TMemberSettings none = ksc::ParseMemberSettings({});
    EXPECT_EQ(none.PasswordLength, 12);
    EXPECT_EQ(none.RechargePrint, 0);
    EXPECT_FALSE(none.PasswordRequired);

    // Each line is system.program.item.user=value, and only user 0 lines are given here.
    const ksc::TMemberSettings s = ksc::ParseMemberSettings(
        {"1.116001.1.0=2", "1.116001.2.0=9000000000", "1.116001.4.0=1", "1.116001.6.0=3", "1.116001.12.0=5.5",
         "1.116001.13.0=1", "1.116001.15.0=1", "1.116001.16.0=x", "1.116001.17.0= 1", "1.116001.19.0=2",
         "1.116001.21.0=abc", "1.116001.22.0=1", "1.116001.11.0=7"});
    // AllowBuildCard comes from "2", a value above 1. RechargePrint holds 9000000000, more than 32
    // bits, unchanged. "abc" for NoModify counts as 0.
    EXPECT_EQ(s.AllowBuildCard, 0) << "a value above 1 counts as 0";
    EXPECT_EQ(s.RechargePrint, 9000000000LL);
    EXPECT_EQ(s.ReturnDeposit, 1);
    EXPECT_EQ(s.Param6, 3);
    // "5.5" becomes 5 units plus 5000 raw, so one unit is 10000 raw and the half unit is 5000.
    EXPECT_EQ(s.ReplaceFee, ks::Currency::fromUnits(5) + ks::Currency::fromRaw(5000));
    EXPECT_EQ(s.ReplaceFeeAgain, 1);
    EXPECT_TRUE(s.UnlinkOnReturn);
    EXPECT_EQ(s.PasswordLength, 12) << "an unreadable length keeps the default";
    // " 1" has a leading blank, so it does not equal "1" and the flag stays off.
    EXPECT_FALSE(s.PasswordRequired) << "a flag is on for exactly \"1\"";
    EXPECT_EQ(s.ShowPending, 2);
    EXPECT_EQ(s.NoModify, 0);
    EXPECT_EQ(s.NoBasicAccount, 1);
    EXPECT_EQ(s.PrintOccasions, 0) << "the print occasions come from the dialog only";
}

}  // namespace
}  // namespace rules_test
