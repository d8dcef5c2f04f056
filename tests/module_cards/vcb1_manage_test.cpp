// The card management screen (command 3): the stock-in list headed by the
// pseudo-record, the cards that follow it with the stored-value columns and
// consumption, deleting unissued cards, the dialogs it opens and its rights.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cards_fixture.h"
#include "module/cards/vcb1_manage.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"

namespace cards_test {
using namespace ks::test;
namespace {

using Strings = std::vector<std::string>;
using Screen = ksc::TfrmKSMme_VCB1;

// Extends the card-stock fixture with a recorder for card dialog requests. Each request appends
// its mode and stock-in id to opened, so a test can compare the whole sequence of clicks.
class CardManagement : public CardStockFixture {
protected:
    void SetUp() override {
        CardStockFixture::SetUp();
        // The dialog opener is replaced for the whole test, so clicking the create and build
        // buttons only records the request.
        ksc::SetCardDialogOpener([this](int mode, long long stockIn) { opened.push_back({mode, stockIn}); });
    }
    void TearDown() override {
        // The opener is cleared before the base teardown, so no later test keeps a lambda that
        // captures this fixture's this pointer.
        ksc::SetCardDialogOpener({});
        CardStockFixture::TearDown();
    }
    // Opens the screen; its first show runs the host's condition dialog, whose
    // three conditions are left empty.
    Screen& open() {
        // One accepted empty answer is queued for each condition prompt. They are queued before
        // the command opens, so the first show finds them.
        for (int i = 0; i < 3; ++i) ui->inputAnswers.push_back({true, ""});
        return openCommand<Screen>(3, "TfrmKSMme_VCB1");
    }
    // Walks the table from its first record and writes "-" for a null cell, so a null can be told
    // apart from an empty string. It then returns to the first record; on the stock-in list this
    // leaves the pseudo-record current. For example, FAH14 gives {"-", "2", "3"} because FAH14 is
    // null on the pseudo-record.
    static Strings column(ks::MemTable& t, const char* field) {
        Strings out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.fieldValue(field).isNull() ? "-" : t.fieldValue(field).asString());
        t.first();
        return out;
    }
    // Collects captions in the grid's visible order, so hidden stored-value columns drop out of
    // the comparison.
    static Strings visibleCaptions(const ks::ui::DataGrid& g) {
        Strings out;
        for (const ks::ui::GridColumn* c : g.visibleColumns()) out.push_back(c->caption());
        return out;
    }
    // Makes current the stock-in record whose FAH07 equals number; the ASSERT reports a fatal
    // failure when no record matches.
    void focus(Screen& s, const char* number) {
        ASSERT_TRUE(s.StockIns().locate("FAH07", ks::Value(number)));
    }
    // Each dialog request as (mode, stock-in id), in click order.
    std::vector<std::pair<int, long long>> opened;
};

TEST_F(CardManagement, OpensWithThePseudoRecordFirstAndCardsFollowTheRecord) {
    Screen& s = open();
    // Counts executed statements that contain the card ordering; exactly one shows that opening
    // the screen loaded the cards once.
    EXPECT_EQ(statements("ORDER BY VCB01").size(), 1u) << "one load of the cards after the list's load";
    EXPECT_EQ(s.caption(), "会员卡管理");
    EXPECT_EQ(s.Tools().visibleCaptions(),
              (Strings{"入库", "制卡", "批量制卡", "批量写卡", "删除", "-", "检索", "导入", "导出", "-", "关闭"}));
    EXPECT_FALSE(s.find<ks::ui::BarItem>("btnImport").enabled());
    EXPECT_EQ(s.find<ks::ui::BarItem>("btnImport").hint(), "请导入指定格式的文本文件");
    EXPECT_TRUE(s.StockInGrid().readOnly());
    EXPECT_TRUE(s.CardGrid().readOnly());

    // The pseudo-record heads the list and is current: the card without stock-in.
    EXPECT_EQ(column(s.StockIns(), "FAH02"), (Strings{"(没有入库的会员卡)", "RK0000000002", "RK0000000001"}));
    // FAH14 is null on the pseudo-record, which column() prints as "-".
    EXPECT_EQ(column(s.StockIns(), "FAH14"), (Strings{"-", "2", "3"}));
    ASSERT_EQ(s.StockInGrid().groupingColumns().size(), 1u);
    EXPECT_EQ(s.StockInGrid().groupingColumns()[0]->fieldName(), "FAH05");
    EXPECT_EQ(column(s.Cards(), "VCB04"), (Strings{"L0001"}));
    EXPECT_EQ(s.CardGrid().groupingColumns()[0]->fieldName(), "VCB12");
    // The grouping column's cell shows the state as text, not its stored number.
    EXPECT_EQ(s.CardGrid().displayText(0, s.CardGrid().column("colVCB_VCB12")), "建卡");
    EXPECT_FALSE(s.StoredValueShown());
    EXPECT_EQ(visibleCaptions(s.CardGrid()),
              (Strings{"序号ID", "卡号", "标识号码", "发卡人", "建卡日期", "发卡日期", "有效日期"}));

    // A stored-value record shows the balances and the consumption of the card.
    focus(s, "S");
    EXPECT_TRUE(s.StoredValueShown());
    EXPECT_TRUE(s.ConsumptionPanel().visible());
    EXPECT_EQ(visibleCaptions(s.CardGrid()), (Strings{"序号ID", "卡号", "基本余额", "赠送余额", "标识号码", "发卡人",
                                                      "建卡日期", "发卡日期", "有效日期"}));
    EXPECT_EQ(column(s.Cards(), "VCB04"), (Strings{"S0000001", "S0000002"}));
    // The basic balance is shown with two decimals.
    EXPECT_EQ(s.CardGrid().displayText(0, s.CardGrid().column("colVCB_VBU14")), "37.50");
    EXPECT_EQ(column(s.Consumption(), "VCA19"), (Strings{"测试消费"}));
    // Moving to another card reloads the consumption for that card. S0000002 has none, so the
    // consumption table becomes empty.
    ASSERT_TRUE(s.Cards().locate("VCB04", ks::Value("S0000002")));
    EXPECT_EQ(s.Consumption().recordCount(), 0);

    // A member-card record hides them again.
    focus(s, "VIP");
    EXPECT_FALSE(s.StoredValueShown());
    EXPECT_FALSE(s.ConsumptionPanel().visible());
    EXPECT_EQ(column(s.Cards(), "VCB04"), (Strings{"VIP00001", "VIP00002", "VIP00003"}));
    // No message box was shown during the whole walk; on failure the first box's text is printed.
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

TEST_F(CardManagement, DeleteRemovesEveryUnissuedCardOfTheListAndKeepsACopyOfTheDocument) {
    // Card VIP00002 gets state 2 and account 900, VIP00003 gets state 1, and VIP00001 keeps its
    // state. Only VIP00002 must survive the delete.
    exec("INSERT INTO VBU1 (VBU01, VBU03, VBU08) VALUES (900, 'A900', 1)");
    exec("UPDATE VCB1 SET VCB12 = 2, VBU01 = 900 WHERE VCB04 = 'VIP00002'");
    exec("UPDATE VCB1 SET VCB12 = 1 WHERE VCB04 = 'VIP00003'");
    Screen& s = open();
    focus(s, "VIP");

    // Answering No to the confirmation deletes nothing.
    boxAnswers.push_back(ks::ui::mrNo);
    userEvent([&] { s.find<ks::ui::BarItem>("btnDelete").click(); });
    EXPECT_EQ(boxTexts(), (Strings{"确定要删除入库的会员卡记录吗？"}));
    EXPECT_EQ(cardNumbers("FAH01 = 1"), "VIP00001 VIP00002 VIP00003");

    boxAnswers.push_back(ks::ui::mrYes);
    userEvent([&] { s.find<ks::ui::BarItem>("btnDelete").click(); });
    EXPECT_EQ(cardNumbers("FAH01 = 1"), "VIP00002");
    EXPECT_EQ(column(s.Cards(), "VCB04"), (Strings{"VIP00002"})) << "the list is reloaded";
    // The deleted cards' document is written to DeleteCards.xml in the test directory. It names
    // the two deleted cards and not the one that was kept.
    std::ifstream in(dir / "DeleteCards.xml");
    std::stringstream copy;
    copy << in.rdbuf();
    EXPECT_NE(copy.str().find("VIP00001"), std::string::npos);
    EXPECT_NE(copy.str().find("VIP00003"), std::string::npos);
    EXPECT_EQ(copy.str().find("VIP00002"), std::string::npos);

    // Only issued cards left: the procedure still runs, with an empty text.
    boxAnswers.push_back(ks::ui::mrYes);
    userEvent([&] { s.find<ks::ui::BarItem>("btnDelete").click(); });
    const Strings calls = statements("Customer_Cards_Delete");
    // Two calls in total: the No answer ran none, while the first Yes and this one each ran the
    // procedure once.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(cardNumbers("FAH01 = 1"), "VIP00002");
    EXPECT_EQ(boxes.size(), 3u) << "no failure shown";
}

TEST_F(CardManagement, ARefusedDeleteShowsTheProceduresTextAndKeepsTheList) {
    Screen& s = open();
    focus(s, "S");
    // The procedure refuses both stored-value cards. boxes[0] is the confirmation and boxes[1] is
    // the refusal, shown as an error. The cards stay both in the table and in the grid.
    boxAnswers.push_back(ks::ui::mrYes);
    userEvent([&] { s.find<ks::ui::BarItem>("btnDelete").click(); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "以下卡的帐户已有充值或消费记录，不能删除：S0000001,S0000002。");
    EXPECT_EQ(boxes[1].caption, "提示");
    EXPECT_EQ(boxes[1].icon, ksc::TMsgIcon::Error);
    EXPECT_EQ(cardNumbers("FAH01 = 2"), "S0000001 S0000002");
    EXPECT_EQ(s.Cards().recordCount(), 2);
}

TEST_F(CardManagement, DialogsOpenWithTheirModeAndTheFocusedRecord) {
    Screen& s = open();
    for (const char* item : {"btnCreate", "btnBuild", "btnBatchVCB1", "btnBuildSome"})
        userEvent([&] { s.find<ks::ui::BarItem>(item).click(); });
    focus(s, "VIP");
    userEvent([&] { s.find<ks::ui::BarItem>("btnBuildSome").click(); });
    const long long vip = scalar("SELECT FAH01 FROM FAH1 WHERE FAH07 = 'VIP'").asInt();
    // The modes by button are btnCreate 0, btnBuild 1, btnBatchVCB1 -1 and btnBuildSome 2. Only
    // after VIP is focused does btnBuildSome pass that record's FAH01.
    EXPECT_EQ(opened, (std::vector<std::pair<int, long long>>{{0, 0}, {1, 0}, {-1, 0}, {2, 0}, {2, vip}}));
}

TEST_F(CardManagement, RightsDecideTheScreenAndItsOperations) {
    // The five operation rights are registered; OR IGNORE tolerates rows that already exist. The
    // clerk then holds command 3 and Act_BuildSome only.
    exec("INSERT OR IGNORE INTO KsPrivilege (Module, Name) VALUES ('KS.Customer', 'Act_Create'),"
         " ('KS.Customer', 'Act_Build'), ('KS.Customer', 'Act_BatchVCB1'), ('KS.Customer', 'Act_BuildSome'),"
         " ('KS.Customer', 'Act_Delete')");
    signInAs("clerk", "李四", {"3", "Act_BuildSome"});
    Screen& s = open();
    // Of the operation buttons only the one allowed by Act_BuildSome remains, next to search,
    // import, export and close.
    EXPECT_EQ(s.Tools().visibleCaptions(), (Strings{"批量写卡", "-", "检索", "导入", "导出", "-", "关闭"}));
    s.close();

    signInAs("guest", "王五", {});
    // Without right 3 the command does not return 1. The host's last error names the user and the
    // screen.
    EXPECT_NE(execute(3), 1);
    EXPECT_EQ(lastError(), "[王五]:没有权限操作[会员卡管理].");
}

}  // namespace
}  // namespace cards_test
