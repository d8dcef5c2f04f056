#pragma once
// Shared pieces of the reference database tests: scratch database files and a
// helper that runs a command text the way the module and the host do.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/row_set.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "support/pg_server.h"

namespace ks::refdb::test {

// The site secret the tests seal and check ledgers under.
inline constexpr const char* kTestSiteSecret = "refdb-test-site-secret";
inline const bool kTestSecretSet = (setLedgerSecret(kTestSiteSecret), true);

// A database file in a fresh folder, removed with the object.
class ScratchDb {
public:
    ScratchDb() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("ks_refdb_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "kestrel.db").string();
    }
    ~ScratchDb() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDb(const ScratchDb&) = delete;
    ScratchDb& operator=(const ScratchDb&) = delete;

    const std::string& path() const { return path_; }
    // A read-write connection to the file.
    std::unique_ptr<Connection> open() const {
        auto c = std::make_unique<Connection>(connectionStringFor(path_));
        c->open();
        return c;
    }

private:
    std::filesystem::path dir_;
    std::string path_;
};

// A fresh database on either engine: a scratch file, or a database of its own
// on the test server (ok() is false, saying why in reason(), when none is
// reachable; the caller skips).
class EngineDb {
public:
    explicit EngineDb(Engine engine) : engine_(engine) {
        if (engine == Engine::PostgreSQL) server_ = std::make_unique<testing::PgDatabase>();
        else file_ = std::make_unique<ScratchDb>();
    }
    bool ok() const { return !server_ || server_->ok(); }
    std::string reason() const { return server_ ? server_->reason() : std::string(); }
    Engine engine() const { return engine_; }
    // What createDatabase, checkDatabase and "kestrel --db" take.
    std::string target() const { return server_ ? server_->connectionString() : file_->path(); }
    std::string connectionString() const {
        return server_ ? server_->connectionString() : connectionStringFor(file_->path());
    }
    std::unique_ptr<Connection> open() const {
        auto c = std::make_unique<Connection>(connectionString());
        c->open();
        return c;
    }

private:
    Engine engine_;
    std::unique_ptr<ScratchDb> file_;
    std::unique_ptr<testing::PgDatabase> server_;
};

// Names the cases of a suite parameterised over the engines.
inline std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}
inline const auto kBothEngines = ::testing::Values(Engine::SQLite, Engine::PostgreSQL);

// Runs a command text; with params its ":Name" tokens are bound.
inline RowSet run(Connection& conn, const std::string& sql, Parameters* params = nullptr) {
    auto src = conn.execute(sql, params, true);
    return RowSet::from(*src);
}

inline std::string readSourceFile(const std::string& relative) {
    const char* root = std::getenv("KS_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool hasColumn(const RowSet& rows, const std::string& name) {
    for (const auto& f : rows.fields)
        if (f.name == name) return true;
    return false;
}

}  // namespace ks::refdb::test
