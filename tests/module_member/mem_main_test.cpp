// The member screen (command 1) on demo members: first show, the loading cases,
// the details that follow the focused account, the filter dialog, the
// operation target and the popups, driven as a person uses them.
#include <gtest/gtest.h>

#include <algorithm>

#include "module/member/card_find.h"
#include "module/member/mem_main.h"
#include "module/member/vbu1_edit.h"
#include "host/find_dialog.h"
#include "demo_members.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/pages.h"
#include "ui/property_grid.h"

namespace member_test {
using namespace ks::test;
namespace {

using Strings = std::vector<std::string>;
using Screen = ksc::Tfrm_KSMem_Main;
using FindDialog = ksc::Tfrm_KSRate_Card_Find;

// Helpers open command 1, click bar items inside a user event, and collect the texts of shown wait
// screens.
class MemberScreen : public DemoMembersFixture {
protected:
    Screen& open() { return openCommand<Screen>(1, "Tfrm_KSMem_Main"); }
    long long count(const std::string& sql) { return scalar(sql).asInt(); }
    static ks::ui::BarItem& item(Screen& s, const char* name) { return s.find<ks::ui::BarItem>(name); }
    void click(Screen& s, const char* name) {
        userEvent([&] { item(s, name).click(); });
    }
    // Keeps, in order, the texts of wait entries whose action is 1.
    Strings waitTexts() {
        Strings out;
        for (const auto& w : ui->waits)
            if (w.action == 1) out.push_back(w.text);
        return out;
    }
    // Moves the list to the account.
    void focus(Screen& s, long long account) {
        // Because this is a void helper, a failed ASSERT ends only the helper; the calling test
        // carries on.
        ASSERT_TRUE(s.Members().locate("VBU01", ks::Value(account)));
    }
};

// On first show the list holds the accounts created on the demo's last day, at most 50 of them,
// grouped by VBU21 and then VBU08 with every group expanded.
TEST_F(MemberScreen, OpensWithTodaysAccountsGroupedSummedAndTheFirstAccountsDetails) {
    // The exclusive bound on the 5th matches the screen's BETWEEN of the 3rd and the 4th for
    // timestamps on the 4th as well.
    const long long today = count("SELECT COUNT(*) FROM VBU1 WHERE VBU23 >= '2024-06-03' AND VBU23 < '2024-06-05'");
    ASSERT_GT(today, 0) << "the demo creates a few accounts on its last day";
    Screen& s = open();
    EXPECT_EQ(s.caption(), "会员管理");
    EXPECT_EQ(s.WhereText(), "\r\nWHERE VBU23 BETWEEN '2024-06-03' AND '2024-06-04'");
    // The first load is capped at 50 rows: 7 accounts today gives 7, and 80 would give 50.
    EXPECT_EQ(s.Members().recordCount(), std::min<long long>(today, 50));
    EXPECT_EQ(s.Tools().visibleCaptions(),
              (Strings{"菜单 ", "-", "刷卡(F1", "发卡(F2", "补卡(F3", "副卡", "挂失(F4", "退卡(F5", "充值(F6",
                       "退费(F7", "更改密码", "清空积分", "-", "刷新(F8", "查找", "-", "关闭(F12"}));
    EXPECT_EQ(s.SearchBox().textHint(), "请输入编码、名称、英文名、拼音码以及五笔码");

    ks::ui::DataGrid& g = s.MemberGrid();
    Strings captions;
    for (const ks::ui::GridColumn* c : g.visibleColumns()) captions.push_back(c->caption());
    EXPECT_EQ(captions, (Strings{"帐号", "卡号", "基本余额", "赠送余额", "积分余额", "押金", "门诊号", "姓名", "性别",
                                 "出生日期", "年龄", "其他证件", "联系人姓名", "与客户关系", "联系人手机", "病人类别",
                                 "病人费别", "了解途径", "移动电话", "创建时间", "有效时间"}));
    ASSERT_EQ(g.groupingColumns().size(), 2u);
    EXPECT_EQ(g.groupingColumns()[0]->fieldName(), "VBU21");
    EXPECT_EQ(g.groupingColumns()[1]->fieldName(), "VBU08");
    // Every group is open: each record has its line.
    long long recordLines = 0;
    // Counting record lines in the view proves every group is expanded, since a collapsed group
    // shows no record lines.
    for (const ks::ui::ViewRow& r : g.viewRows()) recordLines += r.kind == ks::ui::ViewRow::Kind::Record ? 1 : 0;
    EXPECT_EQ(recordLines, s.Members().recordCount());
    const ks::ui::GroupNode& first = *g.groups().front();
    // A group's summary is "共计 " followed by that group's record count.
    EXPECT_EQ(g.groupSummaryText(first, 0), "共计 " + std::to_string(first.recordCount));
    // Ten characters: only the date part of the creation time is shown.
    EXPECT_EQ(g.displayText(0, g.column("col_VBU23")).size(), 10u) << "the creation date only";

    // Status, sex and member type show their names; status 2 is red.
    const long long account = s.Members().fieldValue("VBU01").asInt();
    const auto row = rows("SELECT a.VBU21, w.ABW02, t.SAA04 FROM VBU1 a LEFT JOIN VAA1 p ON p.VAA01 = a.VAA01"
                          " LEFT JOIN ABW1 w ON w.ABW01 = p.ABW01 LEFT JOIN SAA1 t ON t.SAA01 = a.VBU08"
                          " WHERE a.VBU01 = " + std::to_string(account));
    const int rec = g.focusedRecord();
    // The account's VBU21 indexes the three status names, 0 to 2.
    EXPECT_EQ(g.displayText(rec, g.column("col_VBU21")),
              (Strings{"未使用", "使用", "失效"}[row[0][0].asInt()]));
    EXPECT_EQ(g.displayText(rec, g.column("col_ABW01")), row[0][1].asString());
    EXPECT_EQ(g.displayText(rec, g.column("col_VBU08")), row[0][2].asString());
    // A row is red exactly when its status is 2, neither more nor less.
    for (int r = 0; r < g.recordCount(); ++r)
        EXPECT_EQ(g.rowStyle(r).textColor == ks::ui::color::Red, g.value(r, "VBU21").asInt() == 2);
    EXPECT_EQ(g.footerSummaries().size(), 4u);

    // The details of the focused account, each loaded once.
    EXPECT_EQ(s.Cards().recordCount(), count("SELECT COUNT(*) FROM VCB1 WHERE VBU01 = " + std::to_string(account)));
    EXPECT_EQ(s.Bills().recordCount(), count("SELECT COUNT(*) FROM VBL1 WHERE VBU01 = " + std::to_string(account)));
    EXPECT_EQ(s.Consumption().recordCount(),
              count("SELECT COUNT(*) FROM VCA1 WHERE VBU01 = " + std::to_string(account)));
    // A single VCB1 statement shows the details loaded once after the list, not once for each row
    // passed during loading.
    EXPECT_EQ(statements("VCB1").size(), 1u) << "one scroll event after the load";
    // The loading wait comes first, then the detail wait, and neither is still showing afterwards.
    EXPECT_EQ(waitTexts(), (Strings{Screen::kLoadingText, Screen::kDetailText}));
    EXPECT_FALSE(ui->waitShowing);
    EXPECT_TRUE(item(s, "btnFind").enabled());
    Strings upper, lower;
    for (const ks::ui::Page* p : s.UpperTabs().pages()) upper.push_back(p->caption());
    for (const ks::ui::Page* p : s.LowerTabs().pages()) lower.push_back(p->caption());
    EXPECT_EQ(upper, (Strings{"发卡记录", "介绍人关系", "副卡记录"}));
    EXPECT_EQ(lower, (Strings{"充值记录", "消费记录", "副卡充值", "副卡消费"}));
}

TEST_F(MemberScreen, DetailsFollowTheFocusedAccountAndItsSecondaryCards) {
    // An account with secondary accounts, one of them a consumption card.
    const auto main = rows("SELECT a.VBU01A, a.VBU01, a.VBU07 FROM VBU1 a WHERE a.VBU01A > 0 ORDER BY a.VBU07 DESC");
    ASSERT_FALSE(main.empty());
    const long long mainId = main[0][0].asInt();
    Screen& s = open();
    // LoadMembers with an account id shows that main account alone, together with its secondary
    // accounts in Attached.
    userEvent([&] { s.LoadMembers({}, mainId); });
    ASSERT_EQ(s.Members().recordCount(), 1);
    EXPECT_EQ(s.Attached().recordCount(),
              count("SELECT COUNT(*) FROM VBU1 WHERE VBU01A = " + std::to_string(mainId)));
    ASSERT_TRUE(s.Attached().locate("VBU01", main[0][1]));
    EXPECT_EQ(s.AttachedBills().recordCount(),
              count("SELECT COUNT(*) FROM VBL1 WHERE VBU01 = " + main[0][1].asString()));
    // Act_AfterPay is enabled exactly when the focused secondary account's VBU07 is 3.
    EXPECT_EQ(s.find<ks::ui::Action>("Act_AfterPay").enabled(), main[0][2].asInt() == 3);

    // A search that finds nothing empties every detail and disables 查找.
    s.SearchBox().setText("无此人'");
    click(s, "btnRefresh");  // the filtered list first
    // After the refresh, the search runs on the filtered list and finds nothing, which must empty
    // the cards and bills too.
    userEvent([&] { s.find<ks::ui::Button>("btnSearch").click(); });
    EXPECT_EQ(s.Members().recordCount(), 0);
    EXPECT_EQ(s.Cards().recordCount(), 0);
    EXPECT_EQ(s.Bills().recordCount(), 0);
    EXPECT_FALSE(item(s, "btnFind").enabled());
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

TEST_F(MemberScreen, FindMovesToTheAccountAndItsDetailsFollow) {
    Screen& s = open();
    const auto other = rows("SELECT a.VBU01, p.VAA05 FROM VBU1 a JOIN VAA1 p ON p.VAA01 = a.VAA01"
                            " WHERE a.VBU23 BETWEEN '2024-01-01' AND '2024-06-04' ORDER BY a.VBU01 LIMIT 1");
    ASSERT_EQ(other.size(), 1u);
    // 设置刷新条件 with an earlier start takes the new WHERE text.
    drive("Tfrm_KSRate_Card_Find", {On<FindDialog>([&](FindDialog& d) {
              d.Grid().row("row_StartDate").setValue(ks::Value(ks::DateTime::fromDate(2024, 1, 1)));
              d.find<ks::ui::Button>("btnOK").click();
          })});
    click(s, "mnuFilter");
    ASSERT_GT(s.Members().recordCount(), 1);
    // Scripts the host's find form: type the patient's name, find, then close.
    backend.setDriverSteps("TKsFindForm", {[&](ks::ui::Form& form) {
                                               auto& f = dynamic_cast<ks::host::TKsFindForm&>(form);
                                               f.text->setText(other[0][1].asString());
                                               f.find->click();
                                               f.close->click();
                                           }});
    click(s, "btnFind");
    // The find moves the list's focus to that account, and the card details follow it.
    EXPECT_EQ(s.Members().fieldValue("VBU01"), other[0][0]);
    EXPECT_EQ(s.Cards().recordCount(),
              count("SELECT COUNT(*) FROM VCB1 WHERE VBU01 = " + other[0][0].asString()));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

TEST_F(MemberScreen, QuickSearchAndSwipeTakeTheirTextsLiterally) {
    const auto account = rows("SELECT a.VBU01, a.VBU03, c.VCB04 FROM VBU1 a JOIN VCB1 c ON c.VBU01 = a.VBU01"
                              " WHERE c.VCB12 = 2 AND a.VBU21 = 1 ORDER BY a.VBU01 LIMIT 1");
    ASSERT_EQ(account.size(), 1u);
    Screen& s = open();
    // Each text would match rows if it were taken as SQL or as a LIKE pattern. The list also
    // includes an over-long text and a real account number with one extra character, and every one
    // must find nothing.
    for (const std::string& text : {std::string("' OR '1'='1"), std::string("%"), std::string("_"),
                                   std::string(3000, 'x'), account[0][1].asString() + "x"}) {
        s.SearchBox().setText(text);
        userEvent([&] { s.QuickSearch(); });
        EXPECT_EQ(s.Members().recordCount(), 0) << text.substr(0, 20);
    }
    // The exact VBU03 finds its one account.
    s.SearchBox().setText(account[0][1].asString());
    userEvent([&] { s.QuickSearch(); });
    ASSERT_EQ(s.Members().recordCount(), 1);
    EXPECT_EQ(s.Members().fieldValue("VBU01"), account[0][0]);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);

    // A swipe shows that account alone; a cancelled one leaves the list.
    click(s, "btnRefresh");
    // The queued card read returns the chosen account's VCB04, and the swipe shows that account
    // alone.
    cards.push_back({account[0][2].asString()});
    click(s, "btnReadCard");
    ASSERT_EQ(s.Members().recordCount(), 1);
    EXPECT_EQ(s.Members().fieldValue("VBU01"), account[0][0]);
    // The second entry is a cancelled read, after which the list keeps its one account.
    cards.push_back({{}, true});
    click(s, "btnReadCard");
    EXPECT_EQ(s.Members().recordCount(), 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

TEST_F(MemberScreen, FilterDialogChecksItsValuesAndTheOperatorPickSetsTheOperator) {
    // Sets the dialog's default row limit to 200, which the RowLimit row shows as its text.
    exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) "
         "VALUES (1, 116001, 30, 0, '检索会员卡默认返回条数', '200')");
    Screen& s = open();
    std::vector<int> results;
    Strings rowTexts;
    // The first four OK clicks are each refused with a box: empty start, empty end, start after
    // end, then a limit over 10000. F4 then accepts the changed values.
    drive("Tfrm_KSRate_Card_Find",
          {On<FindDialog>([&](FindDialog& d) {
               EXPECT_EQ(d.caption(), "设置刷新条件");
               rowTexts.push_back(d.Grid().row("row_RowLimit").text());
               rowTexts.push_back(d.Grid().row("row_BCE03").text());
               d.Grid().row("row_StartDate").setValue(ks::Value());
               d.find<ks::ui::Button>("btnOK").click();
               d.Grid().row("row_StartDate").setValue(ks::Value(ks::DateTime::fromDate(2024, 6, 5)));
               d.Grid().row("row_EndDate").setValue(ks::Value());
               d.find<ks::ui::Button>("btnOK").click();
               d.Grid().row("row_EndDate").setValue(ks::Value(ks::DateTime::fromDate(2024, 6, 4)));
               d.find<ks::ui::Button>("btnOK").click();
               d.Data().edit();
               d.Data().fieldByName("RowLimit").setValue(ks::Value(20000));
               d.Data().post();
               d.Grid().row("row_StartDate").setValue(ks::Value(ks::DateTime::fromDate(2024, 6, 4)));
               d.find<ks::ui::Button>("btnOK").click();
               // A modal result of 0 after the fourth refusal shows the dialog stayed open.
               results.push_back(d.modalResult());
               // 默认, then an operator from the pick list and one status.
               d.find<ks::ui::Button>("btnDefault").click();
               // The queued pick answers the operator row's list with BCE02 1001. The filter then
               // holds that employee's id and name.
               picks.push_back({"BCE02", ks::Value("1001")});
               ASSERT_TRUE(d.Grid().row("row_BCE03").pressButton());
               // With statuses 0 and 2 unchecked, only status 1 is left, which adds VBU21 = 1.
               ASSERT_TRUE(d.Grid().row("row_Status0").setChecked(false));
               ASSERT_TRUE(d.Grid().row("row_Status2").setChecked(false));
               d.Data().edit();
               d.Data().fieldByName("RowLimit").setValue(ks::Value(10));
               d.Data().post();
               ks::ui::KeyCode f4 = ks::ui::key::F4;
               d.onKeyDown(d, f4, {});
           })});
    click(s, "mnuFilter");
    EXPECT_EQ(rowTexts, (Strings{"200", "所有"}));
    Strings texts;
    for (const ShownBox& b : boxes) texts.push_back(b.text);
    EXPECT_EQ(texts, (Strings{"开始日期不能为空。", "结束日期不能为空。", "开始日期不能大于结束日期。",
                              "检索记录数不能大于10000条记录。"}));
    EXPECT_EQ(results, (std::vector<int>{0}));
    EXPECT_EQ(s.Filter().OperatorName, "王丽");
    EXPECT_EQ(s.Filter().OperatorId, 2);
    EXPECT_EQ(s.Filter().RowLimit, 10);
    // The operator adds BCE01A=2 and the single status adds VBU21 = 1 after the date range.
    EXPECT_EQ(s.WhereText(), "\r\nWHERE VBU23 BETWEEN '2024-06-03' AND '2024-06-04' AND BCE01A=2 AND VBU21 = 1");
    EXPECT_EQ(s.Members().recordCount(),
              std::min<long long>(10, count("SELECT COUNT(*) FROM VBU1 WHERE VBU23 >= '2024-06-03' AND "
                                            "VBU23 < '2024-06-05' AND BCE01A = 2 AND VBU21 = 1")));
}

TEST_F(MemberScreen, PrivilegesHideOperationsAndDecideTheTargetOfPopupItems) {
    // A user with no privileges cannot run command 1: execute returns 3, and lastError names the
    // user and the module.
    signInAs("guest", "王五", {});
    EXPECT_EQ(execute(1), 3);
    EXPECT_EQ(lastError(), "[王五]:没有权限操作[会员管理].");

    // Only the granted operations keep their tool buttons. 刷卡, 发卡, 副卡, 挂失 and 清空积分 are gone.
    signInAs("clerk", "张三", {"1", "Act_ReplaceCard", "Act_Recharge", "Act_CancelCard", "Act_ExitRec",
                                "Act_ChPassCard", "Act_RechargeCardPop"});
    Screen& s = open();
    EXPECT_EQ(s.Tools().visibleCaptions(), (Strings{"菜单 ", "-", "补卡(F3", "退卡(F5", "充值(F6", "退费(F7", "更改密码", "-",
                                                    "刷新(F8", "查找", "-", "关闭(F12"}));
    EXPECT_TRUE(ksc::MemberModuleFlags().NegativeRecharge);
    EXPECT_FALSE(s.find<ks::ui::Action>("Act_AfterPay").visible());

    // tag 1 by hint: 补卡 names the list; 充值 with its Pop privilege asks for a card.
    struct Case {
        const char* item;
        bool list;
    } cases[] = {{"pmReplaceCard", true}, {"pmRecharge", false}, {"pmChPassCard", true},
                 {"pmCancelCard", true},  {"pmExitRec", true},   {"btnRecharge", false}};
    // SetTargetForItem decides per item whether the operation works on the list's row or asks for
    // a card. Because Act_RechargeCardPop is granted, both recharge items ask for a card.
    for (const Case& c : cases) {
        s.SetTargetForItem(item(s, c.item));
        EXPECT_EQ(s.Target() == &s.Members(), c.list) << c.item;
    }
}

// The opener is replaced so that calls are recorded. The fake sets VBU28 on the target row, so a
// reload of that row becomes visible.
TEST_F(MemberScreen, AnEditorCallOnTheListReloadsOnlyTheTargetRow) {
    std::vector<ksc::TAccountEditorCall> calls;
    bool success = true;
    ksc::SetAccountEditorOpener([&](const ksc::TAccountEditorCall& call) {
        calls.push_back(call);
        if (call.Target) exec("UPDATE VBU1 SET VBU28 = '已改' WHERE VBU01 = " +
                              call.Target->fieldValue("VBU01").asString());
        return success;
    });
    // The destructor restores the default opener even when an ASSERT ends the test early.
    struct Reset {
        ~Reset() { ksc::SetAccountEditorOpener({}); }
    } reset;
    // Without the Pop privileges popup items work on the list's row.
    signInAs("clerk", "张三", {"1", "Act_Recharge", "Act_NewCard"});
    Screen& s = open();
    click(s, "btnRefresh");
    ASSERT_GT(s.Members().recordCount(), 0);

    // From the popup (no Pop privilege): the list is the target and its row reloads.
    const int before = s.Members().recordCount();
    // Counting list statements beforehand proves that exactly one reload follows.
    const std::size_t loads = statements("ks_member_list").size();
    click(s, "pmRecharge");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Target, &s.Members());
    EXPECT_EQ(calls[0].Mode, 4);
    EXPECT_EQ(calls[0].Filter, &s.Filter());
    EXPECT_EQ(s.Members().recordCount(), before);
    EXPECT_EQ(s.Members().fieldValue("VBU28").asString(), "已改");
    const auto reload = statements("ks_member_list");
    ASSERT_EQ(reload.size(), loads + 1);
    // The reload is filtered by VBU01, so only the target row comes back and the record count
    // stays the same.
    EXPECT_NE(reload.back().find(" WHERE VBU01="), std::string::npos) << reload.back();

    // From the tool bar: no target, the editor asks for a card; nothing reloads.
    click(s, "btnRecharge");
    ASSERT_EQ(calls.size(), 2u);
    // A tool-bar call has no target, so the editor asks for a card and the list is not reloaded.
    EXPECT_EQ(calls[1].Target, nullptr);
    EXPECT_EQ(statements("ks_member_list").size(), reload.size());
    // 发卡 passes the visibility of 充值 as its recharge switch.
    click(s, "btnNewCard");
    EXPECT_EQ(calls[2].Mode, 0);
    // RechargeSwitch is true because 充值 is visible to this user.
    EXPECT_TRUE(calls[2].RechargeSwitch);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

TEST_F(MemberScreen, PopupEnablingFollowsTheAccountStatus) {
    Screen& s = open();
    // A status 2 row disables recharge and loss reporting, while replacement, password change,
    // refund and call-back stay enabled.
    userEvent([&] { s.LoadMembers({}, scalar("SELECT MIN(VBU01) FROM VBU1 WHERE VBU21 = 2").asInt()); });
    ASSERT_EQ(s.Members().recordCount(), 1);
    s.MemberPopup().popup();
    EXPECT_TRUE(item(s, "pmReplaceCard").enabled());
    EXPECT_FALSE(item(s, "pmRecharge").enabled());
    EXPECT_FALSE(item(s, "pmLossCard").enabled());
    EXPECT_TRUE(item(s, "pmChPassCard").enabled()) << "the host grants Act_ReValidMdPad to the administrator";
    EXPECT_TRUE(item(s, "pmExitRec").enabled());
    EXPECT_TRUE(item(s, "pmCallBack").enabled());

    userEvent([&] { s.LoadMembers({}, scalar("SELECT MIN(VBU01) FROM VBU1 WHERE VBU21 = 1").asInt()); });
    s.MemberPopup().popup();
    for (const char* n : {"pmReplaceCard", "pmLossCard", "pmCancelCard", "pmRecharge", "pmChPassCard"})
        EXPECT_TRUE(item(s, n).enabled()) << n;

    // 发卡 opens the account editor, which asks for the card to issue; 补卡 on
    // the list's row opens it on that account without a card.
    std::vector<std::pair<std::string, long long>> editors;
    // The driver records each editor's caption and account id, then cancels it.
    backend.setDriver("Tfrm_KSRate_VBU1_Edit", [&](ks::ui::Form& f) {
        auto& e = dynamic_cast<ksc::Tfrm_KSRate_VBU1_Edit&>(f);
        editors.emplace_back(e.caption(), e.AccountId());
        e.setModalResult(ks::ui::mrCancel);
    });
    cards.push_back({"HY99000001"});
    // Adds a VCB1 row carrying the queued card number, so the swiped card exists.
    exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12) VALUES (990001, 'CHIP990001', 'HY99000001', 1)");
    click(s, "btnNewCard");
    ASSERT_FALSE(backend.shownForms().empty());
    const auto dialogs = [&] {
        Strings out;
        for (const auto& f : backend.shownForms())
            if (f.className == "TKsCardReadForm") out.push_back(f.caption);
        return out;
    };
    // Only 发卡 shows a card-read dialog; 补卡 on the list's row adds none.
    EXPECT_EQ(dialogs(), (Strings{"发卡 ->请刷卡读取发卡信息"}));
    click(s, "pmReplaceCard");
    EXPECT_EQ(dialogs().size(), 1u);
    const long long account = s.Members().fieldValue("VBU01").asInt();
    // The 发卡 editor opens with account 0, while 补卡 carries the row's account.
    EXPECT_EQ(editors, (std::vector<std::pair<std::string, long long>>{{"会员发卡", 0}, {"会员补卡", account}}));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

}  // namespace
}  // namespace member_test
