// The module's message box: icons and buttons from Flags, answers, caption,
// keys, layout and the report text written to the log.
#include <gtest/gtest.h>

#include "module/frame/msg_box.h"
#include "module_frame/frame_fixture.h"
#include "ui/application.h"
#include "ui/controls.h"

namespace {

using ksc::TMsgIcon;

std::vector<std::string> captionsOf(const std::vector<ksc::TMsgButtonSpec>& specs) {
    std::vector<std::string> out;
    // Renders each button spec as "caption=result", so a whole button set compares as one vector.
    for (const auto& s : specs) out.push_back(s.Caption + "=" + std::to_string(s.Result));
    return out;
}

TEST(MsgBoxFlags, IconAndButtonsFollowTheStandardValues) {
    using V = std::vector<std::string>;
    const V ok{"确定(&O)=1"}, okCancel{"确定(&O)=1", "取消(&C)=2"},
        abortRetryIgnore{"终止(&A)=3", "重试(&R)=4", "忽略(&I)=5"}, yesNoCancel{"是(&Y)=6", "否(&N)=7", "取消(&C)=2"},
        yesNo{"是(&Y)=6", "否(&N)=7"}, retryCancel{"重试(&R)=4", "取消(&C)=2"};
    // The low flag values choose the buttons (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3
    // Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel), and 16, 32, 48 and 64 choose the icon. For
    // example, 53 = 48 + 5 gives Warning with Retry/Cancel, and 22 gives Information with one OK.
    // Flags 1, 2, 128 and 133 show the Application icon, while flags 0 shows Information.
    struct Case {
        int flags;
        TMsgIcon icon;
        V buttons;
    } cases[] = {
        {0, TMsgIcon::Information, ok},          {64, TMsgIcon::Information, ok},
        {68, TMsgIcon::Information, yesNo},      {16, TMsgIcon::Error, ok},
        {20, TMsgIcon::Error, yesNo},            {22, TMsgIcon::Information, ok},
        {1, TMsgIcon::Application, okCancel},    {2, TMsgIcon::Application, abortRetryIgnore},
        {35, TMsgIcon::Question, yesNoCancel},   {53, TMsgIcon::Warning, retryCancel},
        {48, TMsgIcon::Warning, ok},             {133, TMsgIcon::Application, retryCancel},
        {128, TMsgIcon::Application, ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ksc::MsgBoxIconOf(c.flags), c.icon) << c.flags;
        EXPECT_EQ(captionsOf(ksc::MsgBoxButtonsOf(c.flags)), c.buttons) << c.flags;
    }
}

// The driver registered under TMsgBoxEx receives the running box, so a step can inspect it and
// press a button. show returns the answer of MsgBoxDetails.
class MsgBoxTest : public FrameTest {
protected:
    // Shows a box and hands it to `step` while it is up.
    int show(std::string_view text, std::string_view details, std::string_view caption, int flags,
             std::function<void(ksc::TMsgBoxEx&)> step) {
        // The dynamic_cast to a reference throws if the driven form is not a TMsgBoxEx, so the
        // test fails rather than reading the wrong form.
        backend.setDriver("TMsgBoxEx", [step](ks::ui::Form& f) { step(dynamic_cast<ksc::TMsgBoxEx&>(f)); });
        return ksc::MsgBoxDetails(text, details, caption, flags);
    }
};

TEST_F(MsgBoxTest, ErrorQuestionAnswersTheButtonPressed) {
    attach();
    // Flags 20 = error icon (16) + Yes/No (4). Yes answers 6 and No answers 7, and the first
    // button is the default.
    for (auto [button, answer] : {std::pair{"btnYes", 6}, std::pair{"btnNo", 7}}) {
        std::vector<std::string> shown;
        bool firstIsDefault = false;
        TMsgIcon icon{};
        const int result = show("删除该卡?", "", "提示", 20, [&](ksc::TMsgBoxEx& box) {
            for (auto* b : box.Buttons()) shown.push_back(b->caption());
            firstIsDefault = box.Buttons()[0]->isDefault();
            icon = box.IconKind();
            box.find<ks::ui::Button>(button).click();
        });
        EXPECT_EQ(result, answer);
        EXPECT_EQ(shown, (std::vector<std::string>{"是(&Y)", "否(&N)"}));
        EXPECT_TRUE(firstIsDefault);
        EXPECT_EQ(icon, TMsgIcon::Error);
    }
    // Enter presses the default (first) button, Escape answers Cancel.
    EXPECT_EQ(show("删除该卡?", "", "提示", 20, [](ksc::TMsgBoxEx& b) { b.keyDown(ks::ui::key::Enter); }), 6);
    // Escape answers 2 even though this box has no Cancel button.
    EXPECT_EQ(show("删除该卡?", "", "提示", 20, [](ksc::TMsgBoxEx& b) { b.keyDown(ks::ui::key::Escape); }), 2);
}

TEST_F(MsgBoxTest, InformationBoxHasOneOkButtonAndAOneLineCaption) {
    attach();
    std::string caption;
    std::vector<std::string> names;
    TMsgIcon icon{};
    // The caption's CRLF and trailing LF are removed, so the caption shows on one line.
    EXPECT_EQ(show("保存成功", "", "第一行\r\n第二行\n", 64,
                   [&](ksc::TMsgBoxEx& box) {
                       caption = box.caption();
                       icon = box.IconKind();
                       for (auto* b : box.Buttons()) names.push_back(b->name() + ":" + b->caption());
                       box.Buttons()[0]->click();
                   }),
              1);
    EXPECT_EQ(caption, "第一行第二行");
    EXPECT_EQ(icon, TMsgIcon::Information);
    EXPECT_EQ(names, std::vector<std::string>{"btnOK:确定(&O)"});
}

TEST_F(MsgBoxTest, ReportTextIsLoggedAndCopied) {
    attach();
    const int beeps = backend.beepCount();
    std::string copiedReport, copiedDetails;
    show("保存成功", "", "提示", 64, [&](ksc::TMsgBoxEx& box) {
        box.keyDown('C', ks::ui::shift::Ctrl);
        copiedReport = backend.clipboardText();
        box.Buttons()[0]->click();
    });
    const std::string sep = "--------\r\n";  // as wide as the message: four wide characters
    // The report stacks caption, text, details (a placeholder when empty), the creation time from
    // the fixture's pinned clock, and the button captions without their & marker, each followed by
    // three spaces. The separator frames every block.
    const std::string expected = sep + "提示\r\n" + sep + "保存成功\r\n" + sep + "无详细信息\r\n" + sep +
                                 "消息创建时间：2024-03-05 14:07:09\r\n" + sep + "确定(O)   \r\n" + sep;
    EXPECT_EQ(copiedReport, expected);
    auto logs = host.library.logsWith("对话框");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, 7);
    EXPECT_EQ(logs[0].source, "消息窗口");
    EXPECT_EQ(logs[0].text, expected);
    EXPECT_EQ(backend.beepCount(), beeps + 2);  // shown with a beep, Ctrl+C beeps

    // Flags 17 = error icon + OK/Cancel. With focus in the details memo, Ctrl+C copies only the
    // memo text, not the report.
    show("Disk full", "errno 28", "Error", 17, [&](ksc::TMsgBoxEx& box) {
        box.DetailsMemo().setFocus();
        box.keyDown('C', ks::ui::shift::Ctrl);
        copiedDetails = backend.clipboardText();
        box.keyDown(ks::ui::key::Escape);
    });
    EXPECT_EQ(copiedDetails, "errno 28");
    // Here the separator has nine dashes, as many as the characters of "Disk full".
    const std::string sep9 = "---------\r\n";
    EXPECT_EQ(host.library.logsWith("对话框").back().text,
              sep9 + "Error\r\n" + sep9 + "Disk full\r\n" + sep9 + "errno 28\r\n" + sep9 +
                  "消息创建时间：2024-03-05 14:07:09\r\n" + sep9 + "确定(O)   取消(C)   \r\n" + sep9);
}

TEST_F(MsgBoxTest, LayoutPlacesButtonsAndDetails) {
    attach();
    struct Seen {
        int width = 0, height = 0;
        std::vector<std::pair<int, int>> buttons;  // left, top
        bool memoVisible = false;
        int memoTop = 0, memoHeight = 0;
    };
    // Reads the geometry while the box is up, checks every button is 75x25, then closes the box.
    auto capture = [](Seen& s) {
        return [&s](ksc::TMsgBoxEx& box) {
            s.width = box.clientWidth();
            s.height = box.clientHeight();
            for (auto* b : box.Buttons()) {
                s.buttons.emplace_back(b->left(), b->top());
                EXPECT_EQ(b->width(), 75);
                EXPECT_EQ(b->height(), 25);
            }
            s.memoVisible = box.DetailsMemo().visible();
            s.memoTop = box.DetailsMemo().top();
            s.memoHeight = box.DetailsMemo().height();
            box.close();
        };
    };
    Seen plain, details, three;
    show("短", "", "提示", 0, capture(plain));
    show("短", "细节", "提示", 0, capture(details));
    show("短", "", "提示", 2, capture(three));

    EXPECT_GE(plain.width, 320);
    EXPECT_FALSE(plain.memoVisible);
    // A plain single-button box is at least 320 wide, hides the memo, and centres its button 40
    // pixels above the bottom edge, at (width-75)/2.
    EXPECT_EQ(plain.buttons[0].second, plain.height - 40);
    EXPECT_EQ(plain.buttons[0].first, (plain.width - 75) / 2);

    EXPECT_GE(details.width, 400);
    EXPECT_TRUE(details.memoVisible);
    EXPECT_EQ(details.memoHeight, 80);
    // With details the single button moves to the right (90 from the edge) and 47 up from the
    // bottom. A 15-pixel gap separates it from the 80-high memo.
    EXPECT_EQ(details.buttons[0].second, details.height - 47);
    EXPECT_EQ(details.buttons[0].first, details.width - 90);  // one button beside details
    EXPECT_EQ(details.memoTop + 80 + 15, details.buttons[0].second);

    ASSERT_EQ(three.buttons.size(), 3u);
    // Buttons step 90 apart, a 75-wide button plus a 15 gap, and the first keeps at least a
    // 15-pixel margin.
    EXPECT_EQ(three.buttons[1].first - three.buttons[0].first, 90);
    EXPECT_EQ(three.buttons[2].first - three.buttons[1].first, 90);
    EXPECT_GE(three.buttons[0].first, 15);
}

TEST_F(MsgBoxTest, TitleBoxUsesTheApplicationTitle) {
    startModule();
    std::string caption;
    backend.setDriver("TMsgBoxEx", [&](ks::ui::Form& f) {
        caption = f.caption();
        f.close();
    });
    // MsgBoxTitle takes the host title as its caption. Closing by the close box answers 2, not OK.
    EXPECT_EQ(ksc::MsgBoxTitle("完成", 64), 2);  // closed by the window's close box
    EXPECT_EQ(caption, host.title);
}

TEST_F(MsgBoxTest, ErrorsEscapingScreenEventsReachTheModuleBox) {
    startModule();
    std::string text, caption;
    TMsgIcon icon{};
    backend.setDriver("TMsgBoxEx", [&](ks::ui::Form& f) {
        auto& box = dynamic_cast<ksc::TMsgBoxEx&>(f);
        text = box.Text();
        caption = box.caption();
        icon = box.IconKind();
        box.Buttons()[0]->click();
    });
    // An error thrown out of work run by the UI application is shown in the module's box, with the
    // error text, caption 提示 and the error icon.
    ks::ui::application().run([] { throw ks::Error("卡号不存在"); });
    EXPECT_EQ(text, "卡号不存在");
    EXPECT_EQ(caption, "提示");
    EXPECT_EQ(icon, TMsgIcon::Error);
}

}  // namespace
