// The application object: version text, host records and services, scripts,
// parameters, prompts, callbacks and privileges.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/format_settings.h"
#include "module/frame/ks_application.h"
#include "module/frame/privileges.h"
#include "module_frame/frame_fixture.h"
#include "ui/action.h"
#include "ui/form.h"

using ksc::KsApp;
using ksc::TKsApplication;

// Four parts, each zero-padded to four digits. Missing or non-numeric parts become 0, surrounding
// spaces are trimmed, and parts after the fourth are dropped.
TEST(VersionText, FormatsTheFileVersion) {
    struct Case {
        const char* fileVersion;
        const char* expected;
    } cases[] = {
        {"5.1.2.30", "0005.0001.0002.0030"},
        {"", "0000.0000.0000.0000"},         // no version resource
        {"7.2", "0007.0002.0000.0000"},      // missing parts
        {" 1.x.3.4 ", "0001.0000.0003.0004"},  // trimmed; a part that is no number
        {"1.2.3.4.5", "0001.0002.0003.0004"},
    };
    for (const Case& c : cases) EXPECT_EQ(ksc::FormatVersionText(c.fileVersion), c.expected) << c.fileVersion;
}

// Creating the app resets the global formats to six currency decimals, no thousand separator, no
// currency string and a '-' date separator. GetVersionText(true) wraps the text in single quotes.
TEST_F(FrameTest, CreationFixesTheFormatsAndReadsTheBuildVersion) {
    ks::setFormatSettings(ks::FormatSettings{});
    ksc::DestroyKsApp();
    ksc::CreateKsApp();
    const ks::FormatSettings& f = ks::formatSettings();
    EXPECT_EQ(f.currencyDecimals, 6);
    EXPECT_EQ(f.thousandSeparator, '\0');
    EXPECT_EQ(f.currencyString, "");
    EXPECT_EQ(f.dateSeparator, '-');
    EXPECT_EQ(ksc::FormatVersionText(KS_MODULE_VERSION), TKsApplication::GetVersionText());
    EXPECT_EQ(TKsApplication::GetVersionText(true), "'" + TKsApplication::GetVersionText() + "'");
    EXPECT_EQ(KsApp().ModuleName(), "Kestrel");
}

namespace {
// Records each callback call as its letter plus the event number, to check order and count.
std::vector<std::string> g_events;
void firstService(int e) { g_events.push_back("a" + std::to_string(e)); }
void secondService(int e) { g_events.push_back("b" + std::to_string(e)); }
}  // namespace

// Registering firstService twice does not call it twice. Start raises event 0, NotifyMayClose 2
// and Shutdown 1, each to the callbacks in registration order. Shutdown also detaches the library.
TEST_F(FrameTest, CallbacksRunOncePerEventInRegistrationOrder) {
    g_events.clear();
    TKsApplication& app = KsApp();
    app.RegisterCallback(firstService);
    app.RegisterCallback(secondService);
    app.RegisterCallback(firstService);
    app.SetHost(&host);
    app.Start();
    app.NotifyMayClose();
    app.Shutdown();
    EXPECT_EQ(g_events, (std::vector<std::string>{"a0", "b0", "a2", "b2", "a1", "b1"}));
    EXPECT_FALSE(app.LibraryAttached());
    // Shutdown empties the list: a second one reaches nobody.
    app.Shutdown();
    EXPECT_EQ(g_events.size(), 6u);
}

// CheckPrivilege makes sure the privileges service is held. ReleaseModuleInstance must then drop
// the host, library and privileges references to zero and destroy the app.
TEST_F(FrameTest, ReleaseDropsEveryHostReference) {
    attach();
    ksc::RequirePrivileges().CheckPrivilege(1);
    EXPECT_GT(host.refs, 0u);
    EXPECT_GT(host.library.refs, 0u);
    ksc::ReleaseModuleInstance();
    EXPECT_EQ(host.refs, 0u);
    EXPECT_EQ(host.library.refs, 0u);
    EXPECT_EQ(host.privileges.refs, 0u);
    EXPECT_FALSE(ksc::KsAppExists());
}

// Queries ".Programs <module>;<n>" and splits the answer at ';'. "3;12" gives 3 and 12. Without
// ';' the call succeeds but changes nothing. Non-numbers become 0, and no answer at all returns
// false.
TEST_F(FrameTest, ProgramInfoReadsTheHostAnswer) {
    TKsApplication& app = attach();
    app.SetModuleName("KS.Customer");
    host.library.queryValues[".Programs KS.Customer;1"] = "3;12";
    host.library.queryValues[".Programs KS.Customer;2"] = "45";
    host.library.queryValues[".Programs KS.Customer;5"] = "x;y";
    int program = -1, icon = -1;
    EXPECT_TRUE(app.GetProgramInfo(1, program, icon));
    EXPECT_EQ(program, 3);
    EXPECT_EQ(icon, 12);
    program = icon = -1;
    EXPECT_TRUE(app.GetProgramInfo(2, program, icon));  // no ";": untouched, still answered
    EXPECT_EQ(program, -1);
    EXPECT_EQ(icon, -1);
    EXPECT_TRUE(app.GetProgramInfo(5, program, icon));
    EXPECT_EQ(program, 0);
    EXPECT_EQ(icon, 0);
    EXPECT_FALSE(app.GetProgramInfo(9, program, icon));
}

// Libraries below 2.7 get kind 3 sent as 1, while kind 2 passes through. From 2.7 on, the kind is
// sent unchanged.
TEST_F(FrameTest, SpellCodeKindFollowsTheLibraryVersion) {
    struct Case {
        double version;
        int kind, sent;
    } cases[] = {{2.6, 3, 1}, {2.6, 2, 2}, {2.7, 3, 3}, {3.0, 1, 1}};
    TKsApplication& app = attach();
    for (const Case& c : cases) {
        host.library.version = c.version;
        EXPECT_EQ(app.GetSpellCode("张三", c.kind), "CODE" + std::to_string(c.sent));
        EXPECT_EQ(host.library.spellRequests.back(), std::make_pair(std::string("张三"), c.sent))
            << c.version << " kind " << c.kind;
    }
}

// A refused save throws with a fixed text followed by the library's last error.
TEST_F(FrameTest, ParametersAndTheirFailureTexts) {
    TKsApplication& app = attach();
    app.SaveParameter(1, 116001, 3, 0, "名称", "1", "说明");
    EXPECT_EQ(app.ReadParameter(1, 116001, 3, 0), "1");
    host.library.refuseSave = true;
    host.library.lastError = "数据库只读";
    try {
        app.SaveParameter(1, 116001, 3, 0, "名称", "2", "");
        FAIL() << "a refused save must fail";
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "保存配置信息失败.数据库只读");
    }
}

// Without the library, reads answer empty and WriteLog is silent. Calls that must create
// something, or need library support, throw with fixed texts.
TEST_F(FrameTest, WithoutLibraryWrappersAnswerEmptyOrFailWithTheirTexts) {
    host.withLibrary = false;
    TKsApplication& app = attach();
    EXPECT_FALSE(app.LibraryAttached());
    EXPECT_EQ(app.GetScript(86), "");
    EXPECT_EQ(app.ReadParameter(1, 116001, 1, 0), "");
    EXPECT_EQ(app.GetEmpName(), "");
    EXPECT_NO_THROW(app.WriteLog(0, "x", "y", "z"));
    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { app.CreateQuery(); }, "创建可回收的查询表失败."},
        {[&] { app.CreateXMLDocument(); }, "创建XML文档管理接口失败."},
        {[&] { app.SaveParameter(1, 1, 1, 0, "", "", ""); }, "配置信息操作失败."},
        {[&] { app.GetMD5Text("abc"); }, "无效的函数。KSLibrary.dll 8.0.0.61 及以上版本支持。"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "expected: " << c.text;
        } catch (const ks::Error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST_F(FrameTest, ScriptsFormatAndLogTheirFailures) {
    TKsApplication& app = attach();
    host.library.scripts[10] = "select * from VBU1 where VBU01 = %d and VBU05 = %s";
    // %d and %s are filled from the arguments in order. A non-number for %d throws and logs one
    // level-5 record under source Kestrel carrying the raw script.
    EXPECT_EQ(app.FormatScript(10, {5, "'甲'"}), "select * from VBU1 where VBU01 = 5 and VBU05 = '甲'");
    EXPECT_THROW(app.FormatScript(10, {"五"}), ks::Error);
    auto failures = host.library.logsWith("提取脚本");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, 5);
    EXPECT_EQ(failures[0].source, "Kestrel");
    EXPECT_EQ(failures[0].text, host.library.scripts[10]);
    // A script the library does not have fails with its text.
    try {
        app.GetScript(99);
        FAIL();
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "脚本99不存在");
    }
}

// Script 86 supplies the statement. The name is quoted with single quotes doubled (O'Brien ->
// 'O''Brien'). The first ID is returned, or 0 when the query yields none.
TEST_F(FrameTest, LookupQueryIdQuotesTheNameAndReadsColumnId) {
    TKsApplication& app = attach();
    host.library.scripts[86] = "select ID from Queries where Name = %s";
    host.library.query.ids = {42};
    EXPECT_EQ(app.LookupQueryId("O'Brien"), 42);
    EXPECT_EQ(host.library.query.statements.back(), "select ID from Queries where Name = 'O''Brien'");
    host.library.query.ids.clear();
    EXPECT_EQ(app.LookupQueryId("none"), 0);
}

// ShowMessage uses the host title as caption and the shown form as owner, and returns the host's
// answer (6).
TEST_F(FrameTest, MessagesPromptsAndLogCarryTheHostConventions) {
    TKsApplication& app = attach();
    app.SetModuleName("KS.Customer");
    ks::ui::Form screen("screen");
    screen.show();
    host.messageAnswer = 6;
    EXPECT_EQ(app.ShowMessage("继续吗?", 4), 6);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, host.title);
    EXPECT_EQ(host.messages[0].owner, screen.id());
    EXPECT_EQ(host.messages[0].flags, 4);

    host.inputReply = "secret";
    std::string value = "old";
    // A password prompt sets host option 16 to 1 for the prompt and back to 0 after it. A
    // cancelled prompt leaves the value as it was.
    EXPECT_TRUE(app.InputText("密码", "请输入密码", true, value));
    EXPECT_EQ(value, "secret");
    EXPECT_EQ(host.optionDuringInput, 1);
    host.inputConfirms = false;
    value = "kept";
    EXPECT_FALSE(app.InputText("密码", "请输入密码", true, value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(host.options[16], 0);  // reset after every prompt

    app.ShowWait("正在保存");
    app.RefreshWait();
    app.HideWait();
    // Wait calls reach the host as codes: 1 show with text, 4 refresh, 2 hide.
    EXPECT_EQ(host.waits, (std::vector<std::pair<int, std::string>>{{1, "正在保存"}, {4, ""}, {2, ""}}));

    app.WriteLog(4, "CoreDm", "select 1", "SQL执行");
    const fake::LogRecord& log = host.library.logs.back();
    EXPECT_EQ(log.module, "KS.Customer");
    EXPECT_EQ(log.level, 4);
    EXPECT_EQ(log.source, "CoreDm");

    // DeptId "12" becomes 12, and the non-numeric Empid becomes 0.
    host.library.loginValues = {{"DeptId", "12"}, {"Empid", "x"}, {"EmpName", "李四"}};
    EXPECT_EQ(app.GetDeptId(), 12);
    EXPECT_EQ(app.GetEmpId(), 0);
    EXPECT_EQ(app.GetEmpName(), "李四");
}

// The second SetTerminated(true) changes nothing and logs nothing: only a change is logged, at
// level 2 under source KsApplication.
TEST_F(FrameTest, TerminationIsLoggedOnceWhenItChanges) {
    TKsApplication& app = attach();
    app.SetTerminated(true);
    app.SetTerminated(true);
    auto logs = host.library.logsWith("Terminated");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, 2);
    EXPECT_EQ(logs[0].source, "KsApplication");
    EXPECT_EQ(logs[0].text, "Terminated 终止应用程序接口");
    EXPECT_TRUE(app.Terminated());
}

// A service the host does not offer throws with the host's text. GetHostObjectAs answers empty
// when the object lacks the requested interface.
TEST_F(FrameTest, HostObjectsFailWithTheHostsText) {
    TKsApplication& app = attach();
    try {
        app.GetHostObject("IKSPOSClient", 0);
        FAIL();
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "服务 IKSPOSClient 不可用");
    }
    EXPECT_TRUE(app.GetHostObjectAs<ks::IKSPrivileges>("IKSPrivileges"));
    // The service's object does not offer the grid-settings interface.
    EXPECT_FALSE(app.GetHostObjectAs("IKSPrivileges", ks::iid::IKSGridConfig));
}

// CheckPrivilege sends the command, the module name and -1. Commands not configured in the host
// answer 1. HasPrivilege allows unknown nodes unless its second argument requires them to exist.
TEST_F(FrameTest, PrivilegesAskTheHostServiceAndHideActions) {
    TKsApplication& app = attach();
    app.SetModuleName("KS.Customer");
    ksc::TKsPrivileges& privileges = ksc::RequirePrivileges();
    host.privileges.commands[3] = 0;
    EXPECT_EQ(privileges.CheckPrivilege(1), 1);
    EXPECT_EQ(privileges.CheckPrivilege(3), 0);
    EXPECT_EQ(host.privileges.checks.front(), std::make_tuple(1, std::string("KS.Customer"), -1));

    host.privileges.nodes = {{"Act_Refund", false}, {"Act_Recharge", true}};
    EXPECT_FALSE(privileges.HasPrivilege("Act_Refund"));
    EXPECT_TRUE(privileges.HasPrivilege("Act_Other"));
    EXPECT_FALSE(privileges.HasPrivilege("Act_Other", true));  // must exist
    EXPECT_TRUE(privileges.HasPrivilege("Act_Recharge", true));

    ks::ui::Form form("f");
    auto* list = form.create<ks::ui::ActionList>("ActionList1");
    ks::ui::Action* refund = list->add("Act_Refund", "退费");
    ks::ui::Action* recharge = list->add("Act_Recharge", "充值");
    ks::ui::Action* hidden = list->add("Act_Hidden", "隐藏");
    hidden->setVisible(false);
    host.library.debug = true;
    // Hides actions whose node is denied and skips already hidden ones. In debug mode it logs
    // "name:old -> new" under source 权限.
    privileges.ApplyPrivileges(*list);
    EXPECT_FALSE(refund->visible());
    EXPECT_TRUE(recharge->visible());
    EXPECT_FALSE(hidden->visible());
    auto logs = host.library.logsWith("设置权限节点");
    ASSERT_EQ(logs.size(), 2u);  // the hidden action is not asked about
    EXPECT_EQ(logs[0].text, "Act_Refund:True -> False");
    EXPECT_EQ(logs[0].source, "权限");
    EXPECT_EQ(logs[1].text, "Act_Recharge:True -> True");
}

// Without a host privileges service, commands are denied.
TEST_F(FrameTest, PrivilegesWithoutHostServiceDenyCommands) {
    host.offerPrivileges = false;
    attach();
    EXPECT_EQ(ksc::RequirePrivileges().CheckPrivilege(1), 0);
}
