// The screen catalogue against docs/screens.md and against the sources it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "module/frame/form_classes.h"
#include "module/screen_catalogue.h"
#include "support/scratch_folder.h"
#include "support/screens_doc.h"

namespace {

// Streams the whole file into a string. A file that cannot be opened gives an empty string rather
// than an error, so the exists check in the caller is what reports a missing source.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The docs and the catalogue must list the same screens at the same positions, so reordering
// either one fails here. The set catches a command number that two rows share.
TEST(ScreenCatalogue, DocsListEveryCommandOfTheCatalogueInItsOrder) {
    const auto doc = ks::test::readScreensDoc(ks::test::sourceDir() / "docs" / "screens.md");
    const auto catalogue = ksc::ScreenCatalogue();
    // ASSERT stops the test on a size mismatch, because the loop below indexes both sequences with
    // the same i.
    ASSERT_EQ(doc.size(), catalogue.size());
    std::set<int> commands;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        SCOPED_TRACE(doc[i].formClass);
        EXPECT_EQ(doc[i].command, catalogue[i].Command);
        EXPECT_EQ(doc[i].formClass, catalogue[i].FormClass);
        EXPECT_EQ(doc[i].caption, catalogue[i].Caption);
        EXPECT_EQ(doc[i].listed, catalogue[i].Listed);
        EXPECT_FALSE(doc[i].purpose.empty());
        // A screen of this build names its files; one that is not built names none.
        EXPECT_EQ(doc[i].sources.empty(), catalogue[i].Factory == nullptr);
        EXPECT_TRUE(commands.insert(doc[i].command).second) << "command listed twice";
    }
}

// For each documented screen, joins the text of its named .cpp files, and of the matching .h where
// one exists. It then checks that every documented script number appears in that text. It also
// checks that the Customer_ procedure names found there equal the documented list exactly, so an
// extra procedure in the code fails just as a missing one does.
TEST(ScreenCatalogue, DocsNameTheFilesScriptsAndProceduresOfEachScreen) {
    const std::filesystem::path module = ks::test::sourceDir() / "src" / "module";
    for (const ks::test::DocumentedScreen& screen : ks::test::readScreensDoc(ks::test::sourceDir() / "docs" / "screens.md")) {
        SCOPED_TRACE(screen.formClass);
        std::string text;
        for (const std::string& stem : screen.sources) {
            const std::filesystem::path cpp = module / (stem + ".cpp");
            EXPECT_TRUE(std::filesystem::exists(cpp)) << cpp;
            text += fileText(cpp);
            if (std::filesystem::exists(module / (stem + ".h"))) text += fileText(module / (stem + ".h"));
        }
        // The \b boundaries keep script 12 from matching inside 120 or 512.
        for (int script : screen.scripts)
            EXPECT_TRUE(std::regex_search(text, std::regex("\\b" + std::to_string(script) + "\\b")))
                << "script " << script << " is not used by the files named";
        std::set<std::string> called;
        // Needs two name parts after "Customer_". "Customer_Ward_List" matches, and so does
        // "Customer_Ward_List_2" in full, but "Customer_List" alone does not.
        const std::regex procedure("Customer_[A-Za-z0-9]+_[A-Za-z0-9_]+");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), procedure); it != std::sregex_iterator(); ++it)
            called.insert(it->str());
        // Both sides are sets, so the order of the documented procedures and any duplicates among
        // them do not matter.
        EXPECT_EQ(std::set<std::string>(screen.procedures.begin(), screen.procedures.end()), called);
    }
}

// After registration, each command must find its own catalogue entry: the same address, not an
// equal copy. A form class must be creatable exactly when its entry has a factory. After
// unregistering, no catalogue class may remain creatable.
TEST(ScreenCatalogue, RegisteringMakesTheBuiltScreensCreatable) {
    ksc::RegisterScreenClasses();
    for (const ksc::TScreenEntry& e : ksc::ScreenCatalogue()) {
        EXPECT_EQ(ksc::FindScreenEntry(e.Command), &e);
        EXPECT_EQ(ksc::FormClassAvailable(e.FormClass), e.Factory != nullptr) << e.FormClass;
    }
    EXPECT_EQ(ksc::FindScreenEntry(4), nullptr);
    ksc::UnregisterScreenClasses();
    for (const ksc::TScreenEntry& e : ksc::ScreenCatalogue()) EXPECT_FALSE(ksc::FormClassAvailable(e.FormClass));
}

}  // namespace
