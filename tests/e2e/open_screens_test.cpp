// Screens opened, listed, brought forward and closed through the package, on a
// reference database: the registry's behaviour as the host sees it.
#include <pugixml.hpp>

#include "e2e_fixture.h"
#include "refdb/database.h"

namespace ks::e2e {
namespace {

// Each test gets a fresh reference database and an active package from SetUp, opens screens with
// exec, and reads the open ones back through openScreens. The checks: a command opened twice keeps
// one screen, command -7 answers 3 while a modal screen shows and 1 after it closes, and unloading
// closes screens newest first, as the toolkit's notices and the core's log show.
class OpenScreens : public E2eFixture {
protected:
    void SetUp() override {
        E2eFixture::SetUp();
        refdb::createDatabase(defaultOptions().databasePath);
        start();
        ASSERT_TRUE(host->packageActive()) << host->packageLastError();
    }

    struct Listed {
        std::string formClass;
        std::intptr_t handle = 0;
    };
    // Parses the Item elements of exec(-3) into form class and handle; answer 0 means no screen is
    // open and gives an empty list without parsing.
    std::vector<Listed> openScreens() {
        std::vector<Listed> out;
        auto r = exec(-3);
        if (r.answer == 0) return out;
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(r.text.c_str())) << r.text;
        for (pugi::xml_node item : doc.document_element().children("Item"))
            out.push_back({item.attribute("FormClass").value(), item.attribute("Handle").as_llong()});
        return out;
    }
};

TEST_F(OpenScreens, OpeningACommandTwiceKeepsOneScreenAndAnswersOne) {
    EXPECT_EQ(exec(7).answer, 1) << host->packageLastError();
    EXPECT_EQ(exec(7).answer, 1) << host->packageLastError();
    auto screens = openScreens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].formClass, "Tfrm_SAD1");
}

TEST_F(OpenScreens, CanCloseIsRefusedWhileAModalScreenIsShowing) {
    int answerInside = -1;
    backend.setDriver("Tfrm_SAD1", [&](ui::Form& form) {
        // Runs while the modal screen shows, so this -7 sees it; the answer is kept for the check
        // after exec returns.
        answerInside = exec(-7).answer;
        form.setModalResult(ui::mrCancel);
    });
    EXPECT_EQ(exec(7, 1).answer, 2);  // Param 1 shows the screen modally; cancelled
    EXPECT_EQ(answerInside, 3);
    EXPECT_EQ(exec(-7).answer, 1);
    EXPECT_TRUE(openScreens().empty());  // a modal screen is destroyed after it closes
}

TEST_F(OpenScreens, ReleasingThePackageClosesEveryScreenNewestFirst) {
    ASSERT_EQ(exec(7).answer, 1) << host->packageLastError();
    ASSERT_EQ(exec(8).answer, 1) << host->packageLastError();
    auto screens = openScreens();
    ASSERT_EQ(screens.size(), 2u);
    // Notices from before the unload are skipped; those of kind 2 after it are taken as closed
    // handles, in recorded order.
    const std::size_t noticesBefore = toolkit->notices().size();

    host->unloadModule();

    std::vector<std::intptr_t> closed;
    for (std::size_t i = noticesBefore; i < toolkit->notices().size(); ++i)
        if (toolkit->notices()[i].kind == 2) closed.push_back(toolkit->notices()[i].handle);
    ASSERT_GE(closed.size(), 2u);
    EXPECT_EQ(closed[0], screens[1].handle);  // Tfrm_SAM1, opened last, closes first
    EXPECT_EQ(closed[1], screens[0].handle);

    auto leftovers = host->core().db().rows(
        "SELECT Text FROM KsLog WHERE Action = '释放接口' AND Source = 'CaseCore核心接口'");
    // The core logs exactly one release row, whose text is compared as written.
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0][0].asString(), "未释放的窗口：");
}

}  // namespace
}  // namespace ks::e2e
