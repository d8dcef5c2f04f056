// The package as the host drives it: start-up checks, the command codes of
// Execute, the command and open-screen lists, opening commands and closing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <pugixml.hpp>

#include "module/frame/case_package.h"
#include "module/screen_catalogue.h"
#include "module/frame/core_data_port.h"
#include "module/frame/ks_base_form.h"
#include "module/frame/msg_box.h"
#include "module_frame/frame_fixture.h"
#include "module_frame/test_screens.h"
#include "ui/controls.h"

namespace {

class PackageTest : public FrameTest {
protected:
    testscreens::Registered screens;
};

// Each case starts a fresh package against the fake host. The product name is compared without
// regard to case, version 1.58 is refused while 1.59 passes, and a missing host fails. A refused
// start leaves the package inactive, reporting version 1.0 instead of 2.8.
TEST_F(PackageTest, StartUpChecksTheHost) {
    struct Case {
        const char* name;
        bool withHost;
        const char* product;
        double version;
        const char* error;  // empty: the start-up succeeds
    } cases[] = {
        {"accepted", true, "Kestrel", 1.59, ""},
        {"product name without regard to case", true, "KESTREL", 2.0, ""},
        {"other product", true, "Falcon", 2.0, "该文件不是当前应用程序的子系统."},
        {"old host", true, "Kestrel", 1.58,
         "验证 Kestrel 应用程序版本过低，请升级 Kestrel.exe 到 8.0.1.33 及以上版本。"},
        {"no host", false, "Kestrel", 2.0, "设置主应用程序接口失败."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.productName = c.product;
        host.version = c.version;
        ks::IKSExtention* raw = nullptr;
        ASSERT_EQ(ksc::CreateModuleInstance(&raw, c.withHost ? &host : nullptr), ks::kOk);
        package_ = ks::ComPtr<ks::IKSExtention>::adopt(raw);
        const bool ok = std::string(c.error).empty();
        EXPECT_EQ(active(), ok);
        EXPECT_EQ(lastError(), c.error);
        double version = 0;
        package_->GetVersion(&version);
        EXPECT_EQ(version, ok ? 2.8 : 1.0);
        // Command -1 asks for the command list. Without a host it answers 3 with its own error,
        // and an inactive package with a host answers 0 with empty text.
        const Answer list = execute(-1);
        if (!c.withHost) {
            EXPECT_EQ(list.result, 3);
            EXPECT_EQ(lastError(), "加载核心接口失败。");
        } else {
            EXPECT_EQ(list.result, ok ? 1 : 0);  // an inactive package has no commands
            EXPECT_EQ(list.text.empty(), !ok);
        }
        // The fixture builds and releases the application object once per test, so the loop
        // repeats both steps to give each case a fresh one.
        TearDown();
        SetUp();
    }
}

TEST_F(PackageTest, CommandCodesAnswerAsTheHostExpects) {
    startModule();
    struct Case {
        int command;
        int result;
        const char* text;       // nullptr: unchanged
        const char* lastError;  // nullptr: not checked
    } cases[] = {
        {0, 0, nullptr, nullptr},   {-2, 1, nullptr, nullptr},  {-4, 2, nullptr, nullptr},
        {-5, 0, nullptr, nullptr},  {-6, 2, nullptr, nullptr},  {-8, 1, nullptr, nullptr},
        {-9, 2, nullptr, nullptr},  {-10, 1, "116", nullptr},   {-11, 1, nullptr, nullptr},
        {-12, 2, nullptr, nullptr}, {-13, 2, nullptr, nullptr}, {-3, 0, "", nullptr},
        {4, 3, nullptr, "命令(4)不存在或没有注册窗口"},
        {17, 3, nullptr, "命令(17)不存在或没有注册窗口"},
        {16, 3, nullptr, "命令(16)不存在或没有注册窗口"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Every command runs with param 5 and text "in". The text stays "in" unless the case says
        // otherwise, as with -10 answering "116" and -3 clearing it. Unregistered numbers such as
        // 4, 16 and 17 answer 3, and the error names the number.
        const Answer a = execute(c.command, 5, "in");
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.text, c.text ? c.text : "in");
        if (c.lastError) {
            EXPECT_EQ(lastError(), c.lastError);
        }
    }
    // By the end of the loop the package has recorded a closing notice and keeps the last host
    // param, 5, which the application object sees too.
    auto* package = ksc::CasePackage();
    EXPECT_TRUE(package->ClosingNotified());
    EXPECT_EQ(package->HostParam(), 5);
    EXPECT_EQ(ksc::KsApp().HostParam(), 5);
    EXPECT_EQ(ksc::KsApp().ModuleName(), "KS.Customer");
}

TEST_F(PackageTest, CommandListNamesTheCataloguesCommandsInOrder) {
    startModule();
    const Answer a = execute(-1);
    ASSERT_EQ(a.result, 1);
    pugi::xml_document doc;
    // The list is a FormList root with Ver 2.8 and Cmd set to the module's file path. Each child
    // Item has ID, FormClass and Caption attributes and no text.
    ASSERT_TRUE(doc.load_string(a.text.c_str()));
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "FormList");
    EXPECT_STREQ(root.attribute("Ver").value(), "2.8");
    EXPECT_EQ(root.attribute("Cmd").value(), ksc::ModuleFilePath());
    EXPECT_FALSE(ksc::ModuleFilePath().empty());
    std::vector<std::tuple<std::string, std::string, std::string>> items;
    for (pugi::xml_node item : root.children()) {
        EXPECT_STREQ(item.name(), "Item");
        EXPECT_STREQ(item.text().get(), "");
        items.emplace_back(item.attribute("ID").value(), item.attribute("FormClass").value(),
                           item.attribute("Caption").value());
    }
    // Every listed command of the catalogue, in its order.
    std::vector<std::tuple<std::string, std::string, std::string>> expected;
    for (const ksc::TScreenEntry& e : ksc::ScreenCatalogue())
        if (e.Listed) expected.emplace_back(std::to_string(e.Command), e.FormClass, e.Caption);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(items, expected);
}

TEST_F(PackageTest, ListsAreBuiltInTheHostsDocuments) {
    startModule();
    const Answer list = execute(-1);
    ASSERT_EQ(list.result, 1);
    // The list is built through the host's document service. Its first call creates the FormList
    // document, and it adds one Item per listed catalogue entry.
    ASSERT_EQ(host.library.documents.size(), 1u);
    fake::Document& commands = *host.library.documents[0];
    EXPECT_EQ(list.text, commands.xml());
    const std::vector<std::string>& calls = commands.calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "NewDocument FormList");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddChild Item"),
              std::count_if(ksc::ScreenCatalogue().begin(), ksc::ScreenCatalogue().end(),
                            [](const ksc::TScreenEntry& e) { return e.Listed; }));

    ASSERT_EQ(execute(1).result, 1);
    // After command 1 opens a screen, -3 builds the open-screen list in a second document holding
    // one Item.
    const Answer open = execute(-3);
    ASSERT_EQ(open.result, 1);
    ASSERT_EQ(host.library.documents.size(), 2u);
    fake::Document& screens = *host.library.documents[1];
    EXPECT_EQ(open.text, screens.xml());
    EXPECT_EQ(screens.calls.front(), "NewDocument FormList");
    EXPECT_EQ(std::count(screens.calls.begin(), screens.calls.end(), "AddChild Item"), 1);
    for (const auto& doc : host.library.documents) {
        // Release answers 1 after an AddRef, so only the fake's own reference is left.
        doc->AddRef();
        EXPECT_EQ(doc->Release(), 1u) << "the package keeps no document";
    }
}

TEST_F(PackageTest, ListsFailWithoutTheHostsDocumentService) {
    struct Case {
        const char* name;
        bool releaseLibrary;  // the application object lets go of the library after start-up
        const char* error;
    } cases[] = {
        {"no library", true, "创建XML文档管理接口失败."},
        {"library without documents", false, "no XML documents in this host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With documents withheld, start-up still succeeds but -1 answers kFail with empty text.
        // Shutting down first detaches the library, which gives a different error from a library
        // that has no document service.
        host.library.offerDocuments = false;
        startModule();
        ASSERT_TRUE(active()) << lastError();
        if (c.releaseLibrary) ksc::KsApp().Shutdown();
        ASSERT_EQ(ksc::KsApp().LibraryAttached(), !c.releaseLibrary);
        ks::KsString text;
        std::int32_t answer = -1;
        EXPECT_EQ(package_->Execute(-1, 0, text.inout(), &answer), ks::kFail);
        EXPECT_TRUE(text.empty());
        EXPECT_THAT(lastError(), ::testing::HasSubstr(c.error));
        TearDown();
        SetUp();
    }
}

TEST_F(PackageTest, RegistryRecordsSeparatorsUnlistedCommandsAndTags) {
    startModule();
    ksc::TCasePackage& p = *ksc::CasePackage();
    // A hidden command (Listed false) is left out of the list, a separator is listed as ID 65535
    // with FormClass Separator, and a second record for 6 adds another item. Lookup by number
    // finds the last record. SetCommandTag returns the record, or nullptr for an unknown number.
    p.RegisterCommand(40, "Tfrm_Hidden", "隐藏", false, "");
    p.RegisterCommand(ksc::kSeparatorCommand, "", "", false, "");
    p.RegisterCommand(6, "Tfrm_Other", "重复", true, "说明");
    EXPECT_EQ(p.GetFormClass(6)->FormClass, "Tfrm_Other");  // the last record of a number
    EXPECT_EQ(p.SetCommandTag(6, 9)->Caption, "重复");
    EXPECT_EQ(p.SetCommandTag(99, 1), nullptr);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(execute(-1).text.c_str()));
    std::vector<std::string> ids;
    for (pugi::xml_node item : doc.document_element().children()) ids.push_back(item.attribute("ID").value());
    // The catalogue's IDs come first, then the separator and the repeated 6 in registration order.
    // The last item's text is the note given at registration.
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "5", "6", "7", "8", "65535", "6"}));
    pugi::xml_node last = doc.document_element().last_child();
    EXPECT_STREQ(last.text().get(), "说明");
    EXPECT_STREQ(last.previous_sibling().attribute("FormClass").value(), "Separator");
}

TEST_F(PackageTest, OpeningAnOpenCommandBringsTheSameScreenToTheFront) {
    // The host's answer for the program query splits at the semicolon into the screen's program
    // number and icon number.
    host.library.queryValues[".Programs KS.Customer;1"] = "116001;12";
    startModule();
    EXPECT_EQ(execute(1, 0, "first").result, 1);
    ksc::TCasePackage& p = *ksc::CasePackage();
    ASSERT_EQ(p.OpenForms().size(), 1u);
    auto* screen = dynamic_cast<testscreens::Tfrm_KSMem_Main*>(p.OpenForms()[0]);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Command(), 1);
    EXPECT_EQ(screen->ProgramNo(), 116001);
    EXPECT_EQ(screen->IconNo(), 12);
    EXPECT_EQ(screen->windowState(), ks::ui::WindowState::Maximized);
    EXPECT_TRUE(screen->visible());

    // Another form takes focus and the screen is hidden. Running command 1 again reuses the open
    // screen, brings it to the front and passes the new text as a second param, without another
    // command change.
    ks::ui::Form other("other");
    other.show();
    screen->hide();
    EXPECT_EQ(execute(1, 0, "second").result, 1);
    EXPECT_EQ(p.OpenForms().size(), 1u);
    EXPECT_TRUE(screen->visible());
    EXPECT_TRUE(screen->isActive());
    EXPECT_EQ(screen->params, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(screen->commandChanges, 1);  // the command did not change

    const Answer open = execute(-3);
    ASSERT_EQ(open.result, 1);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(open.text.c_str()));
    pugi::xml_node item = doc.document_element().first_child();
    // The open-screen item reports ID 0, the form class, the caption, Visible True and the window
    // id as Handle.
    EXPECT_STREQ(item.attribute("ID").value(), "0");
    EXPECT_STREQ(item.attribute("FormClass").value(), "Tfrm_KSMem_Main");
    EXPECT_STREQ(item.attribute("Caption").value(), "会员管理");
    EXPECT_STREQ(item.attribute("Visible").value(), "True");
    EXPECT_EQ(item.attribute("Handle").value(), std::to_string(screen->id()));
}

TEST_F(PackageTest, AScreenThatCannotOpenIsDestroyedAndReported) {
    startModule();
    // With no privilege for command 1, the screen is created, then destroyed and reported, and no
    // screen is left open.
    host.privileges.commands[1] = 0;
    EXPECT_EQ(execute(1).result, 3);
    EXPECT_EQ(lastError(), "[张三]:没有权限操作[会员管理].");
    EXPECT_TRUE(ksc::CasePackage()->OpenForms().empty());
    EXPECT_EQ(testscreens::destroyed(), std::vector<std::string>{"Tfrm_KSMem_Main"});

    // Command 3's screen is unavailable in this version. The answer is 3, and no live form is left
    // behind.
    EXPECT_EQ(execute(3).result, 3);
    EXPECT_EQ(lastError(), "窗口[TfrmKSMme_VCB1]在此版本中不可用.");
    EXPECT_TRUE(ksc::TKsBaseForm::LiveForms().empty());
}

TEST_F(PackageTest, AllowedScreensHideTheActionsTheUserMayNotUse) {
    startModule();
    // A privilege node set to false hides the action of the same name on the opened screen, while
    // other actions stay visible.
    host.privileges.nodes["Act_Refund"] = false;
    ASSERT_EQ(execute(1).result, 1);
    auto& screen = *ksc::CasePackage()->OpenForms()[0];
    EXPECT_TRUE(screen.find<ks::ui::Action>("Act_Recharge").visible());
    EXPECT_FALSE(screen.find<ks::ui::Action>("Act_Refund").visible());
}

TEST_F(PackageTest, DialogCommandsRunModallyAndAnswerTheirResultText) {
    startModule();
    backend.setDriver("Tfrm_SAD1", [](ks::ui::Form& f) { f.setModalResult(ks::ui::mrOk); });
    // The driver sets OK, so the answer is 1 and the dialog's result text replaces the request.
    // The dialog is destroyed rather than kept among the open forms.
    Answer a = execute(7, 0, "request");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text, "SAD1=1");
    EXPECT_EQ(testscreens::destroyed(), std::vector<std::string>{"Tfrm_SAD1"});
    EXPECT_TRUE(ksc::CasePackage()->OpenForms().empty());

    backend.removeDriver("Tfrm_SAD1");  // closed as a person closes it: Cancel
    a = execute(7, 0, "request");
    // Cancel answers 2 and leaves the request text unchanged.
    EXPECT_EQ(a.result, 2);
    EXPECT_EQ(a.text, "request");

    // Param 1 shows a main screen modally too.
    backend.setDriver("Tfrm_VDN1", [](ks::ui::Form& f) { f.setModalResult(ks::ui::mrOk); });
    // Param 1 opens command 6's main screen modally. It answers 1 with empty text and is not kept
    // open afterwards.
    a = execute(6, 1, "request");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text, "");  // a main screen answers no result text
    EXPECT_TRUE(ksc::CasePackage()->OpenForms().empty());
}

TEST_F(PackageTest, ServiceCommandsGoToTheAccountEditor) {
    startModule();
    // static because the handler is a lambda without captures, so it can only record into storage
    // with static duration.
    static std::vector<std::pair<int, std::string>> requests;
    requests.clear();
    ksc::SetAccountServiceHandler([](int command, std::string& text) {
        requests.emplace_back(command, text);
        text = "VBU01=1\r\nVCB01=2\r\nVAA01=3";
        return 1;
    });
    // Command 15 reaches the handler, while 9 and 16 on either side of it are looked up in the
    // registry and answer 3.
    const Answer a = execute(15, 0, "VBU01=1");
    // Commands around the service range are the registry's, not the editor's.
    const Answer before = execute(9, 0, "VBU01=1");
    const Answer after = execute(16, 0, "VBU01=1");
    // The handler is cleared before the checks, so a failing assertion cannot leave it installed
    // for other tests.
    ksc::SetAccountServiceHandler(nullptr);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text, "VBU01=1\r\nVCB01=2\r\nVAA01=3");
    EXPECT_EQ(requests, (std::vector<std::pair<int, std::string>>{{15, "VBU01=1"}}));
    EXPECT_EQ(before.result, 3);
    EXPECT_EQ(after.result, 3);
    EXPECT_EQ(lastError(), "命令(16)不存在或没有注册窗口");
}

TEST_F(PackageTest, CloseQueryAnswersThreeWhileAModalWindowShows) {
    startModule();
    Answer during{};
    backend.setDriver("TMsgBoxEx", [&](ks::ui::Form& box) {
        // While a modal box is up, the close query (-7) answers 3. Once the box is closed it
        // answers 1 and grants the close.
        during = execute(-7);
        box.find<ks::ui::Button>("btnOK").click();
    });
    EXPECT_EQ(ksc::MsgBox("正在处理", "提示", 64), 1);
    EXPECT_EQ(during.result, 3);
    EXPECT_EQ(execute(-7).result, 1);
    EXPECT_TRUE(ksc::CasePackage()->CanCloseGranted());
}

TEST_F(PackageTest, ReleasingThePackageDestroysOpenScreensNewestFirst) {
    startModule();
    // Commands 1 and 6 open two screens. Release destroys them newest first, sending a kind-2
    // notice with each one's id.
    ASSERT_EQ(execute(1).result, 1);
    ASSERT_EQ(execute(6).result, 1);
    const int first = ksc::CasePackage()->OpenForms()[0]->id();
    const int second = ksc::CasePackage()->OpenForms()[1]->id();
    host.notices.clear();
    releasePackage();
    EXPECT_EQ(testscreens::destroyed(), (std::vector<std::string>{"Tfrm_VDN1", "Tfrm_KSMem_Main"}));
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.notices[0].kind, 2);
    EXPECT_EQ(host.notices[0].handle, second);
    EXPECT_EQ(host.notices[1].handle, first);
    // Release logs the termination notice and an empty leftover list. It then marks the
    // application terminated, detaches the library and clears the package.
    auto prepare = host.library.logsWith("Terminated");
    ASSERT_FALSE(prepare.empty());
    EXPECT_EQ(prepare[0].source, "Dll 接口");
    EXPECT_EQ(prepare[0].text, "准备终止DLL接口");
    auto leftovers = host.library.logsWith("释放接口");
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].text, "未释放的窗口：");
    EXPECT_EQ(leftovers[0].source, "CaseCore核心接口");
    EXPECT_TRUE(ksc::KsApp().Terminated());
    EXPECT_FALSE(ksc::KsApp().LibraryAttached());
    EXPECT_EQ(ksc::CasePackage(), nullptr);
}

TEST_F(PackageTest, LeftoverWindowsAreNamedInTheLog) {
    startModule();
    // A form made outside the package survives release and is named in the leftover log, followed
    // by CRLF.
    auto stray = ksc::NewForm<testscreens::Tfrm_VDN1>();
    releasePackage();
    auto leftovers = host.library.logsWith("释放接口");
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].text, "未释放的窗口：Tfrm_VDN1\r\n");
}

TEST_F(PackageTest, CreateInstanceReleasesWhatTheResultHeld) {
    fake::PrivilegesService previous(host.privileges);
    // The slot already holds an object with one reference. CreateModuleInstance releases it,
    // bringing refs to 0, and writes a new, active package into the slot.
    previous.refs = 1;
    ks::IKSExtention* slot = &previous;
    ASSERT_EQ(ksc::CreateModuleInstance(&slot, &host), ks::kOk);
    package_ = ks::ComPtr<ks::IKSExtention>::adopt(slot);
    EXPECT_EQ(previous.refs, 0u);
    EXPECT_NE(slot, &previous);
    EXPECT_TRUE(active());
}

// The core data module's side of start-up and settings, as the package asks it.
class RecordingPort : public ksc::TCoreDataPort {
public:
    // Each override only appends a tag, so the order of the package's calls can be compared as one
    // vector.
    void UseHostConnection(ks::KsHandle c) override { calls.push_back("host " + std::to_string(c)); }
    void UseConnectionString(const std::string& cs, int timeout) override {
        calls.push_back("string " + cs + " " + std::to_string(timeout));
    }
    void ApplyDisplayFormats() override { calls.push_back("formats"); }
    void ApplyEditorFont(bool use, const ks::ui::Font& hostFont, const ks::ui::Font&) override {
        calls.push_back(std::string("font ") + (use ? "host " : "system ") + hostFont.name);
    }
    void SetButtonStyle(int look) override { calls.push_back("buttons " + std::to_string(look)); }
    // Records the call, then throws, to show that a failing reconnect is swallowed and still
    // answers 1.
    void Reconnect() override {
        calls.push_back("reconnect");
        throw ks::Error("server gone");
    }
    void DetachConnection() override { calls.push_back("detach"); }
    std::vector<std::string> calls;
};

TEST_F(PackageTest, StartUpSettingsAndShutdownReachTheCoreDataModule) {
    struct Case {
        const char* timeoutAnswer;  // nullptr: not answered
        // A numeric timeout answer is used as given. A non-numeric answer or no answer falls back
        // to 30.
        const char* expected;
    } cases[] = {
        {"45", "string Provider=SQLite;Data Source=:memory: 45"},
        {"abc", "string Provider=SQLite;Data Source=:memory: 30"},
        {nullptr, "string Provider=SQLite;Data Source=:memory: 30"},
    };
    for (const Case& c : cases) {
        // Installed by a service that starts after the module's own core data
        // module, so the package reaches the recording port instead.
        static RecordingPort* recording = nullptr;
        RecordingPort port;
        recording = &port;
        ksc::KsApp().RegisterCallback([](int event) {
            if (event == ksc::evStart) ksc::SetCoreDataPort(recording);
        });
        host.library.queryValues.erase(".TimeOut");
        if (c.timeoutAnswer) host.library.queryValues[".TimeOut"] = c.timeoutAnswer;
        startModule();
        // Start-up reaches the port in this order: connection string, editor font from the host,
        // button style 1, display formats.
        EXPECT_EQ(port.calls, (std::vector<std::string>{c.expected, "font host 宋体", "buttons 1", "formats"}));
        port.calls.clear();
        EXPECT_EQ(execute(-2, 10).result, 1);  // a failed reconnect is not an error
        // Only param 10 reconnects; param 3 does not reach the port.
        EXPECT_EQ(execute(-2, 3).result, 1);
        EXPECT_EQ(port.calls, std::vector<std::string>{"reconnect"});
        releasePackage();
        ASSERT_FALSE(port.calls.empty());
        EXPECT_EQ(port.calls.back(), "detach");
        // The port is cleared before the local RecordingPort goes out of scope at the end of the
        // iteration.
        ksc::SetCoreDataPort(nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(PackageTest, FontAndInputMethodRefreshReachOpenScreens) {
    startModule();
    ASSERT_EQ(execute(1).result, 1);
    ks::ui::Form& screen = *ksc::CasePackage()->OpenForms()[0];
    EXPECT_EQ(screen.font().name, "宋体");
    EXPECT_TRUE(screen.font().bold);
    host.fontName = "黑体";
    host.fontStyle = 1;
    // Param 1 reapplies the host font to open screens: the name changes, and style 1 makes it
    // italic and not bold.
    EXPECT_EQ(execute(-2, 1).result, 1);
    EXPECT_EQ(screen.font().name, "黑体");
    EXPECT_TRUE(screen.font().italic);
    EXPECT_FALSE(screen.font().bold);
    // The editors that type through an input method get the host's name at
    // creation and again when it changes; a date editor keeps none.
    const auto imeOf = [&](const char* name) -> std::string {
        if (auto* row = screen.tryFind<ks::ui::EditorRow>(name)) return row->editor().imeName;
        return screen.find<ks::ui::GridColumn>(name).editor().imeName;
    };
    EXPECT_EQ(imeOf("rowName"), host.imeName);
    EXPECT_EQ(imeOf("col_Name"), host.imeName);
    EXPECT_EQ(imeOf("rowBirthDay"), "");
    host.imeName = "五笔";
    // Param 9 gives the new input-method name to the screen and to the text editors in its rows
    // and grid columns. The date editor keeps none.
    EXPECT_EQ(execute(-2, 9).result, 1);
    EXPECT_EQ(dynamic_cast<ksc::TKsBaseForm&>(screen).ImeName(), "五笔");
    EXPECT_EQ(imeOf("rowName"), "五笔");
    EXPECT_EQ(imeOf("col_Name"), "五笔");
    EXPECT_EQ(imeOf("rowBirthDay"), "");
}

}  // namespace
