// The services library as a module reaches it: through IKSLibrary3 only.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/error.h"
#include "db/connection.h"
#include "host/crypto.h"
#include "host_fixture.h"

namespace ks::host::test {
namespace {

// Each helper wraps one IKSLibrary3 call, converts the strings, and checks the result code so that
// each test reads as plain values.
class LibraryTest : public HostFixture {
protected:
    std::string read(int sys, int prog, int item, int scope) {
        return text([&](KsStr* out) { return lib->ReadParameter(sys, prog, item, scope, out); });
    }
    // The name and description are fixed. A refused save still returns kOk from the call; only the
    // out flag turns false.
    bool save(int sys, int prog, int item, int scope, const std::string& value) {
        KsBool saved = 0;
        EXPECT_EQ(lib->SaveParameter(sys, prog, item, scope, u"名称", wide(value).in(), u"说明", &saved), kOk);
        return fromKsBool(saved);
    }
    std::pair<int, std::string> query(const std::string& q) {
        KsString reply;
        // Starting at -1 shows whether QueryValue wrote an answer at all.
        std::int32_t answer = -1;
        EXPECT_EQ(lib->QueryValue(wide(q).in(), reply.put(), &answer), kOk);
        return {answer, utf16ToUtf8(reply.view())};
    }
    int newId(const std::string& key, int count) {
        std::int32_t id = 0;
        // When the call fails, the library's last error is added to the failure message.
        EXPECT_EQ(lib->NewId(wide(key).in(), count, &id), kOk) << lastError(lib.get());
        return id;
    }
    std::string encrypt(const std::string& key, const std::string& value) {
        return text([&](KsStr* out) { return lib->EncryptText(wide(key).in(), wide(value).in(), out); });
    }
    void addSecondUser() {
        // This row is written straight into KsUser with UserId 2. Its employee fields are what the
        // login values test reads back.
        host->core().db().exec(
            "INSERT INTO KsUser (UserId, UserCode, UserName, EmpId, EmpNo, EmpName) VALUES (2, 'clerk', '收费员', 7, '0007', '李四')");
    }
};

TEST_F(LibraryTest, ParametersKeepSiteAndUserValuesApartAndScopeOneFallsBack) {
    EXPECT_EQ(read(1, 116001, 16, 0), "");  // never saved
    ASSERT_TRUE(save(1, 116001, 16, 0, "8"));
    EXPECT_EQ(read(1, 116001, 16, 0), "8");
    EXPECT_EQ(read(1, 116001, 16, 1), "8");  // no own value: the site-wide one
    ASSERT_TRUE(save(1, 116001, 16, 1, "6"));
    EXPECT_EQ(read(1, 116001, 16, 1), "6");
    EXPECT_EQ(read(1, 116001, 16, 0), "8");
    ASSERT_TRUE(save(1, 116001, 16, 0, "10"));  // saving again replaces
    EXPECT_EQ(read(1, 116001, 16, 0), "10");
    EXPECT_EQ(read(1, 116001, 17, 0), "");  // other items untouched

    // Another user sees the site-wide value, not the first user's own.
    addSecondUser();
    HostOptions o = defaultOptions();
    o.userCode = "clerk";
    // The restart keeps the database file, so the values saved above are still there for the
    // clerk.
    start(o);
    // The clerk has no scope 1 value of their own, so the read falls back to the site-wide "10"
    // and never sees the "6" saved by the first user.
    EXPECT_EQ(read(1, 116001, 16, 1), "10");
}

TEST_F(LibraryTest, RefusedSaveAnswersFalseWithTheReason) {
    struct Case {
        int sys, prog, item, scope;
        const char* reason;
    } cases[] = {
        {1, 116001, 1, 2, "参数范围无效(2)."},
        {0, 116001, 1, 0, "参数编号无效(0.116001.1)."},
        {1, -5, 1, 0, "参数编号无效(1.-5.1)."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(save(c.sys, c.prog, c.item, c.scope, "x")) << c.reason;
        EXPECT_EQ(lastError(lib.get()), c.reason);
    }
    KsString out;
    // An invalid scope makes ReadParameter fail with a negative result instead of returning empty
    // text.
    EXPECT_LT(lib->ReadParameter(1, 116001, 1, 3, out.put()), 0);
}

TEST_F(LibraryTest, ScriptsComeFromNumberedFilesAndUnknownNumbersFail) {
    // The file ends in \r\n followed by the fixture's \n, and GetScript returns it with all the
    // trailing line breaks removed.
    writeScript(6445, "SELECT * FROM VBU1\r\n");
    EXPECT_EQ(text([&](KsStr* t) { return lib->GetScript(86, t); }), "SELECT 7 AS ID WHERE %s <> ''");
    EXPECT_EQ(text([&](KsStr* t) { return lib->GetScript(6445, t); }), "SELECT * FROM VBU1");
    KsString t;
    // A number with no file fails, and the message names the number. A negative number fails too.
    EXPECT_LT(lib->GetScript(4321, t.put()), 0);
    EXPECT_EQ(lastError(lib.get()), "脚本(4321)不存在.");
    EXPECT_LT(lib->GetScript(-1, t.put()), 0);
}

TEST_F(LibraryTest, NewIdReservesRangesPerKeyAndNeverRepeatsStoredKeys) {
    // The first call returns 1. A count of 5 then reserves 2 to 6, so the next call on the same
    // key, in lower case, gets 7.
    EXPECT_EQ(newId("VCB01", 1), 1);
    EXPECT_EQ(newId("VCB01", 5), 2);  // 2..6 reserved
    EXPECT_EQ(newId("vcb01", 1), 7);  // keys ignore case
    EXPECT_EQ(newId("VAA01", 1), 1);  // keys are independent

    // Rows written by other means push the next identifier past them.
    host->core().db().execScript("CREATE TABLE VBU1 (VBU01 INTEGER PRIMARY KEY, VBU03 TEXT);"
                                 "INSERT INTO VBU1 VALUES (41, 'a');");
    // The table already holds 41, so the next identifier is 42. After 100 is inserted by hand, the
    // next is 101, which shows each call checks the stored values again.
    EXPECT_EQ(newId("VBU01", 1), 42);
    host->core().db().exec("INSERT INTO VBU1 VALUES (100, 'b')");
    EXPECT_EQ(newId("VBU01", 1), 101);

    std::int32_t id = 0;
    // A count of 0 and an empty key are both refused.
    EXPECT_LT(lib->NewId(u"VBU01", 0, &id), 0);
    EXPECT_EQ(lastError(lib.get()), "标识数量无效(0).");
    EXPECT_LT(lib->NewId(u"", 1, &id), 0);

    start();  // the counters live in the database
    // VCB01 last handed out 7, and after the restart it continues at 8.
    EXPECT_EQ(newId("VCB01", 1), 8);
}

TEST_F(LibraryTest, QueryValueAnswersKnownQueriesOnly) {
    struct Case {
        const char* query;
        int answer;
        const char* reply;
    } cases[] = {
        {".TimeOut", 1, "30"},
        {".MD5 abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
        {".MD5 ", 1, "d41d8cd98f00b204e9800998ecf8427e"},
        {".MD5  abc", 1, "12cfaf7fd98f33be8038b3d56c18f061"},  // digest of " abc": nothing trimmed
        {".Programs KS.Customer;1", 1, "116001;0"},
        {".Programs ks.customer;8", 1, "116008;0"},
        {".Programs KS.Customer;4", 0, ""},
        {".Programs KS.Customer", 0, ""},
        {".Unknown", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        auto [answer, reply] = query(c.query);
        EXPECT_EQ(answer, c.answer) << c.query;
        EXPECT_EQ(reply, c.reply) << c.query;
    }
    HostOptions o = defaultOptions();
    // Without the option, .TimeOut answers 30. Setting commandTimeout changes the reply.
    o.commandTimeout = 90;
    start(o);
    EXPECT_EQ(query(".TimeOut").second, "90");
}

TEST_F(LibraryTest, EncryptTextIsDeterministicKeyedAndDependsOnTheSiteSecret) {
    const std::string a = encrypt("1001", "123456zqp");
    // The result is 64 characters and the same for the same inputs. It changes with the key,
    // including an empty key, and it does not show the plain text.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(encrypt("1001", "123456zqp"), a);
    EXPECT_NE(encrypt("1002", "123456zqp"), a);
    EXPECT_NE(encrypt("", "123456zqp"), a);
    // The key and the text are joined so that moving a character across the boundary changes the
    // result.
    EXPECT_NE(encrypt("ab", "c"), encrypt("a", "bc"));  // the key/text boundary counts
    EXPECT_EQ(a.find("123456"), std::string::npos);

    HostOptions o = defaultOptions();
    o.siteSecret = "another-site";
    start(o);
    // The same key and text under another site secret give another result.
    EXPECT_NE(encrypt("1001", "123456zqp"), a);
}

TEST_F(LibraryTest, SiteSecretFileIsCreatedPrivateReusedAndRefusedWhenOthersCanRead) {
    HostOptions o = defaultOptions();
    // With no secret in the options, the host uses the secret file, creating it on first start
    // with mode 0600.
    o.siteSecret.clear();
    o.secretFile = (dir / "site.key").string();
    start(o);
    const std::string first = encrypt("k", "t");
    struct stat st {};
    ASSERT_EQ(::stat(o.secretFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The second start reads the existing file, so the result matches the first one.
    start(o);
    EXPECT_EQ(encrypt("k", "t"), first);

    ::chmod(o.secretFile.c_str(), 0644);
    start(o);
    KsString out;
    EXPECT_LT(lib->EncryptText(u"k", u"t", out.put()), 0);
    EXPECT_NE(lastError(lib.get()).find("权限过宽"), std::string::npos);
}

TEST_F(LibraryTest, WriteLogStoresTheRecordAndOneEscapedLineInTheWorkingFolder) {
    // Level 5 is stored as given. The text contains a CR, an LF and a tab to test how each store
    // handles them.
    ASSERT_EQ(lib->WriteLog(5, u"KS.Customer", u"Kestrel", wide("SELECT 1\r\nFROM x\tz").in(), u"提取脚本"), kOk);
    auto rows = host->core().db().rows("SELECT LogTime, Level, Module, Source, Text, Action, UserId FROM KsLog");
    ASSERT_EQ(rows.size(), 1u);
    // The time comes from the fixture's pinned clock and shows milliseconds after a colon. UserId
    // 1 is the admin, who signs in by default.
    EXPECT_EQ(rows[0][0].asString(), "2024-05-06 07:08:09:000");
    EXPECT_EQ(rows[0][1].asInt(), 5);
    EXPECT_EQ(rows[0][2].asString(), "KS.Customer");
    EXPECT_EQ(rows[0][3].asString(), "Kestrel");
    EXPECT_EQ(rows[0][4].asString(), "SELECT 1\r\nFROM x\tz");
    EXPECT_EQ(rows[0][5].asString(), "提取脚本");
    EXPECT_EQ(rows[0][6].asInt(), 1);

    struct stat st {};
    ASSERT_EQ(::stat((dir / "kestrel.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // what people typed is its owner's only
    std::ifstream file(dir / "kestrel.log");
    std::stringstream ss;
    ss << file.rdbuf();
    // Fields are tab-separated in the file, and the action comes before the text. Backslash
    // escapes for CR, LF and tab keep the record on one line, while the database row keeps them as
    // they are.
    EXPECT_EQ(ss.str(), "2024-05-06 07:08:09:000\t5\tKS.Customer\tKestrel\t提取脚本\tSELECT 1\\r\\nFROM x\\tz\n");
}

TEST_F(LibraryTest, LoginAndWorkstationValuesDescribeTheSignedInSession) {
    auto login = [&](const char16_t* name) { return text([&](KsStr* t) { return lib->GetLoginValue(name, t); }); };
    // Login value names ignore case: EmpId, Empid and proxyempname all resolve. An unknown name
    // answers empty text and kOk.
    EXPECT_EQ(login(u"EmpId"), "1");
    EXPECT_EQ(login(u"Empid"), "1");
    EXPECT_EQ(login(u"EmpName"), "系统管理员");
    EXPECT_EQ(login(u"DeptName"), "信息科");
    EXPECT_EQ(login(u"HostId"), "1");
    EXPECT_EQ(login(u"ProxyLogin"), "0");
    EXPECT_EQ(login(u"NoSuchValue"), "");
    EXPECT_EQ(text([&](KsStr* t) { return lib->GetHostName(t); }), "WS-01");
    EXPECT_EQ(text([&](KsStr* t) { return lib->GetHostIp(t); }), "10.0.0.8");
    EXPECT_EQ(text([&](KsStr* t) { return lib->GetHostMac(t); }), "00-11-22-33-44-55");

    addSecondUser();
    HostOptions o = defaultOptions();
    // Only the user code selects the user, and it matches without regard to case, so CLERK signs
    // in as the clerk row added above.
    o.userCode = "CLERK";
    start(o);
    EXPECT_EQ(login(u"EmpNo"), "0007");
    EXPECT_EQ(login(u"EmpName"), "李四");
    EXPECT_EQ(login(u"ProxyEmpNo"), "");

    // A proxy sign-in: the clerk works for another employee.
    o.proxyEmpNo = "0042";
    o.proxyEmpName = "王五";
    start(o);
    // The proxy fields come from the options, and the clerk's own EmpNo stays unchanged beside
    // them.
    EXPECT_EQ(login(u"ProxyLogin"), "1");
    EXPECT_EQ(login(u"ProxyEmpNo"), "0042");
    EXPECT_EQ(login(u"proxyempname"), "王五");
    EXPECT_EQ(login(u"EmpNo"), "0007");

    o.userCode = "nobody";
    // A user code that matches no row makes the Host constructor throw.
    EXPECT_THROW(Host(o, std::make_shared<HeadlessUi>()), Error);
}

TEST_F(LibraryTest, LibraryIdentityAndConnectionData) {
    double version = 0;
    ASSERT_EQ(lib->GetVersion(&version), kOk);
    EXPECT_EQ(version, 3.0);
    EXPECT_EQ(text([&](KsStr* t) { return lib->GetName(t); }), "KSLibrary");
    const std::string connectionString = text([&](KsStr* t) { return lib->GetConnectionString(t); });
    // On SQLite the string is the provider form, and a module's own Connection can open it
    // directly.
    EXPECT_EQ(connectionString, "Provider=SQLite;Data Source=" + (dir / "host.db").string());
    // A module's own connection opens the host's database with it.
    Connection own(connectionString);
    own.open();
    EXPECT_EQ(own.scalar("SELECT UserCode FROM KsUser WHERE UserId = 1").asString(), "admin");
    std::int32_t mode = -1;
    EXPECT_EQ(lib->GetConnectionMode(&mode), kOk);
    // Mode 0 is what the default options give.
    EXPECT_EQ(mode, 0);
    KsHandle conn = 0;
    EXPECT_EQ(lib->GetConnection(&conn), kOk);
    EXPECT_NE(conn, 0);
    // Starting at 1 shows that the call wrote 0 when no replica is set.
    KsHandle replica = 1;
    EXPECT_EQ(lib->GetSlaveConnection(&replica), kOk);
    EXPECT_EQ(replica, 0);  // none without the setting

    HostOptions withReplica = defaultOptions();
    withReplica.replicaDatabasePath = (dir / "host.db").string();
    start(withReplica);
    ASSERT_EQ(lib->GetSlaveConnection(&replica), kOk);
    ASSERT_NE(replica, 0);
    lib->GetConnection(&conn);
    EXPECT_NE(replica, conn);
    Connection onReplica;
    // On SQLite the replica handle is a sqlite3 pointer, which attachHandle takes directly. It is
    // a different handle from the main connection, and it is read-only.
    onReplica.attachHandle(reinterpret_cast<sqlite3*>(replica));
    EXPECT_TRUE(onReplica.readOnly());
    EXPECT_EQ(onReplica.scalar("SELECT UserCode FROM KsUser WHERE UserId = 1").asString(), "admin");

    // The same library object answers every GetLibrary.
    ComPtr<IKsUnknown> again;
    ASSERT_EQ(app->GetLibrary(0, again.put()), kOk);
    EXPECT_EQ(again.as<IKSLibrary3>().get(), lib.get());
    // GetLibrary returns the same object each time, and that object does not expose IKSPrivileges.
    EXPECT_FALSE(ComPtr<IKsUnknown>(again).as<IKSPrivileges>());
}

TEST_F(LibraryTest, QueryObjectRunsOneStatementAndReadsFieldsByName) {
    ComPtr<IKSQuery> q;
    ASSERT_EQ(lib->CreateQuery(q.put()), kOk);
    ASSERT_EQ(q->SetSQL(u"SELECT 7 AS ID, '会员' AS Name UNION ALL SELECT 8, NULL"), kOk);
    ASSERT_EQ(q->Open(), kOk);
    KsBool eof = kTrue;
    q->GetEof(&eof);
    EXPECT_FALSE(fromKsBool(eof));
    KsVariant v{};
    // Field names match without regard to case. The first row gives 7 as an int and the name as a
    // string, whose variant is cleared before reuse.
    ASSERT_EQ(q->GetFieldValue(u"id", &v), kOk);
    EXPECT_EQ(v.Type, kVtInt);
    EXPECT_EQ(v.Int, 7);
    ASSERT_EQ(q->GetFieldValue(u"NAME", &v), kOk);
    EXPECT_EQ(v.Type, kVtString);
    EXPECT_EQ(viewString(v.Str), u"会员");
    variantClear(v);
    q->Next();
    // In the second row, column 1 is SQL NULL, which comes back as the null type.
    ASSERT_EQ(q->GetFieldValueAt(1, &v), kOk);
    EXPECT_EQ(v.Type, kVtNull);
    q->Next();
    q->GetEof(&eof);
    EXPECT_TRUE(fromKsBool(eof));
    // After the second Next the query is at its end, so reading a field fails with the
    // no-current-record message.
    EXPECT_LT(q->GetFieldValue(u"ID", &v), 0);  // past the last row
    EXPECT_EQ(lastError(q.get()), "数据集没有当前记录.");

    // SetSQL accepts any text. The bad statement fails only at Open, and the error names the
    // missing table.
    ASSERT_EQ(q->SetSQL(u"SELECT nope FROM nowhere"), kOk);
    EXPECT_LT(q->Open(), 0);
    EXPECT_NE(lastError(q.get()).find("nowhere"), std::string::npos);
}

TEST_F(LibraryTest, ResourceTextsAreFilesOfTheResourceFolderOnly) {
    std::filesystem::create_directories(dir / "res");
    std::ofstream(dir / "res" / "DEVRES4.3") << "localised";
    std::ofstream(dir / "secret.txt") << "do not serve";
    HostOptions o = defaultOptions();
    o.resourceFolder = (dir / "res").string();
    start(o);
    auto res = [&](const char16_t* name) {
        return text([&](KsStr* t) { return lib->GetResourceText(name, 0, t); });
    };
    EXPECT_EQ(res(u"DEVRES4.3"), "localised");
    // A name that leaves the resource folder, such as a path starting with .., answers empty text
    // just as a missing file does; both calls still return kOk.
    EXPECT_EQ(res(u"../secret.txt"), "");
    EXPECT_EQ(res(u"missing"), "");
}

TEST_F(LibraryTest, XmlDocumentsFailWithTextWithoutADocumentService) {
    // With an empty factory the host has no document service. Creation fails, leaves the out
    // pointer null, and sets the message.
    host->core().setXmlDocumentFactory({});
    ComPtr<IKSXMLDocument> doc;
    EXPECT_LT(lib->CreateXMLDocument(doc.put()), 0);
    EXPECT_FALSE(doc);
    EXPECT_EQ(lastError(lib.get()), "XML文档服务不可用.");
}

}  // namespace
}  // namespace ks::host::test
