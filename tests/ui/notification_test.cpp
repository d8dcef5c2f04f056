// Change notifications: what a renderer subscribed to a form hears.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/property_grid.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

// Records each change as "component.property" and each destruction as "name destroyed", in the
// order they arrive.
class Recorder : public ChangeListener {
public:
    void componentChanged(Component& c, std::string_view property) override {
        events.push_back(c.name() + "." + std::string(property));
    }
    void componentDestroying(Component& c) override { events.push_back(c.name() + " destroyed"); }
    std::vector<std::string> events;
};

using NotificationTest = UiTest;

TEST_F(NotificationTest, FormListenersHearEveryComponentChangeOnce) {
    // Declared before the form so they outlive it; the form reports its own destruction to them.
    Recorder onForm, onLabel;  // outlive the form they listen to
    Form f("frmMain");
    auto* label = f.create<Label>("lblHint");
    auto* edit = f.create<Edit>("edtName");
    // A form subscription hears changes of the form and of every component on it; a component
    // subscription hears only that component.
    f.subscribe(onForm);
    label->subscribe(onLabel);

    label->setCaption("刷卡(F1");
    // Setting a property to the value it already has sends nothing.
    label->setCaption("刷卡(F1");  // unchanged: no event
    label->setVisible(false);
    edit->setText("abc");
    f.setCaption("会员管理");
    EXPECT_EQ(onForm.events,
              (std::vector<std::string>{"lblHint.caption", "lblHint.visible", "edtName.text", "frmMain.caption"}));
    EXPECT_EQ(onLabel.events, (std::vector<std::string>{"lblHint.caption", "lblHint.visible"}));

    // A renderer writes back through the setters; the model changes and reports it.
    onForm.events.clear();
    std::string seen;
    // onChange runs for a programmatic setText too, and the listeners hear the change once.
    edit->onChange = [&](Edit& e) { seen = e.text(); };
    edit->setText("typed in the view");
    EXPECT_EQ(seen, "typed in the view");
    EXPECT_EQ(onForm.events, (std::vector<std::string>{"edtName.text"}));

    // After unsubscribing, the label's recorder keeps only its two earlier events.
    label->unsubscribe(onLabel);
    label->setCaption("x");
    EXPECT_EQ(onLabel.events.size(), 2u);
}

// Updates nest: nothing is sent until the outermost endUpdate. That call sends a single "*" event
// for the grid if anything changed in between, and nothing if not.
TEST_F(NotificationTest, UpdatesAreBatchedIntoOneRefresh) {
    Recorder r;
    Form f("frmMain");
    auto* grid = f.create<PropertyGrid>("cxVerticalGrid1");
    f.subscribe(r);
    grid->beginUpdate();
    grid->beginUpdate();
    grid->setReadOnly(true);
    grid->setHint("h");
    grid->endUpdate();
    EXPECT_TRUE(r.events.empty());
    grid->endUpdate();
    EXPECT_EQ(r.events, (std::vector<std::string>{"cxVerticalGrid1.*"}));
    grid->beginUpdate();
    grid->endUpdate();  // nothing changed: nothing to refresh
    EXPECT_EQ(r.events.size(), 1u);

    // The rows of an updating grid report with it: once, at the end, on the grid.
    auto* row = grid->addRow("rowName", "姓名", EditorKind::Text);
    Recorder onRow;
    row->subscribe(onRow);
    r.events.clear();
    grid->beginUpdate();
    row->setValue(Value("张三"));
    row->setReadOnly(true);
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(onRow.events.empty());
    grid->endUpdate();
    EXPECT_EQ(r.events, (std::vector<std::string>{"cxVerticalGrid1.*"}));
    row->setReadOnly(false);  // reported at once again
    EXPECT_EQ(r.events.back(), "rowName.readOnly");
    row->unsubscribe(onRow);
}

// Adding a row reports "children" on the grid. Clearing the category destroys its rows, sends a
// destroyed event for each and removes them from the form's lookup.
TEST_F(NotificationTest, AddedAndFreedComponentsAreAnnounced) {
    Recorder r;
    Form f("frmMain");
    auto* grid = f.create<PropertyGrid>("cxVerticalGrid1");
    auto* cat = grid->addCategory("CustomList", "待结账统计");
    f.subscribe(r);
    grid->addRow("rowAmount", "金额", EditorKind::Text, cat);
    grid->clearRows(cat);
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "cxVerticalGrid1.children"), r.events.end());
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "rowAmount destroyed"), r.events.end());
    EXPECT_EQ(f.findComponent("rowAmount"), nullptr);
}

// Destroying the form reports only the form, not its label, and nothing comes after.
TEST_F(NotificationTest, ListenersHearTheFormGoFirstAndNothingAfter) {
    Recorder r;
    {
        Form f("frmMain");
        f.create<Label>("lblHint");
        f.subscribe(r);
    }
    EXPECT_EQ(r.events, (std::vector<std::string>{"frmMain destroyed"}));
}

}  // namespace
}  // namespace ks::ui::test
