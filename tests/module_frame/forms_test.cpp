// The screen bases: logging, main screens and the host, the modal loop, dialogs.
#include <gtest/gtest.h>

#include "module/frame/main_screen.h"
#include "module/frame/dialog_screen.h"
#include "module/frame/form_classes.h"
#include "module/frame/editor_dialog.h"
#include "module/frame/host_look.h"
#include "module/frame/list_screen.h"
#include "module_frame/frame_fixture.h"
#include "ui/controls.h"
#include "ui/data_grid.h"

namespace {

// A bare main screen whose only setup is a fixed caption, which the tests then find in log texts
// and host notices.
class TfrmMain : public ksc::TCForm {
public:
    TfrmMain() { setCaption("主窗口"); }
};

// A dialog whose validation and close query go through optional hooks, so each test can inject
// behaviour. With a hook left empty, the base decision stands.
class TfrmDialog : public ksc::TDForm {
public:
    TfrmDialog() { setCaption("对话框"); }
    std::function<void(bool&)> validate;
    std::function<void(bool&)> query;

protected:
    void ValidateOK(bool& canClose) override {
        // When no validate hook is set, canClose is left as the frame passed it. The validation
        // test makes the hook throw instead of clearing the flag.
        if (validate) validate(canClose);
    }
    bool closeQuery() override {
        // The base answer is taken first and the hook is asked only when the base allows closing.
        // The hook can therefore veto a close but never overrule a base refusal.
        bool can = ksc::TDForm::closeQuery();
        if (can && query) query(can);
        return can;
    }
};

// A master-detail screen over members (VBU01) whose one detail lists the
// cards of the current member and counts its loads.
class TfrmMembers : public ksc::TMasterDetailScreen {
public:
    // Both tables get their fields before open(), and the detail loader is registered only after
    // both are open.
    TfrmMembers() : TMasterDetailScreen("frmMembers", TListSetup{"会员"}) {
        List().addField("VBU01", ks::FieldType::Integer);
        List().open();
        cards.addField("VBU01", ks::FieldType::Integer);
        cards.addField("VCB04", ks::FieldType::String, 20);
        cards.open();
        // The loader rebuilds the cards from the list's current VBU01 and counts each call in
        // loads. For example, member 3 yields three rows, HY1, HY2 and HY3, each carrying 3.
        AddDetail("grdCards", &cards, [this] {
            ++loads;
            cards.emptyTable();
            const long long member = List().fieldValue("VBU01").asInt();
            // For a member of 0 or less the loop does not run, so the detail stays empty after
            // emptyTable().
            for (int i = 1; i <= member; ++i) cards.appendRow({ks::Value(member), ks::Value("HY" + std::to_string(i))});
        });
    }
    void RunCommand() override {
        // The list is filled inside LoadHeld. The test expects one detail load for the whole fill,
        // even though each appendRow and first() move the current row.
        LoadHeld([this] {
            List().emptyTable();
            for (long long m : members) List().appendRow({ks::Value(m)});
            // first() leaves the cursor on the first member, so the held load ends with the detail
            // for that member (1 in the test below).
            List().first();
        });
    }
    std::vector<long long> members;
    ks::MemTable cards;
    int loads = 0;
};

// An editor whose 确定 records what the two buttons allowed while it worked.
class TfrmEditor : public ksc::TEditorDialog {
public:
    TfrmEditor() : TEditorDialog("frmEditor", ksc::kEditNew, 0) {
        // The handler copies both buttons' enabled flags while the 确定 work runs, reading the
        // protected button members directly.
        CreateOkCancel(10, 10, [this] { enabledWhileWorking = {btnOK_->enabled(), btnCancel_->enabled()}; });
    }
    // Starts at {true, true}, so seeing {false, false} afterwards proves the handler ran with both
    // buttons disabled.
    std::pair<bool, bool> enabledWhileWorking{true, true};
};

// Keeps only the records of one source and flattens each to "action:text" in log order, so
// expectations compare plain strings.
std::vector<std::string> actionsOf(const std::vector<fake::LogRecord>& logs, const std::string& source) {
    std::vector<std::string> out;
    for (const auto& l : logs)
        if (l.source == source) out.push_back(l.action + ":" + l.text);
    return out;
}

// Hiding and showing again must not log a second show: the log holds one creation, one first show
// and one close, in that order. After close(), processing pending events lets the owner free the
// screen, so no live forms remain.
TEST_F(FrameTest, ScreensLogCreationFirstShowAndCloseAndFreeThemselves) {
    attach();
    ks::ui::Form& screen = ksc::ScreenOwner().Adopt(ksc::NewForm<TfrmMain>());
    screen.show();
    screen.hide();
    screen.show();
    EXPECT_TRUE(screen.close());
    backend.processPendingEvents();
    EXPECT_TRUE(ksc::TKsBaseForm::LiveForms().empty());  // closed non-modally: freed
    EXPECT_EQ(actionsOf(host.library.logs, "TfrmMain"),
              (std::vector<std::string>{"创建窗体:主窗口", "显示窗体:主窗口", "关闭窗体:主窗口"}));
    EXPECT_EQ(host.library.logs.front().level, 0);
}

// Mode 0 embeds the screen in the host container, while mode 2 leaves it top-level with parent 0.
// In both modes show sends two notices: kind 0 with handle, caption and icon 12, then kind 1 with
// an empty caption. Close sends a third notice of kind 2.
TEST_F(FrameTest, MainScreensAnnounceThemselvesAndEmbedUnlessIndependent) {
    attach();
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        host.displayMode = mode;
        // The notices are cleared per mode, so indexes 0 to 2 refer to this iteration's screen
        // only.
        host.notices.clear();
        ks::ui::Form& screen = ksc::ScreenOwner().Adopt(ksc::NewForm<TfrmMain>());
        screen.setIconNumber(12);
        screen.show();
        ASSERT_EQ(host.notices.size(), 2u);
        EXPECT_EQ(host.notices[0].kind, 0);
        EXPECT_EQ(host.notices[0].handle, screen.id());
        EXPECT_EQ(host.notices[0].caption, "主窗口");
        EXPECT_EQ(host.notices[0].value, 12);
        EXPECT_EQ(host.notices[1].kind, 1);
        EXPECT_EQ(host.notices[1].caption, "");
        EXPECT_EQ(screen.parentId(), mode == 2 ? 0 : static_cast<int>(host.container));
        screen.close();
        ASSERT_EQ(host.notices.size(), 3u);
        EXPECT_EQ(host.notices[2].kind, 2);
        // Runs the deferred free of the closed screen before the next iteration creates another
        // one.
        backend.processPendingEvents();
    }
}

// Minimize hides the screen, and show-and-front makes it visible and active. Apply-border follows
// host.showBorder: true gives a sizeable, maximized frame, and false removes the border.
TEST_F(FrameTest, SystemCommandsOfMainScreens) {
    attach();
    auto screen = ksc::NewForm<TfrmMain>();
    screen->show();
    screen->HandleSysCommand(ksc::kScMinimize);
    EXPECT_FALSE(screen->visible());
    screen->HandleSysCommand(ksc::kScShowAndFront);
    EXPECT_TRUE(screen->visible());
    EXPECT_TRUE(screen->isActive());
    host.showBorder = true;
    screen->HandleSysCommand(ksc::kScApplyBorder);
    EXPECT_EQ(screen->borderStyle(), ks::ui::BorderStyle::Sizeable);
    EXPECT_EQ(screen->windowState(), ks::ui::WindowState::Maximized);
    host.showBorder = false;
    screen->HandleSysCommand(ksc::kScApplyBorder);
    EXPECT_EQ(screen->borderStyle(), ks::ui::BorderStyle::None);
}

// The driver runs one step per modal loop iteration. The second step sets Terminated, so the loop
// stops before the third step. The result is Cancel, the steps count is 2 and the dialog is
// hidden.
TEST_F(FrameTest, ModalLoopEndsWithCancelOnceTerminated) {
    attach();
    auto dialog = ksc::NewForm<TfrmDialog>();
    int steps = 0;
    backend.setDriverSteps("TfrmDialog", {[&](ks::ui::Form&) { ++steps; },
                                          [&](ks::ui::Form&) {
                                              ++steps;
                                              ksc::KsApp().SetTerminated(true);
                                          },
                                          [&](ks::ui::Form&) { ++steps; }});
    EXPECT_EQ(dialog->showModal(), ks::ui::mrCancel);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(dialog->visible());
}

TEST_F(FrameTest, CloseQueryMayResetTheModalResult) {
    attach();
    auto dialog = ksc::NewForm<TfrmDialog>();
    int asked = 0;
    // The first query refuses (asked becomes 1), which must reset the modal result to mrNone so
    // the loop continues. The third step sets mrOk again, and the second query allows the close.
    dialog->query = [&](bool& can) { can = ++asked > 1; };
    auto ok = [](ks::ui::Form& f) { f.setModalResult(ks::ui::mrOk); };
    int resultAfterRefusal = -1;
    backend.setDriverSteps("TfrmDialog",
                           {ok, [&](ks::ui::Form& f) { resultAfterRefusal = f.modalResult(); }, ok});
    EXPECT_EQ(dialog->showModal(), ks::ui::mrOk);
    EXPECT_EQ(resultAfterRefusal, ks::ui::mrNone);
    EXPECT_EQ(asked, 2);
}

TEST_F(FrameTest, DialogValidationErrorIsShownByTheHostAndKeepsTheDialogOpen) {
    attach();
    auto dialog = ksc::NewForm<TfrmDialog>();
    // A ks::Error from validation becomes a host message with flags 16 and the host title as
    // caption. The result is reset to mrNone, so the dialog is still up for the next step, and
    // once the steps run out the loop ends with Cancel.
    dialog->validate = [](bool&) { throw ks::Error("请输入姓名"); };
    bool openAfterError = false;
    backend.setDriverSteps("TfrmDialog", {[](ks::ui::Form& f) { f.setModalResult(ks::ui::mrOk); },
                                          [&](ks::ui::Form& f) {
                                              openAfterError = f.visible() && f.modalResult() == ks::ui::mrNone;
                                          }});
    EXPECT_EQ(dialog->showModal(), ks::ui::mrCancel);  // closed by the person afterwards
    EXPECT_TRUE(openAfterError);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].flags, 16);
    EXPECT_EQ(host.messages[0].text, "请输入姓名");
    EXPECT_EQ(host.messages[0].caption, host.title);

    // Cancel does not validate.
    host.messages.clear();
    // setDriver replaces the step list. validate still throws here, so an empty message list shows
    // that Cancel never reached ValidateOK.
    backend.setDriver("TfrmDialog", [](ks::ui::Form& f) { f.setModalResult(ks::ui::mrCancel); });
    EXPECT_EQ(dialog->showModal(), ks::ui::mrCancel);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FrameTest, BaseModelsWhatTheRendererDraws) {
    attach();
    auto main = ksc::NewForm<TfrmMain>();
    auto dialog = ksc::NewForm<TfrmDialog>();
    // Only the dialog base shows a size grip, a 42-pixel gradient bottom band and a dialog frame.
    EXPECT_FALSE(main->ShowSizeGrip());
    EXPECT_TRUE(dialog->ShowSizeGrip());
    EXPECT_EQ(dialog->BottomHeight(), 42);
    EXPECT_TRUE(dialog->BottomGradient());
    EXPECT_TRUE(dialog->DialogFrame());
    EXPECT_EQ(dialog->borderStyle(), ks::ui::BorderStyle::Dialog);

    main->setClientSize(400, 300);
    main->setBorderStyle(ks::ui::BorderStyle::Sizeable);
    // The grip is a 17x17 square in the bottom-right corner: 400-17=383 and 300-17=283. A point
    // inside it hits bottom-right only while the border is sizeable; with a dialog border the same
    // point is client.
    EXPECT_EQ(main->GripRect(), (ksc::TKsBaseForm::TRect{383, 283, 17, 17}));
    EXPECT_EQ(main->HitTest(390, 290), ksc::TKsBaseForm::kHitBottomRight);
    EXPECT_EQ(main->HitTest(10, 10), ksc::TKsBaseForm::kHitClient);
    main->setBorderStyle(ks::ui::BorderStyle::Dialog);
    EXPECT_EQ(main->HitTest(390, 290), ksc::TKsBaseForm::kHitClient);

    ksc::TAnimateControl& flash = dialog->FlashFrame();
    flash.setBounds(10, 10, 100, 30);
    const auto ring = flash.Ring();
    // The ring is inset two pixels per side, so 100-4=96 and 30-4=26, with a corner radius of 4.
    EXPECT_EQ(ring.InnerWidth, 96);
    EXPECT_EQ(ring.InnerHeight, 26);
    EXPECT_EQ(ring.Radius, 4);
    EXPECT_FALSE(flash.visible());
    // Blinking starts hidden and toggles every 500 ms: visible at 500, hidden at 1000, visible at
    // 1500. SetBlinking(false) then hides the frame and stops toggling, which the extra 1500 ms
    // confirms.
    flash.SetBlinking(true);
    backend.advanceMs(500);
    EXPECT_TRUE(flash.visible());
    backend.advanceMs(500);
    EXPECT_FALSE(flash.visible());
    backend.advanceMs(500);
    flash.SetBlinking(false);
    EXPECT_FALSE(flash.visible());
    backend.advanceMs(1500);
    EXPECT_FALSE(flash.visible());
}

}  // namespace

namespace {

TEST_F(FrameTest, HostLookFollowsTheConfiguration) {
    attach();
    ksc::TToolkitLook& look = ksc::ToolkitLook();
    // The look is shared, so it is reset to make each case's redraw count start from a default
    // look.
    look = ksc::TToolkitLook{};
    // The cases apply in turn, each on top of the previous one. Look 1 gives Office2003 and 3
    // gives UltraFlat, while scheme 7 or look 9 keep the earlier values. The redraw count rises
    // only on the first and last cases, and under UltraFlat the requested scheme 0 leaves the
    // Office2003 scheme at 3.
    struct Case {
        int lookStyle, colorScheme;
        ksc::TLookKind kind;
        int scheme, redraws;
    } cases[] = {
        {1, 3, ksc::TLookKind::Office2003, 3, 1},
        {1, 3, ksc::TLookKind::Office2003, 3, 1},  // nothing changed: no redraw
        {1, 7, ksc::TLookKind::Office2003, 3, 1},  // scheme out of range: kept
        {3, 0, ksc::TLookKind::UltraFlat, 3, 1},
        {9, 0, ksc::TLookKind::UltraFlat, 3, 1},   // unknown look: kept
        {1, 0, ksc::TLookKind::Office2003, 0, 2},
    };
    for (const Case& c : cases) {
        host.lookStyle = c.lookStyle;
        host.colorScheme = c.colorScheme;
        ksc::ApplyHostLook();
        EXPECT_EQ(look.Kind, c.kind) << c.lookStyle << "/" << c.colorScheme;
        EXPECT_EQ(look.Office2003Scheme, c.scheme) << c.lookStyle << "/" << c.colorScheme;
        EXPECT_EQ(look.Redraws, c.redraws) << c.lookStyle << "/" << c.colorScheme;
    }
    // With the host font in use, the hint font takes host.fontName. Turning useHostFont off
    // switches it to the system message font.
    EXPECT_EQ(look.HintFont.name, host.fontName);
    host.useHostFont = false;
    ksc::ApplyHostLook();
    EXPECT_EQ(look.HintFont, ksc::SystemMessageFont());
}

// The detail follows the focused row of the list: a held load reloads it once,
// each scroll reloads it for the new row, and an empty list empties it.
TEST_F(FrameTest, MasterDetailReloadsItsDetailsForTheFocusedRow) {
    attach();
    auto screen = ksc::NewForm<TfrmMembers>();
    screen->members = {1, 3, 2};
    // Members 1, 3 and 2: the held load ends on member 1, giving one load and one card.
    screen->RunCommand();
    EXPECT_EQ(screen->loads, 1);
    EXPECT_EQ(screen->cards.recordCount(), 1);
    // Each scroll reloads the detail for the new row, so member 3 gives three cards.
    screen->List().next();
    EXPECT_EQ(screen->loads, 2);
    EXPECT_EQ(screen->cards.recordCount(), 3);
    EXPECT_EQ(screen->cards.fieldValue("VBU01").asInt(), 3);
    // Jumping to the last row reloads the detail for member 2, leaving two cards.
    screen->List().last();
    EXPECT_EQ(screen->cards.recordCount(), 2);
    EXPECT_EQ(screen->cards.fieldValue("VBU01").asInt(), 2);

    screen->members.clear();
    const int before = screen->loads;
    // With an empty list there is no row to load for, so loads stays the same, yet the detail is
    // still emptied.
    screen->RunCommand();
    EXPECT_EQ(screen->loads, before);  // nothing to load for
    EXPECT_TRUE(screen->cards.isEmpty());
}

// 确定 of an editor keeps both buttons disabled while its work runs and gives
// them back afterwards.
TEST_F(FrameTest, EditorButtonsAreDisabledWhileTheirWorkRuns) {
    attach();
    auto editor = ksc::NewForm<TfrmEditor>();
    std::pair<bool, bool> after{false, false};
    backend.setDriver("frmEditor", [&](ks::ui::Form& f) {
        // click() returns only after the handler has run, so the states read here are the ones
        // handed back once the work ends.
        ASSERT_TRUE(f.find<ks::ui::Button>("btnOK").click());
        after = {f.find<ks::ui::Button>("btnOK").enabled(), f.find<ks::ui::Button>("btnCancel").enabled()};
        // Ends the modal loop with Cancel, since only the button states matter here.
        f.setModalResult(ks::ui::mrCancel);
    });
    editor->showModal();
    EXPECT_EQ(editor->enabledWhileWorking, std::make_pair(false, false));
    EXPECT_EQ(after, std::make_pair(true, true));
}

}  // namespace
