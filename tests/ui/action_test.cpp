// Actions, shortcuts, and the bar items that show them.
#include <string>
#include <vector>

#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

// Parsing ignores case and surrounding spaces. The written form puts modifiers in the order Ctrl,
// Alt, Shift, so "Alt+Ctrl+Del" writes back as "Ctrl+Alt+Del". Empty text parses to no key and no
// shift and writes back empty.
TEST(ShortCutTest, ParsesAndWritesTheTextsScreensUse) {
    struct Case {
        const char* text;
        KeyCode key;
        ShiftState shift;
        const char* written;
    };
    const Case cases[] = {
        {"F2", key::F2, shift::None, "F2"},
        {"f12", key::F12, shift::None, "F12"},
        {"Ctrl+S", 'S', shift::Ctrl, "Ctrl+S"},
        {"ctrl+c", 'C', shift::Ctrl, "Ctrl+C"},
        {"Alt+Ctrl+Del", key::Delete, shift::Ctrl | shift::Alt, "Ctrl+Alt+Del"},
        {"Shift+F5", key::F5, shift::Shift, "Shift+F5"},
        {"Enter", key::Enter, shift::None, "Enter"},
        {"Esc", key::Escape, shift::None, "Esc"},
        {" 7 ", '7', shift::None, "7"},
        {"", key::None, shift::None, ""},
    };
    for (const Case& c : cases) {
        ShortCut sc = ShortCut::parse(c.text);
        EXPECT_EQ(sc.key, c.key) << c.text;
        EXPECT_EQ(sc.shift, c.shift) << c.text;
        EXPECT_EQ(sc.text(), c.written) << c.text;
    }
    // Each bad text must fail both ways: tryParse returns false, and parse throws an Error whose
    // message contains the text. A parse that returns is recorded as a failure.
    for (const char* bad : {"F13", "F0", "Ctrl+", "Ctrl+Ctrl+S", "Hyper+S", "SS", "+"}) {
        ShortCut sc;
        EXPECT_FALSE(ShortCut::tryParse(bad, sc)) << bad;
        try {
            ShortCut::parse(bad);
            ADD_FAILURE() << bad << " parsed";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

// Two actions are bound to F6 and F7. Only recharge has a handler, which appends "recharge" to ran
// so each test can check what actually ran.
class ActionTest : public UiTest {
protected:
    ActionTest() {
        list = form.create<ActionList>("ActionList1");
        recharge = list->add("Act_Recharge", "充值(F6", "F6");
        recharge->onExecute = [this](Action&) { ran.push_back("recharge"); };
        refund = list->add("Act_ExitRec", "退费(F7", "F7");
    }
    Form form{"frmMain"};
    ActionList* list;
    Action* recharge;
    Action* refund;
    std::vector<std::string> ran;
};

// execute reports true only when the handler ran. Disabling or hiding the action refuses it, and
// refund without a handler returns false with nothing recorded.
TEST_F(ActionTest, ExecuteRunsOnlyVisibleEnabledActionsWithAHandler) {
    EXPECT_TRUE(recharge->execute());
    recharge->setEnabled(false);
    EXPECT_FALSE(recharge->execute());
    recharge->setEnabled(true);
    recharge->setVisible(false);
    EXPECT_FALSE(recharge->execute());
    EXPECT_FALSE(refund->execute());  // no handler: nothing ran
    EXPECT_EQ(ran, (std::vector<std::string>{"recharge"}));
}

// The list handler sees every action before the action's own handler. Setting handled skips the
// action handler, yet execute still returns true: refund has no handler of its own, but the list
// handled it.
TEST_F(ActionTest, ListHandlerComesFirstAndMayHandleTheAction) {
    list->onExecute = [this](Action& a, bool& handled) {
        ran.push_back("list " + a.name());
        handled = a.name() == "Act_ExitRec";
    };
    EXPECT_TRUE(recharge->execute());
    EXPECT_TRUE(refund->execute());
    EXPECT_EQ(ran, (std::vector<std::string>{"list Act_Recharge", "recharge", "list Act_ExitRec"}));
}

// Keys reach actions only on a shown form. F8 has no action, so keyDown returns false. After the
// shortcut changes, F6 no longer runs recharge while Ctrl+R does.
TEST_F(ActionTest, ShortcutsRunThroughTheFormAndFindTheirAction) {
    form.show();
    EXPECT_EQ(list->findByShortCut(key::F7, shift::None), refund);
    EXPECT_TRUE(form.keyDown(key::F6));
    EXPECT_FALSE(form.keyDown(key::F8));
    recharge->setShortCut("Ctrl+R");
    EXPECT_FALSE(form.keyDown(key::F6));
    EXPECT_TRUE(form.keyDown('R', shift::Ctrl));
    EXPECT_EQ(ran, (std::vector<std::string>{"recharge", "recharge"}));
}

TEST_F(ActionTest, BarItemsShowTheirActionUnlessTheyHaveTheirOwnSettings) {
    auto* bar = form.create<ToolBar>("dxBarManager1Bar1");
    auto* popup = form.create<PopupMenu>("PopupMenu1");
    auto* btnRecharge = form.create<BarItem>("btnRecharge");
    btnRecharge->setAction(recharge);
    auto* btnRefund = form.create<BarItem>("btnRefund");
    btnRefund->setAction(refund);
    auto* btnClose = form.create<BarItem>("btnClose");
    btnClose->setCaption("关闭(F12");
    bar->addItem(*btnRecharge);
    bar->addItem(*btnRefund);
    // The true flag starts a group, so a "-" separator is shown before btnClose.
    bar->addItem(*btnClose, true);
    auto* popRecharge = form.create<BarItem>("popRecharge");
    popRecharge->setAction(recharge);
    popRecharge->setTag(1);
    // The item keeps its own hint while its shortcut text still comes from the bound action.
    popRecharge->setHint("Recharge");
    popup->addItem(*popRecharge);

    EXPECT_EQ(bar->visibleCaptions(), (std::vector<std::string>{"充值(F6", "退费(F7", "-", "关闭(F12"}));
    EXPECT_EQ(popRecharge->hint(), "Recharge");
    EXPECT_EQ(popRecharge->shortCut().text(), "F6");

    // Hiding an action hides its items everywhere; a separator with nothing
    // visible before it is not drawn.
    recharge->setVisible(false);
    refund->setVisible(false);
    // With both actions hidden, nothing visible precedes the separator, so only the close caption
    // remains.
    EXPECT_EQ(bar->visibleCaptions(), (std::vector<std::string>{"关闭(F12"}));
    EXPECT_TRUE(popup->visibleCaptions().empty());
    recharge->setVisible(true);
    // A caption change on the action reaches every bound item.
    recharge->setCaption("充值");
    EXPECT_EQ(btnRecharge->caption(), "充值");

    // A click tells the form first (screens read the item's tag there), then runs
    // the action; disabled items do nothing.
    std::vector<std::int64_t> tags;
    form.onItemClick = [&](Form&, BarItem& item) { tags.push_back(item.tag()); };
    EXPECT_TRUE(popRecharge->click());
    popRecharge->setEnabled(false);
    EXPECT_FALSE(popRecharge->click());
    EXPECT_TRUE(btnRecharge->click());
    // The tags are 1 from popRecharge and 0 from btnRecharge, which has no tag set. The disabled
    // click reaches neither the form handler nor the action.
    EXPECT_EQ(tags, (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(ran, (std::vector<std::string>{"recharge", "recharge"}));

    // Freeing an item takes it out of its bars; freeing the action unbinds items.
    form.destroyChild(*btnRefund);
    EXPECT_EQ(bar->items().size(), 2u);
    list->destroyChild(*recharge);
    EXPECT_EQ(btnRecharge->action(), nullptr);
    // Once unbound, the item no longer shows the action's caption and falls back to empty.
    EXPECT_EQ(btnRecharge->caption(), "");
}

// The button takes its caption and enabled state from the action, and a click on a disabled action
// returns false without running it.
TEST_F(ActionTest, ButtonsBoundToActionsFollowThem) {
    auto* btn = form.create<Button>("btnRecharge");
    btn->setAction(recharge);
    EXPECT_EQ(btn->caption(), "充值(F6");
    recharge->setEnabled(false);
    EXPECT_FALSE(btn->click());
    recharge->setEnabled(true);
    EXPECT_TRUE(btn->click());
    EXPECT_EQ(ran, (std::vector<std::string>{"recharge"}));
}

// Shortcut search reaches items inside sub-menus. onPopup runs before the popup shows and here
// disables the item, so the search then finds nothing and F5 does nothing until the item is
// enabled again.
TEST_F(ActionTest, PopupRunsItsHandlerBeforeShowingAndItemsWithOwnShortcutsRun) {
    auto* popup = form.create<PopupMenu>("PopupMenu1");
    auto* sub = form.create<BarItem>("subMenu", BarItemKind::SubMenu);
    auto* item = form.create<BarItem>("btnSave");
    item->setCaption("保存");
    item->setShortCut("F5");
    int saved = 0;
    item->onClick = [&](BarItem&) { ++saved; };
    sub->addItem(*item);
    popup->addItem(*sub);
    popup->onPopup = [&](PopupMenu&) { item->setEnabled(false); };
    EXPECT_EQ(findItemByShortCut(*popup, key::F5, shift::None), item);
    popup->popup();
    EXPECT_EQ(findItemByShortCut(*popup, key::F5, shift::None), nullptr);
    form.show();
    EXPECT_FALSE(form.keyDown(key::F5));
    item->setEnabled(true);
    EXPECT_TRUE(form.keyDown(key::F5));
    EXPECT_EQ(saved, 1);
}

}  // namespace
}  // namespace ks::ui::test
