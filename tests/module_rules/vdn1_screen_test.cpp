// Discount cards (command 6): the list Tfrm_VDN1 and the issuing editor
// Tfrm_VDN1_Update, driven as a person uses them, and the rows they leave.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "module/rules/vdn1_list.h"
#include "module/rules/vdn1_editor.h"
#include "support/screen_fixture.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace rules_test {
using namespace ks::test;
namespace {

using Strings = std::vector<std::string>;
using Editor = ksc::Tfrm_VDN1_Update;

// Seeds three patients, a member record 601 of patient 501 with chip card 701 tied to it, chip
// card 702 with no member record, and one discount card 901 of patient 502 with VDN10 1, which the
// list shows as 有效; the helpers open the list, run 查询 and build the steps that drive() plays on
// the editor.
class Vdn1Screens : public ks::test::ScreenFixture {
protected:
    void SetUp() override {
        ks::test::ScreenFixture::SetUp();
        exec("INSERT INTO VAA1 (VAA01, VAA05, ABBRP) VALUES (501, '张三', 'ZS'), (502, '张丽', 'ZL'), (503, '王五', 'WW')");
        // Card 701 carries VBU01 601 and 601 belongs to patient 501, so reading NO701 later yields
        // the recipient 张三/501.
        exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08) VALUES (601, 501, '202400000601', 1)");
        exec("INSERT INTO VCB1 (VCB01, VBU01, VCB02, VCB04, VCB12) VALUES (701, 601, 'CHIP-701', 'NO701', 1)");
        // With no VBU01 this card names no patient, so reading NO702 leaves the recipient empty.
        exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12) VALUES (702, 'CHIP-702', 'NO702', 0)");
        // Card 901 is the only row in VDN1 at the start, so cardCount() stays 1 whenever a save is
        // refused.
        exec("INSERT INTO VDN1 (VDN01, VAA01, SAA04, ABC02, VDN05, VDN06, VDN09, VDN10, BCE03) VALUES"
             " (901, 502, '银卡会员', '会员', '老李', '2025-12-31', '2024-05-01 10:00:00', 1, '系统管理员')");
    }
    // EXPECT_EQ only records a failure, so the throw is what ends a test if the list did not open,
    // instead of returning a null reference.
    ksc::Tfrm_VDN1& openList() {
        EXPECT_EQ(execute(6), 1) << lastError();
        auto* screen = dynamic_cast<ksc::Tfrm_VDN1*>(openScreen("Tfrm_VDN1"));
        if (!screen) throw std::runtime_error("Tfrm_VDN1 did not open: " + lastError());
        return *screen;
    }
    // 查询 with every condition of the host's query dialog left empty.
    void query(ksc::Tfrm_VDN1& screen) {
        // The query dialog asks three host input boxes, as queryInputs 3 in the screen table says;
        // each answer is OK with an empty text, so no condition narrows the list.
        for (int i = 0; i < 3; ++i) ui->inputAnswers.push_back({true, ""});
        userEvent([&] { screen.find<ks::ui::BarItem>("btnQuery").click(); });
    }
    // Wraps a body as a Step that runs on the shown form as the VDN1 editor.
    static Step on(std::function<void(Editor&)> f) { return On<Editor>(std::move(f)); }
    // A Step that clicks a named button on whatever form is shown; the tests end each editor
    // session with it.
    static Step click(const char* button) {
        return [button](ks::ui::Form& f) { f.find<ks::ui::Button>(button).click(); };
    }
    // Counts voided rows too, since deleting only sets VDN10 to 2.
    long long cardCount() { return scalar("SELECT COUNT(*) FROM VDN1").asInt(); }
};

TEST_F(Vdn1Screens, ListIsEmptyUntilQueriedAndShowsTheCards) {
    ksc::Tfrm_VDN1& screen = openList();
    EXPECT_EQ(screen.caption(), "会员折扣卡");
    EXPECT_EQ(screen.Tools().visibleCaptions(), (Strings{"发放", "编辑", "删除", "-", "查询", "-", "关闭"}));
    ks::ui::DataGrid& grid = screen.Grid();
    Strings captions;
    for (const ks::ui::GridColumn* c : grid.visibleColumns()) {
        captions.push_back(c->caption());
        EXPECT_EQ(c->headerAlignment(), ks::ui::TextAlign::Center) << c->caption();
    }
    EXPECT_EQ(captions, (Strings{"状态", "姓名", "类型", "费别", "业务员", "发放日期", "有效日期", "操作员"}));
    EXPECT_TRUE(grid.readOnly());
    EXPECT_FALSE(grid.allowFiltering());
    // Opening the list runs no query, so the grid starts with no rows.
    EXPECT_EQ(grid.recordCount(), 0);

    // No input answers are queued, so the query dialog is cancelled and the grid stays empty.
    userEvent([&] { screen.find<ks::ui::BarItem>("btnQuery").click(); });  // the dialog is cancelled
    EXPECT_EQ(grid.recordCount(), 0);
    query(screen);
    ASSERT_EQ(grid.recordCount(), 1);
    Strings shown;
    // col_NVDN10 shows the state as text: 901 has VDN10 1 and shows 有效.
    for (const char* c : {"col_NVDN10", "col_VAA05", "col_SAA04", "col_ABC02", "col_VDN05", "col_BCE03"})
        shown.push_back(grid.displayText(0, grid.column(c)));
    EXPECT_EQ(shown, (Strings{"有效", "张丽", "银卡会员", "会员", "老李", "系统管理员"}));
}

TEST_F(Vdn1Screens, RightsDecideTheScreenAndItsActions) {
    // Registering Act_Edit and Act_Delete makes them checked rights; the clerk holds only 6 and
    // Act_Add, so 编辑 and 删除 drop out of the bar.
    exec("INSERT OR IGNORE INTO KsPrivilege (Module, Name) VALUES ('KS.Customer', 'Act_Edit'), ('KS.Customer', 'Act_Delete')");
    signInAs("clerk", "李四", {"6", "Act_Add"});
    ksc::Tfrm_VDN1& screen = openList();
    EXPECT_EQ(screen.Tools().visibleCaptions(), (Strings{"发放", "-", "查询", "-", "关闭"}));
    signInAs("guest", "王五", {});
    // Without right 6 the command answers 3 and leaves a message naming the screen's caption.
    EXPECT_EQ(execute(6), 3);
    EXPECT_EQ(lastError(), "[王五]:没有权限操作[会员折扣卡].");
}

TEST_F(Vdn1Screens, IssuingACardWithThePickersStoresItAndLeavesTheListAlone) {
    ksc::Tfrm_VDN1& screen = openList();
    query(screen);
    Strings rowCaptions;
    std::vector<ks::ui::HeaderStyle> styles;
    std::string shownDate, focusedAtStart, focusedAfterType;
    std::vector<bool> patientButton;
    // drive() only registers the steps; they run when btnAdd opens the editor, so the values are
    // collected here and checked afterwards.
    drive("Tfrm_VDN1_Update",
          {on([&](Editor& e) {
               EXPECT_EQ(e.caption(), "折扣卡领用");
               ks::ui::PropertyGrid& g = e.Grid();
               for (const ks::ui::EditorRow* r : g.shownEditorRows()) {
                   rowCaptions.push_back(r->caption());
                   styles.push_back(r->headerStyle());
               }
               shownDate = g.row("col_VDN06").displayText();
               focusedAtStart = g.focusedRow() ? g.focusedRow()->name() : "";
               // The patient row's picker button is read before and after typing; it is disabled
               // until there is a text.
               patientButton.push_back(g.row("col_VAA05").editor().buttons.at(0).enabled);
               ASSERT_TRUE(g.row("col_VAA05").enterText("张"));
               patientButton.push_back(g.row("col_VAA05").editor().buttons.at(0).enabled);
               // Queues the row the next pick dialog returns: patient 501, although 张三 and 张丽 both
               // match 张.
               picks.push_back({"VAA01", ks::Value(501)});
               ASSERT_TRUE(g.row("col_VAA05").pressButton());
               // The spaces around 会员 are trimmed: pickSearches records 会员 as the search text.
               ASSERT_TRUE(g.row("col_SAA04").enterText(" 会员 "));
               picks.push_back({"SAA04", ks::Value("金卡会员")});
               ASSERT_TRUE(g.row("col_SAA04").pressButton());
               // After the type is picked, focus skips to the salesman row col_VDN05.
               focusedAfterType = g.focusedRow() ? g.focusedRow()->name() : "";
               ASSERT_TRUE(g.row("col_VDN05").enterText("小王"));
           }),
           click("btnOK")});
    userEvent([&] { screen.find<ks::ui::BarItem>("btnAdd").click(); });

    // The editor was the last form shown and closed with mrOk, so the save went through.
    EXPECT_EQ(backend.shownForms().back().modalResult, ks::ui::mrOk);
    EXPECT_EQ(rowCaptions, (Strings{"领用人", "类型", "费别", "业务员", "有效日期"}));
    using H = ks::ui::HeaderStyle;
    EXPECT_EQ(styles, (std::vector<H>{H::MustInput, H::MustInput, H::MustInput, H::Normal, H::Normal}));
    // Left untouched, the validity date shows 9999-12-30 and is saved as such.
    EXPECT_EQ(shownDate, "9999-12-30");
    EXPECT_EQ(focusedAtStart, "col_VAA05");
    EXPECT_EQ(patientButton, (std::vector<bool>{false, true})) << "the patient picker waits for a text";
    EXPECT_EQ(pickSearches, (Strings{"张", "会员"}));
    EXPECT_EQ(focusedAfterType, "col_VDN05");
    EXPECT_TRUE(boxes.empty()) << "no success message";

    // Leaves out the seeded card 901, so exactly the new row is read.
    const auto saved = rows("SELECT VAA01, SAA04, ABC02, VDN05, strftime('%Y-%m-%d', VDN06), VDN10, BCE03 FROM VDN1"
                            " WHERE VDN01 <> 901");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (std::vector<ks::Value>{ks::Value(501), ks::Value("金卡会员"), ks::Value("会员"),
                                                ks::Value("小王"), ks::Value("9999-12-30"), ks::Value(1),
                                                ks::Value("系统管理员")}));
    // The list is not refreshed after issuing: it still has only card 901.
    EXPECT_EQ(screen.Grid().recordCount(), 1) << "the list waits for the next 查询";

    // Saving also writes VND1.xml into the fixture folder, with a VDN1/Ie row carrying RecordID
    // and the saved fields, and an OperInfo node.
    pugi::xml_document copy;
    ASSERT_TRUE(copy.load_file((dir / "VND1.xml").c_str()));
    const pugi::xml_node row = copy.select_node("/Root/VDN1/Ie").node();
    EXPECT_STREQ(row.attribute("RecordID").value(), "1");
    EXPECT_STREQ(row.attribute("VAA01").value(), "501");
    EXPECT_STREQ(row.attribute("SAA04").value(), "金卡会员");
    EXPECT_TRUE(copy.select_node("/Root/OperInfo"));
}

// The screen's checks run patient, then type, then fee class, so the first empty field picks the
// message and the focused row; all steps act on one editor that stays open, which is why the last
// step still sees 张三 and 金卡会员.
TEST_F(Vdn1Screens, ChecksInOrderAndARefusedSaveKeepTheEditorOpen) {
    struct Case {
        const char* name;
        const char* type;
        const char* feeClass;
        const char* message;
        const char* focused;
    } cases[] = {
        {"", "", "", "请选择领用人。", "col_VAA05"},
        {"张三", "", "", "请选择类型。", "col_SAA04"},
        {"张三", "金卡会员", "", "费别不能为空。", "col_ABC02"},
    };
    std::vector<Step> steps;
    Strings focused;
    std::vector<int> results;
    for (const Case& c : cases) {
        // c is copied into the step, since the step runs later inside Execute.
        steps.push_back(on([&, c](Editor& e) {
            ks::ui::PropertyGrid& g = e.Grid();
            g.row("col_VAA05").setValue(ks::Value(c.name));
            g.row("col_SAA04").setValue(ks::Value(c.type));
            g.row("col_ABC02").setValue(ks::Value(c.feeClass));
            e.find<ks::ui::Button>("btnOK").click();
            focused.push_back(g.focusedRow() ? g.focusedRow()->name() : "");
            results.push_back(e.modalResult());
        }));
    }
    // Typed by hand without a patient key: the procedure refuses and what was typed stays.
    std::string kept;
    steps.push_back(on([&](Editor& e) {
        ks::ui::PropertyGrid& g = e.Grid();
        // With 费别 filled every screen check passes, but 张三 was set as text and not picked, so
        // there is no patient key and the procedure answers 领用人不存在。.
        ASSERT_TRUE(g.row("col_ABC02").enterText("自费"));
        e.find<ks::ui::Button>("btnOK").click();
        results.push_back(e.modalResult());
        kept = g.row("col_VAA05").text() + "/" + g.row("col_SAA04").text() + "/" + g.row("col_ABC02").text();
    }));
    steps.push_back(click("btnCancel"));
    drive("Tfrm_VDN1_Update", steps);
    // Execute opens the editor and drive's steps run on it; btnCancel makes it answer mrCancel.
    EXPECT_EQ(Editor::Execute(0), ks::ui::mrCancel);

    // Three check messages from the cases plus the procedure's refusal.
    ASSERT_EQ(boxes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes[i].text, cases[i].message);
        EXPECT_EQ(boxes[i].caption, "提示");
        EXPECT_EQ(boxes[i].icon, ksc::TMsgIcon::Error);
        EXPECT_EQ(focused[i], cases[i].focused);
    }
    EXPECT_EQ(boxes[3].text, "领用人不存在。");
    EXPECT_EQ(boxes[3].icon, ksc::TMsgIcon::Error);
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0})) << "the editor stays open";
    EXPECT_EQ(kept, "张三/金卡会员/自费");
    EXPECT_EQ(cardCount(), 1);
}

// A name typed over a picked patient no longer names that patient: the card is
// not issued to the patient picked before.
TEST_F(Vdn1Screens, ANameTypedOverAPickIsNoPick) {
    // Typing 王五 over the picked 张三 drops the key 501, and even though patient 503 is named 王五, no
    // key is looked up from the text.
    drive("Tfrm_VDN1_Update", {on([&](Editor& e) {
                                   ks::ui::PropertyGrid& g = e.Grid();
                                   ASSERT_TRUE(g.row("col_VAA05").enterText("张"));
                                   picks.push_back({"VAA01", ks::Value(501)});
                                   ASSERT_TRUE(g.row("col_VAA05").pressButton());
                                   ASSERT_TRUE(g.row("col_VAA05").enterText("王五"));
                                   picks.push_back({"SAA04", ks::Value("金卡会员")});
                                   ASSERT_TRUE(g.row("col_SAA04").pressButton());
                                   e.find<ks::ui::Button>("btnOK").click();
                               }),
                               click("btnCancel")});
    EXPECT_EQ(Editor::Execute(0), ks::ui::mrCancel);
    ASSERT_EQ(boxes.size(), 1u) << boxes[0].text;
    EXPECT_EQ(boxes[0].text, "领用人不存在。");
    EXPECT_EQ(cardCount(), 1);
}

// Each case sets the reader's fault and queues one card; the recipient is taken only when the card
// belongs to a member record with a patient.
TEST_F(Vdn1Screens, ReadingAMemberCardTakesTheRecipientOnlyForAKnownPatient) {
    struct Case {
        const char* what;
        CardChoice card;
        const char* fault;
        std::string recipient;
    } cases[] = {
        {"a member card of a patient", {"NO701"}, "", "张三/501"},
        {"a card in stock, without a patient", {"NO702"}, "", "/"},
        {"no card", {"", true}, "", "/"},
        {"a broken reader", {"NO701"}, "读卡器未连接", "/"},
    };
    for (const Case& c : cases) {
        // The fault is rewritten in every pass, empty in the first three, so a fault never carries
        // into the next case.
        exec(std::string("UPDATE KsCardDevice SET Fault = '") + c.fault + "'");
        cards.push_back(c.card);
        std::string recipient, focused;
        drive("Tfrm_VDN1_Update", {on([&](Editor& e) {
                                       e.find<ks::ui::Button>("btnReadCard").click();
                                       recipient = e.Grid().row("col_VAA05").text() + "/" +
                                                   (e.Data().fieldValue("VAA01").isNull()
                                                        ? std::string()
                                                        : e.Data().fieldValue("VAA01").asString());
                                       // Focus moves on to the type row when a recipient was taken
                                       // and stays on the patient row otherwise.
                                       focused = e.Grid().focusedRow()->name();
                                   }),
                                   click("btnCancel")});
        EXPECT_EQ(Editor::Execute(0), ks::ui::mrCancel) << c.what;
        EXPECT_EQ(recipient, c.recipient) << c.what;
        EXPECT_EQ(focused, c.recipient == "/" ? "col_VAA05" : "col_SAA04") << c.what;
    }
    // A missing card, a stock card or a faulty reader all end without any message box.
    EXPECT_TRUE(boxes.empty()) << "reading shows nothing when it fails";
}

TEST_F(Vdn1Screens, EditingChangesTheCardAndDeletingVoidsIt) {
    ksc::Tfrm_VDN1& screen = openList();
    query(screen);
    ASSERT_EQ(screen.Grid().recordCount(), 1);

    std::string loaded;
    // btnEdit opens the editor on the focused row 901, loaded with its patient, type and date.
    drive("Tfrm_VDN1_Update", {on([&](Editor& e) {
                                   ks::ui::PropertyGrid& g = e.Grid();
                                   loaded = g.row("col_VAA05").text() + "/" + g.row("col_SAA04").text() + "/" +
                                            g.row("col_VDN06").displayText();
                                   ASSERT_TRUE(g.row("col_VDN05").enterText("小赵"));
                               }),
                               click("btnOK")});
    userEvent([&] { screen.find<ks::ui::BarItem>("btnEdit").click(); });
    EXPECT_EQ(loaded, "张丽/银卡会员/2025-12-31");
    EXPECT_EQ(scalar("SELECT VDN05 FROM VDN1 WHERE VDN01 = 901").asString(), "小赵");
    // Editing saves to VDN1 but leaves the list row as it was until the next 查询.
    EXPECT_EQ(screen.Grid().displayText(0, screen.Grid().column("col_VDN05")), "老李") << "not reloaded";

    // The first delete is answered No and changes nothing; the second is answered Yes.
    boxAnswers = {ks::ui::mrNo, ks::ui::mrYes};
    userEvent([&] { screen.find<ks::ui::BarItem>("btnDelete").click(); });
    EXPECT_EQ(scalar("SELECT VDN10 FROM VDN1 WHERE VDN01 = 901").asInt(), 1) << "answered No";
    userEvent([&] { screen.find<ks::ui::BarItem>("btnDelete").click(); });
    // Both boxes are the two confirmations; a successful void shows no message of its own.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "你确定要删除当前记录吗？");
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(scalar("SELECT VDN10 FROM VDN1 WHERE VDN01 = 901").asInt(), 2) << "voided, not removed";
    ASSERT_EQ(screen.Grid().recordCount(), 1);
    // Unlike an edit, a void updates the list row in place to 作废 without a new query.
    EXPECT_EQ(screen.Grid().displayText(0, screen.Grid().column("col_NVDN10")), "作废");

    // A card that vanished meanwhile: the procedure's refusal is reported and the row stays as it was.
    exec("INSERT INTO VDN1 (VDN01, VAA01, SAA04, ABC02, VDN06, VDN09, VDN10) VALUES"
         " (902, 503, '普通会员', '会员', '2026-01-01', '2024-04-01 08:00:00', 1)");
    query(screen);
    ASSERT_EQ(screen.Grid().recordCount(), 2);
    ASSERT_TRUE(screen.Grid().setFocusedRecord(1));
    ASSERT_EQ(screen.Grid().displayText(1, screen.Grid().column("col_VAA05")), "王五");
    // The row is removed behind the list's back, so the delete reaches a card that is gone.
    exec("DELETE FROM VDN1 WHERE VDN01 = 902");
    boxes.clear();
    boxAnswers = {ks::ui::mrYes};
    userEvent([&] { screen.find<ks::ui::BarItem>("btnDelete").click(); });
    // The confirmation comes first and the procedure's refusal second.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("折扣卡不存在，可能已被删除。"), std::string::npos) << boxes[1].text;
    // After the refusal the row keeps 有效.
    EXPECT_EQ(screen.Grid().displayText(1, screen.Grid().column("col_NVDN10")), "有效");
}

}  // namespace
}  // namespace rules_test
