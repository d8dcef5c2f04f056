#pragma once
// The database a benchmark that books money writes, one per engine: on SQLite
// a fresh file in a scratch folder of its own (WAL mode, see bare_ledger.h),
// on PostgreSQL the empty database KS_BENCH_PG names. Both sides of the
// benchmark (ours and the bare library's) write it under one ledger secret.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "refdb/ledger_seal.h"
#include "support/bare_ledger.h"

namespace ks::bench {

// The ledger's secret in every benchmark database (the host's site secret).
constexpr const char* kBenchSecret = "bench-site-secret";

// A short tag of this run that keeps its keys apart from earlier runs' keys.
inline std::string runTag() { return std::to_string(static_cast<long long>(::time(nullptr)) % 100000); }

// The one target of an engine. T has at least `std::string address` and
// `std::unique_ptr<Bare> bare`. On first use the address is chosen (the SQLite
// file in a fresh folder "<scratch><tag>" of the temporary folder), the ledger
// secret set, `build(target)` creates and fills the database, and the bare
// side is opened on it. Without KS_BENCH_PG the server target stays empty: no
// address and no bare side.
template <class T, class Build>
T& benchTarget(bool server, const std::string& scratch, Build build) {
    static std::map<bool, std::unique_ptr<T>> targets;
    auto& t = targets[server];
    if (t) return *t;
    t = std::make_unique<T>();
    if (server) {
        const char* uri = std::getenv("KS_BENCH_PG");
        if (!uri || !*uri) return *t;
        t->address = uri;
    } else {
        const auto dir = std::filesystem::temp_directory_path() / (scratch + runTag());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        t->address = (dir / "kestrel.db").string();
    }
    ks::refdb::setLedgerSecret(kBenchSecret);
    build(*t);
    if (server) t->bare = std::make_unique<BarePg>(t->address);
    else t->bare = std::make_unique<BareSqlite>(t->address);
    return *t;
}

}  // namespace ks::bench
