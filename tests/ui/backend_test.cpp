// What the headless backend records and answers.
#include <string>
#include <vector>

#include "ui/timer.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

using BackendTest = UiTest;

TEST_F(BackendTest, MessageBoxesAreRecordedAndAnsweredAsScripted) {
    MessageBoxRequest question{"提示", "确定要删除当前会员规则吗？", "", MessageIcon::Question,
                               {{"是(&Y)", mrYes}, {"否(&N)", mrNo}}, 1};
    // With no answer queued, the box returns the button at the default index, 1, which is "否".
    EXPECT_EQ(backend.messageBox(question), mrNo);  // the default button
    // A queued answer is used by the next box only.
    backend.queueMessageBoxAnswer(mrYes);
    EXPECT_EQ(backend.messageBox(question), mrYes);
    // A box with no buttons answers mrOk.
    EXPECT_EQ(backend.messageBox({"提示", "保存成功。", "", MessageIcon::Information, {}, 0}), mrOk);
    // Every box is recorded in order, with its request and the answer it gave.
    ASSERT_EQ(backend.messageBoxes().size(), 3u);
    const auto& first = backend.messageBoxes()[0];
    EXPECT_EQ(first.request.caption, "提示");
    EXPECT_EQ(first.request.text, "确定要删除当前会员规则吗？");
    EXPECT_EQ(first.request.icon, MessageIcon::Question);
    EXPECT_EQ(first.request.buttons, (std::vector<MessageButton>{{"是(&Y)", mrYes}, {"否(&N)", mrNo}}));
    EXPECT_EQ(backend.messageBoxes()[1].answer, mrYes);
}

TEST_F(BackendTest, ErrorsEscapingUserEventsBecomeMessageBoxesOrGoToTheHandler) {
    application().setTitle("会员管理");
    // run catches the error and returns false. With no onException set, it shows an error box
    // captioned with the application title and a single "确定" button.
    EXPECT_FALSE(application().run([] { throw Error("连接失败"); }));
    ASSERT_EQ(backend.messageBoxes().size(), 1u);
    EXPECT_EQ(backend.messageBoxes()[0].request.caption, "会员管理");
    EXPECT_EQ(backend.messageBoxes()[0].request.icon, MessageIcon::Error);
    EXPECT_EQ(backend.messageBoxes()[0].request.buttons, (std::vector<MessageButton>{{"确定", mrOk}}));
    std::vector<std::string> handled;
    // Once a handler is set, errors go to it instead of a box, so the count of boxes stays at one.
    application().onException = [&](const std::exception& e) { handled.push_back(e.what()); };
    EXPECT_TRUE(application().run([] {}));
    EXPECT_FALSE(application().run([] { throw Error("第二次"); }));
    EXPECT_EQ(handled, (std::vector<std::string>{"第二次"}));
    EXPECT_EQ(backend.messageBoxes().size(), 1u);
}

TEST_F(BackendTest, FileDialogsClipboardUrlsAndPostedCalls) {
    FileDialogRequest save{"导出 - 会员卡", "文本文件|*.txt|Excel 表格|*.xls", 2, "/tmp/Export", "会员卡", ""};
    // A dialog with nothing queued counts as cancelled but is still recorded, which is why two
    // dialogs are listed below.
    EXPECT_EQ(backend.saveFileDialog(save).path, "");  // nothing scripted: cancelled
    backend.queueFileDialogAnswer("/tmp/Export/会员卡.txt", 1);
    FileDialogResult chosen = backend.saveFileDialog(save);
    EXPECT_EQ(chosen.path, "/tmp/Export/会员卡.txt");
    EXPECT_EQ(chosen.filterIndex, 1);
    ASSERT_EQ(backend.fileDialogs().size(), 2u);
    EXPECT_TRUE(backend.fileDialogs()[1].save);
    EXPECT_EQ(backend.fileDialogs()[1].request.title, "导出 - 会员卡");

    backend.setClipboardText("报告");
    EXPECT_EQ(backend.clipboardText(), "报告");
    backend.beep();
    EXPECT_TRUE(backend.openUrl("http://127.0.0.1/attach?VBU01=5"));
    EXPECT_EQ(backend.openedUrls(), (std::vector<std::string>{"http://127.0.0.1/attach?VBU01=5"}));
    EXPECT_EQ(backend.beepCount(), 1);

    std::vector<int> order;
    // Posted calls run in posting order. A call posted during processing runs only in the
    // following processPendingEvents round, so 3 comes after the second call.
    backend.post([&] {
        order.push_back(1);
        backend.post([&] { order.push_back(3); });  // waits for the next round
    });
    backend.post([&] { order.push_back(2); });
    backend.processPendingEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    backend.processPendingEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// With no backend installed, current throws, showing a form throws and leaves it hidden, and a
// timer stays unscheduled while setInterval throws. Nested ScopedBackends each restore the one
// that was current before them.
TEST(BackendInstallTest, NoBackendIsAClearErrorAndScopesRestore) {
    ASSERT_EQ(Backend::currentOrNull(), nullptr);
    EXPECT_THROW(Backend::current(), Error);
    Form f("frmNoBackend");
    EXPECT_THROW(f.show(), Error);
    EXPECT_FALSE(f.visible());
    auto* timer = f.create<Timer>("tmrIdle");  // waits for a backend
    EXPECT_FALSE(timer->scheduled());
    EXPECT_THROW(timer->setInterval(500), Error);
    HeadlessBackend a, b;
    {
        ScopedBackend sa(a);
        {
            ScopedBackend sb(b);
            EXPECT_EQ(&Backend::current(), &b);
        }
        EXPECT_EQ(&Backend::current(), &a);
    }
    EXPECT_EQ(Backend::currentOrNull(), nullptr);
}

}  // namespace
}  // namespace ks::ui::test
