// One settings procedure call through the database layer against the bare
// library doing the same work in one transaction, on SQLite (a scratch file
// in WAL mode) and, when KS_BENCH_PG names a database (empty, or made by an
// earlier run), on a PostgreSQL server:
//   DiscountCardSave   "Exec Customer_VDN1_Update :Xml " as the discount card
//                      editor (command 6) sends it when a card is changed: the
//                      document read, the holder and the card's state looked
//                      up, the card's row written; vs BEGIN, the same two
//                      lookups and the UPDATE with bound values, COMMIT.
// The bare SQLite side keeps its statements prepared (the best the library
// offers); libpq sends parameters as text. The ratios (ours / bare, time per
// call) come at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/connection.h"
#include "db/parameters.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/schema.h"
#include "support/bare_ledger.h"
#include "support/ratio_reporter.h"

namespace {

struct Target {
    std::unique_ptr<ks::Connection> conn;
    std::unique_ptr<ks::bench::Bare> bare;
    long long serial = 0;
};

// Discount cards 1 (ours) and 2 (bare) of patients 1 and 2.
Target& target(bool server) {
    static std::map<bool, std::unique_ptr<Target>> targets;
    auto& t = targets[server];
    if (t) return *t;
    t = std::make_unique<Target>();
    ks::refdb::setLedgerSecret("bench-settings-call");
    std::string address;
    if (server) {
        const char* uri = std::getenv("KS_BENCH_PG");
        if (!uri || !*uri) return *t;
        address = uri;
        ks::Connection probe(address);
        probe.open();
        if (ks::refdb::schemaVersion(probe) == 0) ks::refdb::createDatabase(address);
    } else {
        const auto dir = std::filesystem::temp_directory_path() / "kestrel-bench-settings-call";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        address = (dir / "kestrel.db").string();
        ks::refdb::createDatabase(address);
    }
    t->conn = std::make_unique<ks::Connection>(server ? address : ks::refdb::connectionStringFor(address));
    t->conn->open();
    t->conn->exec("DELETE FROM VDN1 WHERE VDN01 IN (1, 2)");
    t->conn->exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10) VALUES (1, '甲', '1', 30), (2, '乙', '2', 31)"
                  " ON CONFLICT (VAA01) DO NOTHING");
    t->conn->exec("INSERT INTO VDN1 (VDN01, VAA01, SAA04, ABC02, VDN05, VDN06, VDN09, VDN10, BCE01, BCE03) VALUES"
                  " (1, 1, '金卡', '普通', '王', '2030-12-31', '2024-01-01 08:00:00', 1, 5, '刘洋'),"
                  " (2, 2, '金卡', '普通', '王', '2030-12-31', '2024-01-01 08:00:00', 1, 5, '刘洋')");
    if (server) t->bare = std::make_unique<ks::bench::BarePg>(address);
    else t->bare = std::make_unique<ks::bench::BareSqlite>(address);
    return *t;
}

// A salesman's name that changes with every call, so every call writes.
std::string salesman(Target& t) { return "王" + std::to_string(++t.serial % 1000); }

void discountCardSave(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to a database");
    for (auto _ : state) {
        const std::string xml = "<Root><OperInfo UserId=\"1\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\"/><VDN1><Ie"
                                " VDN01=\"1\" VAA01=\"1\" SAA04=\"金卡\" ABC02=\"普通\" VDN05=\"" + salesman(t) +
                                "\" VDN06=\"2031-06-30 00:00:00\"/></VDN1></Root>";
        ks::Parameters p;
        p.add("Xml").setValue(ks::Value(xml));
        t.conn->execute("Exec Customer_VDN1_Update :Xml ", &p, false);
    }
}

void discountCardSaveBare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to a database");
    ks::bench::Bare& b = *t.bare;
    const bool onServer = server;
    for (auto _ : state) {
        b.exec(onServer ? "BEGIN" : "BEGIN IMMEDIATE");
        if (b.row("SELECT 1 FROM VAA1 WHERE VAA01 = ?", {"2"}).empty()) throw std::runtime_error("no holder");
        if (b.row("SELECT VDN10 FROM VDN1 WHERE VDN01 = ?", {"2"}).at(0) == "2") throw std::runtime_error("void");
        b.exec("UPDATE VDN1 SET VAA01 = ?, SAA04 = ?, ABC02 = ?, VDN05 = ?, VDN06 = ? WHERE VDN01 = ?",
               {"2", "金卡", "普通", salesman(t), "2031-06-30", "2"});
        b.exec("COMMIT");
    }
}

void BM_DiscountCardSave(benchmark::State& s) { discountCardSave(s, false); }
void BM_DiscountCardSaveBare(benchmark::State& s) { discountCardSaveBare(s, false); }
void BM_PgDiscountCardSave(benchmark::State& s) { discountCardSave(s, true); }
void BM_PgDiscountCardSaveBare(benchmark::State& s) { discountCardSaveBare(s, true); }

BENCHMARK(BM_DiscountCardSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiscountCardSaveBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgDiscountCardSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgDiscountCardSaveBare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return ks::bench::runWithRatios(argc, argv, [] { target(false); }, "Time per call, ours / bare (above 1: slower)",
                                    {{"BM_DiscountCardSave", "BM_DiscountCardSaveBare"},
                                     {"BM_PgDiscountCardSave", "BM_PgDiscountCardSaveBare"}});
}
