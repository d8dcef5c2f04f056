// The card dialog in its three modes and the batch creation dialog, with the
// host's simulated card writer: what lands in the database, the messages a
// person sees, the writer's failures and the automatic writer on the virtual
// clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "cards_fixture.h"
#include "host/card_reader.h"
#include "module/cards/batch_create_cards.h"
#include "module/cards/create_cards.h"
#include "ui/action.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"
#include "ui/timer.h"

namespace cards_test {
using namespace ks::test;
namespace {

using Strings = std::vector<std::string>;
using Dialog = ksc::Tfrm_KSMem_CreateCards;
using Batch = ksc::Tfrm_Batch_CreateCards;

// Drives the card dialogs on the fixture's stock. Dialog::Execute's first argument picks the mode
// the tests check by caption: 0 stock-in (建卡入库), 1 building one card (制卡), 2 batch writing (批量写卡),
// which also takes the stock-in record whose cards it lists. Each test queues its steps with
// drive() before calling Execute, and the steps run against the open form.
class CardDialogs : public CardStockFixture {
protected:
    void SetUp() override {
        CardStockFixture::SetUp();
        // Every dialog test starts with the card-ID kind set to "1";
        // AnUnsetCardIdKindStopsTheDialog overrides it with an empty value to show that the dialog
        // then refuses to open.
        setKind("1");
    }
    void setKind(const char* kind) {
        // Stores the kind as parameter 31 for user 0. The value is spliced into the SQL text as
        // given, so callers pass only plain literals.
        exec(std::string("INSERT OR REPLACE INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value)"
                         " VALUES (1, 1, 31, 0, '初始卡ID', '") + kind + "')");
    }
    ks::host::HostDb& hostDb() { return host->core().db(); }
    // Collects the texts of the ui's message list in the order they were raised. Modal boxes are
    // recorded separately in boxes, and the tests compare the two lists apart.
    Strings messages() {
        Strings out;
        for (const auto& m : ui->messages) out.push_back(m.text);
        return out;
    }
    // Builds a step that clicks the named button on whatever form is current. The pointer is
    // captured, which works because callers pass string literals.
    static Step click(const char* button) {
        return [button](ks::ui::Form& f) { f.find<ks::ui::Button>(button).click(); };
    }
    // Looks up the stock-in record by its prefix. This is only unambiguous while a prefix is used
    // by a single stock-in, as "VIP" is in the fixture and "N" and "X" are in their tests.
    long long stockInOf(const char* prefix) {
        return scalar(std::string("SELECT FAH01 FROM FAH1 WHERE FAH07 = '") + prefix + "'").asInt();
    }
};

TEST_F(CardDialogs, StockInOfARangeLinksStartQuantityAndEndAndBooksThePreCharge) {
    Strings shown;
    std::string refused;
    drive("Tfrm_KSMem_CreateCards",
          {On<Dialog>([&](Dialog& d) {
               EXPECT_EQ(d.caption(), "建卡入库");
               ks::ui::PropertyGrid& g = d.StockGrid();
               for (const ks::ui::EditorRow* r : g.shownEditorRows())
                   if (r->visible()) shown.push_back(r->caption());
               // The validity date defaults to the far date used by the fixture's stock-ins; only
               // the date part is compared, since the display may carry a time.
               EXPECT_EQ(g.row("row_Valid").displayText().substr(0, 10), "9999-12-31");
               EXPECT_TRUE(g.row("row_Continuous").isChecked());
               // Quantity: the end follows the start, or the start the end.
               ASSERT_TRUE(g.row("row_Start").enterText("100"));
               ASSERT_TRUE(g.row("row_Quantity").enterText("5"));
               // With start 100 and quantity 5, the end is 100 + 5 - 1 = 104.
               EXPECT_EQ(g.row("row_End").text(), "104");
               // 1000 is the upper bound. A refused entry returns false and leaves its reason in
               // lastError, which is checked after the dialog closes.
               EXPECT_FALSE(g.row("row_Quantity").enterText("1001"));
               refused = g.row("row_Quantity").lastError();
               // Zero is below the minimum of one, so it is refused the same way.
               EXPECT_FALSE(g.row("row_Quantity").enterText("0"));
               // Both start and quantity are cleared so that the next quantity entry has only the
               // end, still 104, to work from.
               g.row("row_Start").setValue(ks::Value());
               g.row("row_Quantity").setValue(ks::Value());
               ASSERT_TRUE(g.row("row_Quantity").enterText("5"));
               // The start is derived back from the end: 104 - 5 + 1 = 100.
               EXPECT_EQ(g.row("row_Start").text(), "100");
               ASSERT_TRUE(g.row("row_CardType").enterText("储值卡"));
               ASSERT_TRUE(g.row("row_Prefix").enterText("N"));
               // The length is the width of the whole card number, prefix included, so "N" with
               // length 6 leaves five digits for the sequence.
               ASSERT_TRUE(g.row("row_Length").enterText("6"));
               ASSERT_TRUE(g.row("row_Charge").enterText("10"));
               ASSERT_TRUE(g.row("row_Gift").enterText("2.5"));
           }),
           click("btnOK")});
    // The OK step runs while Execute is modal; by the time Execute returns, the save has finished,
    // so the database checks below see its result.
    EXPECT_EQ(Dialog::Execute(0, 0), ks::ui::mrOk);
    EXPECT_EQ(refused, "数量最大1000条，最小1条");
    // Only rows visible after the dialog opened are listed, in grid order; hidden rows such as the
    // card-ID-only fields do not appear.
    EXPECT_EQ(shown, (Strings{"建卡类型", "有效期", "默认密码", "前缀", "长度", "卡ID和卡号相同", "连续号码", "起始段",
                              "数量(最大1000)", "终止段", "充值金额", "赠送金额", "入库人", "入库日期", "说明"}));
    EXPECT_EQ(messages(), (Strings{"批量建卡成功."}));
    const long long record = stockInOf("N");
    // With five digits, 100..104 become N00100..N00104, listed in creation order by VCB01.
    EXPECT_EQ(cardNumbers("FAH01 = " + std::to_string(record)), "N00100 N00101 N00102 N00103 N00104");
    // Cards that carry their own identity were sent one per number.
    EXPECT_EQ(rows("SELECT VCB02 FROM VCB1 WHERE VCB04 = 'N00100'")[0][0].asString(), "100");
    // Every card of the record has its own account booked with the charge of 10 and the gift of
    // 2.5, so the count must equal the quantity, 5.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VCB1 c JOIN VBU1 a ON a.VBU01 = c.VBU01 WHERE c.FAH01 = " +
                     std::to_string(record) + " AND a.VBU14 = 10 AND a.VBU15 = 2.5")
                  .asInt(),
              5);
    // The statement log is searched by procedure name, and exactly one call is expected for the
    // whole range. The flag text is matched with its exact spacing.
    const Strings saves = statements("Customer_FAH1_Create");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_NE(saves[0].find("@Debug_State =0"), std::string::npos) << saves[0];
}

// Refused checks leave the dialog open, so three OK clicks happen in one dialog session before
// Cancel closes it.
TEST_F(CardDialogs, StockInChecksKeepTheDialogOpenAndAnOverlapIsRefusedWhole) {
    const long long before = scalar("SELECT COUNT(*) FROM VCB1").asInt();
    drive("Tfrm_KSMem_CreateCards",
          {click("btnOK"),
           On<Dialog>([&](Dialog& d) {
               ks::ui::PropertyGrid& g = d.StockGrid();
               ASSERT_TRUE(g.row("row_CardType").enterText("会员卡"));
               d.find<ks::ui::Button>("btnOK").click();  // no start
           }),
           On<Dialog>([&](Dialog& d) {
               ks::ui::PropertyGrid& g = d.StockGrid();
               ASSERT_TRUE(g.row("row_Prefix").enterText("VIP"));
               ASSERT_TRUE(g.row("row_Length").enterText("8"));
               // With the same-ID option on, start 3 and quantity 3 ask for VIP00003..VIP00005.
               // The first of these was taken in by the fixture's stock-in 1.
               ASSERT_TRUE(g.row("row_SameId").setChecked(true));
               ASSERT_TRUE(g.row("row_Start").enterText("3"));
               ASSERT_TRUE(g.row("row_Quantity").enterText("3"));
               d.find<ks::ui::Button>("btnOK").click();  // VIP00003 is in stock
           }),
           click("btnCancel")});
    EXPECT_EQ(Dialog::Execute(0, 0), ks::ui::mrCancel);
    EXPECT_EQ(messages(), (Strings{"请选择建卡类型.", "起始段不能为空。",
                                   "与已有的卡重叠，没有入库：卡ID[VIP00003]已经存在（入库单1）。"}));
    // The count is unchanged: VIP00004 and VIP00005 were not created either, because the overlap
    // rejects the whole range and not just the card that clashes.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VCB1").asInt(), before);
}

TEST_F(CardDialogs, TypedCardsAreListedOnceAndTakenInWithoutTheRange) {
    std::string duplicate;
    drive("Tfrm_KSMem_CreateCards",
          {On<Dialog>([&](Dialog& d) {
               ks::ui::PropertyGrid& g = d.StockGrid();
               ASSERT_TRUE(g.row("row_CardType").enterText("会员卡"));
               // Turning off continuous numbering hides the range rows. The dialog widens to 700
               // to show the card grid.
               ASSERT_TRUE(g.row("row_Continuous").setChecked(false));
               EXPECT_FALSE(g.row("row_Start").visible());
               EXPECT_EQ(d.clientWidth(), 700);
               ks::MemTable& cards = d.Cards();
               // Entering the empty list starts its first row; entering it
               // again with rows in it starts none.
               ASSERT_TRUE(d.CardGrid().setFocus());
               EXPECT_EQ(cards.state(), ks::TableState::Insert);
               cards.fieldByName("VCB02").setValue(ks::Value("T-1"));
               cards.post();
               // Focus leaves the grid and comes back, so the second entry runs with one row
               // already present.
               d.StockGrid().setFocus();
               ASSERT_TRUE(d.CardGrid().setFocus());
               EXPECT_EQ(cards.state(), ks::TableState::Browse);
               EXPECT_EQ(cards.recordCount(), 1);
               cards.append();
               cards.fieldByName("VCB02").setValue(ks::Value("T-2"));
               cards.post();
               cards.append();
               cards.fieldByName("VCB02").setValue(ks::Value("T-1"));
               // Posting a card ID that is already in the list throws. The test keeps the message
               // and cancels the row so that the dialog can still be confirmed.
               try {
                   cards.post();
               } catch (const std::exception& e) {
                   duplicate = e.what();
                   cards.cancel();
               }
               // A row started and left blank is no card at 确定.
               cards.append();
           }),
           click("btnOK")});
    EXPECT_EQ(Dialog::Execute(0, 0), ks::ui::mrOk);
    EXPECT_EQ(duplicate, "卡ID[T-1]已经存在.");
    // Only two T- cards exist: the rejected duplicate and the blank appended row were both
    // dropped.
    EXPECT_EQ(rows("SELECT VCB02 || '=' || VCB04 || ':' || VCB12 FROM VCB1 WHERE VCB02 LIKE 'T-%' ORDER BY VCB01")
                  .size(),
              2u);
    // The typed IDs are also used as the card numbers, stored in list order.
    EXPECT_EQ(cardNumbers("VCB02 LIKE 'T-%'"), "T-1 T-2");
    // The typed list is saved with flag 1, whereas the range in the first test is saved with 0.
    EXPECT_NE(statements("Customer_FAH1_Create")[0].find("@Debug_State =1"), std::string::npos);
}

TEST_F(CardDialogs, ConsumptionCardsTakeTheirPackageItemsPickedFromTheChargeItems) {
    std::string packageTabs;
    drive("Tfrm_KSMem_CreateCards",
          {On<Dialog>([&](Dialog& d) {
               ks::ui::PropertyGrid& g = d.StockGrid();
               ASSERT_TRUE(g.row("row_CardType").enterText("消费卡"));
               // The streamed text is only a failure note for the assertion.
               EXPECT_EQ(d.clientWidth(), 700) << "the package grid beside the rows";
               ASSERT_TRUE(g.row("row_Prefix").enterText("X"));
               ASSERT_TRUE(g.row("row_Length").enterText("4"));
               ASSERT_TRUE(g.row("row_Start").enterText("1"));
               ASSERT_TRUE(g.row("row_Quantity").enterText("2"));
               ks::MemTable& items = d.Packages();
               ASSERT_TRUE(d.PackageGrid().setFocus());
               EXPECT_EQ(items.state(), ks::TableState::Insert) << "entering the empty list starts a row";
               items.fieldByName("BBY05").setValue(ks::Value("挂号"));
               // Queues the row that the simulated picker returns, and PickPackageItem takes it
               // using the text already typed into BBY05.
               picks.push_back({"BBY01", ks::Value(2)});
               d.PickPackageItem();
               // The picked item's amount is 50 before the quantity is set.
               EXPECT_EQ(items.fieldValue("AMoney").asCurrency(), ks::Currency::parse("50"));
               items.fieldByName("Quantity").setValue(ks::Value(3));
               items.post();
               // After a quantity of 3 is posted, the amount is 3 × 50 = 150.
               EXPECT_EQ(items.fieldValue("AMoney").asCurrency(), ks::Currency::parse("150"));
           }),
           click("btnOK")});
    EXPECT_EQ(Dialog::Execute(0, 0), ks::ui::mrOk);
    ASSERT_EQ(pickSearches.size(), 1u);
    EXPECT_EQ(pickSearches[0], "挂号");
    // The search text reaches the query as one parameter, quoted and wrapped in % for a substring
    // match.
    EXPECT_EQ(pickParams[0], (std::vector<ks::Value>{ks::Value("'%挂号%'")}));
    const long long record = stockInOf("X");
    // Column 2 is FAI06, which stores the posted amount of the package row.
    EXPECT_EQ(rows("SELECT BBY01, FAI04, FAI06 FROM FAI1 WHERE FAH01 = " + std::to_string(record))[0][2].asCurrency(),
              ks::Currency::parse("150"));
    // Length 4 with prefix "X" leaves three digits: X001 and X002.
    EXPECT_EQ(cardNumbers("FAH01 = " + std::to_string(record)), "X001 X002");
}

TEST_F(CardDialogs, OneCardIsReadWrittenAndReadBackAndAFailedWriteIsMarkedAndRetried) {
    // Puts one card on the simulated writer's stack. pressButton on row_CardId reads from this
    // stack.
    ks::host::placeCards(hostDb(), "VBU_Card", {"CHIP-9"});
    auto writeOne = [&](const char* number) {
        drive("Tfrm_KSMem_CreateCards", {On<Dialog>([&](Dialog& d) {
                                             EXPECT_EQ(d.caption(), "制卡");
                                             ks::ui::PropertyGrid& g = d.BuildGrid();
                                             ASSERT_TRUE(g.row("row_CardId").pressButton());
                                             ASSERT_TRUE(g.row("row_CardNo").enterText(number));
                                             d.find<ks::ui::Button>("btnOK").click();
                                         })});
        // Each call opens a new build dialog and reads the card anew.
        return Dialog::Execute(1, 0);
    };
    EXPECT_EQ(writeOne("K-9"), ks::ui::mrOk);
    EXPECT_EQ(messages(), (Strings{"制卡成功."}));
    // VCB12 = 1 marks the record as written.
    EXPECT_EQ(rows("SELECT VCB04, VCB12, FAH01 FROM VCB1 WHERE VCB02 = 'CHIP-9'")[0][1].asInt(), 1);
    // The written card lies on the writer again: the next read takes it.
    EXPECT_EQ(ks::host::cardStack(hostDb(), "VBU_Card"), (Strings{"CHIP-9"}));

    // Makes the next single write fail with the given reason.
    ks::host::failNextWrites(hostDb(), "VBU_Card", 1, "卡片没有放好");
    EXPECT_EQ(writeOne("K-9A"), ks::ui::mrOk);
    EXPECT_EQ(messages().back(), "制卡失败，写卡错误.");
    auto record = rows("SELECT VCB04, VCB12, VCB22 FROM VCB1 WHERE VCB02 = 'CHIP-9'");
    // The failed write is recorded on the card's record: VCB12 drops back to 0 and VCB22 holds the
    // failure note.
    EXPECT_EQ(record[0][1].asInt(), 0);
    EXPECT_EQ(record[0][2].asString(), "制卡失败");

    // The card is placed on the stack again before the retry.
    ks::host::placeCards(hostDb(), "VBU_Card", {"CHIP-9"});
    EXPECT_EQ(writeOne("K-9A"), ks::ui::mrOk);
    record = rows("SELECT VCB04, VCB12, VCB22 FROM VCB1 WHERE VCB02 = 'CHIP-9'");
    // Retrying with the same chip ID updates its record instead of inserting a second one. The new
    // number is kept, the record is marked written again, and the failure note is cleared.
    ASSERT_EQ(record.size(), 1u) << "the same record, updated";
    EXPECT_EQ(record[0][0].asString(), "K-9A");
    EXPECT_EQ(record[0][1].asInt(), 1);
    EXPECT_TRUE(record[0][2].isNull());
}

TEST_F(CardDialogs, BatchWritingWritesTheWaitingCardsAndMarksAFailedOneRed) {
    // Marking VIP00002 as written leaves VIP00001 and VIP00003 as the only waiting cards of
    // stock-in 1.
    exec("UPDATE VCB1 SET VCB12 = 1 WHERE VCB04 = 'VIP00002'");
    ks::host::failNextWrites(hostDb(), "VBU_Card", 1, "写卡器忙");
    Strings progress, errors;
    drive("Tfrm_KSMem_CreateCards",
          {On<Dialog>([&](Dialog& d) {
               EXPECT_EQ(d.caption(), "批量写卡");
               EXPECT_EQ(d.find<ks::ui::Button>("btnOK").caption(), "制卡(F12)");
               ASSERT_EQ(d.Cards().recordCount(), 2) << "only the cards not yet written";
               EXPECT_FALSE(d.AutoTimer().enabled());
               // Without the automatic writer running, the timer stays off, so ten virtual seconds
               // change nothing.
               backend.advanceMs(10000);  // nothing is written by itself
               EXPECT_EQ(d.Cards().fieldValue("VCB12").asInt(), Dialog::kWaiting);
               EXPECT_EQ(d.CardInfo().row("rowCard_VCB04").displayText(), "VIP00001");
               EXPECT_TRUE(d.CardInfo().row("rowCard_VCB04").readOnly());
               // In the card panel the number is fixed, but the validity date can be edited before
               // the write.
               EXPECT_FALSE(d.CardInfo().row("rowCard_VCB17").readOnly());
               d.find<ks::ui::Button>("btnOK").click();  // fails: stays on the card, red
               progress.push_back(d.Cards().fieldValue("VCB12").asString());
               EXPECT_EQ(d.BatchGrid().rowStyle(0).textColor, ks::ui::color::Red);
               EXPECT_FALSE(d.find<ks::ui::Button>("btnOK").enabled()) << "off for a failed row";
               d.Cards().next();
               ASSERT_TRUE(d.CardInfo().row("rowCard_VCB17").enterText("2030-12-31"));
               d.find<ks::ui::Button>("btnOK").click();
               // Writing the last waiting card moves past the end of the list, so the test sees
               // eof instead of a card number.
               progress.push_back(d.Cards().eof() ? "eof" : d.Cards().fieldValue("VCB04").asString());
               EXPECT_FALSE(d.Overlay().visible());
               // Finding a card that is listed raises no box; only the unknown number "NONE" does.
               d.find<ks::ui::Edit>("edtFind").setText("VIP00001");
               d.find<ks::ui::Button>("btnFind").click();
               d.find<ks::ui::Edit>("edtFind").setText("NONE");
               d.find<ks::ui::Button>("btnFind").click();
           }),
           click("btnCancel")});
    EXPECT_EQ(Dialog::Execute(2, stockInOf("VIP")), ks::ui::mrCancel);
    // Error boxes are read after the dialog closes. The writer's failure reason is appended to the
    // failure text.
    for (const ShownBox& b : boxes) errors.push_back(b.text);
    EXPECT_EQ(progress, (Strings{"2", "eof"}));
    EXPECT_EQ(errors, (Strings{"制卡失败，写卡错误.写卡器忙", "没有找到卡号为\"NONE\"的记录。"}));
    EXPECT_EQ(rows("SELECT VCB12 FROM VCB1 WHERE VCB04 = 'VIP00001'")[0][0].asInt(), 0);
    EXPECT_EQ(rows("SELECT VCB12 FROM VCB1 WHERE VCB04 = 'VIP00003'")[0][0].asInt(), 1);
    // The validity date edited in the panel is saved along with the write.
    EXPECT_EQ(rows("SELECT VCB17 FROM VCB1 WHERE VCB04 = 'VIP00003'")[0][0].asString().substr(0, 10), "2030-12-31");
}

TEST_F(CardDialogs, TheAutomaticWriterWaitsLongerAfterAFailureAndStopsOnCommand) {
    ks::host::failNextWrites(hostDb(), "VBU_Card", 1, "卡片没有放好");
    Strings seen;
    drive("Tfrm_KSMem_CreateCards",
          {On<Dialog>([&](Dialog& d) {
               d.find<ks::ui::Button>("btnAuto").click();  // first write at once: fails
               EXPECT_TRUE(d.AutoRunning());
               EXPECT_EQ(d.find<ks::ui::Button>("btnAuto").caption(), "停止");
               EXPECT_FALSE(d.find<ks::ui::Button>("btnOK").enabled());
               seen.push_back(d.OverlayText().caption());
               // After a failure, the timer switches to the longer interval.
               EXPECT_EQ(d.AutoTimer().interval(), Dialog::kAfterFailureMs);
               // One millisecond short of the wait the card is still marked failed; the next
               // millisecond retries the same card, and the retry succeeds.
               backend.advanceMs(2999);
               EXPECT_EQ(d.Cards().fieldValue("VCB12").asInt(), Dialog::kFailed);
               backend.advanceMs(1);  // the same card again: written
               EXPECT_EQ(d.AutoTimer().interval(), Dialog::kAfterSuccessMs);
               // With the shorter interval, each 500 ms writes the next card: VIP00002, then
               // VIP00003. The third step finds the end of the list and shows the end message.
               backend.advanceMs(500);
               backend.advanceMs(500);
               backend.advanceMs(500);  // the end of the list
               seen.push_back(d.OverlayText().caption());
               d.find<ks::ui::Button>("btnAuto").click();
               EXPECT_FALSE(d.AutoRunning());
               EXPECT_FALSE(d.Overlay().visible());
               EXPECT_EQ(d.find<ks::ui::Button>("btnAuto").caption(), "自动制卡");
           }),
           click("btnCancel")});
    EXPECT_EQ(Dialog::Execute(2, stockInOf("VIP")), ks::ui::mrCancel);
    EXPECT_EQ(seen, (Strings{"制卡失败，写卡错误.卡片没有放好", "已经到了卡列表末尾."}));
    // All three cards of stock-in 1 end up written, including the one whose first attempt failed.
    EXPECT_EQ(cardNumbers("FAH01 = " + std::to_string(stockInOf("VIP")) + " AND VCB12 = 1"),
              "VIP00001 VIP00002 VIP00003");
}

TEST_F(CardDialogs, ACardTextWithControlCharactersIsNotTaken) {
    // \x01 is a control character inside the read card ID.
    ks::host::placeCards(hostDb(), "VBU_Card", {"BAD\x01ID"});
    std::string taken = "?";
    drive("Tfrm_KSMem_CreateCards", {On<Dialog>([&](Dialog& d) {
                                         ASSERT_TRUE(d.BuildGrid().row("row_CardId").pressButton());
                                         taken = d.BuildGrid().row("row_CardId").displayText();
                                     }),
                                     click("btnCancel")});
    EXPECT_EQ(Dialog::Execute(1, 0), ks::ui::mrCancel);
    // The rejected read leaves the card-ID field empty, and a single box asks for the card to be
    // swiped again.
    EXPECT_EQ(taken, "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "读到的卡ID含有控制字符，请重新刷卡。");
}

TEST_F(CardDialogs, StoppingDuringTheWaitAfterAFailureLeavesTheRowFailed) {
    ks::host::failNextWrites(hostDb(), "VBU_Card", 1, "卡片没有放好");
    long long after = -1;
    drive("Tfrm_KSMem_CreateCards", {On<Dialog>([&](Dialog& d) {
                                         d.find<ks::ui::Button>("btnAuto").click();
                                         // One second into the failure wait, the automatic writer
                                         // is stopped.
                                         backend.advanceMs(1000);
                                         d.find<ks::ui::Button>("btnAuto").click();
                                         EXPECT_FALSE(d.AutoTimer().enabled());
                                         // Five more seconds pass with the timer off, so no retry
                                         // happens.
                                         backend.advanceMs(5000);
                                         after = d.Cards().fieldValue("VCB12").asInt();
                                     }),
                                     click("btnCancel")});
    EXPECT_EQ(Dialog::Execute(2, stockInOf("VIP")), ks::ui::mrCancel);
    EXPECT_EQ(after, Dialog::kFailed);
    // No card anywhere is marked written, because the only attempt failed.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VCB1 WHERE VCB12 = 1").asInt(), 0);
}

TEST_F(CardDialogs, AnUnsetCardIdKindStopsTheDialog) {
    setKind("");
    drive("Tfrm_KSMem_CreateCards", {click("btnCancel")});
    // The result is not checked; only the box shown when the dialog refuses to open is.
    Dialog::Execute(0, 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "请在系统设置中，设置《初始化卡ID》参数。");
}

TEST(BatchCardNumbers, PrefixAndZeroPaddedSequenceCutToTheWidth) {
    // The width covers prefix plus digits, and an overlong sequence keeps its rightmost digits:
    // "A" with 3 leaves two digits, so 1234 becomes "34". With width 1, "K" leaves no room for
    // digits and yields "K" alone. An empty prefix gives four zero-padded digits.
    const std::vector<std::tuple<std::string, int, long long, std::string>> cases = {
        {"VIP", 8, 15, "VIP00015"}, {"VIP", 8, 16, "VIP00016"}, {"A", 3, 1234, "A34"}, {"", 4, 7, "0007"},
        {"K", 1, 5, "K"}};
    for (const auto& [prefix, length, seq, number] : cases)
        EXPECT_EQ(ksc::BatchCardNumber(prefix, length, seq), number) << prefix << length << " " << seq;
}

TEST_F(CardDialogs, BatchCreationReadsTheCardsNumbersThemAndStaysOpenAfterAFailedSave) {
    // Three cards lie on the stack. The last one, LOOSE-1, was already created in the fixture
    // without a stock-in.
    ks::host::placeCards(hostDb(), "VBU_Card", {"R-15", "R-16", "LOOSE-1"});
    Strings numbers;
    std::vector<std::string> rowErrors;
    drive("Tfrm_Batch_CreateCards",
          {On<Batch>([&](Batch& b) {
               ks::ui::PropertyGrid& g = b.Rows();
               EXPECT_EQ(b.caption(), "批量制卡");
               EXPECT_TRUE(b.OkButton().enabled());
               b.find<ks::ui::Button>("btnRead").click();  // no prefix
               ASSERT_TRUE(g.row("row_Prefix").enterText("VIP"));
               ASSERT_TRUE(g.row("row_Length").enterText("8"));
               ASSERT_TRUE(g.row("row_Start").enterText("10"));
               // A start above the end is refused on reading, before anything is read.
               ASSERT_TRUE(g.row("row_End").enterText("9"));
               b.find<ks::ui::Button>("btnRead").click();  // start above end
               ASSERT_TRUE(g.row("row_Start").enterText("15"));
               ASSERT_TRUE(g.row("row_End").enterText("19"));
               // Numbering begins at the start: the three cards get 15, 16 and 17. Reading stops
               // when the stack is empty, before the end value of 19 is reached.
               b.find<ks::ui::Button>("btnRead").click();  // three cards, then none
               for (b.Cards().first(); !b.Cards().eof(); b.Cards().next())
                   numbers.push_back(b.Cards().fieldValue("VCB04").asString());
               // Saving is refused because LOOSE-1 exists; the message reports its stock-in as 0.
               b.OkButton().click();  // LOOSE-1 is in stock already: refused, stays open
               // Removing the last read row, LOOSE-1, lets the final OK save the other two.
               b.Cards().last();
               b.Cards().deleteRecord();
           }),
           click("btnOK")});
    EXPECT_EQ(Batch::Execute(), ks::ui::mrOk);
    EXPECT_EQ(numbers, (Strings{"VIP00015", "VIP00016", "VIP00017"}));
    Strings texts;
    for (const ShownBox& b : boxes) texts.push_back(b.text);
    EXPECT_EQ(texts, (Strings{"请输入卡号前缀。", "起始号码不能大于终止号码。",
                              "与已有的卡重叠，没有入库：卡ID[LOOSE-1]已经存在（入库单0）。", "保存成功。"}));
    // R-15 and R-16 keep the numbers they were given when read.
    EXPECT_EQ(cardNumbers("VCB02 LIKE 'R-%'"), "VIP00015 VIP00016");
    // A successful save also leaves BatchCreateCards.xml in the test's directory.
    EXPECT_TRUE(std::filesystem::exists(dir / "BatchCreateCards.xml"));
}

}  // namespace
}  // namespace cards_test
