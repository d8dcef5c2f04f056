#pragma once
// The PostgreSQL server of the test suites: the one KS_TEST_PG names, else the
// throwaway cluster that ctest's fixture started (scripts/pg-test-cluster writes
// its address to <build>/pg-test/uri). Each test gets a database of its own.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "db/connection.h"

namespace ks::testing {

// The folder the ctest fixture's cluster writes its state to ("" when unknown).
inline std::string pgStateDir() {
    const char* bin = std::getenv("KS_BINARY_DIR");
    return bin && *bin ? std::string(bin) + "/pg-test" : std::string();
}

// The address of the test server's administrative database; "" when there is none.
inline std::string pgServerUri() {
    if (const char* env = std::getenv("KS_TEST_PG"); env && *env) return env;
    std::string state = pgStateDir();
    if (state.empty()) return {};
    std::ifstream in(state + "/uri");
    std::string uri;
    std::getline(in, uri);
    return uri;
}

// A server address with another database.
inline std::string pgWithDatabase(const std::string& uri, const std::string& db) {
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "dbname=" + db;
}

// A new, empty database on the test server, dropped again at the end. When no
// server is reachable, reason() says why and the test skips.
class PgDatabase {
public:
    PgDatabase() {
        admin_ = pgServerUri();
        if (admin_.empty()) {
            reason_ = "no PostgreSQL server: set KS_TEST_PG or run through ctest (scripts/pg-test-cluster)";
            return;
        }
        static std::atomic<int> counter{0};
        name_ = "ks_t_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        try {
            Connection c(admin_);
            c.open();
            c.execScript("DROP DATABASE IF EXISTS " + name_);
            c.execScript("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
        } catch (const std::exception& e) {
            reason_ = std::string("PostgreSQL server not reachable: ") + e.what();
            name_.clear();
        }
    }
    ~PgDatabase() {
        if (name_.empty()) return;
        try {
            Connection c(admin_);
            c.open();
            c.execScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& reason() const { return reason_; }
    const std::string& name() const { return name_; }
    std::string connectionString() const { return pgWithDatabase(admin_, name_); }

private:
    std::string admin_;
    std::string name_;
    std::string reason_;
};

}  // namespace ks::testing
