// The module's start-up checks, command codes and command list, through the ABI.
#include <pugixml.hpp>

#include "e2e_fixture.h"
#include "support/scratch_folder.h"
#include "support/screens_doc.h"

namespace ks::e2e {
namespace {

// Starts the module through the fixture and checks what it answers over the ABI: its name and
// version, the FormList XML of exec(-1) against docs/screens.md, the refusal to start for another
// product or too old a host, the answers to fixed command codes, the log row written on unload,
// and a second load after an unload. start(o) with changed HostOptions is how the host's identity
// is varied; exec and packageLastError then read the package that start left behind.
class ModuleStart : public E2eFixture {};

TEST_F(ModuleStart, StartedModuleListsItsCommandsInOrder) {
    start();
    ASSERT_TRUE(host->packageActive()) << host->packageLastError();
    KsString name;
    ASSERT_EQ(host->package()->GetName(name.put()), kOk);
    EXPECT_EQ(name.view(), u"KS.Customer");
    double version = 0;
    host->package()->GetVersion(&version);
    EXPECT_EQ(version, 2.8);

    auto r = exec(-1);
    EXPECT_EQ(r.answer, 1);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(r.text.c_str())) << r.text;
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "FormList");
    EXPECT_STREQ(root.attribute("Ver").value(), "2.8");
    // Cmd holds the library's path; only its file name is compared.
    EXPECT_EQ(std::filesystem::path(root.attribute("Cmd").value()).filename(), "libKSCustomer.so");
    struct Item {
        int id;
        std::string formClass, caption;
        // The defaulted == lets EXPECT_EQ on the two vectors check ids, form classes, captions and
        // their order together.
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    for (pugi::xml_node item : root.children()) {
        EXPECT_STREQ(item.name(), "Item");
        items.push_back({item.attribute("ID").as_int(), item.attribute("FormClass").value(),
                         item.attribute("Caption").value()});
    }
    // The module lists what docs/screens.md says, in its order (the catalogue
    // test keeps the document and the library's catalogue the same).
    std::vector<Item> expected;
    for (const ks::test::DocumentedScreen& screen : ks::test::readScreensDoc(ks::test::sourceDir() / "docs" / "screens.md"))
        if (screen.listed) expected.push_back({screen.command, screen.formClass, screen.caption});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(items, expected);
}

TEST_F(ModuleStart, HostProductNameAndVersionDecideWhetherTheModuleStarts) {
    const std::string tooOld = "验证 Kestrel 应用程序版本过低，请升级 Kestrel.exe 到 8.0.1.33 及以上版本。";
    // The edge lies between host versions 1.58 and 1.59; a product name differing only in case
    // still starts, and another product gets its own refusal text.
    struct Case {
        const char* product;
        double version;
        bool active;
        std::string error;
    } cases[] = {
        {"Kestrel", 1.59, true, ""},
        {"KESTREL", 2.0, true, ""},  // the product name is compared without regard to case
        {"Kestrel", 1.58, false, tooOld},
        {"Other", 2.0, false, "该文件不是当前应用程序的子系统."},
    };
    for (const auto& c : cases) {
        host::HostOptions o = defaultOptions();
        o.productName = c.product;
        o.hostVersion = c.version;
        start(o);
        EXPECT_EQ(host->packageActive(), c.active) << c.product << " " << c.version;
        EXPECT_EQ(host->packageLastError(), c.error) << c.product << " " << c.version;
        auto list = exec(-1);
        // A started package answers exec(-1) with 1; one that refused to start answers 0 with
        // empty text.
        if (c.active) {
            EXPECT_EQ(list.answer, 1);
        } else {
            // A package that did not start has no commands.
            EXPECT_EQ(list.answer, 0);
            EXPECT_EQ(list.text, "");
        }
    }
}

TEST_F(ModuleStart, CommandCodesAnswerAsTheHostExpects) {
    start();
    // Per case: the code sent, the answer and text expected, and the last error when not null; the
    // unknown codes 4 and 17 answer 3.
    struct Case {
        int command;
        int answer;
        const char* text;
        const char* lastError;
    } cases[] = {
        {4, 3, "", "命令(4)不存在或没有注册窗口"},
        {17, 3, "", "命令(17)不存在或没有注册窗口"},
        {-10, 1, "116", nullptr},
        {-7, 1, "", nullptr},  // no modal window open
        {-3, 0, "", nullptr},  // no screen open
        {-4, 2, "", nullptr},
        {-5, 0, "", nullptr},
        {0, 0, "", nullptr},
    };
    for (const auto& c : cases) {
        auto r = exec(c.command);
        EXPECT_EQ(r.answer, c.answer) << c.command;
        EXPECT_EQ(r.text, c.text) << c.command;
        if (c.lastError) {
            EXPECT_EQ(host->packageLastError(), c.lastError) << c.command;
        }
    }
}

TEST_F(ModuleStart, ModuleLogsThroughTheHostUntilItIsReleased) {
    start();
    // The host's database stays reachable after the unload, so the row the module logs on
    // termination can be read from KsLog.
    host->unloadModule();
    auto rows = host->core().db().rows(
        "SELECT Level, Module, Source, Text, Action FROM KsLog WHERE Action = 'Terminated' ORDER BY LogId");
    ASSERT_FALSE(rows.empty());
    // The first Terminated row must be level 2, from module KS.Customer, with this source and
    // text.
    EXPECT_EQ(rows[0][0].asInt(), 2);
    EXPECT_EQ(rows[0][1].asString(), "KS.Customer");
    EXPECT_EQ(rows[0][2].asString(), "Dll 接口");
    EXPECT_EQ(rows[0][3].asString(), "准备终止DLL接口");
}

TEST_F(ModuleStart, ModuleLoadsAgainAfterItWasReleased) {
    // Two rounds of start and unload: the second start must succeed and answer -10 with "116" just
    // as the first did.
    for (int round = 0; round < 2; ++round) {
        start();
        ASSERT_TRUE(host->packageActive()) << "round " << round << ": " << host->packageLastError();
        EXPECT_EQ(exec(-10).text, "116");
        host->unloadModule();
    }
}

}  // namespace
}  // namespace ks::e2e
