#pragma once
// A fresh database per test with one table of every kind of column: a SQLite
// file (DbFixture), or either engine (EngineFixture, parameterised; the
// PostgreSQL cases skip, saying why, when no test server is reachable).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "db/connection.h"
#include "support/pg_server.h"

namespace ks::testing {

// The table of the fixtures in each engine's words.
inline const char* kSqliteTable =
    "create table T (ID integer primary key, Name varchar(20), Amount money, Born datetime,"
    " Flag bit, Pic blob, Note text, Wide nvarchar(8));";
inline const char* kServerTable =
    "create table T (ID integer primary key, Name varchar(20), Amount numeric(19,4), Born timestamp,"
    " Flag boolean, Pic bytea, Note text, Wide varchar(8));";

template <typename Base>
class DbFixtureOf : public Base {
protected:
    void openEngine(Engine engine) {
        engine_ = engine;
        if (engine == Engine::PostgreSQL) {
            server_ = std::make_unique<PgDatabase>();
            if (!server_->ok()) GTEST_SKIP() << server_->reason();
            connectionString_ = server_->connectionString();
            conn.open(connectionString_);
            conn.execScript(kServerTable);
            return;
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("ks_db_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::path(::testing::TempDir()) / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "test.db").string();
        connectionString_ = "Data Source=" + path_;
        conn.open(connectionString_ + ";Create=True");
        conn.execScript(kSqliteTable);
    }
    void TearDown() override {
        conn.close();
        server_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    long long count(const char* table = "T") {
        std::string sql = "select count(*) from ";
        sql += table;
        return conn.scalar(sql).asInt();
    }
    // Another connection to the same database, and a read-only one.
    const std::string& connectionString() const { return connectionString_; }
    std::string replicaString() const { return connectionString_ + ";Mode=Read"; }
    bool onServer() const { return engine_ == Engine::PostgreSQL; }

    Engine engine_ = Engine::SQLite;
    std::unique_ptr<PgDatabase> server_;
    std::string connectionString_;
    std::filesystem::path dir_;
    std::string path_;
    Connection conn;
};

class DbFixture : public DbFixtureOf<::testing::Test> {
protected:
    void SetUp() override { openEngine(Engine::SQLite); }
};

class EngineFixture : public DbFixtureOf<::testing::TestWithParam<Engine>> {
protected:
    void SetUp() override { openEngine(GetParam()); }
};

}  // namespace ks::testing

namespace ks {
// Names the engine in test names and messages.
inline void PrintTo(Engine e, std::ostream* os) { *os << (e == Engine::PostgreSQL ? "PostgreSQL" : "SQLite"); }
}  // namespace ks

namespace ks::testing {

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

}  // namespace ks::testing
