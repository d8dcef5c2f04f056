// What is particular to the PostgreSQL engine: its connection strings, the
// server's words for placeholders and getdate(), and the texts of a failed
// connection. The behaviour both engines share is tested over both in
// connection_test.cpp and procedure_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <fstream>

#include "db/connection.h"
#include "db/pg_session.h"
#include "db/procedure.h"
#include "db/query.h"
#include "support/pg_server.h"

namespace ks {
namespace {

TEST(PgConnectionString, EngineChoiceAndPasswordsKeptOut) {
    EXPECT_EQ(engineOf("postgresql://ks@db1:5433/hospital"), Engine::PostgreSQL);
    EXPECT_EQ(engineOf("postgres://ks@db1/hospital"), Engine::PostgreSQL);
    EXPECT_EQ(engineOf("Provider=PostgreSQL;Host=db1;Port=5433;Database=hospital;User ID=ks"), Engine::PostgreSQL);
    EXPECT_EQ(engineOf("Data Source=/tmp/a.db"), Engine::SQLite);
    EXPECT_EQ(engineOf("Provider=SQLOLEDB;Data Source=a.db"), Engine::SQLite);
    EXPECT_EQ(engineOf("demo.db"), Engine::SQLite);

    pg::ConnectOptions o = pg::parseConnectionString("Provider=PostgreSQL;Host=db1;Port=5433;Database=his;User ID=ks;Mode=Read");
    auto valueOf = [&](const std::string& key) {
        for (std::size_t i = 0; i < o.keywords.size(); ++i)
            if (o.keywords[i] == key) return o.values[i];
        return std::string("<none>");
    };
    EXPECT_EQ(valueOf("host"), "db1");
    EXPECT_EQ(valueOf("port"), "5433");
    EXPECT_EQ(valueOf("dbname"), "his");
    EXPECT_EQ(valueOf("user"), "ks");
    EXPECT_EQ(valueOf("connect_timeout"), "10");
    EXPECT_TRUE(o.readOnly);
    EXPECT_TRUE(pg::parseConnectionString("postgresql://ks@db1/his;Mode=Read").readOnly);
    EXPECT_FALSE(pg::parseConnectionString("postgresql://ks@db1/his").readOnly);

    // A password in the text would end up in logs and process lists.
    for (const char* text : {"postgresql://ks:secret@db1/his", "postgresql://ks@db1/his?password=secret",
                             "Provider=PostgreSQL;Host=db1;User ID=ks;Password=secret"}) {
        SCOPED_TRACE(text);
        try {
            pg::parseConnectionString(text);
            FAIL();
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("PGPASSWORD"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(pg::parseConnectionString("Provider=PostgreSQL;Hots=db1"), Error);
}

TEST(PgServerText, PlaceholdersAndGetdateInTheServersWords) {
    const DateTime now = DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45});
    EXPECT_EQ(pg::serverText("select * from T where A = ? and B = ?", now), "select * from T where A = $1 and B = $2");
    EXPECT_EQ(pg::serverText("select GetDate ( ), 'getdate() ?' -- ? getdate()\n", now),
              "select CAST('2021-03-05 14:07:09.045' AS timestamp), 'getdate() ?' -- ? getdate()\n");
    EXPECT_EQ(pg::serverText("select mygetdate(), \"?\"", now), "select mygetdate(), \"?\"");
    // Each use of a named parameter is a server parameter of its own.
    std::vector<std::size_t> sources;
    EXPECT_EQ(pg::serverText("values (?1, ?2, ?1)", now, &sources), "values ($1, $2, $3)");
    EXPECT_EQ(sources, (std::vector<std::size_t>{0, 1, 0}));
}

// Runs `open` on a connection that must fail and returns the failure's text.
std::string openFailure(const std::string& text) {
    Connection c(text);
    try {
        c.open();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), kDbErrFail);
        EXPECT_FALSE(c.connected());
        return e.description();
    }
    ADD_FAILURE() << "opened: " << text;
    return {};
}

TEST(PgConnectionFailures, UnreachableServersAreNamedWithinTheConnectTimeout) {
    struct Case { const char* text; const char* names; };
    // Nothing listens on port 1; 192.0.2.1 is an address reserved for documentation.
    for (Case c : {Case{"Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=ks", "127.0.0.1:1"},
                   Case{"postgresql://ks@192.0.2.1:5999/x?connect_timeout=2", "192.0.2.1:5999"}}) {
        SCOPED_TRACE(c.text);
        auto start = std::chrono::steady_clock::now();
        std::string msg = openFailure(c.text);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_NE(msg.find(c.names), std::string::npos) << msg;
    }
}

TEST(PgConnectionFailures, MissingDatabaseAndWrongPasswordAreSaidPlainly) {
    const std::string uri = testing::pgServerUri();
    if (uri.empty()) GTEST_SKIP() << "no PostgreSQL server: set KS_TEST_PG or run through ctest";
    std::string msg = openFailure(testing::pgWithDatabase(uri, "ks_no_such_db"));
    EXPECT_NE(msg.find("没有数据库 'ks_no_such_db'"), std::string::npos) << msg;

    // Password logins need the throwaway cluster's TCP port and password file.
    std::ifstream tcp(testing::pgStateDir() + "/tcp");
    std::string host, port;
    if (!(tcp >> host >> port)) GTEST_SKIP() << "the server named by KS_TEST_PG has no password login to test";
    const std::string text = "Provider=PostgreSQL;Host=" + host + ";Port=" + port + ";Database=postgres;User ID=postgres";
    const std::string passFile = testing::pgStateDir() + "/pgpass";
    ::setenv("PGPASSFILE", "/dev/null", 1);
    ::setenv("PGPASSWORD", "wrong", 1);
    msg = openFailure(text);
    EXPECT_NE(msg.find("拒绝了用户 'postgres' 的登录"), std::string::npos) << msg;
    EXPECT_NE(msg.find(host + ":" + port), std::string::npos) << msg;
    // The password file gives the right one.
    ::unsetenv("PGPASSWORD");
    ::setenv("PGPASSFILE", passFile.c_str(), 1);
    Connection c(text);
    EXPECT_NO_THROW(c.open());
    EXPECT_EQ(c.scalar("select 1 + 1").asInt(), 2);
    ::unsetenv("PGPASSFILE");
}

TEST(PgConnectionFailures, ALostConnectionIsReportedAndTheNextCommandReconnects) {
    testing::PgDatabase db;
    if (!db.ok()) GTEST_SKIP() << db.reason();
    Connection c(db.connectionString());
    c.open();
    c.execScript("create table A (N integer)");
    const long long pid = c.scalar("select pg_backend_pid()").asInt();
    {
        Connection killer(db.connectionString());
        killer.open();
        killer.scalar("select pg_terminate_backend(?)", {pid});
    }
    try {
        c.execute("insert into A values (1)", nullptr, false);
        FAIL() << "the lost connection went unnoticed";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), kDbErrFail) << e.what();
    }
    c.execute("insert into A values (2)", nullptr, false);
    EXPECT_EQ(c.scalar("select count(*) from A").asInt(), 1);
    EXPECT_NE(c.scalar("select pg_backend_pid()").asInt(), pid);
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

// Procedures registered for one test and removed afterwards.
struct Registered {
    explicit Registered(std::string name, Procedure p) : name_(std::move(name)) {
        ProcedureRegistry::instance().add(name_, std::move(p));
    }
    ~Registered() { ProcedureRegistry::instance().remove(name_); }
    std::string name_;
};

// A table of three accounts in a database of the test's own.
void createAccounts(const std::string& connectionString) {
    Connection setup(connectionString);
    setup.open();
    setup.execScript("create table Acc (ID integer primary key, Balance numeric(19,4) not null);"
                     "insert into Acc values (1, 0), (2, 0), (3, 0)");
}

TEST(PgConcurrency, RowLocksKeepEveryBookingOfConcurrentWorkstations) {
    testing::PgDatabase db;
    if (!db.ok()) GTEST_SKIP() << db.reason();
    createAccounts(db.connectionString());
    // Reads a balance and writes it back changed: without the row lock two
    // workstations would both read the old balance and one booking would be lost.
    Registered book("Test_Book", [](ProcedureCall& c) {
        Connection& conn = c.connection();
        Value balance = conn.scalar("select Balance from Acc where ID = ? for update", {c.arg("ID")});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        conn.exec("update Acc set Balance = ? where ID = ?",
                  {Value(balance.asCurrency() + c.arg("Amount").asCurrency()), c.arg("ID")});
    });
    constexpr int kThreads = 4, kCalls = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Connection conn(db.connectionString());
            Query q(&conn);
            q.setSql("Exec Test_Book :ID , :Amount");
            for (int i = 0; i < kCalls; ++i) {
                q.paramByName("ID").setAsInteger(1 + (t + i) % 3);
                // Top-ups and take-outs: +0.03 and -0.01 in turn.
                q.paramByName("Amount").setAsCurrency(Currency::parse(i % 2 ? "-0.01" : "0.03"));
                EXPECT_NO_THROW(q.execSql());
            }
        });
    }
    for (auto& th : threads) th.join();
    Connection check(db.connectionString());
    check.open();
    EXPECT_EQ(check.scalar("select sum(Balance) from Acc").asCurrency(),
              Currency::parse("0.02") * (kThreads * kCalls / 2));
}

TEST(PgConcurrency, TheLoserOfADeadlockRunsAgainAndBothBookingsHold) {
    testing::PgDatabase db;
    if (!db.ok()) GTEST_SKIP() << db.reason();
    createAccounts(db.connectionString());
    std::atomic<int> runs{0}, firstLocks{0};
    // Locks A, waits (on its first run) until the other call holds its first
    // row too, then locks B: two calls in opposite order must deadlock.
    Registered swap("Test_Swap", [&](ProcedureCall& c) {
        ++runs;
        Connection& conn = c.connection();
        conn.exec("update Acc set Balance = Balance + 1 where ID = ?", {c.arg("A")});
        if (firstLocks.fetch_add(1) < 2) {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (firstLocks.load() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        conn.exec("update Acc set Balance = Balance + 1 where ID = ?", {c.arg("B")});
    });
    std::vector<std::thread> threads;
    for (auto [a, b] : {std::pair{1, 2}, std::pair{2, 1}}) {
        threads.emplace_back([&, a = a, b = b] {
            Connection conn(db.connectionString());
            Query q(&conn);
            q.setSql("Exec Test_Swap :A , :B");
            q.paramByName("A").setAsInteger(a);
            q.paramByName("B").setAsInteger(b);
            EXPECT_NO_THROW(q.execSql());
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(runs.load(), 3);  // the server ended one of them once
    Connection check(db.connectionString());
    check.open();
    EXPECT_EQ(check.scalar("select Balance from Acc where ID = 1").asCurrency(), Currency::fromUnits(2));
    EXPECT_EQ(check.scalar("select Balance from Acc where ID = 2").asCurrency(), Currency::fromUnits(2));
}

TEST(PgConcurrency, AConflictThatPersistsIsReportedAfterAFewTries) {
    testing::PgDatabase db;
    if (!db.ok()) GTEST_SKIP() << db.reason();
    int runs = 0;
    Registered fails("Test_Conflict", [&](ProcedureCall& c) {
        ++runs;
        // The server's own words for a transaction it had to end.
        c.connection().exec("do $$ begin raise exception using errcode = '40P01', message = 'deadlock'; end $$");
    });
    Connection conn(db.connectionString());
    Query q(&conn, false);
    q.setSql("Exec Test_Conflict");
    try {
        q.execSql();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("已重试 5 次"), std::string::npos) << e.what();
    }
    EXPECT_EQ(runs, 5);
    EXPECT_FALSE(conn.inTransaction());
}

}  // namespace
}  // namespace ks
