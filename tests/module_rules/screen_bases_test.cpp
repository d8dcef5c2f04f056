// What every list screen of the catalogue does through its bases, once over a
// table of screens: the right to its command, the action rights, its own command
// (刷新 / 查询) and 关闭.
#include <gtest/gtest.h>

#include <set>

#include "host/data_picker_service.h"
#include "module/data/data_picker.h"
#include "module/frame/list_screen.h"
#include "module/rules/settings_editor.h"
#include "module/screen_catalogue.h"
#include "support/screen_fixture.h"
#include "ui/action.h"
#include "ui/bars.h"

namespace rules_test {
using namespace ks::test;
namespace {

struct ScreenCase {
    int command;
    const char* formClass;
    bool checksRight;     // the screen checks the user's right to its command
    const char* command_; // the bar item of the screen's own command
    int queryInputs;      // host input boxes its command asks (the query dialog)
};
const ScreenCase kScreens[] = {
    {5, "Tfrm_SAE1_Update", false, "btnRefresh", 0},
    {6, "Tfrm_VDN1", true, "btnQuery", 3},
    {7, "Tfrm_SAD1", true, "btnRefresh", 0},
    {8, "Tfrm_SAM1", true, "btnRefresh", 0},
};

class ScreenBases : public ScreenFixture {};

TEST_F(ScreenBases, TheTableCoversEveryListScreenOfTheCatalogue) {
    std::set<int> built, covered;
    for (const ksc::TScreenEntry& e : ksc::ScreenCatalogue())
        if (e.Factory && dynamic_cast<ksc::TListScreen*>(e.Factory().get())) built.insert(e.Command);
    for (const ScreenCase& c : kScreens) covered.insert(c.command);
    EXPECT_EQ(built, covered);
}

TEST_F(ScreenBases, RightsActionsCommandAndClose) {
    exec("INSERT OR IGNORE INTO KsPrivilege (Module, Name) VALUES ('KS.Customer', 'Act_Add'),"
         " ('KS.Customer', 'Act_Edit'), ('KS.Customer', 'Act_Delete')");
    for (const ScreenCase& c : kScreens) {
        SCOPED_TRACE(c.formClass);
        const ksc::TScreenEntry* entry = ksc::FindScreenEntry(c.command);
        ASSERT_NE(entry, nullptr);

        // Without any right.
        signInAs("guest" + std::to_string(c.command), "王五", {});
        if (c.checksRight) {
            EXPECT_EQ(execute(c.command), 3);
            EXPECT_EQ(lastError(), std::string("[王五]:没有权限操作[") + entry->Caption + "].");
            EXPECT_EQ(openScreen(c.formClass), nullptr);
        } else {
            EXPECT_EQ(execute(c.command), 1) << lastError();
        }

        // The command's right but none of the actions: they are hidden where the
        // screen checks rights.
        signInAs("clerk" + std::to_string(c.command), "李四", {std::to_string(c.command)});
        auto& screen = openCommand<ksc::TListScreen>(c.command, c.formClass);
        EXPECT_EQ(screen.caption(), entry->Caption);
        for (const char* action : {"Act_Add", "Act_Edit", "Act_Delete"})
            EXPECT_EQ(screen.find<ks::ui::Action>(action).visible(), !c.checksRight) << action;

        // Its own command runs without a message and leaves the list open.
        boxes.clear();
        for (int i = 0; i < c.queryInputs; ++i) ui->inputAnswers.push_back({true, ""});
        userEvent([&] { screen.find<ks::ui::BarItem>(c.command_).click(); });
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
        EXPECT_TRUE(screen.List().active());

        // 关闭 closes and frees the screen.
        userEvent([&] { screen.find<ks::ui::BarItem>("btnClose").click(); });
        backend.processPendingEvents();  // the release comes one round later
        EXPECT_EQ(openScreen(c.formClass), nullptr);
    }
}

// While a modal dialog of the host is open (here its pick list) the module may
// not close: command -7 answers 3, and 1 again once the dialog is gone.
TEST_F(ScreenBases, AModalHostDialogKeepsTheModuleOpen) {
    exec("INSERT INTO VAA1 (VAA01, VAA05, ABBRP) VALUES (501, '张三', 'ZS'), (502, '张丽', 'ZL')");
    int during = 0;
    bool shown = false;
    backend.setDriver("TKsPickListForm", [&](ks::ui::Form& form) {
        shown = true;
        during = execute(-7);
        dynamic_cast<ks::host::TKsPickListForm&>(form).cancel->click();
    });
    userEvent([&] { ksc::DataPicker().Pick(nullptr, 6474, ksc::kSettingsPickMode, "张"); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(during, 3);
    EXPECT_EQ(execute(-7), 1);
}

}  // namespace
}  // namespace rules_test
