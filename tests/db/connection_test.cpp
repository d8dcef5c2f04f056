/*
 * Tests the connection layer through Query, Connection, Parameters and the procedure registry,
 * working on a table T that the fixture's connection conn opens. ConnectionTest cases run once on
 * SQLite and once on PostgreSQL, while SqliteConnectionTest, DbFixtureHandles and
 * ConnectionLockDown work on a database file in the fixture's directory. The cases check binding,
 * typing, transactions, events, clocks, shared sessions, the lock-down of command texts and file
 * permissions, and the currency storage limit. Most of them confirm an outcome by reading the row
 * count through count() afterwards.
 */
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/pg_session.h"
#include "db/procedure.h"
#include "db/query.h"
#include "db/sql_text.h"
#include "db_fixture.h"
#include "memtable/mem_table.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

namespace ks {
namespace {

using testing::DbFixture;
using testing::EngineFixture;

using ConnectionTest = EngineFixture;
using SqliteConnectionTest = DbFixture;
using DbFixtureHandles = DbFixture;

// Each ConnectionTest case is instantiated per engine and named by testing::engineName, so a
// failure names its engine.
INSTANTIATE_TEST_SUITE_P(Engines, ConnectionTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         testing::engineName);

TEST_P(ConnectionTest, TextValuesAreBoundNeverSpliced) {
    const std::string hostile = "'); drop table T;--";  // fits VARCHAR(20)
    Query q(&conn);
    // The text uses :Name twice but it is one parameter. Setting it once fills both Name and Note
    // with the same text.
    q.setSql("insert into T (ID, Name, Note) values (:ID, :Name, :Name)");
    q.paramByName("ID").setAsInteger(1);
    q.paramByName("name").setAsString(hostile);  // names compare without case
    EXPECT_EQ(q.execSql(), 1);

    q.setSql("select Name, Note from T where Name = :Name");
    q.paramByName("Name").setAsString(hostile);
    q.open();
    ASSERT_FALSE(q.eof());
    // fieldByName matches without case as well, so "NAME" finds the Name column.
    EXPECT_EQ(q.fieldByName("NAME").asString(), hostile);
    EXPECT_EQ(q.fieldByName("Note").asString(), hostile);
    // A count of exactly one row shows the text was stored as data and never ran as SQL, since T
    // still exists.
    EXPECT_EQ(count(), 1);
}

TEST_P(ConnectionTest, MissingParametersFailNamingThem) {
    Query q(&conn);
    q.setSql("select * from T where ID = :Key");
    try {
        // Asking for a name that the text does not contain throws, and the message must carry that
        // name.
        q.paramByName("Other");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Other"), std::string::npos) << e.what();
    }
    // Without parameter parsing a token in the text is not silently bound to null.
    Query raw(&conn, false);
    raw.setSql("select * from T where ID = :Key");
    // Parsing is off, so setSql collects nothing. :Key then reaches the engine unbound and open
    // must fail as a command error naming Key.
    EXPECT_TRUE(raw.parameters().empty());
    try {
        raw.open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_NE(e.description().find("Key"), std::string::npos) << e.what();
        EXPECT_EQ(e.number(), kDbErrCommand);
    }
}

TEST_P(ConnectionTest, ColumnsReadAsTheirDeclaredTypes) {
    // The ? markers bind the list in order: true goes to Flag and the two-byte blob to Pic,
    // following T's column order as listed in expected below.
    conn.exec("insert into T values (1, 'a', 12.3456, '2021-03-05 14:07:09.045', ?, ?, 'memo', '宽')",
              {true, Bytes{0x0A, 0xFF}});
    conn.exec("insert into T values (2, null, 7, '2021-03-06', ?, null, null, null)", {false});
    Query q(&conn);
    q.setSql("select T.*, 1+1 as Two, 2.5 as Half, 'x' as X from T order by ID");
    q.open();
    const auto& f = q.fields();
    // The eight table columns plus the three computed ones give eleven fields.
    ASSERT_EQ(f.size(), 11u);
    struct Expect { const char* name; FieldType type; int size; };
    // The table's columns read alike on both engines (the server has no separate
    // wide strings); computed columns take each engine's natural type.
    const bool server = onServer();
    // Only Name (20) and Wide (8) carry a declared size; every other field expects 0.
    const Expect expected[] = {
        {"ID", FieldType::Integer, 0},   {"Name", FieldType::String, 20}, {"Amount", FieldType::Currency, 0},
        {"Born", FieldType::DateTime, 0}, {"Flag", FieldType::Boolean, 0}, {"Pic", FieldType::Blob, 0},
        {"Note", FieldType::Memo, 0},
        {"Wide", server ? FieldType::String : FieldType::WideString, 8},
        {"Two", server ? FieldType::Integer : FieldType::LargeInt, 0},
        {"Half", server ? FieldType::BCD : FieldType::Float, 0},
        {"X", server ? FieldType::Memo : FieldType::String, 0},
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_TRUE(sql::sameName(f[i].name, expected[i].name)) << f[i].name;
        EXPECT_EQ(f[i].type, expected[i].type);
        EXPECT_EQ(f[i].size, expected[i].size);
    }
    EXPECT_EQ(q.fieldByName("Amount"), Value(Currency::parse("12.3456")));
    // The last part, 45, is the milliseconds of the stored .045, so sub-second precision survives
    // the read.
    EXPECT_EQ(q.fieldByName("Born"), Value(DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45})));
    EXPECT_EQ(q.fieldByName("Flag"), Value(true));
    EXPECT_EQ(q.fieldByName("Pic"), Value(Bytes{0x0A, 0xFF}));
    q.next();
    ASSERT_FALSE(q.eof());
    EXPECT_TRUE(q.fieldByName("Name").isNull());
    EXPECT_EQ(q.fieldByName("Amount"), Value(Currency::fromUnits(7)));
    EXPECT_EQ(q.fieldByName("Born"), Value(DateTime::fromDate(2021, 3, 6)));
    q.next();
    EXPECT_TRUE(q.eof());
    // An amount with more than four decimals rounds half away from zero.
    conn.exec("insert into T (ID, Amount) values (3, 0.12345), (4, -2.00005)");
    RowSet r = conn.select("select Amount from T where ID >= 3 order by ID");
    // The fifth decimal 5 pushes the magnitude up for either sign: 0.12345 reads as 0.1235 and
    // -2.00005 as -2.0001.
    EXPECT_EQ(r.at(0, "Amount"), Value(Currency::parse("0.1235")));
    EXPECT_EQ(r.at(1, "Amount"), Value(Currency::parse("-2.0001")));
}

TEST_P(ConnectionTest, TypedParametersRoundTrip) {
    Query q(&conn);
    q.setSql("insert into T (ID, Amount, Born, Flag, Pic) values (:ID, :Amount, :Born, :Flag, :Pic)");
    // A parameter given Value(3) without a declared type takes Integer from the value, as the
    // check after execSql shows.
    q.paramByName("ID").setValue(Value(3));
    q.paramByName("Amount").setAsCurrency(Currency::parse("0.0001"));
    q.paramByName("Born").setAsDateTime(DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45}));
    q.paramByName("Flag").setAsBoolean(false);
    // An empty blob is stored as zero bytes, not as null, which is why length(Pic) reads 0 rather
    // than null.
    q.paramByName("Pic").setAsBlob(Bytes{});
    q.execSql();
    EXPECT_EQ(q.parameters()[0].dataType(), FieldType::Integer);  // typed from the value
    RowSet r = conn.select("select Amount, Born, Flag, length(Pic) as N from T");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.at(0, "Amount"), Value(Currency::parse("0.0001")));
    EXPECT_EQ(r.at(0, "Born"), Value(DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45})));
    EXPECT_EQ(r.at(0, "Flag"), Value(false));
    EXPECT_EQ(r.at(0, "N"), Value(0));
    // A value that does not convert to the parameter's type fails naming it.
    q.setSql("select * from T where ID = :ID");
    q.paramByName("ID").setAsInteger(0);
    // setAsInteger fixes the type first. The text stored after it cannot convert, and the failure
    // shows only at open, as a DbError naming ID.
    q.paramByName("ID").setValue(Value("abc"));
    try {
        q.open();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(e.description().find("ID"), std::string::npos);
    }
}

TEST_P(ConnectionTest, QueryRowsLoadIntoAMemTableFromTheCurrentRow) {
    for (int i = 1; i <= 3; ++i) conn.exec("insert into T (ID, Name) values (?, ?)", {i, "n" + std::to_string(i)});
    Query q(&conn, false);
    q.setSql("select ID, Name from T order by ID");
    q.open();
    MemTable t;
    // rows() copies from the cursor to the end and leaves the query at eof, as the check below
    // confirms.
    t.loadFrom(q.rows());
    ASSERT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.fieldByName("ID").type(), FieldType::Integer);
    t.last();
    EXPECT_EQ(t.fieldByName("Name").asString(), "n3");
    EXPECT_TRUE(q.eof());

    q.open();
    q.next();  // the copy starts at the cursor
    MemTable rest;
    rest.loadFrom(q.rows());
    // After one next the copy holds rows 2 and 3 only.
    EXPECT_EQ(rest.recordCount(), 2);
}

TEST_P(ConnectionTest, AnOpenQueryDoesNotHoldUpWritesOnItsConnection) {
    conn.exec("insert into T (ID) values (1)");
    Query q(&conn, false);
    q.setSql("select ID from T");
    q.open();
    // Another connection writes while the query stands on its row ...
    Connection other(connectionString());
    other.open();
    other.exec("insert into T (ID) values (2)");
    // ... and this connection can still write.
    Query w(&conn, false);
    w.setSql("insert into T (ID) values (3)");
    EXPECT_NO_THROW(w.execSql());
    // q still reads row 1 after both inserts, and all three rows count.
    EXPECT_EQ(q.field(0).asInt(), 1);
    EXPECT_EQ(count(), 3);
}

TEST_P(ConnectionTest, AFailedStatementLeavesNoTransactionItBegan) {
    Query q(&conn, false);
    // The text begins its own transaction and then fails on a missing table. The layer ends that
    // transaction, so the first insert does not stay either.
    q.setSql("begin; insert into T (ID) values (1); insert into Missing values (2)");
    EXPECT_THROW(q.execSql(), DbError);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(count(), 0);

    // A transaction the caller holds stays the caller's to end.
    conn.beginTrans();
    conn.exec("insert into T (ID) values (5)");
    q.setSql("insert into T (ID) values (5)");  // duplicate key
    EXPECT_THROW(q.execSql(), DbError);
    // The failed statement does not end a transaction begun through beginTrans, so committing it
    // keeps the first row 5.
    EXPECT_TRUE(conn.inTransaction());
    conn.commitTrans();
    EXPECT_EQ(count(), 1);
}

// Log lines go through execUnsynced: committed at once outside a transaction,
// part of the caller's transaction inside one, and the connection's own
// durability setting back as it was afterwards.
TEST_P(ConnectionTest, UnsyncedWritesCommitAloneOrJoinTheOpenTransaction) {
    auto synchronous = [&] { return onServer() ? 2 : static_cast<int>(conn.scalar("PRAGMA synchronous").asInt()); };
    const int before = synchronous();
    EXPECT_EQ(conn.execUnsynced("insert into T (ID, Name) values (?, ?)", {Value(1), Value("a")}), 1);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(synchronous(), before);
    EXPECT_EQ(count(), 1);

    conn.beginTrans();
    conn.execUnsynced("insert into T (ID, Name) values (?, ?)", {Value(2), Value("b")});
    EXPECT_TRUE(conn.inTransaction());
    // Inside the caller's transaction the unsynced insert is undone by its rollback, leaving the
    // one row from before.
    conn.rollbackTrans();
    EXPECT_EQ(count(), 1);

    // A failing unsynced write still leaves no transaction behind and the durability setting as it
    // was.
    EXPECT_THROW(conn.execUnsynced("insert into T (ID) values (?)", {Value(1)}), DbError);  // duplicate key
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(synchronous(), before);
    EXPECT_EQ(count(), 1);
}

TEST_P(ConnectionTest, ConditionalRollbackEndsAnOpenTransactionOnly) {
    Query q(&conn, false);
    q.setSql("IF @@TRANCOUNT>0 ROLLBACK TRAN");
    q.execSql();  // nothing open: nothing happens
    conn.beginTrans();
    conn.exec("insert into T (ID) values (1)");
    ASSERT_TRUE(conn.inTransaction());
    // With a transaction open the same text rolls it back, and the inserted row is gone.
    q.execSql();
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(count(), 0);
}

TEST_P(ConnectionTest, ErrorObjectsAndExecutionEvents) {
    std::vector<std::string> seen;
    std::vector<ProviderError> reported;
    conn.onBeforeExecute = [&](Connection&, std::string_view sql) { seen.emplace_back(sql); };
    // onBeforeExecute receives the exact text; onAfterExecute receives the provider errors of that
    // execution, empty after a success.
    conn.onAfterExecute = [&](Connection&, std::string_view, const std::vector<ProviderError>& errors) {
        reported = errors;
    };
    Query q(&conn, false);
    q.setSql("select * from nosuchtable");
    try {
        q.open();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), kDbErrCommand);
        // The error source depends on the engine: pg::kErrSource on the server, kDbErrSource on
        // SQLite.
        EXPECT_EQ(e.source(), onServer() ? pg::kErrSource : kDbErrSource);
        EXPECT_NE(e.description().find("nosuchtable"), std::string::npos) << e.what();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "select * from nosuchtable");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].description.find("nosuchtable"), std::string::npos);
    // The connection keeps the failed statement's error until the next one runs. After select 1
    // both its list and the event's list are empty.
    EXPECT_EQ(conn.errors().size(), 1u);

    q.setSql("select 1");
    q.open();
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(conn.errors().empty());
}

TEST_P(ConnectionTest, ReplicaIsReadOnlyAndSeesCommittedRows) {
    conn.exec("insert into T (ID, Name) values (1, 'a')");
    // The replica string opens a read-only connection. It sees row 1, committed through conn, but
    // its insert fails and leaves no transaction open.
    Connection replica(replicaString());
    replica.open();
    EXPECT_TRUE(replica.readOnly());
    Query q(&replica, false);
    q.setSql("select Name from T");
    q.open();
    EXPECT_EQ(q.field(0).asString(), "a");
    q.close();
    q.setSql("insert into T (ID) values (2)");
    EXPECT_THROW(q.execSql(), DbError);
    EXPECT_FALSE(replica.inTransaction());
    EXPECT_EQ(count(), 1);
}

TEST_P(ConnectionTest, GetdateReadsTheServerClock) {
    FixedClock clock(DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45}));
    // With a FixedClock on the connection, both getdate() in SQL and serverTime() return its fixed
    // time.
    conn.setServerClock(&clock);
    Query q(&conn);
    q.setSql("SELECT getdate()");
    q.open();
    EXPECT_EQ(q.field(0).asDateTime(), clock.now());
    EXPECT_EQ(conn.serverTime(), clock.now());

    // Connections without their own clock read the process-wide one.
    FixedClock other(DateTime::fromDate(2030, 1, 2));
    setDefaultServerClock(&other);
    Connection second(connectionString());
    second.open();
    EXPECT_EQ(second.scalar("select getdate()").asDateTime(), other.now());
    setDefaultServerClock(nullptr);
    // Once the default clock is cleared with nullptr, getdate() no longer returns the fixed date.
    EXPECT_NE(second.scalar("select getdate()").asDateTime(), other.now());
}

TEST_P(ConnectionTest, AttachedConnectionsShareOneSession) {
    Connection shared;
    // attach makes shared use conn's session, so a transaction begun on conn covers inserts made
    // through shared, and its rollback undoes them.
    shared.attach(conn);
    conn.beginTrans();
    shared.exec("insert into T (ID) values (1)");
    EXPECT_TRUE(shared.inTransaction());
    conn.rollbackTrans();
    EXPECT_EQ(count(), 0);
    // Dropping one holder keeps the session for the other.
    conn.close();
    EXPECT_FALSE(conn.connected());
    // shared still answers queries after conn is closed.
    EXPECT_EQ(shared.scalar("select count(*) from T").asInt(), 0);
}

TEST_F(SqliteConnectionTest, OpeningFailuresAreConnectionErrors) {
    // Two strings that cannot open: a path to a file that does not exist, and one with no data
    // source at all. Both must fail with kDbErrFail and leave the connection closed.
    for (std::string cs : {std::string("Data Source=") + (dir_ / "missing.db").string(), std::string("Provider=X;User ID=sa")}) {
        SCOPED_TRACE(cs);
        Connection c(cs);
        try {
            c.open();
            FAIL();
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), kDbErrFail);
        }
        EXPECT_FALSE(c.connected());
    }
    // A default-constructed connection is never opened, so a query on it throws instead of
    // running.
    Connection closed;
    Query q(&closed);
    q.setSql("select 1");
    EXPECT_THROW(q.open(), DbError);
}

TEST_P(ConnectionTest, CommandTimeoutInterruptsALongStatement) {
    Query q(&conn, false);
    q.setCommandTimeout(1);
    // The recursive count never ends by itself, so only the one-second timeout can stop it, and
    // the error number must be kDbErrTimeout.
    q.setSql("with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c");
    try {
        q.open();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), kDbErrTimeout);
    }
}

TEST(ConnectionString, KeysAndBarePaths) {
    // Spaces around keys and values are dropped and key case is ignored (mode, Busy Timeout). A
    // quoted value may hold a semicolon, mode=Read sets readOnly, and create stays false when not
    // given.
    auto o = parseConnectionString("Provider=SQLOLEDB.1; Data Source=\"/tmp/a;b.db\" ;mode=Read;Busy Timeout=250");
    EXPECT_EQ(o.path, "/tmp/a;b.db");
    EXPECT_TRUE(o.readOnly);
    EXPECT_EQ(o.busyTimeoutMs, 250);
    EXPECT_FALSE(o.create);
    // Text with no key=value pair is taken as the path itself.
    o = parseConnectionString("/var/db/x.db");
    EXPECT_EQ(o.path, "/var/db/x.db");
    EXPECT_FALSE(o.readOnly);
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

TEST_F(DbFixtureHandles, NativeHandlesShareTheOpeningSession) {
    Connection viaHandle;
    // attachHandle on conn's native handle joins its session, so conn's transaction shows on
    // viaHandle.
    viaHandle.attachHandle(conn.handle());
    conn.beginTrans();
    EXPECT_TRUE(viaHandle.inTransaction());
    conn.rollbackTrans();

    // A handle opened outside the layer is used, given getdate(), and left open.
    sqlite3* foreign = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &foreign), SQLITE_OK);
    {
        FixedClock clock(DateTime::fromDate(2022, 2, 2));
        setDefaultServerClock(&clock);
        Connection wrapped;
        // A handle opened straight through sqlite3_open on the fixture's file, outside the layer,
        // is wrapped, and getdate() on it still reads the default clock.
        wrapped.attachHandle(foreign);
        Query q(&wrapped, false);
        q.setSql("select getdate(), count(*) from T");
        q.open();
        EXPECT_EQ(q.field(0).asDateTime(), clock.now());
        setDefaultServerClock(nullptr);
    }
    // The statement succeeding after wrapped is destroyed shows the wrapper left the handle open;
    // the test closes it itself.
    EXPECT_EQ(sqlite3_exec(foreign, "select 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(foreign);
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

using ConnectionLockDown = DbFixture;
namespace fs = std::filesystem;

// Command texts reach the engine only as one plain statement: the engine's hooks
// (tokenizer pointers, extensions), other files and connection settings are out
// of reach, and a text the engine would read only in part is refused whole.
TEST_F(ConnectionLockDown, CommandTextsCannotReachTheEngineOrOtherFiles) {
    // A file in the test directory that no case may bring into being.
    const std::string outside = (dir_ / "outside.db").string();
    struct Case {
        std::string sql;
        const char* textPart;
    };
    // Each case pairs a text with a piece its error description must contain. The last two embed a
    // NUL byte, which the explicit lengths 9 and 19 keep in the string.
    const Case cases[] = {
        {"select fts3_tokenizer('simple')", "not authorized"},
        {"select load_extension('/nonexistent/lib')", "not authorized"},
        {"attach database '" + outside + "' as x", "not authorized"},
        {"pragma foreign_keys = OFF", "not authorized"},
        {"pragma writable_schema = 1", "not authorized"},
        {"select 1; create table X (a); select 2", "只能包含一条语句"},
        {std::string("select 1\0", 9), "空字符"},
        {std::string("select 1;\0 select 2", 19), "空字符"},
    };
    for (const auto& c : cases) {
        try {
            conn.execute(c.sql, nullptr, true);
            ADD_FAILURE() << "no error for: " << c.sql;
        } catch (const DbError& e) {
            EXPECT_NE(e.description().find(c.textPart), std::string::npos) << c.sql << " -> " << e.description();
            // Each refusal must leave exactly one error on the connection.
            ASSERT_EQ(conn.errors().size(), 1u);
        }
    }
    // After all cases there is no outside file, no table X from the multi-statement text, and
    // foreign_keys is still on.
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(conn.scalar("select count(*) from sqlite_master where name = 'X'").asInt(), 0);
    EXPECT_EQ(conn.scalar("pragma foreign_keys").asInt(), 1);
    // Reading pragmas and a text ending in a separator and a comment still run.
    EXPECT_NO_THROW(conn.execute("pragma table_info(T)", nullptr, true));
    EXPECT_NO_THROW(conn.execute("select 1; -- done\n", nullptr, true));

    // The process's own code is locked down as well, short of its own pragmas.
    EXPECT_THROW(conn.exec("attach database '" + outside + "' as x"), DbError);
    EXPECT_THROW(conn.scalar("select fts3_tokenizer('simple')"), DbError);
    EXPECT_THROW(conn.execScript("update sqlite_master set sql = '' where name = 'T'"), DbError);
    EXPECT_NO_THROW(conn.exec("pragma cache_size = -4096"));
    EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(ConnectionLockDown, NewDatabaseFilesAreTheOwnersOnly) {
    const auto file = dir_ / "private.db";
    // Under umask 022 a file would normally come out 0644; both the database file and its -wal
    // file must be 0600 regardless.
    const mode_t old = ::umask(022);
    {
        Connection c("Data Source=" + file.string() + ";Create=True");
        c.open();
        c.exec("create table A (x)");
        c.exec("insert into A values (1)");
        for (const auto& f : {file, fs::path(file.string() + "-wal")}) {
            struct stat st {};
            ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
        }
    }
    ::umask(old);
}

TEST_F(ConnectionLockDown, AmountsBeyondWhatTheFileHoldsExactlyAreRefusedNamingTheField) {
    Parameters params;
    // An amount of exactly kStorableLimitUnits whole units is refused, and so is its negative. The
    // description must name the parameter and contain the number 100000000000.
    const Currency limit = Currency::fromUnits(Currency::kStorableLimitUnits);
    params.add("Amount", FieldType::Currency).setValue(Value(limit));
    try {
        conn.execute("insert into T (ID, Amount) values (1, :Amount)", &params, false);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_NE(e.description().find("Amount"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("100000000000"), std::string::npos) << e.description();
    }
    EXPECT_THROW(conn.exec("insert into T (ID, Amount) values (2, ?)", {Value(-limit)}), DbError);
    EXPECT_EQ(count(), 0);

    // Just below the limit the fraction survives the round trip.
    const Currency largest = limit - Currency::fromRaw(1);
    conn.exec("insert into T (ID, Amount) values (3, ?)", {Value(largest)});
    EXPECT_EQ(conn.select("select Amount from T where ID = 3").rows.at(0).at(0).asCurrency(), largest);
}

TEST_F(ConnectionLockDown, AnythingAProcedureThrowsIsAFailedCommandThatIsReported) {
    // The procedure throws a plain int. execute must still turn it into a DbError, fire
    // onAfterExecute with one error and leave no transaction open.
    ProcedureRegistry::instance().add("Test_ThrowsInt", [](ProcedureCall&) { throw 42; });
    std::vector<ProviderError> seen;
    bool after = false;
    conn.onAfterExecute = [&](Connection&, std::string_view, const std::vector<ProviderError>& e) {
        after = true;
        seen = e;
    };
    EXPECT_THROW(conn.execute("Exec Test_ThrowsInt", nullptr, false), DbError);
    EXPECT_TRUE(after);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(conn.inTransaction());
    // The registry is a process-wide instance, so the test procedure is removed to keep it out of
    // other cases.
    ProcedureRegistry::instance().remove("Test_ThrowsInt");
}

}  // namespace
}  // namespace ks
