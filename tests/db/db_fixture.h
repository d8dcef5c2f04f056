#pragma once
// A fresh database file per test with one table of every kind of column.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/connection.h"

namespace ks::testing {

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               (std::string("ks_db_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "test.db").string();
        conn.open("Data Source=" + path_ + ";Create=True");
        conn.execScript(
            "create table T (ID integer primary key, Name varchar(20), Amount money, Born datetime,"
            " Flag bit, Pic blob, Note text, Wide nvarchar(8));");
    }
    void TearDown() override {
        conn.close();
        std::filesystem::remove_all(dir_);
    }
    long long count(const char* table = "T") {
        return conn.scalar(std::string("select count(*) from ") + table).asInt();
    }

    std::filesystem::path dir_;
    std::string path_;
    Connection conn;
};

}  // namespace ks::testing
