/*
 * Exercises the core data module over the fixture's own connection. It covers routing --UseSlave
 * statements to a replica and back, rollback and logging when a procedure fails, and the
 * DebugScript dump with secrets masked. It also covers values and lists from SQL or numbered
 * scripts, loading into in-memory tables, suspended table events, user parameters, host queries,
 * drop-down filling, connection loss and sharing, and the environment and style settings. Most
 * tests use table T (rows 1 'a' 1.5, 2 'b' 2, 3 'c' 0) and scripts written with writeScript.
 * Procedures are registered per test and removed in teardown. Log checks read KsLog rows whose
 * source is CoreDm, filtered by action.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/hex.h"
#include "base/sql_text.h"
#include "db/connection.h"
#include "module/data/debug_script.h"
#include "module_data/core_dm_fixture.h"

namespace ksc::test {
namespace {

using CoreDm = CoreDmFixture;

TEST_F(CoreDm, UseSlaveRunsOnTheReplicaWhenThereIsOneAndRestoresTheConnection) {
    auto q = dm().NewQuery(false);
    // Without a replica the marker changes nothing.
    q->setSql("SELECT count(*) FROM T --UseSlave");
    dm().ExecQuery(*q, true);
    EXPECT_EQ(q->field(0).asInt(), 3);
    // After the run the query is back on the module's own connection.
    EXPECT_EQ(q->connection(), &dm().ADOConnection1);

    // A second handle on the same file, opened with Mode=Read, acts as the replica. It sees the
    // same rows but refuses writes.
    ks::Connection replica("Data Source=" + (dir / "host.db").string() + ";Mode=Read");
    replica.open();
    dm().AttachSlave(reinterpret_cast<ks::KsHandle>(replica.handle()));
    ASSERT_TRUE(dm().HasSlave());
    // The replica refuses writes: a write marked for it fails there, one without
    // the marker succeeds on the main connection.
    q->setSql("INSERT INTO T VALUES (4, 'd', 0) --UseSlave");
    EXPECT_THROW(dm().ExecQuery(*q, false, 0, {}, false, false), ks::DbError);
    // Even after a failure on the replica, the query is returned to ADOConnection1.
    EXPECT_EQ(q->connection(), &dm().ADOConnection1);
    q->setSql("INSERT INTO T VALUES (4, 'd', 0)");
    dm().ExecQuery(*q, false);
    q->setSql("SELECT Name FROM T WHERE ID = 4 --UseSlave");
    dm().ExecQuery(*q, true);
    EXPECT_EQ(q->field(0).asString(), "d");  // rows stay readable after the restore
    EXPECT_EQ(q->connection(), &dm().ADOConnection1);

    // A query on a connection of its own keeps it.
    ks::Connection other("Data Source=" + (dir / "host.db").string());
    ks::Query own(&other, false);
    own.setSql("SELECT 1 --UseSlave");
    // The statement still runs although it carries the marker; only the connection assignment is
    // left alone.
    dm().ExecQuery(own, true);
    EXPECT_EQ(own.connection(), &other);
}

TEST_F(CoreDm, TheHostsReplicaServesUseSlaveStatementsWhenItsSettingsNameOne) {
    // Counts rows through the host's own connection, independent of the module's routing.
    auto rows = [&] { return host->core().db().scalar("SELECT count(*) FROM T").asInt(); };
    // Without the setting the library offers none: a marked write runs on the
    // main connection.
    EXPECT_FALSE(dm().HasSlave());
    auto q = dm().NewQuery(false);
    q->setSql("INSERT INTO T VALUES (4, 'd', 0) --UseSlave");
    // No replica exists, so the marked insert lands and row 4 is counted.
    dm().ExecQuery(*q, false, 0, {}, false, false);
    EXPECT_EQ(rows(), 4);

    // The demo's form of the setting: the database file itself, opened read-only.
    ks::host::HostOptions options = defaultOptions();
    options.replicaDatabasePath = (dir / "host.db").string();
    // The restart creates a new data module, which takes the replica from the host options.
    restartWith(options);
    ASSERT_TRUE(dm().HasSlave());
    auto marked = dm().NewQuery(false);
    marked->setSql("INSERT INTO T VALUES (5, 'e', 0) --UseSlave");
    try {
        dm().ExecQuery(*marked, false, 0, {}, false, false);
        FAIL() << "the replica took a write";
    } catch (const ks::DbError& e) {
        // The error text mentions readonly, which shows the write reached the replica rather than
        // failing elsewhere.
        EXPECT_NE(std::string(e.what()).find("readonly"), std::string::npos) << e.what();
    }
    // The count is unchanged: the failed write did not fall back to the main connection.
    EXPECT_EQ(rows(), 4);
    marked->setSql("INSERT INTO T VALUES (5, 'e', 0)");
    dm().ExecQuery(*marked, false, 0, {}, false, false);
    EXPECT_EQ(rows(), 5);
    // Reads marked for the replica see what the main connection committed.
    marked->setSql("SELECT Name FROM T WHERE ID = 5 --UseSlave");
    // The replica is the same file, so row 5, committed on the main connection, is visible through
    // it.
    dm().ExecQuery(*marked, true);
    EXPECT_EQ(marked->field(0).asString(), "e");
}

TEST_F(CoreDm, AFailedProcedureLogsOneRollbackRecordThenRollsBack) {
    // The procedure throws this text, and ExecQuery raises it as a DbError with the same message.
    addProcedure("Test_Fail", [](ks::ProcedureCall&) { throw ks::Error("余额不足"); });
    auto q = dm().NewQuery(true);
    q->setSql("Exec Test_Fail :Xml , :ID out");
    q->paramByName("Xml").setAsWideString("<Root/>");
    q->paramByName("ID").setAsInteger(5);
    try {
        // The third argument becomes the level of the rollback record and the fourth is appended
        // as its remark line. Here that gives level 2 and a text ending in \r\n备注:保存.
        dm().ExecQuery(*q, false, 2, "保存");
        FAIL() << "no error";
    } catch (const ks::DbError& e) {
        EXPECT_STREQ(e.what(), "余额不足");
    }
    auto rollbacks = logs("回滚事物");
    ASSERT_EQ(rollbacks.size(), 1u);
    EXPECT_EQ(rollbacks[0].level, 2);
    EXPECT_EQ(rollbacks[0].text, DebugScript(*q) + "\r\n备注:保存");
    // The statements the connection ran, in order: the call, then the rollback.
    auto executed = logs("SQL执行");
    ASSERT_GE(executed.size(), 2u);
    EXPECT_EQ(executed[executed.size() - 2].text, "Exec Test_Fail :Xml , :ID out");
    EXPECT_EQ(executed.back().text, "IF @@TRANCOUNT>0 ROLLBACK TRAN");
    // The rollback statement is logged at level 4, directly after the failed call.
    EXPECT_EQ(executed.back().level, 4);
    auto failures = logs("SQL执行失败");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, 5);
    // One failure record at level 5, holding the error id, source and description on three lines.
    EXPECT_EQ(failures[0].text,
              "错误ID:" + std::to_string(ks::kDbErrCommand) + "\r\n来源:" + ks::kDbErrSource + "\r\n描述:余额不足");
    // The query keeps its options.
    EXPECT_FALSE(q->executeNoRecords());
}

// A statement carrying a secret: neither its success nor its failure puts the
// secret in the log; a failure rolls the open transaction back and the
// statement's own error reaches the caller.
TEST_F(CoreDm, AQuietStatementKeepsItsSecretOutOfTheLogAndRollsBackOnFailure) {
    // The secret is an XML attribute value; every CoreDm log record is later searched for it.
    const std::string secret = "<Root><VBU><Ie VBU09=\"A1B2C3D4E5\"/></VBU></Root>";
    std::string refusal;
    std::string received;
    addProcedure("Test_Quiet", [&](ks::ProcedureCall& call) {
        received = call.textArg("Xml");
        // An empty refusal lets the call succeed; setting it makes every following call throw.
        if (!refusal.empty()) throw ks::Error(refusal);
    });
    auto q = dm().NewQuery(true);
    q->setSql("Exec Test_Quiet :Xml");
    q->paramByName("Xml").setAsWideString(secret);

    dm().ExecQuietly(*q);
    // The procedure received the unmasked text, so quiet execution only changes what is logged.
    EXPECT_EQ(received, secret);

    refusal = "会员帐号已注销。";
    auto refused = [&] {
        try {
            dm().ExecQuietly(*q);
            return std::string("no error");
        } catch (const ks::DbError& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(refused(), "会员帐号已注销。");
    const auto executed = logs("SQL执行");
    ASSERT_FALSE(executed.empty());
    EXPECT_EQ(executed.back().text, "IF @@TRANCOUNT>0 ROLLBACK TRAN");
    // Every CoreDm record is scanned, whatever its action.
    for (const Logged& l : logs()) EXPECT_EQ(l.text.find("A1B2C3D4E5"), std::string::npos) << l.action << ": " << l.text;

    // The rollback ends the transaction the caller opened.
    dm().ADOConnection1.beginTrans();
    EXPECT_EQ(refused(), "会员帐号已注销。");
    // The transaction the caller began is ended by the rollback, not left open.
    EXPECT_FALSE(dm().ADOConnection1.inTransaction());
    // The query keeps its options.
    EXPECT_FALSE(q->executeNoRecords());
}

TEST_F(CoreDm, DebugScriptOfAProcedureCallHasSixLines) {
    auto q = dm().NewQuery(true);
    q->setSql("Exec P :Xml , :ID out");
    q->paramByName("Xml").setAsWideString("<Root a='1'/>");
    q->paramByName("ID").setAsInteger(5);
    // Each :name becomes @Debug_name, declared with a type that follows the parameter's kind and
    // set before the statement. Text is quoted with inner quotes doubled (a='1' becomes a=''1''),
    // and an integer is written bare after the = sign.
    EXPECT_EQ(DebugScript(*q),
              "--脚本:\r\n"
              "DECLARE @Debug_Xml VARCHAR(max)\r\n"
              "DECLARE @Debug_ID Int\r\n"
              "SET @Debug_Xml = '<Root a=''1''/>'\r\n"
              "SET @Debug_ID =5\r\n"
              "Exec P @Debug_Xml , @Debug_ID out");

    auto typed = dm().NewQuery(true);
    typed->setSql("select :D, :M, :E, :N");
    typed->paramByName("D").setAsDateTime(ks::DateTime::fromParts({2021, 3, 5, 14, 7, 9}));
    typed->paramByName("M").setAsCurrency(ks::Currency::parse("12.5"));
    typed->paramByName("E").setAsString("");
    typed->paramByName("N").setAsBlob({1});
    // A date-time is written as yyyy-mm-dd hh:nn:ss and currency as numeric(18, 6) with a bare
    // value. An empty string becomes NULL. A blob gets no DECLARE line, but its bytes are written
    // in hex, so {1} becomes '01'.
    EXPECT_EQ(DebugScript(*typed),
              "--脚本:\r\n"
              "DECLARE @Debug_D Datetime\r\n"
              "DECLARE @Debug_M numeric(18, 6)\r\n"
              "DECLARE @Debug_E VARCHAR(max)\r\n"
              "SET @Debug_D = '2021-03-05 14:07:09'\r\n"
              "SET @Debug_M =12.5\r\n"
              "SET @Debug_E = NULL\r\n"
              "SET @Debug_N = '01'\r\n"
              "select @Debug_D, @Debug_M, @Debug_E, @Debug_N");

    // Passwords and keys stay out of the log; names that only mention a key do not.
    auto secret = dm().NewQuery(true);
    secret->setSql("Exec P :NewPassword , :SiteKey , :KeyValueText , :Pwd");
    secret->paramByName("NewPassword").setAsString("123456");
    secret->paramByName("SiteKey").setAsString("s3cr3t");
    secret->paramByName("KeyValueText").setAsString("A=1");
    secret->paramByName("Pwd").setAsString("");
    // Masking goes by parameter name: NewPassword and SiteKey show six asterisks, while
    // KeyValueText keeps its value. An empty Pwd shows NULL rather than asterisks.
    EXPECT_EQ(DebugScript(*secret),
              "--脚本:\r\n"
              "DECLARE @Debug_NewPassword VARCHAR(max)\r\n"
              "DECLARE @Debug_SiteKey VARCHAR(max)\r\n"
              "DECLARE @Debug_KeyValueText VARCHAR(max)\r\n"
              "DECLARE @Debug_Pwd VARCHAR(max)\r\n"
              "SET @Debug_NewPassword = '******'\r\n"
              "SET @Debug_SiteKey = '******'\r\n"
              "SET @Debug_KeyValueText = 'A=1'\r\n"
              "SET @Debug_Pwd = NULL\r\n"
              "Exec P @Debug_NewPassword , @Debug_SiteKey , @Debug_KeyValueText , @Debug_Pwd");

    auto plain = dm().NewQuery(false);
    plain->setSql("select ':x'");
    // Without parameters the text is unchanged, even with :x inside a string literal.
    EXPECT_EQ(DebugScript(*plain), "--脚本:\r\nselect ':x'");
}

TEST_F(CoreDm, ValuesAndLists) {
    std::string v;
    // With the list flag and no separator, the first column of every row is joined with CRLF.
    dm().SQLValue("SELECT Name FROM T ORDER BY ID", "", v, "", true);
    EXPECT_EQ(v, "a\r\nb\r\nc");
    // Field names match regardless of case, so "name" finds Name, and the "," separator replaces
    // CRLF.
    dm().SQLValue("SELECT ID, Name FROM T ORDER BY ID", "name", v, ",", true);
    EXPECT_EQ(v, "a,b,c");
    // Without the list flag only the first row is read, and currency 1.5 prints without trailing
    // zeros.
    dm().SQLValue("SELECT Amount FROM T ORDER BY ID", "", v);
    EXPECT_EQ(v, "1.5");
    // A query that returns no row yields empty text.
    dm().SQLValue("SELECT Name FROM T WHERE ID = 0", "", v);
    EXPECT_EQ(v, "");
    try {
        // An unknown field raises an Error that names the field.
        dm().SQLValue("SELECT Name FROM T", "Nope", v);
        FAIL();
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "字段名称 Nope 不存在.");
    }
    std::vector<std::string> list{"x"};
    // SQLToList appends to what the list already holds, so "x" stays first, and returns true when
    // rows were added.
    EXPECT_TRUE(dm().SQLToList("SELECT ID, Name FROM T ORDER BY ID DESC", list, "Name"));
    EXPECT_EQ(list, (std::vector<std::string>{"x", "c", "b", "a"}));
    // An empty result returns false and leaves the four entries untouched.
    EXPECT_FALSE(dm().SQLToList("SELECT Name FROM T WHERE 0", list));
    EXPECT_EQ(list.size(), 4u);

    writeScript(9001, "SELECT Name FROM T WHERE ID >= %d ORDER BY ID");
    // The argument is formatted into %d, so 2 selects b and c.
    dm().ScriptValue(9001, {ks::Value(2)}, v, true);
    EXPECT_EQ(v, "b\r\nc");
    list.clear();
    EXPECT_TRUE(dm().ScriptToList(9001, {ks::Value(3)}, "", list));
    EXPECT_EQ(list, (std::vector<std::string>{"c"}));

    // ServerTime runs SELECT getdate() against the pinned clock and logs an execution detail with
    // its remark.
    EXPECT_EQ(dm().ServerTime(), clock.now());
    EXPECT_EQ(logs("执行详情").back().text, "--脚本:\r\nSELECT getdate()\r\n备注:获取服务器时间");
}

TEST_F(CoreDm, LoadSqlReloadAppendAndCallbackCases) {
    ks::MemTable t;
    try {
        // A text that is exactly the host's empty-script or missing-script answer is raised as an
        // Error carrying that text, instead of being run.
        dm().LoadSQL(t, "脚本[6445]为空");
        FAIL();
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "脚本[6445]为空");
    }
    EXPECT_THROW(dm().LoadSQL(t, "脚本[6445]不存在"), ks::Error);

    dm().LoadSQL(t, "SELECT ID, Name, Amount FROM T ORDER BY ID");
    ASSERT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.fieldByName("Amount").type(), ks::FieldType::Currency);
    // The field types follow the result, so MONEY becomes Currency, and the loaded fields stay
    // writable.
    EXPECT_FALSE(t.fieldByName("ID").readOnly());

    // Not reloading appends to what is there.
    dm().LoadSQL(t, "SELECT ID + 10, Name, Amount FROM T WHERE ID = 1", {}, false, false);
    // Three rows plus the one appended row with ID 11 gives four.
    EXPECT_EQ(t.recordCount(), 4);

    // With a callback the screen adds its own field before the rows come in.
    std::vector<std::string> seen;
    dm().LoadSQL(t, "SELECT ID, Name FROM T ORDER BY ID", [&](ks::MemTable& table) {
        seen.push_back(std::to_string(table.fieldCount()) + (table.active() ? " open" : " closed"));
        table.addField("Selected", ks::FieldType::Boolean);
    });
    // The callback runs once, when the result's two fields are defined and the table is still
    // closed. A field added there therefore exists when the rows arrive, and it is null on each
    // row.
    EXPECT_EQ(seen, (std::vector<std::string>{"2 closed"}));
    ASSERT_EQ(t.fieldCount(), 3u);
    // The reload replaced the four rows with T's three.
    EXPECT_EQ(t.recordCount(), 3);
    t.last();
    EXPECT_EQ(t.fieldByName("Name").asString(), "c");
    EXPECT_TRUE(t.fieldByName("Selected").isNull());

    // KeepReadOnly ignores the callback.
    seen.clear();
    dm().LoadSQL(t, "SELECT Name FROM T", [&](ks::MemTable&) { seen.push_back("called"); }, false, true, true);
    EXPECT_TRUE(seen.empty());
    // The single Name column replaces the previous fields, so Selected is gone as well.
    EXPECT_EQ(t.fieldCount(), 1u);

    writeScript(9002, "SELECT Name FROM T WHERE ID = %d");
    dm().LoadScript(t, 9002, {ks::Value(2)});
    EXPECT_EQ(t.fieldByName("Name").asString(), "b");
    writeScript(9003, "SELECT '100%' AS P");
    dm().LoadScript(t, 9003);  // unformatted: the percent sign stays
    EXPECT_EQ(t.fieldByName("P").asString(), "100%");
    // A person's words that read like the host's "missing script" answer are data.
    writeScript(9005, "SELECT %s AS Said");
    for (const char* said : {"卡号不存在", "备注为空"}) {
        // quoteSql turns the words into a literal for %s. Both LoadScript and OpenScript return
        // them unchanged, because only a whole text matching the host's answer is treated as an
        // error.
        dm().LoadScript(t, 9005, {ks::Value(ks::quoteSql(said))});
        EXPECT_EQ(t.fieldByName("Said").asString(), said);
        ks::Query q(&dm().ADOConnection1, false);
        dm().OpenScript(&q, 9005, false, {ks::Value(ks::quoteSql(said))});
        EXPECT_EQ(q.field(0).asString(), said);
    }

    // LoadSQL does not roll back: an open transaction survives a failed load.
    dm().ADOConnection1.beginTrans();
    EXPECT_THROW(dm().LoadSQL(t, "SELECT * FROM Missing"), ks::DbError);
    EXPECT_TRUE(dm().ADOConnection1.inTransaction());
    // Rolled back here so the transaction does not carry into later steps.
    dm().ADOConnection1.rollbackTrans();
}

TEST_F(CoreDm, OpenSqlAndOpenScript) {
    ks::Query q(&dm().ADOConnection1, false);
    // With a query given, OpenSQL opens the statement's rows on that query.
    dm().OpenSQL(&q, "SELECT Name FROM T WHERE ID = 3", false);
    EXPECT_EQ(q.field(0).asString(), "c");
    // Without a query the update still runs on the module's connection; the following SQLValue
    // reads z.
    dm().OpenSQL(nullptr, "UPDATE T SET Name = 'z' WHERE ID = 3", true);
    std::string v;
    dm().SQLValue("SELECT Name FROM T WHERE ID = 3", "", v);
    EXPECT_EQ(v, "z");
    // Without a query the statement runs with rollback on error.
    dm().ADOConnection1.beginTrans();
    EXPECT_THROW(dm().OpenSQL(nullptr, "UPDATE Missing SET X = 1", true), ks::DbError);
    // Unlike LoadSQL, this failure rolled back the caller's transaction.
    EXPECT_FALSE(dm().ADOConnection1.inTransaction());

    writeScript(9004, "SELECT Name FROM T WHERE ID = %d");
    dm().OpenScript(&q, 9004, false, {ks::Value(1)});
    EXPECT_EQ(q.field(0).asString(), "a");
    try {
        // An unknown script number raises an Error whose text contains 不存在.
        dm().OpenScript(&q, 9999, false);
        FAIL();
    } catch (const ks::Error& e) {
        EXPECT_NE(std::string(e.what()).find("不存在"), std::string::npos) << e.what();
    }

    auto rs = dm().NewQuery(true);
    writeScript(9005, "SELECT Name FROM T WHERE ID = :ID");
    // With a :ID parameter and no arguments, RunScript only prepares the query and leaves it
    // closed. Setting ID and calling ExecQuery then returns b.
    dm().RunScript(*rs, 9005, {}, 0);
    EXPECT_FALSE(rs->active());
    rs->paramByName("ID").setAsInteger(2);
    dm().ExecQuery(*rs, true);
    EXPECT_EQ(rs->field(0).asString(), "b");
}

TEST_F(CoreDm, ResumeSaveEventsRestoresHandlersAndCallsTheFlaggedOnes) {
    ks::MemTable t;
    t.addField("ID", ks::FieldType::Integer);
    t.open();
    std::vector<std::string> calls;
    t.afterScroll = [&](ks::MemTable&) { calls.push_back("afterScroll"); };
    t.beforeScroll = [&](ks::MemTable&) { calls.push_back("beforeScroll"); };
    t.afterPost = [&](ks::MemTable&) { calls.push_back("afterPost"); };
    t.afterDelete = [&](ks::MemTable&) { calls.push_back("afterDelete"); };

    // The first suspend stores the table's handlers and silences them. The second adds no record,
    // so the stored handlers are not overwritten with the silenced ones.
    dm().SuspendSaveEvents(t);
    dm().SuspendSaveEvents(t);  // the first record is kept
    EXPECT_EQ(dm().SavedEventCount(), 1u);
    t.appendRow({ks::Value(1)});
    t.append();
    t.fieldByName("ID").setValue(2);
    t.post();
    t.first();
    EXPECT_TRUE(calls.empty());

    // Flag 5 calls afterScroll and then afterPost, once each. beforeScroll and afterDelete are
    // restored but not called.
    dm().ResumeSaveEvents(t, 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"afterScroll", "afterPost"}));
    EXPECT_EQ(dm().SavedEventCount(), 0u);
    calls.clear();
    t.last();
    // The restored handlers fire again when the cursor moves.
    EXPECT_EQ(calls, (std::vector<std::string>{"beforeScroll", "afterScroll"}));

    calls.clear();
    // The first resume consumed the saved record, so 63 finds none and calls nothing.
    dm().ResumeSaveEvents(t, 63);  // no record: nothing happens
    EXPECT_TRUE(calls.empty());
}

TEST_F(CoreDm, UserParametersAndHostQueries) {
    std::vector<ks::ProcedureArg> args;
    addProcedure("SavedOneUserParameters", [&](ks::ProcedureCall& c) { args = c.args(); });
    // The nine values reach the procedure as the named parameters listed below. A description of
    // only spaces is replaced by the parameter name.
    dm().SaveUserParameter(1, 116001, 16, 3, 42, "密码长度", "12", "  ", "6");
    ASSERT_EQ(args.size(), 9u);
    std::vector<std::string> got;
    for (const auto& a : args) got.push_back(a.name + "=" + a.value.asString());
    EXPECT_EQ(got, (std::vector<std::string>{"ProductID=1", "ProgramID=116001", "ParamNo=16", "UserID=42",
                                             "PName=密码长度", "PValue=12", "PDescrip=密码长度", "Privilege=3",
                                             "PDefaultValue=6"}));
    // With the fourth argument 1, the passed user id 42 is replaced by the signed-in user's id,
    // and a non-blank description is kept. With 2 it is replaced by the host id.
    dm().SaveUserParameter(1, 116001, 16, 1, 42, "n", "v", "说明", "");
    EXPECT_EQ(args[3].value.asInt(), KsApp().GetUserInfo().UserId);
    EXPECT_EQ(args[6].value.asString(), "说明");
    dm().SaveUserParameter(1, 116001, 16, 2, 42, "n", "v", "", "");
    EXPECT_EQ(args[3].value.asInt(), KsApp().GetHostId());

    const int user = KsApp().GetUserInfo().UserId;
    host->core().db().exec("INSERT INTO UserParam VALUES (?, 1, 116001, 2, 0, '1.116001.2.0', '1'),"
                           " (?, 1, 116001, 16, 0, '1.116001.16.0', '8'), (?, 1, 116001, 3, 1, 'x', 'y')",
                           {ks::Value(user), ks::Value(user), ks::Value(user)});
    std::vector<std::string> list;
    // Only this user's scope-0 rows for product 1 and program 116001 are returned, as name=value
    // lines in ParamNo order; the scope-1 row is left out.
    EXPECT_TRUE(dm().LoadUserParameters(1, 116001, list, 0));
    EXPECT_EQ(list, (std::vector<std::string>{"1.116001.2.0=1", "1.116001.16.0=8"}));

    // The Conditions column holds name=prompt lines. RunHostQuery fills the statement's parameters
    // from the name=value text it is given.
    host->core().db().exec(
        "INSERT INTO KSQuery (ID, Name, SQLText, Conditions) VALUES (5, 'Test.Names', "
        "'SELECT ID, Name FROM T WHERE ID >= CAST(:MinId AS INTEGER) AND Name <> :Skip ORDER BY ID', "
        "'MinId=最小编号\r\nSkip=排除')");
    ks::MemTable t;
    // With true no dialog opens; MinId 2 and Skip c leave only b.
    dm().RunHostQuery(&t, "Test.Names", true, "MinId=2\r\nSkip=c");
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName("Name").asString(), "b");
    EXPECT_TRUE(ui->inputs.empty());

    // With the dialog the person's entries win; a missing value is empty text.
    ui->inputAnswers.push_back({true, "1"});
    ui->inputAnswers.push_back({true, "a"});
    // The dialog asks both prompts with MinId prefilled as 3. The answers 1 and a win, so the rows
    // are IDs from 1 except a, which gives b and c.
    dm().RunHostQuery(&t, "Test.Names", false, "MinId=3");
    ASSERT_EQ(ui->inputs.size(), 2u);
    EXPECT_EQ(ui->inputs[0].prompt, "最小编号");
    EXPECT_EQ(ui->inputs[0].value, "3");
    EXPECT_EQ(t.recordCount(), 2);

    // Cancelling the dialog leaves the table as it was.
    dm().RunHostQuery(&t, "Test.Names", false, "");
    EXPECT_EQ(t.recordCount(), 2);

    // A query the component does not know answers 3: nothing else happens.
    dm().RunHostQuery(&t, "No.Such.Query", true, "");
    EXPECT_EQ(t.recordCount(), 2);
    try {
        // A null table is refused before anything runs.
        dm().RunHostQuery(static_cast<ks::MemTable*>(nullptr), "Test.Names", true, "");
        FAIL();
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "请指定返回数据集对象。");
    }
}

TEST_F(CoreDm, FillImageComboFromATableAndFromAnOpenDataset) {
    host->core().db().execScript("CREATE TABLE Kinds (Code INT, Title TEXT, IsDefault INT);"
                                 "INSERT INTO Kinds VALUES (1, '现金', 0), (2, '银行卡', 1), (3, '微信', 1);");
    ks::ui::EditorProperties combo;
    combo.kind = ks::ui::EditorKind::DropDownList;
    combo.items.push_back({ks::Value("old"), "old"});
    std::string def;
    // The old item is replaced and values are stored as text ("2"). Two rows are flagged as
    // default, and def ends as "3".
    dm().FillImageCombo(&combo, "Kinds", "Code", "Title", "IsDefault", def);
    ASSERT_EQ(combo.items.size(), 3u);
    EXPECT_EQ(combo.items[1].text, "银行卡");
    EXPECT_EQ(combo.items[1].value, ks::Value("2"));
    EXPECT_EQ(def, "3");
    // Without a default column, def is emptied.
    dm().FillImageCombo(&combo, "Kinds", "Code", "Title", "", def);
    EXPECT_EQ(def, "");
    ks::ui::EditorProperties text;
    try {
        // Only a drop-down list editor is accepted.
        dm().FillImageCombo(&text, "Kinds", "Code", "Title", "", def);
        FAIL();
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "无效的下拉列表.");
    }

    ks::MemTable kinds;
    dm().LoadSQL(kinds, "SELECT * FROM Kinds ORDER BY Code");
    kinds.setRecNo(2);
    dm().FillImageCombo(&combo, kinds, "Code", "Title", "IsDefault", def);
    EXPECT_EQ(combo.items.size(), 3u);
    EXPECT_EQ(def, "3");
    // Filling from an open table puts its record position back to 2 afterwards.
    EXPECT_EQ(kinds.recNo(), 2);
    kinds.close();
    dm().FillImageCombo(&combo, kinds, "Code", "Title", "IsDefault", def);
    // A closed table gives an empty list and is left closed.
    EXPECT_TRUE(combo.items.empty());
    EXPECT_FALSE(kinds.active());
}

TEST_F(CoreDm, ConnectionLogHandlersAndConnectionModes) {
    EXPECT_TRUE(dm().LogHandlersInstalled());
    auto q = dm().NewQuery(false);
    // New queries take the 30-second timeout that the fixture passed to UseConnectionString.
    EXPECT_EQ(q->commandTimeout(), 30);
    q->setSql("SELECT 1");
    dm().ExecQuery(*q, true, 0, {}, false, false);
    EXPECT_EQ(logs("SQL执行").back().text, "SELECT 1");

    // A connection-level failure closes the connection; the next statement opens it.
    ks::Query broken(&dm().ADOConnection1, false);
    // kDbErrFail with source net closes the connection, and the UI records a wait with action 4.
    addProcedure("Test_Lost", [](ks::ProcedureCall&) { throw ks::DbError(ks::kDbErrFail, "net", "连接中断"); });
    broken.setSql("Exec Test_Lost");
    EXPECT_THROW(dm().ExecQuery(broken, false, 0, {}, false, false), ks::DbError);
    EXPECT_FALSE(dm().ADOConnection1.connected());
    EXPECT_FALSE(ui->waits.empty());
    EXPECT_EQ(ui->waits.back().action, 4);
    EXPECT_EQ(logs("SQL执行失败").back().text,
              "错误ID:" + std::to_string(ks::kDbErrFail) + "\r\n来源:net\r\n描述:连接中断");
    dm().ExecQuery(*q, true, 0, {}, false, false);
    EXPECT_TRUE(dm().ADOConnection1.connected());

    // Sharing the host's connection: no log handlers, the host's session.
    dm().UseHostConnection(reinterpret_cast<ks::KsHandle>(host->core().db().handle()));
    EXPECT_FALSE(dm().LogHandlersInstalled());
    const auto before = logs("SQL执行").size();
    dm().ExecQuery(*q, true, 0, {}, false, false);
    EXPECT_EQ(logs("SQL执行").size(), before);
    // Reconnect reopens the connection, and DetachConnection leaves it unconnected.
    dm().Reconnect();
    EXPECT_TRUE(dm().ADOConnection1.connected());
    dm().ExecQuery(*q, true, 0, {}, false, false);
    dm().DetachConnection();
    EXPECT_FALSE(dm().ADOConnection1.connected());
}

TEST_F(CoreDm, EnvironmentReportAndEditorSettings) {
    // ApplyDisplayFormats logs the environment once before and once after its changes. The before
    // text starts with the C++ section and shows process formats off; the after text shows them
    // on, with the date edit format set.
    dm().ApplyDisplayFormats();
    auto before = logs("(系统)系统环境变量");
    auto after = logs("(修正后)系统环境变量");
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0].level, 0);
    EXPECT_EQ(before[0].text.rfind("-C++ 环境\r\nCurrencyString:\r\nCurrencyDecimals:", 0), 0u) << before[0].text;
    EXPECT_NE(before[0].text.find("\r\nShortDateFormatyyyy-mm-dd\r\nLongTimeFormat:hh:nn:ss\r\n"), std::string::npos);
    EXPECT_NE(before[0].text.find("\r\n\r\n-Dev 环境\r\nAssignedCurrencyFormat:False\r\n"), std::string::npos);
    EXPECT_NE(before[0].text.find("\r\nUseProcessDateTimeFormats:False"), std::string::npos);
    EXPECT_NE(after[0].text.find("\r\nUseProcessDateTimeFormats:True"), std::string::npos);
    EXPECT_NE(after[0].text.find("\r\nDateEditFormat:yyyy-mm-dd\r\n"), std::string::npos);

    dm().SetButtonStyle(3);
    EXPECT_EQ(dm().Styles.Editors.ButtonStyle, TEditButtonStyle::UltraFlat);
    dm().SetButtonStyle(7);
    // An argument of 7 leaves UltraFlat in place.
    EXPECT_EQ(dm().Styles.Editors.ButtonStyle, TEditButtonStyle::UltraFlat);
    ks::ui::Font host{"宋体", 22, false};
    // With true, the host font becomes the hot editor font. Hint text takes its size 22, while the
    // hint caption is bold at size 16.
    dm().ApplyEditorFont(true, host, ks::ui::Font{});
    EXPECT_EQ(dm().Styles.Editors.Hot.Font, host);
    EXPECT_TRUE(dm().Styles.Hint.CaptionFont.bold);
    EXPECT_EQ(dm().Styles.Hint.CaptionFont.size, 16);
    EXPECT_EQ(dm().Styles.Hint.TextFont.size, 22);
    EXPECT_EQ(dm().Styles.Repository.Style("S_ContentEven").Color, FromBgr(16775416));
    dm().Styles.LookChanged(TLookKind::Flat);
    // LookChanged to Flat moves S_Group's color away from the checked value.
    EXPECT_NE(dm().Styles.Repository.Style("S_Group").Color, FromBgr(14599344));
}

}  // namespace
}  // namespace ksc::test
