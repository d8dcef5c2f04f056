// The Qt renderer of forms, simple controls, bars, keys, modal forms, message
// boxes, timers and posted calls.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "qt_test_support.h"
#include "qtui/file_dialogs.h"
#include "qtui/form_window.h"
#include "qtui/message_dialog.h"
#include "ui/application.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/pages.h"
#include "ui/timer.h"

namespace ks::qtui::test {
namespace {

using ui::Form;

class QtControls : public QtUiTest {};

// Builds controls on a model form, shows it and checks that each Qt widget mirrors the model; then
// changes the model after showing and checks that the widgets follow, including a control created
// late, and that freeing a control removes or hides its widget.
TEST_F(QtControls, WidgetsFollowTheModel) {
    Form form("frmTest");
    form.setCaption("会员测试");
    form.setClientSize(500, 300);
    auto* label = form.create<ui::Label>("lblName");
    label->setCaption("姓名");
    label->setBounds(10, 10, 80, 20);
    auto* edit = form.create<ui::Edit>("edtName");
    edit->setBounds(100, 10, 120, 22);
    auto* memo = form.create<ui::Memo>("memNote");
    memo->setBounds(10, 40, 200, 60);
    auto* check = form.create<ui::CheckBox>("chkVip");
    check->setCaption("贵宾");
    check->setBounds(10, 110, 100, 20);
    auto* combo = form.create<ui::ComboBox>("cmbType");
    combo->setStyle(ui::ComboBox::Style::DropDownList);
    combo->setItems({"普通", "金卡"});
    combo->setBounds(10, 140, 100, 22);
    auto* pages = form.create<ui::PageControl>("pgcMain");
    pages->setBounds(250, 10, 200, 200);
    ui::Page* first = pages->addPage("tabA", "基本");
    ui::Page* second = pages->addPage("tabB", "明细");
    auto* onPage = second->create<ui::Button>("btnOnPage");
    onPage->setCaption("确定");
    form.show();

    FormWindow* window = backend_->windowOf(form);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("会员测试"));
    EXPECT_EQ(window->size(), QSize(500, 300));
    EXPECT_EQ(widgetAs<QLabel>(*label)->text(), QStringLiteral("姓名"));
    EXPECT_EQ(widgetOf(*edit)->geometry(), QRect(100, 10, 120, 22));
    auto* tabs = widgetAs<QTabWidget>(*pages);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("明细"));
    // The first page added is the current one before any switch.
    EXPECT_EQ(tabs->currentWidget(), widgetOf(*first));
    EXPECT_TRUE(widgetOf(*second)->isAncestorOf(widgetOf(*onPage)));

    // The model changes; the widgets show it.
    form.setCaption("会员");
    label->setCaption("名称");
    edit->setText("张三");
    memo->setLines({"第一行", "第二行"});
    check->setChecked(true);
    combo->setItemIndex(1);
    pages->setActivePage(second);
    // Hiding the active page's tab keeps the page active but hides its tab.
    second->setTabVisible(false);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    label->setVisible(false);
    auto* late = form.create<ui::Button>("btnLate");
    late->setCaption("新按钮");

    EXPECT_EQ(window->windowTitle(), QStringLiteral("会员"));
    EXPECT_EQ(widgetAs<QLabel>(*label)->text(), QStringLiteral("名称"));
    EXPECT_TRUE(widgetOf(*label)->isHidden());
    auto* line = widgetAs<QLineEdit>(*edit);
    EXPECT_EQ(line->text(), QStringLiteral("张三"));
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_FALSE(line->isEnabled());
    EXPECT_EQ(widgetAs<QPlainTextEdit>(*memo)->toPlainText(), QStringLiteral("第一行\n第二行"));
    EXPECT_TRUE(widgetAs<QCheckBox>(*check)->isChecked());
    EXPECT_EQ(widgetAs<QComboBox>(*combo)->currentText(), QStringLiteral("金卡"));
    EXPECT_EQ(tabs->currentWidget(), widgetOf(*second));
    EXPECT_FALSE(tabs->isTabVisible(1));
    ASSERT_NE(widgetAs<QPushButton>(*late), nullptr);
    EXPECT_EQ(widgetAs<QPushButton>(*late)->text(), QStringLiteral("新按钮"));

    // A control freed by the model leaves the window.
    QPointer<QWidget> gone = widgetOf(*late);
    form.destroyChild(*late);
    // The widget may already be deleted, which the QPointer shows as null, or only hidden.
    EXPECT_TRUE(!gone || gone->isHidden());
    form.hide();
    EXPECT_FALSE(window->isVisible());
}

// Drives the Qt widgets as a person would and checks the result reaches the model, where the
// model's own rules win: maximum length, read-only check box and a vetoed page change.
TEST_F(QtControls, WhatAPersonDoesReachesTheModel) {
    Form form("frmInput");
    auto* edit = form.create<ui::Edit>("edtCode");
    edit->setMaxLength(4);
    auto* memo = form.create<ui::Memo>("memNote");
    auto* check = form.create<ui::CheckBox>("chkA");
    auto* locked = form.create<ui::CheckBox>("chkLocked");
    locked->setReadOnly(true);
    auto* combo = form.create<ui::ComboBox>("cmbType");
    combo->setItems({"甲", "乙", "丙"});
    auto* button = form.create<ui::Button>("btnGo");
    int clicks = 0;
    button->onClick = [&](ui::Button&) { ++clicks; };
    auto* pages = form.create<ui::PageControl>("pgc");
    pages->addPage("p1", "一");
    ui::Page* p2 = pages->addPage("p2", "二");
    bool allowSwitch = false;
    pages->onChanging = [&](ui::PageControl&, bool& allow) { allow = allowSwitch; };
    form.show();

    typeText(widgetOf(*edit), QStringLiteral("ab12xy"));
    EXPECT_EQ(edit->text(), "ab12");  // the model's limit holds
    // A Qt newline comes back to the model as CR LF.
    widgetAs<QPlainTextEdit>(*memo)->setPlainText(QStringLiteral("一\n二"));
    EXPECT_EQ(memo->text(), "一\r\n二");
    widgetAs<QCheckBox>(*check)->click();
    EXPECT_TRUE(check->checked());
    // A read-only check box ignores the click in both the model and the widget.
    widgetAs<QCheckBox>(*locked)->click();
    EXPECT_FALSE(locked->checked());
    EXPECT_FALSE(widgetAs<QCheckBox>(*locked)->isChecked());
    auto* qcombo = widgetAs<QComboBox>(*combo);
    qcombo->setCurrentIndex(2);
    // Emits activated as a user's choice does, after setting the index.
    emit qcombo->activated(2);
    EXPECT_EQ(combo->itemIndex(), 2);
    EXPECT_EQ(combo->text(), "丙");
    typeText(qcombo->lineEdit(), QStringLiteral("丁"));  // a drop-down takes any text
    EXPECT_EQ(combo->text(), "丙丁");
    // Typed text that matches no item leaves no selected index.
    EXPECT_EQ(combo->itemIndex(), -1);
    widgetAs<QPushButton>(*button)->click();
    EXPECT_EQ(clicks, 1);

    // A page switch the model refuses goes back; an allowed one stays.
    auto* tabs = widgetAs<QTabWidget>(*pages);
    // onChanging refuses while allowSwitch is false, so the model stays on page 0 and the tab
    // widget is set back.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(pages->activePageIndex(), 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    allowSwitch = true;
    tabs->setCurrentIndex(1);
    EXPECT_EQ(pages->activePage(), p2);

}

// Top and bottom panels take the full width, left takes the height between them (300 - 40 - 30 =
// 230) and client the remaining 300 by 230; the overlay panel ignores them all.
TEST_F(QtControls, AlignedControlsShareTheClientArea) {
    Form form("frmAlign");
    form.setClientSize(400, 300);
    auto* top = form.create<ui::Panel>("pnlTop");
    top->setAlign(ui::Align::Top);
    top->setHeight(40);
    auto* bottom = form.create<ui::Panel>("pnlBottom");
    bottom->setAlign(ui::Align::Bottom);
    bottom->setHeight(30);
    auto* left = form.create<ui::Panel>("pnlLeft");
    left->setAlign(ui::Align::Left);
    left->setWidth(100);
    auto* client = form.create<ui::Panel>("pnlClient");
    client->setAlign(ui::Align::Client);
    auto* wait = form.create<ui::Panel>("pnlWait");
    wait->setCaption("正在加载，请稍候……");
    wait->setOverlay(true);
    wait->setVisible(false);
    form.show();

    EXPECT_EQ(widgetOf(*top)->geometry(), QRect(0, 0, 400, 40));
    EXPECT_EQ(widgetOf(*bottom)->geometry(), QRect(0, 270, 400, 30));
    EXPECT_EQ(widgetOf(*left)->geometry(), QRect(0, 40, 100, 230));
    EXPECT_EQ(widgetOf(*client)->geometry(), QRect(100, 40, 300, 230));
    // Resizing or hiding an aligned panel lays out the others again at once: with top hidden,
    // client starts at y 0 and grows to 270.
    left->setWidth(150);
    EXPECT_EQ(widgetOf(*client)->geometry(), QRect(150, 40, 250, 230));
    top->setVisible(false);
    EXPECT_EQ(widgetOf(*client)->geometry(), QRect(150, 0, 250, 270));
    wait->setVisible(true);
    // The overlay covers the whole 400 by 300 client area over the aligned panels.
    EXPECT_EQ(widgetOf(*wait)->geometry(), QRect(0, 0, 400, 300));

    // Controls nobody placed stack: wide ones across, buttons side by side, the
    // memo takes the height left.
    Form loose("frmLoose");
    loose.setClientSize(300, 200);
    auto* edit = loose.create<ui::Edit>("edtSearch");
    auto* memo = loose.create<ui::Memo>("memRows");
    auto* ok = loose.create<ui::Button>("btnOK");
    auto* cancel = loose.create<ui::Button>("btnCancel");
    loose.show();
    const QRect e = widgetOf(*edit)->geometry(), m = widgetOf(*memo)->geometry();
    const QRect o = widgetOf(*ok)->geometry(), c = widgetOf(*cancel)->geometry();
    EXPECT_EQ(e.width(), m.width());
    EXPECT_GT(e.width(), 280);
    EXPECT_GT(m.top(), e.bottom());
    EXPECT_EQ(o.top(), c.top());
    EXPECT_GT(c.left(), o.right());
    EXPECT_GT(o.top(), m.bottom());
    // The buttons end at the bottom, within 20 pixels of the 200-pixel client height and below the
    // memo.
    EXPECT_LE(o.bottom(), 200);
    EXPECT_GT(o.bottom(), 180);  // the memo grew to what the others left
}

// Bar items take caption, enabled state and shortcut from their actions; triggering an item runs
// the action's onExecute, a shortcut reaches its action from any focused control, and a popup menu
// lists its items with separators.
TEST_F(QtControls, ToolBarsMenusAndShortcutsRunActions) {
    Form form("frmBars");
    auto* actions = form.create<ui::ActionList>("actList");
    ui::Action* add = actions->add("Act_Add", "新增(F2)", "F2");
    ui::Action* save = actions->add("Act_Save", "保存", "Ctrl+S");
    ui::Action* hidden = actions->add("Act_Hidden", "隐藏");
    std::vector<std::string> ran;
    for (ui::Action* a : {add, save, hidden}) a->onExecute = [&](ui::Action& x) { ran.push_back(x.name()); };
    hidden->setVisible(false);
    auto* bar = form.create<ui::ToolBar>("barMain");
    bar->setAlign(ui::Align::Top);
    auto* edit = form.create<ui::Edit>("edtAny");
    edit->setBounds(10, 60, 100, 22);
    std::vector<ui::BarItem*> items;
    for (ui::Action* a : {add, hidden, save}) {
        auto* item = form.create<ui::BarItem>("btn" + a->name());
        item->setAction(a);
        items.push_back(item);
    }
    bar->addItem(*items[0]);
    // The second argument true puts a separator before the item.
    bar->addItem(*items[1], true);
    bar->addItem(*items[2], true);
    form.show();

    auto* qbar = widgetAs<QToolBar>(*bar);
    ASSERT_NE(qbar, nullptr);
    QStringList shown;
    for (QAction* a : qbar->actions())
        if (a->isVisible()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The hidden item and the separator next to it stay out of sight.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("新增(F2)"), QStringLiteral("-"), QStringLiteral("保存")}));

    QAction* qadd = qbar->findChild<QAction*>(QStringLiteral("btnAct_Add"));
    ASSERT_NE(qadd, nullptr);
    qadd->trigger();
    EXPECT_EQ(ran, std::vector<std::string>{"Act_Add"});
    // Changes to the action reach the Qt action after the form is shown.
    add->setEnabled(false);
    add->setCaption("增加");
    EXPECT_FALSE(qadd->isEnabled());
    EXPECT_EQ(qadd->text(), QStringLiteral("增加"));
    qadd->trigger();  // a disabled item does nothing
    EXPECT_EQ(ran.size(), 1u);

    // Keys go through the form: the action's shortcut runs it from any control.
    sendKey(widgetOf(*edit), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ran.back(), "Act_Save");

    // A popup menu opens from the model with the items it lists.
    auto* menu = form.create<ui::PopupMenu>("pmGrid");
    menu->addItem(*items[2]);
    menu->addItem(*items[0], true);
    edit->setPopupMenu(menu);
    bool enabledInPopup = false;
    // add was disabled above; onPopup enables it again before the menu opens, so triggering the
    // last entry runs it.
    menu->onPopup = [&](ui::PopupMenu&) { enabledInPopup = true; add->setEnabled(true); };
    // Asks for the context menu as a right click would.
    emit widgetOf(*edit)->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(enabledInPopup);
    QMenu* qmenu = backend_->windowOf(form)->openPopup();
    ASSERT_NE(qmenu, nullptr);
    QStringList entries;
    for (QAction* a : qmenu->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("保存"), QStringLiteral("-"), QStringLiteral("增加")}));
    qmenu->actions().last()->trigger();
    EXPECT_EQ(ran.back(), "Act_Add");
}

// From an edit, Enter presses the default button and Escape the cancel button; with key preview
// the form's onKeyDown sees F9 first. In a memo, Enter inserts a line break and presses no button.
TEST_F(QtControls, EnterAndEscapePressTheDefaultAndCancelButtons) {
    Form form("frmKeys");
    auto* edit = form.create<ui::Edit>("edtA");
    auto* memo = form.create<ui::Memo>("memA");
    auto* ok = form.create<ui::Button>("btnOK");
    ok->setDefault(true);
    auto* cancel = form.create<ui::Button>("btnCancel");
    cancel->setCancel(true);
    std::string pressed;
    ok->onClick = [&](ui::Button&) { pressed += "ok;"; };
    cancel->onClick = [&](ui::Button&) { pressed += "cancel;"; };
    form.setKeyPreview(true);
    std::string preview;
    form.onKeyDown = [&](Form&, ui::KeyCode& key, ui::ShiftState) {
        if (key == ui::key::F9) {
            preview += "F9;";
            // Clearing the key marks it handled.
            key = ui::key::None;
        }
    };
    form.show();

    sendKey(widgetOf(*edit), Qt::Key_Return);
    sendKey(widgetOf(*edit), Qt::Key_Escape);
    sendKey(widgetOf(*edit), Qt::Key_F9);
    EXPECT_EQ(pressed, "ok;cancel;");
    EXPECT_EQ(preview, "F9;");
    // Enter in a memo makes a new line there instead.
    auto* qmemo = widgetAs<QPlainTextEdit>(*memo);
    typeText(qmemo, QStringLiteral("a"));
    // The key event carries a carriage return as its text, as a real Enter press does.
    sendKey(qmemo, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    typeText(qmemo, QStringLiteral("b"));
    EXPECT_EQ(memo->text(), "a\r\nb");
    EXPECT_EQ(pressed, "ok;cancel;");
}

// showModal runs its own loop, so the click is queued on a zero-delay timer to run inside that
// loop.
TEST_F(QtControls, ModalFormsRunTheirLoopOnQt) {
    Form dialog("dlgAsk");
    dialog.setCaption("询问");
    auto* ok = dialog.create<ui::Button>("btnOK");
    ok->setModalResult(ui::mrOk);
    QTimer::singleShot(0, [&] { widgetAs<QPushButton>(*ok)->click(); });
    EXPECT_EQ(dialog.showModal(), ui::mrOk);
    EXPECT_FALSE(backend_->windowOf(dialog)->isVisible());

    // Closing the window answers Cancel; a close query that refuses keeps it open
    // until the second try.
    int queries = 0;
    // The first close query refuses and the second allows, so the first close leaves the dialog
    // open.
    dialog.onCloseQuery = [&](Form&, bool& can) { can = ++queries > 1; };
    QTimer::singleShot(0, [&] {
        FormWindow* w = backend_->windowOf(dialog);
        EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
        w->close();
        // The second close is queued after the refused first one.
        QTimer::singleShot(0, [w] { w->close(); });
    });
    // Closing by the window rather than by a button answers Cancel.
    EXPECT_EQ(dialog.showModal(), ui::mrCancel);
    EXPECT_EQ(queries, 2);
}

// Checks the Qt message box's title, icon and details text, that Ctrl+C copies a report of the
// box, and that the pressed button's result comes back.
TEST_F(QtControls, MessageBoxesAnswerTheButtonPressed) {
    ui::MessageBoxRequest request;
    request.caption = "提示";
    request.text = "确定要删除吗？";
    request.details = "会员卡 0001";
    request.icon = ui::MessageIcon::Question;
    request.buttons = {{"是(&Y)", ui::mrYes}, {"否(&N)", ui::mrNo}};
    QString copied;
    QTimer::singleShot(0, [&] {
        auto* box = dynamic_cast<MessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
        EXPECT_NE(box->findChild<QLabel*>(QStringLiteral("icon")), nullptr);
        EXPECT_EQ(box->findChild<QPlainTextEdit*>(QStringLiteral("details"))->toPlainText(),
                  QStringLiteral("会员卡 0001"));
        // Ctrl+C copies the box's report text, compared later with reportText.
        sendKey(box, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        box->buttons().at(1)->click();
    });
    EXPECT_EQ(backend_->messageBox(request), ui::mrNo);
    EXPECT_EQ(copied, MessageDialog::reportText(request));
    EXPECT_TRUE(copied.contains(QStringLiteral("确定要删除吗？")));
    // The report lists the button captions without their & accelerator marks, three spaces apart.
    EXPECT_TRUE(copied.contains(QStringLiteral("是(Y)   否(N)")));

    // Escape answers No when there is no Cancel; a box with only OK answers OK.
    QTimer::singleShot(0, [] { sendKey(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_EQ(backend_->messageBox(request), ui::mrNo);
    ui::MessageBoxRequest plain;
    plain.text = "完成";
    QTimer::singleShot(0, [] { sendKey(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_EQ(backend_->messageBox(plain), ui::mrOk);
}

// The timer fires every 5 ms until its handler disables it on the third tick; waitUntil is
// expected to return true once that has happened.
TEST_F(QtControls, TimersAndPostedCallsRunOnTheEventLoop) {
    Form form("frmTimer");
    auto* timer = form.create<ui::Timer>("tmrPoll");
    timer->setInterval(5);
    int ticks = 0;
    timer->onTimer = [&](ui::Timer& t) {
        if (++ticks == 3) t.setEnabled(false);
    };
    EXPECT_TRUE(waitUntil([&] { return ticks == 3; }));
    // Disabling from inside onTimer leaves nothing scheduled.
    EXPECT_FALSE(timer->scheduled());

    bool released = false;
    form.onRelease = [&](Form&) { released = true; };
    form.show();
    // release runs later on the event loop: onRelease fires there, and the form ends up hidden.
    form.release();
    EXPECT_TRUE(waitUntil([&] { return released; }));
    EXPECT_FALSE(form.visible());
}

// toNameFilters turns a name|pattern list into Qt name filters: each pair becomes name (pattern),
// semicolons between patterns become spaces, a name without a pattern gets (*), and an empty
// string gives no filters.
TEST_F(QtControls, ClipboardAndFileFilters) {
    // Clipboard text round-trips through the backend.
    backend_->setClipboardText("卡号 123");
    EXPECT_EQ(backend_->clipboardText(), "卡号 123");
    struct Case {
        std::string filter;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"文本文件|*.txt|网页|*.html", {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("网页 (*.html)")}},
        {"Excel|*.xls;*.xlsx", {QStringLiteral("Excel (*.xls *.xlsx)")}},
        {"所有文件", {QStringLiteral("所有文件 (*)")}},
    };
    for (const Case& c : cases) EXPECT_EQ(toNameFilters(c.filter), c.expected) << c.filter;
}

}  // namespace
}  // namespace ks::qtui::test
