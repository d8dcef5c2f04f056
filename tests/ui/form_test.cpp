// Forms: named components, life cycle, closing, modal loops through the headless
// backend, and the key chain.
#include <memory>
#include <string>
#include <vector>

#include "ui/action.h"
#include "ui/controls.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

// A dialog that writes its life into a log.
class TestDialog : public Form {
public:
    // The buttons carry the modal results, and their default and cancel flags are what Enter and
    // Escape reach in the key chain; find and the drivers look the components up by these names.
    TestDialog() : Form("dlgTest") {
        setCaption("测试");
        edit = create<Edit>("edtName");
        ok = create<Button>("btnOK");
        ok->setModalResult(mrOk);
        ok->setDefault(true);
        cancel = create<Button>("btnCancel");
        cancel->setModalResult(mrCancel);
        cancel->setCancel(true);
    }
    Edit* edit;
    Button* ok;
    Button* cancel;
    // Each overridden hook appends its name, so the tests compare the whole sequence of life-cycle
    // calls.
    std::vector<std::string> log;
    // When set, pressing OK with an empty name makes closeQuery throw; the modal loop turns that
    // into an error message box and keeps the dialog open.
    bool requireName = false;

protected:
    void doFirstShow() override { log.push_back("firstShow"); }
    void doShow() override { log.push_back("show"); }
    void doHide() override { log.push_back("hide"); }
    void doFirstActivate() override { log.push_back("firstActivate"); }
    void doActivate() override { log.push_back("activate"); }
    void doDeactivate() override { log.push_back("deactivate"); }
    // Logged before the check, so a refused close still shows in the log; otherwise the base class
    // decides.
    bool closeQuery() override {
        log.push_back("closeQuery");
        if (requireName && modalResult() == mrOk && edit->text().empty()) throw Error("请输入姓名");
        return Form::closeQuery();
    }
};

using FormTest = UiTest;

// Lookup ignores case. When the class differs, find throws and names both classes, and tryFind
// returns null instead. When the name is absent, find names the name and the form's class. Names
// stay unique regardless of case until their holder is destroyed.
TEST_F(FormTest, FindsComponentsByNameIgnoringCaseAndNamesWhatIsMissing) {
    TestDialog f;
    EXPECT_EQ(&f.find<Edit>("EDTNAME"), f.edit);
    EXPECT_EQ(f.tryFind<Button>("edtName"), nullptr);
    try {
        f.find<Button>("edtName");
        FAIL() << "a component of another class was returned";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("is a Edit, not a Button"), std::string::npos) << e.what();
    }
    try {
        f.find("btnMissing");
        FAIL() << "an absent component was found";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("btnMissing"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("TestDialog"), std::string::npos) << e.what();
    }
    EXPECT_THROW(f.create<Label>("EdtName"), Error);  // names are unique without regard to case
    f.destroyChild(*f.edit);
    EXPECT_EQ(f.findComponent("edtName"), nullptr);
    EXPECT_NE(f.create<Label>("edtName"), nullptr);  // the name is free again
}

// Trace: showing a runs its first-time hooks, then activates it; showing b deactivates a; hiding a
// logs only "hide", since a is no longer active; showing a again logs "show" and "activate"
// without the first-time hooks, and deactivates b. byId maps a live form's id back to it.
TEST_F(FormTest, FirstShowAndFirstActivationRunOnceAndActivationMovesBetweenForms) {
    TestDialog a;
    TestDialog b;
    a.show();
    b.show();
    a.hide();
    a.show();
    EXPECT_EQ(a.log, (std::vector<std::string>{"firstShow", "show", "firstActivate", "activate", "deactivate", "hide",
                                               "show", "activate"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"firstShow", "show", "firstActivate", "activate", "deactivate"}));
    EXPECT_EQ(Form::activeForm(), &a);
    EXPECT_EQ(Form::byId(b.id()), &b);
}

// close returns false when the close query refuses or the action is None. Hide hides the form,
// Minimize keeps it visible but minimized, and Free hands it to onRelease, which here deletes it.
TEST_F(FormTest, CloseFollowsTheCloseQueryAndTheCloseAction) {
    struct Case {
        CloseAction action;
        bool refuse;
        bool closed, visible, released;
    };
    const Case cases[] = {
        {CloseAction::Hide, false, true, false, false},
        {CloseAction::None, false, false, true, false},
        {CloseAction::Minimize, false, true, true, false},
        {CloseAction::Free, false, true, false, true},
        {CloseAction::Hide, true, false, true, false},
    };
    for (const Case& c : cases) {
        auto* f = new Form("frmClose");
        bool released = false;
        f->onCloseQuery = [&](Form&, bool& canClose) { canClose = !c.refuse; };
        f->onClose = [&](Form&, CloseAction& action) { action = c.action; };
        f->onRelease = [&](Form& form) {
            released = true;
            delete &form;
        };
        // The id is taken first, so that after a Free, byId can show the form is gone without the
        // deleted pointer being touched.
        const int id = f->id();
        f->show();
        EXPECT_EQ(f->close(), c.closed) << static_cast<int>(c.action);
        // Pending backend events are processed before the checks, so anything that close left for
        // them has run.
        backend.processPendingEvents();
        Form* alive = Form::byId(id);
        EXPECT_EQ(released, c.released) << static_cast<int>(c.action);
        if (c.released) {
            EXPECT_EQ(alive, nullptr);
            // onRelease deleted the form, so f must not be used again.
            continue;
        }
        ASSERT_EQ(alive, f);
        EXPECT_EQ(f->visible(), c.visible) << static_cast<int>(c.action);
        EXPECT_EQ(f->windowState() == WindowState::Minimized, c.action == CloseAction::Minimize && !c.refuse);
        // Each form that is still alive is deleted by hand at the end of its case.
        delete f;
    }
}

// With no driver registered, the headless modal loop has nothing to run and ends with mrCancel,
// leaving the form hidden and no longer modal. The backend records the showing with the form's id,
// class name, form name, caption and result.
TEST_F(FormTest, ModalFormWithoutDriverEndsWithCancelAndIsRecorded) {
    TestDialog f;
    EXPECT_EQ(f.showModal(), mrCancel);
    EXPECT_FALSE(f.visible());
    EXPECT_FALSE(f.isModal());
    ASSERT_EQ(backend.shownForms().size(), 1u);
    EXPECT_EQ(backend.shownForms()[0],
              (HeadlessBackend::ShownForm{f.id(), "TestDialog", "dlgTest", "测试", true, mrCancel}));
}

TEST_F(FormTest, DriverFillsTheDialogAndPressesTheDefaultButton) {
    TestDialog f;
    // This driver is keyed by class name and runs inside the modal loop; Enter reaches the default
    // button, whose mrOk ends the loop.
    backend.setDriver("TestDialog", [](Form& form) {
        form.find<Edit>("edtName").setText("张三");
        EXPECT_TRUE(form.keyDown(key::Enter));  // the default button
    });
    EXPECT_EQ(f.showModal(), mrOk);
    EXPECT_EQ(f.edit->text(), "张三");
    EXPECT_EQ(backend.shownForms().back().modalResult, mrOk);
}

// The two steps run in turn. In the first, OK is pressed with no name, closeQuery throws, the
// message appears as an error box and the dialog stays visible. In the second, the name is filled
// in and OK closes with mrOk.
TEST_F(FormTest, RefusedCloseKeepsTheDialogOpenWithTheMessageShown) {
    TestDialog f;
    f.requireName = true;
    std::vector<bool> visibleAtStep;
    backend.setDriverSteps("dlgTest", {
                                          [&](Form& form) {  // by form name: OK without a name
                                              visibleAtStep.push_back(form.visible());
                                              static_cast<TestDialog&>(form).ok->click();
                                          },
                                          [&](Form& form) {  // still open: fill in and OK
                                              visibleAtStep.push_back(form.visible());
                                              static_cast<TestDialog&>(form).edit->setText("李四");
                                              static_cast<TestDialog&>(form).ok->click();
                                          },
                                      });
    EXPECT_EQ(f.showModal(), mrOk);
    EXPECT_EQ(visibleAtStep, (std::vector<bool>{true, true}));
    ASSERT_EQ(backend.messageBoxes().size(), 1u);
    EXPECT_EQ(backend.messageBoxes()[0].request.text, "请输入姓名");
    EXPECT_EQ(backend.messageBoxes()[0].request.icon, MessageIcon::Error);
}

// Once the only step has been refused and no steps remain, the loop gives up with mrCancel after
// showing the one error box.
TEST_F(FormTest, RefusedCloseWithoutFurtherStepsEndsWithCancel) {
    TestDialog f;
    f.requireName = true;
    backend.setDriver("TestDialog", [](Form& form) { static_cast<TestDialog&>(form).ok->click(); });
    EXPECT_EQ(f.showModal(), mrCancel);
    EXPECT_EQ(backend.messageBoxes().size(), 1u);
}

// A form that refuses every close makes showModal throw instead of looping, and it still ends
// hidden and not modal.
TEST_F(FormTest, ModalFormThatNeverClosesIsAnErrorNotAHang) {
    Form f("frmStubborn");
    f.onCloseQuery = [](Form&, bool& canClose) { canClose = false; };
    EXPECT_THROW(f.showModal(), Error);
    EXPECT_FALSE(f.visible());
    EXPECT_FALSE(f.isModal());
}

// The thrown error is shown in a box captioned with the application title; the loop goes on, finds
// no further step and ends with mrCancel.
TEST_F(FormTest, ErrorInADriverStepIsReportedAndTheLoopGoesOn) {
    application().setTitle("Kestrel");
    TestDialog f;
    backend.setDriver("TestDialog", [](Form&) { throw Error("读卡失败"); });
    EXPECT_EQ(f.showModal(), mrCancel);
    ASSERT_EQ(backend.messageBoxes().size(), 1u);
    EXPECT_EQ(backend.messageBoxes()[0].request.caption, "Kestrel");
    EXPECT_EQ(backend.messageBoxes()[0].request.text, "读卡失败");
}

// The outer driver opens a second modal form inside the first loop. After that form returns mrNo,
// the outer form is active again, and when the outer loop ends with mrYes, the main form is
// active.
TEST_F(FormTest, NestedModalFormsReturnToTheFormActiveBefore) {
    Form main("frmMain");
    main.show();
    TestDialog outer;
    int innerResult = -1;
    backend.setDriver("dlgTest", [&](Form& form) {
        Form inner("frmInner");
        innerResult = inner.showModal();
        EXPECT_EQ(Form::activeForm(), &form);
        form.setModalResult(mrYes);
    });
    backend.setDriver("frmInner", [](Form& form) { form.setModalResult(mrNo); });
    EXPECT_EQ(outer.showModal(), mrYes);
    EXPECT_EQ(innerResult, mrNo);
    EXPECT_EQ(Form::activeForm(), &main);
}

// showModal throws on a form that is already visible.
TEST_F(FormTest, ShowingAVisibleFormModallyIsRefused) {
    TestDialog f;
    f.show();
    EXPECT_THROW(f.showModal(), Error);
}

// The key chain: shortcuts of actions and bar items, key preview, the focused
// control, then Enter/Escape for the default and cancel buttons.
class KeyForm : public Form {
public:
    // The F5 shortcut belongs to an action in the form's action list; key preview is on, so
    // onKeyDown sees the keys the action did not take.
    KeyForm() : Form("frmKeys") {
        auto* list = create<ActionList>("ActionList1");
        save = list->add("Act_Save", "保存", "F5");
        save->onExecute = [this](Action&) { log.push_back("save"); };
        memo = create<Memo>("memNote");
        edit = create<Edit>("edtCode");
        ok = create<Button>("btnOK");
        ok->setDefault(true);
        ok->onClick = [this](Button&) { log.push_back("ok"); };
        cancel = create<Button>("btnCancel");
        cancel->setCancel(true);
        cancel->onClick = [this](Button&) { log.push_back("cancel"); };
        setKeyPreview(true);
        onKeyDown = [this](Form&, KeyCode& key, ShiftState shift) {
            log.push_back("preview " + ShortCut{key, shift}.text());
            // Setting the key to None consumes it, so it goes no further along the chain.
            if (key == key::F12) key = key::None;
        };
    }
    Action* save;
    Memo* memo;
    Edit* edit;
    Button* ok;
    Button* cancel;
    std::vector<std::string> log;
};

// Order traced from the cases: an enabled, matching shortcut runs first and stops the key before
// the preview. A disabled action or a missing Ctrl lets the key reach the preview, and when
// nothing else takes F5, keyDown returns false. After the preview, Enter goes to the default
// button unless a memo has the focus; the memo keeps the key and it still counts as handled.
// Escape goes to the cancel button.
TEST_F(FormTest, KeysGoToShortcutsThenPreviewThenControlThenDialogButtons) {
    struct Case {
        const char* name;
        KeyCode key;
        ShiftState shift;
        bool saveEnabled;
        bool memoFocused;
        bool handled;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"shortcut runs the action", key::F5, shift::None, true, false, true, {"save"}},
        {"disabled action lets the key through", key::F5, shift::None, false, false, false, {"preview F5"}},
        {"shortcut needs its modifiers", key::F5, shift::Ctrl, true, false, false, {"preview Ctrl+F5"}},
        {"preview consumes the key", key::F12, shift::None, true, false, true, {"preview F12"}},
        {"enter presses the default button", key::Enter, shift::None, true, false, true, {"preview Enter", "ok"}},
        {"a memo keeps enter", key::Enter, shift::None, true, true, true, {"preview Enter"}},
        {"escape presses the cancel button", key::Escape, shift::None, true, false, true, {"preview Esc", "cancel"}},
    };
    for (const Case& c : cases) {
        // A fresh form per case keeps the log, the focus and the action's enabled state from
        // leaking into the next case.
        KeyForm f;
        f.show();
        f.save->setEnabled(c.saveEnabled);
        (c.memoFocused ? static_cast<Control*>(f.memo) : f.edit)->setFocus();
        EXPECT_EQ(f.keyDown(c.key, c.shift), c.handled) << c.name;
        EXPECT_EQ(f.log, c.log) << c.name;
    }
}

// With the edit hidden and OK disabled, only the memo and Cancel can take the focus; the third
// step shows selectNext wrapping from the last control back to the first.
TEST_F(FormTest, TabOrderSkipsControlsThatCannotTakeTheFocus) {
    KeyForm f;
    f.show();
    f.edit->setVisible(false);
    f.ok->setEnabled(false);
    std::vector<std::string> visited;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.selectNext());
        visited.push_back(f.activeControl()->name());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"memNote", "btnCancel", "memNote"}));
}

}  // namespace
}  // namespace ks::ui::test
