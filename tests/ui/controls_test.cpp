// The simple controls: what a person can type, tick, choose and switch.
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/pages.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

class ControlsTest : public UiTest {
protected:
    Form form{"frmControls"};
};

TEST_F(ControlsTest, EditBoxesLimitWhatIsTypedAndMaskPasswords) {
    auto* pass = form.create<Edit>("edtPass");
    // The limit counts characters rather than bytes, so typing "密码123456" keeps "密码1234", six
    // characters, and displayText shows one "*" for each.
    pass->setMaxLength(6);
    pass->setPasswordChar("*");
    int changes = 0;
    pass->onChange = [&](Edit&) { ++changes; };
    EXPECT_TRUE(pass->typeText("密码123456"));
    EXPECT_EQ(pass->text(), "密码1234");
    EXPECT_EQ(pass->displayText(), "******");
    pass->setText("code may set any length");
    EXPECT_EQ(pass->text(), "code may set any length");
    pass->setReadOnly(true);
    EXPECT_FALSE(pass->typeText("x"));
    pass->setReadOnly(false);
    form.setEnabled(false);
    EXPECT_FALSE(pass->typeText("x"));  // a disabled form takes no typing
    // The two changes are the accepted typing and the setText call; refused typing fires no event.
    EXPECT_EQ(changes, 2);

    auto* memo = form.create<Memo>("memDetails");
    memo->setText("第一行\r\n第二行\n第三行\r\n");
    // Lines split on both "\r\n" and "\n", and the trailing line break adds no empty line;
    // setLines joins with "\r\n" and adds none at the end.
    EXPECT_EQ(memo->lines(), (std::vector<std::string>{"第一行", "第二行", "第三行"}));
    memo->setLines({"a", "b"});
    EXPECT_EQ(memo->text(), "a\r\nb");
}

TEST_F(ControlsTest, CheckBoxesAndCombosReportChanges) {
    auto* check = form.create<CheckBox>("chkContinue");
    check->setCaption("连续增加");
    std::vector<bool> states;
    check->onChange = [&](CheckBox& c) { states.push_back(c.checked()); };
    // A click toggles the box and fires onChange. The hidden box refuses clicks, so only one state
    // is recorded.
    EXPECT_TRUE(check->click());
    check->setChecked(true);  // unchanged: no event
    check->setVisible(false);
    EXPECT_FALSE(check->click());
    EXPECT_EQ(states, (std::vector<bool>{true}));

    auto* combo = form.create<ComboBox>("cbxStyle");
    // In DropDownList style, text must be one of the items and the index must be in range,
    // otherwise an Error is thrown.
    combo->setStyle(ComboBox::Style::DropDownList);
    combo->setItems({"会员卡", "储值卡"});
    combo->setText("储值卡");
    EXPECT_EQ(combo->itemIndex(), 1);
    EXPECT_THROW(combo->setText("消费卡"), Error);
    EXPECT_THROW(combo->setItemIndex(2), Error);
    combo->setItems({"会员卡"});  // the chosen text is gone
    // Replacing the items without the chosen text resets the index to -1 and the text to empty.
    EXPECT_EQ(combo->itemIndex(), -1);
    EXPECT_EQ(combo->text(), "");
}

TEST_F(ControlsTest, PagesSwitchUnlessTheChangeIsRefused) {
    auto* pages = form.create<PageControl>("PageControl1");
    Page* auto_ = pages->addPage("tsAuto", "自动建卡");
    Page* make = pages->addPage("tsMake", "制卡");
    auto* label = make->create<Label>("lblInfo");
    EXPECT_EQ(label->parent(), make);
    // The first page added becomes the active page.
    EXPECT_EQ(pages->activePage(), auto_);
    bool allow = false;
    int switched = 0;
    pages->onChanging = [&](PageControl&, bool& ok) { ok = allow; };
    pages->onChange = [&](PageControl&) { ++switched; };
    // onChanging refuses the switch, so the active page stays and onChange does not fire.
    EXPECT_FALSE(pages->setActivePageIndex(1));
    allow = true;
    EXPECT_TRUE(pages->setActivePage(make));
    EXPECT_TRUE(make->isActive());
    EXPECT_EQ(switched, 1);
    auto* other = form.create<PageControl>("PageControl2");
    Page* foreign = other->addPage("tsOther", "其他");
    EXPECT_THROW(pages->setActivePage(foreign), Error);
    // Destroying the active page leaves no page active and frees the label it held.
    pages->destroyChild(*make);
    EXPECT_EQ(pages->activePage(), nullptr);
    EXPECT_EQ(form.findComponent("lblInfo"), nullptr);
}

// A click sets the form's modalResult from the button. A hidden parent makes the button not
// showing, and both that and a disabled parent refuse the click.
TEST_F(ControlsTest, ButtonsSetTheModalResultAndHiddenParentsBlockThem) {
    auto* panel = form.create<Panel>("pnlBottom");
    auto* ok = panel->create<Button>("btnOK");
    ok->setModalResult(mrOk);
    int clicks = 0;
    ok->onClick = [&](Button&) { ++clicks; };
    EXPECT_TRUE(ok->click());
    EXPECT_EQ(form.modalResult(), mrOk);
    panel->setVisible(false);
    EXPECT_FALSE(ok->showing());
    EXPECT_FALSE(ok->click());
    panel->setVisible(true);
    panel->setEnabled(false);
    EXPECT_FALSE(ok->click());
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace ks::ui::test
