// The host application object: identity, records, messages and prompts, named
// components and services, privileges.
#include "host_fixture.h"
#include "host/device_sims.h"
#include "host/insurance_sim.h"

namespace ks::host::test {
namespace {

// Fixture for the application object's tests; its helpers wrap the privileges service and the
// message call, so each test only states inputs and expected answers.
class ApplicationTest : public HostFixture {
protected:
    // Looks up the service by name, asks it to create an object under the same name with flags 0,
    // and expects answer 1 before casting. A failure is reported through EXPECT rather than
    // aborting, so a later cast of an empty object yields an empty pointer.
    ComPtr<IKSPrivileges> privileges() {
        ComPtr<IKSExtention> service;
        EXPECT_EQ(app->GetService(u"IKSPrivileges", service.put()), kOk) << lastError(app.get());
        ComPtr<IKsUnknown> obj;
        std::int32_t answer = 0;
        EXPECT_EQ(service->CreateObject(obj.put(), 0, u"IKSPrivileges", &answer), kOk);
        EXPECT_EQ(answer, 1);
        return obj.as<IKSPrivileges>();
    }
    // The answer starts at -1 so a call that never writes it shows up as -1 rather than as a
    // denial (0) or a grant (1). The module defaults to KS.Customer, the module the seeded
    // privilege rows use.
    int check(IKSPrivileges* p, int code, const char16_t* module = u"KS.Customer") {
        std::int32_t answer = -1;
        EXPECT_EQ(p->CheckPrivilege(code, module, -1, &answer), kOk);
        return answer;
    }
    // The answer starts at 0, so a call that leaves it untouched reads as "not held".
    bool has(IKSPrivileges* p, const char16_t* name) {
        KsBool answer = 0;
        EXPECT_EQ(p->HasPrivilege(name, &answer), kOk);
        return fromKsBool(answer);
    }
    // Same pattern as has(): an untouched answer reads as "does not exist".
    bool exists(IKSPrivileges* p, const char16_t* name) {
        KsBool answer = 0;
        EXPECT_EQ(p->PrivilegeExists(name, &answer), kOk);
        return fromKsBool(answer);
    }
    // The message record's text fields are non-const KsStr, hence the casts; the answer starts at
    // -1 so a call that does not answer is visible.
    int show(std::int32_t flags, const char16_t* caption, const char16_t* body) {
        IKSMsgInfo m{};
        m.Flags = flags;
        m.Caption = const_cast<KsStr>(caption);
        m.Text = const_cast<KsStr>(body);
        std::int32_t answer = -1;
        EXPECT_EQ(app->ShowMessage(&m, &answer), kOk);
        return answer;
    }
};

// Name and version come from the host options: the defaults first, then a restart with changed
// options replaces both.
TEST_F(ApplicationTest, ProductNameAndVersionAreTheOptions) {
    EXPECT_EQ(text([&](KsStr* t) { return app->GetName(t); }), "Kestrel");
    double v = 0;
    app->GetVersion(&v);
    EXPECT_EQ(v, kDefaultHostVersion);
    EXPECT_GE(v, 1.59);

    // start() restarts the host with these options, so app then refers to the new instance.
    HostOptions o = defaultOptions();
    o.productName = "Other";
    o.hostVersion = 1.58;
    start(o);
    EXPECT_EQ(text([&](KsStr* t) { return app->GetName(t); }), "Other");
    app->GetVersion(&v);
    EXPECT_EQ(v, 1.58);
}

// Each record type is fetched through HostRecord::put(); every field checked must be set by the
// host.
TEST_F(ApplicationTest, RecordsAreFilledWhole) {
    HostRecord<IKsUserInfo> user;
    ASSERT_EQ(app->GetUserInfo(user.put()), kOk);
    EXPECT_EQ(user->UserId, 1);
    EXPECT_EQ(viewString(user->UserCode), u"admin");
    EXPECT_EQ(viewString(user->UserName), u"系统管理员");
    // The login date is the fixture clock's current time in whole days, not the wall clock.
    EXPECT_EQ(user->LoginDate, clock.now().toDays());

    HostRecord<IKsPathInfo> path;
    ASSERT_EQ(app->GetPathInfo(path.put()), kOk);
    // The work folder is the fixture's directory with a trailing slash added.
    EXPECT_EQ(utf16ToUtf8(viewString(path->WorkFolder)), dir.string() + "/");
    EXPECT_EQ(viewString(path->ProgramFolder).back(), u'/');
    EXPECT_EQ(viewString(path->TempFolder).back(), u'/');

    HostRecord<IKsSystemInfo> sys;
    ASSERT_EQ(app->GetSystemInfo(sys.put()), kOk);
    EXPECT_EQ(viewString(sys->Title), u"Kestrel");

    HostRecord<IKsConfigInfo> config;
    ASSERT_EQ(app->GetConfigInfo(config.put()), kOk);
    EXPECT_EQ(config->DisplayMode, 2);
    EXPECT_EQ(config->ShowBorder, 0);

    HostRecord<IKSFontInfo> font;
    ASSERT_EQ(app->GetFontInfo(font.put()), kOk);
    EXPECT_FALSE(viewString(font->FontName).empty());
    EXPECT_EQ(font->UseHostFont, kFalse);
}

// Scripted answers are consumed in order; once the script runs out, the UI answers with the
// dialog's first button. That is 6 for the Yes/No dialog and 1 for the error icon's single button.
TEST_F(ApplicationTest, MessagesReachTheUiAndAnswerWithDialogCodes) {
    ui->messageAnswers = {7};
    EXPECT_EQ(show(kMbYesNo | kMbIconQuestion, u"提示", u"确定要退卡吗?"), 7);
    EXPECT_EQ(show(kMbYesNo, u"提示", u"再问一次"), 6);  // unscripted: the first button
    EXPECT_EQ(show(kMbIconError, nullptr, u"出错了"), 1);
    ASSERT_EQ(ui->messages.size(), 3u);
    EXPECT_EQ(ui->messages[0].caption, "提示");
    EXPECT_EQ(ui->messages[0].text, "确定要退卡吗?");
    EXPECT_EQ(ui->messages[0].flags, kMbYesNo | kMbIconQuestion);
    EXPECT_EQ(ui->messages[2].caption, "Kestrel");  // no caption: the system title

    std::int32_t answer = 0;
    // A null message record is rejected with kPointer rather than shown.
    EXPECT_EQ(app->ShowMessage(nullptr, &answer), kPointer);
}

// With option 16 set to 1 the prompt is masked. The value passed in is offered as the initial text
// and replaced on confirm. The second scripted answer cancels, and the value must survive that.
TEST_F(ApplicationTest, InputTextMasksWhileOptionSixteenIsSetAndKeepsTheValueOnCancel) {
    ui->inputAnswers = {{true, "123456"}, {false, "ignored"}};
    ASSERT_EQ(app->SetOption(16, 1), kOk);
    KsString value(u"初始");
    KsBool confirmed = 0;
    ASSERT_EQ(app->InputText(u"密码", u"请输入密码", value.inout(), &confirmed), kOk);
    EXPECT_TRUE(fromKsBool(confirmed));
    EXPECT_EQ(value.view(), u"123456");
    ASSERT_EQ(ui->inputs.size(), 1u);
    EXPECT_TRUE(ui->inputs[0].masked);
    EXPECT_EQ(ui->inputs[0].value, "初始");
    EXPECT_EQ(ui->inputs[0].prompt, "请输入密码");

    // Option 16 back to 0 unmasks. The second scripted answer cancels, so confirmed is false and
    // value keeps the earlier input.
    app->SetOption(16, 0);
    ASSERT_EQ(app->InputText(u"卡号", u"请输入卡号", value.inout(), &confirmed), kOk);
    EXPECT_FALSE(fromKsBool(confirmed));
    EXPECT_EQ(value.view(), u"123456");
    EXPECT_FALSE(ui->inputs[1].masked);
}

TEST_F(ApplicationTest, WaitMessagesAndScreenNoticesAreRecorded) {
    // Code 1 shows the wait message and code 2 hides it. All three calls are recorded, including
    // the one with code 4.
    app->WaitMessage(1, u"正在加载...");
    EXPECT_TRUE(ui->waitShowing);
    app->WaitMessage(4, u"正在加载...");
    app->WaitMessage(2, nullptr);
    EXPECT_FALSE(ui->waitShowing);
    ASSERT_EQ(ui->waits.size(), 3u);
    EXPECT_EQ(ui->waits[0].text, "正在加载...");

    // NotifyForm passes the form's handle and caption through to the UI unchanged.
    IKSFormInfo info{};
    info.Kind = 0;
    info.Handle = 12;
    info.Caption = const_cast<KsStr>(u"会员管理");
    ASSERT_EQ(app->NotifyForm(&info), kOk);
    ASSERT_EQ(ui->forms.size(), 1u);
    EXPECT_EQ(ui->forms[0].handle, 12);
    EXPECT_EQ(ui->forms[0].caption, "会员管理");
}

// Each case must fail with a negative result, leave the out pointer empty, and set the given text
// as the last error.
TEST_F(ApplicationTest, ComponentsAndServicesOfLaterBuildsAnswerNotAvailable) {
    struct Case {
        bool component;
        const char16_t* name;
        const char* error;
    } cases[] = {
        {true, u"KS.Patient", "组件 KS.Patient 在此版本中不可用."},
        {true, u"Ks.Insurance", "组件 Ks.Insurance 在此版本中不可用."},
        {false, u"IKSPOSClient", "服务 IKSPOSClient 在此版本中不可用."},
    };
    // A simulated component switched off in the host's parameters is not there either.
    saveSimulatorSetting(host->core(), insurance_setting::Enabled, "0");
    // Both simulated components are switched off, so they answer like names that were never
    // registered.
    saveSimulatorSetting(host->core(), pos_setting::Enabled, "0");
    for (const auto& c : cases) {
        ComPtr<IKSExtention> ext;
        const KsResult r = c.component ? app->LoadComponent(c.name, ext.put()) : app->GetService(c.name, ext.put());
        EXPECT_LT(r, 0) << c.error;
        EXPECT_FALSE(ext);
        EXPECT_EQ(lastError(app.get()), c.error);
    }
    // A registered component is found without regard to case.
    // A registered name is found without regard to case; a factory that makes
    // nothing is "not available" too.
    int made = 0;
    // The factory counts its calls and returns an empty pointer, which the host must treat as not
    // available.
    host->core().components().add("KS.Probe", [&made](const std::shared_ptr<HostCore>&) {
        ++made;
        return ComPtr<IKSExtention>();
    });
    ComPtr<IKSExtention> ext;
    // A lower-case name still reaches "KS.Probe", and its factory runs exactly once. The error
    // text quotes the name as requested, not as registered.
    EXPECT_LT(app->LoadComponent(u"ks.probe", ext.put()), 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(lastError(app.get()), "组件 ks.probe 在此版本中不可用.");
}

// The default user is the admin, who passes every check, even for codes, modules and names with no
// privilege node.
TEST_F(ApplicationTest, AdminHoldsEveryRight) {
    auto p = privileges();
    ASSERT_TRUE(p);
    EXPECT_EQ(check(p.get(), 1), 1);
    EXPECT_EQ(check(p.get(), 99, u"Other"), 1);
    EXPECT_TRUE(has(p.get(), u"Act_Recharge"));
    EXPECT_TRUE(has(p.get(), u"Act_Print"));  // no node: still the admin's
    // A numeric code written as text ("1") counts as an existing privilege for the module.
    EXPECT_TRUE(exists(p.get(), u"1"));
    EXPECT_TRUE(exists(p.get(), u"Act_Recharge"));  // the module's names are registered
    EXPECT_FALSE(exists(p.get(), u"Act_Print"));
}

TEST_F(ApplicationTest, OtherUsersNeedGrantsForCommandsAndForDefinedNodes) {
    auto& db = host->core().db();
    // Seeds user 2, one defined node (Act_Refund) and two grants for user 2 in KS.Customer: code
    // "2" and Act_Recharge.
    db.execScript(
        "INSERT INTO KsUser (UserId, UserCode, UserName) VALUES (2, 'clerk', '收费员');"
        "INSERT INTO KsPrivilege (Module, Name, Caption) VALUES ('KS.Customer', 'Act_Refund', '退费');"
        "INSERT INTO KsUserPrivilege (UserId, Module, Name) VALUES (2, 'KS.Customer', '2');"
        "INSERT INTO KsUserPrivilege (UserId, Module, Name) VALUES (2, 'KS.Customer', 'Act_Recharge');");
    HostOptions o = defaultOptions();
    o.userCode = "clerk";
    // Restarting as clerk makes user 2 the current user for the privilege checks below.
    start(o);
    auto p = privileges();
    // Code 1 is not granted, and code 2 is granted only in KS.Customer, so the same code in
    // KS.Other is denied.
    EXPECT_EQ(check(p.get(), 1), 0);
    EXPECT_EQ(check(p.get(), 2), 1);
    EXPECT_EQ(check(p.get(), 2, u"KS.Other"), 0);
    EXPECT_TRUE(has(p.get(), u"Act_Recharge"));   // granted
    EXPECT_FALSE(has(p.get(), u"Act_Refund"));    // defined, not granted
    EXPECT_FALSE(has(p.get(), u"Act_Print"));     // no node: denied to all but the admin
    EXPECT_FALSE(has(p.get(), u"Act_ExitRec"));   // registered for the module, not granted
    // Existence checks ignore case: act_refund finds the Act_Refund row.
    EXPECT_TRUE(exists(p.get(), u"act_refund"));
    EXPECT_FALSE(exists(p.get(), u"Act_Print"));
}

}  // namespace
}  // namespace ks::host::test
