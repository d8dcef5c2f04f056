// The account editor's saves through the database layer against the bare
// library doing the same writes in one transaction, on SQLite (a scratch file
// in WAL mode) and, when KS_BENCH_PG names an empty database, on a PostgreSQL
// server:
//   Recharge   one "Exec Customer_VBU1_Charge ..." as the editor sends it
//              (document with its bill row and a new request key) vs BEGIN,
//              the account's balances, ledger place and last digest read, the
//              bill inserted sealed, the ledger head, the balances and the
//              request written, COMMIT;
//   Issue      script 6449 issuing a created card to a new member with a
//              first payment vs the bare inserts of patient, account, card,
//              sealed bill, ledger head, balances and request.
// Both prepare nothing by hand: the bare SQLite side keeps its statements
// prepared (the best the library offers), libpq sends parameters as text.
// The ratios (ours / bare, time per call) come at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/parameters.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/sql_files.h"
#include "support/bare_ledger.h"
#include "support/bench_target.h"
#include "support/ratio_reporter.h"

namespace {

// ---- the two databases ------------------------------------------------------------------

struct Target {
    std::string address;  // what createDatabase and the bare side open
    std::unique_ptr<ks::Connection> conn;
    std::unique_ptr<ks::bench::Bare> bare;
    long long serial = 0;  // keys, numbers and chips of this run
};

using ks::bench::runTag;

Target& target(bool server) {
    return ks::bench::benchTarget<Target>(server, "ks_bench_save_", [server](Target& t) {
        ks::refdb::createDatabase(t.address);
        t.conn = std::make_unique<ks::Connection>(server ? t.address : ks::refdb::connectionStringFor(t.address));
        t.conn->open();
        // Accounts 1 (ours) and 2 (bare), each with a patient and a first payment.
        t.conn->exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10) VALUES (1, '甲', '1', 30), (2, '乙', '2', 31)");
        t.conn->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, VBU22) VALUES"
                     " (1, 1, '202400000001', 1, 1, '2030-12-31'), (2, 2, '202400000002', 1, 1, '2030-12-31')");
        if (server) t.conn->exec("SELECT setval(pg_get_serial_sequence('vaa1', 'vaa01'), 2)");
    });
}

const char* kBillRow =
    "NO=\"\" VBL15=\"01\" VBL14=\"现金\" BCE01=\"5\" BCE02=\"1004\" BCE03=\"刘洋\" FAF01=\"0\" VBL11=\"\" VBL04=\"5\" "
    "VBL12=\"\" VBL05=\"0\" VBL13=\"100\" VBL13A=\"0\" VBL13B=\"0\"";
const char* kOperator = "<OperInfo UserId=\"1\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\"/>";

// ---- recharge -------------------------------------------------------------------------------

void recharge(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    const std::string sql =
        "Exec Customer_VBU1_Charge :Xml , :VBU01 , :VAA01 , :VBU07 ,:State , :VBL01 out , :VBL02 out , :PayBills";
    for (auto _ : state) {
        const std::string key = "R" + runTag() + "-" + std::to_string(++t.serial);
        ks::Parameters p;
        p.add("Xml").setValue(ks::Value("<Root RequestKey=\"" + key + "\"><VBU><Ie VBU01=\"1\" VAA01=\"1\"/></VBU><VBL><Ie " +
                                        kBillRow + "/></VBL>" + kOperator + "</Root>"));
        p.add("VBU01").setValue(ks::Value(1));
        p.add("VAA01").setValue(ks::Value(1));
        p.add("VBU07").setValue(ks::Value(1));
        p.add("State").setValue(ks::Value(0));
        p.add("VBL01").setValue(ks::Value(0));
        p.add("VBL02").setValue(ks::Value(""));
        p.add("PayBills").setValue(ks::Value(""));
        t.conn->execute(sql, &p, false);
    }
}

void rechargeBare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    for (auto _ : state) {
        const std::string key = "B" + runTag() + "-" + std::to_string(++t.serial);
        ks::bench::bareCharge(*t.bare, key, "2", "2", "", 100);
    }
}

// ---- issue -----------------------------------------------------------------------------------

// Account ids of issues: the last 8 digits of the number, above the seeded ones.
long long nextAccount(Target& t) { return 10000000 + (++t.serial) * 10 + (std::atoll(runTag().c_str()) % 10); }

void issue(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    const std::string sql(ks::refdb::scriptText(6449, t.conn->engine()));
    for (auto _ : state) {
        const std::string id = std::to_string(nextAccount(t));
        const std::string doc =
            "<Root RequestKey=\"I" + id + "\"><VBU><Ie VBU01=\"0\" VAA01=\"0\" VBU03=\"2024" + id +
            "\" VBU07=\"1\" VBU08=\"1\" VBU09=\"C0FFEE\" VBU22=\"2030-12-31 00:00:00:000\" VAA05=\"新会员\" ABW01=\"1\""
            " VAA10=\"35\" VAA35=\"13900000008\"/></VBU><VCB><Ie VCB01=\"0\" VCB02=\"CHIP" + id + "\" VCB03=\"D\" VCB04=\"K" +
            id + "\" VCB17=\"2030-12-31\"/></VCB><VBL><Ie " + kBillRow + " VBL13C=\"50\"/></VBL>" + kOperator + "</Root>";
        ks::Parameters p;
        p.add("Ver").setValue(ks::Value("2.8.0.1"));
        p.add("Xml").setValue(ks::Value(doc));
        p.add("State").setValue(ks::Value(0));
        p.add("VBU01").setValue(ks::Value(0));
        p.add("VAA01").setValue(ks::Value(0));
        p.add("VBL01").setValue(ks::Value(0));
        t.conn->execute(sql, &p, false);
    }
}

void issueBare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    for (auto _ : state) ks::bench::bareIssue(*t.bare, std::to_string(nextAccount(t)));
}

void BM_Recharge(benchmark::State& s) { recharge(s, false); }
void BM_RechargeBare(benchmark::State& s) { rechargeBare(s, false); }
void BM_Issue(benchmark::State& s) { issue(s, false); }
void BM_IssueBare(benchmark::State& s) { issueBare(s, false); }
void BM_PgRecharge(benchmark::State& s) { recharge(s, true); }
void BM_PgRechargeBare(benchmark::State& s) { rechargeBare(s, true); }
void BM_PgIssue(benchmark::State& s) { issue(s, true); }
void BM_PgIssueBare(benchmark::State& s) { issueBare(s, true); }

BENCHMARK(BM_Recharge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RechargeBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Issue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IssueBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgRecharge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgRechargeBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgIssue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgIssueBare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ks::bench::RatioReporter reporter("Time per call, ours / bare (above 1: slower)",
                                      {{"BM_Recharge", "BM_RechargeBare"},
                                       {"BM_Issue", "BM_IssueBare"},
                                       {"BM_PgRecharge", "BM_PgRechargeBare"},
                                       {"BM_PgIssue", "BM_PgIssueBare"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
