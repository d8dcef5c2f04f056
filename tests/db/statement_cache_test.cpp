// Statements kept prepared on a connection: reused for the same text, never a
// way around the checks a text gets when it is prepared, and never carrying a
// failure, a value or a read lock over to the next run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "db_fixture.h"

namespace ks {
namespace {

using testing::DbFixture;
using testing::EngineFixture;

using StatementCacheTest = DbFixture;
using StatementReuseTest = EngineFixture;

INSTANTIATE_TEST_SUITE_P(Engines, StatementReuseTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         testing::engineName);

// The statements the engine holds prepared on the connection's handle.
std::vector<sqlite3_stmt*> preparedOn(sqlite3* db) {
    std::vector<sqlite3_stmt*> out;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) out.push_back(s);
    return out;
}

TEST_F(StatementCacheTest, TheSameTextRunsOnOneStatementAndTheCacheStaysBounded) {
    conn.exec("insert into T (ID, Name) values (?, ?)", {Value(1), Value("a")});
    const std::size_t afterFirst = preparedOn(conn.handle()).size();
    for (int i = 2; i <= 50; ++i) {
        conn.exec("insert into T (ID, Name) values (?, ?)", {Value(i), Value("a")});
        Query q(&conn, false);
        q.setSql("select Name from T where ID = " + std::string("1"));
        q.open();
        EXPECT_EQ(q.fieldByName("Name").asString(), "a");
    }
    // One more statement for the query text, none per run.
    EXPECT_EQ(preparedOn(conn.handle()).size(), afterFirst + 1);
    EXPECT_EQ(count(), 50);

    // Many different texts: the least recently used are let go.
    for (int i = 0; i < 500; ++i) conn.scalar("select " + std::to_string(i));
    EXPECT_LE(preparedOn(conn.handle()).size(), 70u);
    EXPECT_EQ(conn.scalar("select 499").asInt(), 499);
}

// A text refused as outside text stays refused after the process's own code
// ran the very same text; one statement only, however often it is sent.
TEST_F(StatementCacheTest, OutsideTextIsJudgedOnItsOwnEveryTime) {
    conn.exec("pragma cache_size = -4096");
    EXPECT_THROW(conn.execute("pragma cache_size = -4096", nullptr, false), DbError);
    EXPECT_THROW(conn.execute("pragma cache_size = -4096", nullptr, false), DbError);
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(conn.execute("insert into T (ID) values (1); insert into T (ID) values (2)", nullptr, false),
                     DbError);
        EXPECT_THROW(conn.exec("insert into T (ID) values (1); insert into T (ID) values (2)"), DbError);
    }
    EXPECT_EQ(count(), 0);
}

// A result left after its first row holds no read lock: the kept statement is
// reset, so a checkpoint of another connection can run the log to its end.
TEST_F(StatementCacheTest, ALeftResultKeepsNoStatementRunning) {
    for (int i = 1; i <= 3; ++i) conn.exec("insert into T (ID) values (?)", {Value(i)});
    {
        auto rows = conn.execute("select ID from T order by ID", nullptr, true);
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->value(0).asInt(), 1);
    }
    for (sqlite3_stmt* s : preparedOn(conn.handle())) EXPECT_FALSE(sqlite3_stmt_busy(s)) << sqlite3_sql(s);
    // Two results of one text open at once each read their own rows.
    auto a = conn.execute("select ID from T order by ID", nullptr, true);
    auto b = conn.execute("select ID from T order by ID", nullptr, true);
    ASSERT_TRUE(a->next());
    ASSERT_TRUE(a->next());
    ASSERT_TRUE(b->next());
    EXPECT_EQ(a->value(0).asInt(), 2);
    EXPECT_EQ(b->value(0).asInt(), 1);
}

// A kept statement of a table whose columns changed reads the new columns,
// whether the change came from a script or from another connection (each
// text is run twice first: the server keeps a text from its second run).
TEST_P(StatementReuseTest, ASchemaChangeIsSeenByKeptStatements) {
    conn.exec("insert into T (ID, Name) values (1, 'a')");
    auto columns = [&] {
        Query q(&conn, false);
        q.setSql("select * from T");
        q.open();
        return q.fields().size();
    };
    const std::size_t before = columns();
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(conn.select("select * from T").fields.size(), before);
    EXPECT_EQ(conn.select("select * from T").fields.size(), before);
    conn.execScript("alter table T add column Extra integer default 7");
    EXPECT_EQ(columns(), before + 1);
    EXPECT_EQ(conn.select("select * from T").fields.size(), before + 1);

    Connection other(connectionString());
    other.open();
    other.execScript("alter table T add column More text default 'm'");
    EXPECT_EQ(columns(), before + 2);
    RowSet rows = conn.select("select * from T");
    ASSERT_EQ(rows.fields.size(), before + 2);
    EXPECT_EQ(rows.rows.at(0).back().asString(), "m");

    other.execScript("drop table T; create table T (OnlyOne integer)");
    EXPECT_EQ(columns(), 1u);
    EXPECT_THROW(conn.exec("insert into T (ID, Name) values (?, ?)", {Value(2), Value("b")}), DbError);
}

// A statement that failed (a key taken, a value too large, a timeout) leaves
// nothing behind for the next run of the same text: neither its error nor
// its values.
TEST_P(StatementReuseTest, AFailedRunDoesNotSpoilTheNextOne) {
    const char* insert = "insert into T (ID, Name) values (?, ?)";
    conn.exec(insert, {Value(1), Value("a")});
    EXPECT_THROW(conn.exec(insert, {Value(1), Value("b")}), DbError);
    EXPECT_EQ(conn.exec(insert, {Value(2), Value()}), 1);
    EXPECT_TRUE(conn.scalar("select Name from T where ID = 2").isNull());

    Parameters params;
    params.add("id", FieldType::Integer).setValue(Value(2));
    params.add("name", FieldType::String).setValue(Value("c"));
    const char* command = "insert into T (ID, Name) values (:id, :name)";
    EXPECT_THROW(conn.execute(command, &params, false), DbError);
    params.find("id")->setValue(Value(3));
    conn.execute(command, &params, false);
    EXPECT_EQ(conn.scalar("select Name from T where ID = 3").asString(), "c");

    Query slow(&conn, false);
    slow.setCommandTimeout(1);
    slow.setSql("with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c");
    EXPECT_THROW(slow.open(), DbError);
    slow.setSql("select count(*) from T");
    slow.open();
    EXPECT_EQ(slow.field(0).asInt(), 3);

    // Inside a transaction a failed command undoes only itself.
    conn.beginTrans();
    EXPECT_THROW(conn.execute(command, &params, false), DbError);  // 3 again
    params.find("id")->setValue(Value(4));
    conn.execute(command, &params, false);
    conn.commitTrans();
    EXPECT_EQ(count(), 4);
}

// Closing lets go of every kept statement; the file can be opened again at once.
TEST_F(StatementCacheTest, ClosingFinalizesKeptStatements) {
    conn.exec("insert into T (ID) values (?)", {Value(1)});
    conn.scalar("select count(*) from T");
    conn.close();
    conn.open(connectionString());
    EXPECT_EQ(preparedOn(conn.handle()).size(), 0u);
    EXPECT_EQ(count(), 1);
}

// On a server the kept statements are the session's prepared statements.
class ServerStatementTest : public testing::EngineFixture {
protected:
    // The session's prepared statements of texts that read table T.
    long long preparedOfT() {
        return conn.scalar("select count(*) from pg_prepared_statements where (statement like '%from T%'"
                           " or statement like '%into T%') and statement not like '%pg_prepared%'")
            .asInt();
    }
};
INSTANTIATE_TEST_SUITE_P(Server, ServerStatementTest, ::testing::Values(Engine::PostgreSQL), testing::engineName);

TEST_P(ServerStatementTest, TheSameTextRunsOnOnePreparedStatementAndTheirNumberStaysBounded) {
    for (int i = 1; i <= 50; ++i) conn.exec("insert into T (ID, Name) values (?, ?)", {Value(i), Value("a")});
    EXPECT_EQ(preparedOfT(), 1);
    // A text with literal values, run once, is never prepared.
    conn.exec("insert into T (ID, Name) values (51, 'b')");
    EXPECT_EQ(preparedOfT(), 1);
    // Outside text and the process's own never share a statement.
    Parameters p;
    p.add("id", FieldType::Integer).setValue(Value(2));
    for (int i = 0; i < 3; ++i) conn.execute("select Name from T where ID = :id", &p, true);
    for (int i = 0; i < 3; ++i) conn.select("select Name from T where ID = ?", {Value(2)});
    EXPECT_EQ(preparedOfT(), 3);

    // Many texts, each run often: the least recently used are deallocated.
    for (int i = 0; i < 300; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(conn.scalar("select count(*) + " + std::to_string(i) + " from T").asInt(), 51 + i);
    EXPECT_LE(preparedOfT(), 64);
    EXPECT_GE(preparedOfT(), 32);
    // Scripts may change the schema: the kept statements go.
    conn.execScript("create index T_Name on T (Name)");
    EXPECT_EQ(preparedOfT(), 0);
    EXPECT_EQ(conn.exec("insert into T (ID, Name) values (?, ?)", {Value(60), Value("c")}), 1);
    EXPECT_EQ(count(), 52);
}

// A connection the server dropped is made anew without the statements the
// old one had prepared: the same texts run on, prepared again.
TEST_P(ServerStatementTest, AReconnectPreparesTheTextsAgain) {
    const char* insert = "insert into T (ID, Name) values (?, ?)";
    for (int i = 1; i <= 3; ++i) conn.exec(insert, {Value(i), Value("a")});
    EXPECT_EQ(preparedOfT(), 1);
    const Value pid = conn.scalar("select pg_backend_pid()");
    {
        Connection killer(connectionString());
        killer.open();
        killer.scalar("select pg_terminate_backend(?, 10000)", {pid});
    }
    EXPECT_THROW(conn.exec(insert, {Value(4), Value("a")}), DbError);
    for (int i = 5; i <= 8; ++i) EXPECT_EQ(conn.exec(insert, {Value(i), Value("b")}), 1);
    EXPECT_EQ(preparedOfT(), 1);
    EXPECT_EQ(count(), 7);
}

// A kept statement that failed inside a transaction is deallocated once the
// transaction has ended, and the text is prepared again.
TEST_P(ServerStatementTest, AStatementFailedInATransactionIsLetGoAfterIt) {
    const char* insert = "insert into T (ID, Name) values (?, ?)";
    conn.exec(insert, {Value(1), Value("a")});
    conn.exec(insert, {Value(2), Value("a")});
    conn.beginTrans();
    EXPECT_THROW(conn.exec(insert, {Value(1), Value("b")}), DbError);
    conn.rollbackTrans();
    for (int i = 3; i <= 12; ++i) conn.exec(insert, {Value(i), Value("c")});
    // The failed one is gone; one is kept for the text.
    EXPECT_EQ(preparedOfT(), 1);
    EXPECT_EQ(count(), 12);
}

}  // namespace
}  // namespace ks
