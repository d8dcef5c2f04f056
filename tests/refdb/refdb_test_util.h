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

#include "db/connection.h"
#include "db/row_set.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"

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
