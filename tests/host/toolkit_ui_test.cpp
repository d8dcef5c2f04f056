// Host messages, prompts and the wait message through the toolkit's headless backend.
#include "host/toolkit_ui.h"
#include "host_fixture.h"
#include "ui/headless_backend.h"

namespace ks::host::test {
namespace {

// Replaces the HostFixture's host with one built on a ToolkitUi. A headless backend, installed for
// the fixture's lifetime, records dialogs and forms and runs form drivers.
class ToolkitUiTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        toolkit = std::make_shared<ToolkitUi>();
        // The library and application from the base fixture are released before the host they came
        // from is replaced.
        lib.reset();
        app.reset();
        host = std::make_unique<Host>(defaultOptions(), toolkit);
        app = ComPtr<IKsApplication>(host->application());
    }
    // Teardown runs in reverse: the application, then the host, then the toolkit it uses, then the
    // base fixture.
    void TearDown() override {
        app.reset();
        host.reset();
        toolkit.reset();
        HostFixture::TearDown();
    }
    // Runs InputText with the given starting text and returns whether the prompt was confirmed,
    // together with the text that came back.
    std::pair<bool, std::string> input(const char16_t* initial) {
        KsString value(initial);
        KsBool confirmed = 0;
        EXPECT_EQ(app->InputText(u"会员卡", u"请输入卡号", value.inout(), &confirmed), kOk) << lastError(app.get());
        return {fromKsBool(confirmed), utf16ToUtf8(value.view())};
    }

    // backend is declared before installed, so it is built first and destroyed last, and it
    // outlives the scope that installs it.
    ui::HeadlessBackend backend;
    ui::ScopedBackend installed{backend};
    std::shared_ptr<ToolkitUi> toolkit;
};

TEST_F(ToolkitUiTest, MessageFlagsBecomeIconButtonsAndDefault) {
    struct Case {
        std::int32_t flags;
        ui::MessageIcon icon;
        std::vector<int> results;
        int defaultButton;
    } cases[] = {
        {0x00, ui::MessageIcon::None, {1}, 0},
        {0x10, ui::MessageIcon::Error, {1}, 0},
        {0x24, ui::MessageIcon::Question, {6, 7}, 0},
        {0x124, ui::MessageIcon::Question, {6, 7}, 1},
        {0x33, ui::MessageIcon::Warning, {6, 7, 2}, 0},
        {0x41, ui::MessageIcon::Information, {1, 2}, 0},
        {0x205, ui::MessageIcon::None, {4, 2}, 0},  // no third button: the first
    };
    // The table pins each flag value to an icon, to button results and to a default index. 0x124
    // differs from 0x24 only in 0x100, which moves the default to the second button. 0x205 keeps
    // the first button as default because it has just two.
    for (const auto& c : cases) {
        // messageBoxRequest only builds the request without showing anything, so it can be checked
        // directly.
        auto r = messageBoxRequest({0, c.flags, "提示", "正文"});
        EXPECT_EQ(r.icon, c.icon) << c.flags;
        std::vector<int> results;
        for (const auto& b : r.buttons) results.push_back(b.result);
        EXPECT_EQ(results, c.results) << c.flags;
        EXPECT_EQ(r.defaultButton, c.defaultButton) << c.flags;
    }
}

TEST_F(ToolkitUiTest, ShowMessageAsksTheBackend) {
    // The queued answer is what ShowMessage returns, so the backend's reply reaches the caller
    // unchanged.
    backend.queueMessageBoxAnswer(7);
    IKSMsgInfo m{};
    m.Flags = 0x24;
    m.Caption = const_cast<KsStr>(u"提示");
    m.Text = const_cast<KsStr>(u"确定删除吗?");
    std::int32_t answer = 0;
    ASSERT_EQ(app->ShowMessage(&m, &answer), kOk);
    EXPECT_EQ(answer, 7);
    ASSERT_EQ(backend.messageBoxes().size(), 1u);
    EXPECT_EQ(backend.messageBoxes()[0].request.text, "确定删除吗?");
    // For flags 0x24 the first button is the "yes" button with its accelerator.
    EXPECT_EQ(backend.messageBoxes()[0].request.buttons[0].caption, "是(&Y)");
}

TEST_F(ToolkitUiTest, InputPromptIsAModalFormAPersonFillsIn) {
    bool masked = false;
    // The driver runs when a form of this class is shown modally. It appends "9" to the text and
    // clicks OK, and records whether the edit had a password character.
    backend.setDriver("TKsInputForm", [&](ui::Form& f) {
        EXPECT_EQ(f.caption(), "会员卡");
        EXPECT_EQ(f.find<ui::Label>("lblPrompt").caption(), "请输入卡号");
        auto& edit = f.find<ui::Edit>("edtValue");
        masked = !edit.passwordChar().empty();
        edit.typeText(edit.text() + "9");
        f.find<ui::Button>("btnOK").click();
    });
    // "00012" plus the driver's "9" gives "000129", confirmed.
    EXPECT_EQ(input(u"00012"), std::make_pair(true, std::string("000129")));
    EXPECT_FALSE(masked);

    // After SetOption(16, 1) the prompt's edit gets a password character, as masked shows.
    app->SetOption(16, 1);
    EXPECT_EQ(input(u""), std::make_pair(true, std::string("9")));
    EXPECT_TRUE(masked);

    // On cancel the typed text is discarded: the caller gets back its own starting text and false.
    backend.setDriver("TKsInputForm", [](ui::Form& f) {
        f.find<ui::Edit>("edtValue").typeText("changed");
        f.find<ui::Button>("btnCancel").click();
    });
    EXPECT_EQ(input(u"kept"), std::make_pair(false, std::string("kept")));
}

TEST_F(ToolkitUiTest, WaitMessageShowsRefreshesAndHidesOneForm) {
    // As traced here, kind 1 shows the wait form, kind 4 changes its text and kind 2 hides it.
    ASSERT_EQ(app->WaitMessage(1, u"正在保存..."), kOk);
    ASSERT_NE(toolkit->waitForm(), nullptr);
    EXPECT_TRUE(toolkit->waitForm()->visible());
    EXPECT_EQ(toolkit->waitForm()->text->caption(), "正在保存...");
    app->WaitMessage(4, u"正在打印...");
    EXPECT_EQ(toolkit->waitForm()->text->caption(), "正在打印...");
    app->WaitMessage(2, nullptr);
    EXPECT_FALSE(toolkit->waitForm()->visible());
    app->WaitMessage(2, nullptr);  // hiding twice is harmless
    // Only one form was ever shown, so the later calls reuse the form from the first call rather
    // than making new ones.
    EXPECT_EQ(backend.shownForms().size(), 1u);
    EXPECT_EQ(backend.shownForms()[0].className, "TKsWaitForm");
}

}  // namespace
}  // namespace ks::host::test
