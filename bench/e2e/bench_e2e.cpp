// One member's whole path through the loaded module: the account editor issues
// a card from stock to a new patient with a first payment of 100, recharges
// 100 on it and refunds 30, each opened from the member screen with the card
// read at the card dialog (the refund asks the member's password first), typed
// into the editor and saved at 确定. The screens
// run headless under the drive interpreter on the reference host, which loads
// libKSCustomer.so as a desk would.
//
// Against it: the bare transactions doing the same writes with the engine's
// own client library (issue with its first payment, recharge, refund: three
// transactions, see support/bare_ledger.h).
//
// A run of the screens starts a host, loads the module and opens the member
// screen; that start is measured alone first and taken off, so the time shown
// is per issue + recharge + refund. SQLite: a fresh demo database in WAL mode
// in a scratch folder; PostgreSQL: KS_BENCH_PG names an empty database.
// KS_BENCH_E2E_ROUNDS sets the paths per run (default 10).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_database.h"
#include "drive/runner.h"
#include "drive/script.h"
#include "refdb/ledger_seal.h"
#include "support/bare_ledger.h"
#include "support/bench_target.h"
#include "support/ratio_reporter.h"

namespace {

using ks::bench::kBenchSecret;
using ks::bench::runTag;
constexpr int kDemoPatients = 20;

int Rounds() {
    const char* v = std::getenv("KS_BENCH_E2E_ROUNDS");
    const int n = v ? std::atoi(v) : 10;
    return n > 0 ? n : 10;
}

struct Took {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds of this process
};

struct Target {
    std::string address;
    std::unique_ptr<ks::bench::Bare> bare;
    int nextCard = 23;        // the demo's first member card in stock
    long long nextBare = 0;
    Took start{-1, 0};         // a run that only opens the member screen
};

Target& target(bool server) {
    return ks::bench::benchTarget<Target>(server, "ks_bench_e2e_", [](Target& t) {
        ks::app::createDemoDatabase(t.address, kDemoPatients, ks::DateTime::fromDate(2024, 6, 3));
    });
}

// The next member card of the demo stock (written, not voided: the demo
// voids every 97th card of a batch).
std::string NextCard(Target& t) {
    while ((t.nextCard - 1) % 97 == 0) ++t.nextCard;
    char buf[16];
    std::snprintf(buf, sizeof buf, "HY%08d", t.nextCard++);
    return buf;
}

std::string PathScript(const std::string& card, int serial) {
    char phone[16];
    std::snprintf(phone, sizeof phone, "139%08d", serial);
    return "when Tfrm_KSRate_VBU1_Edit\n"
           "  set 姓名 \"压测" + std::to_string(serial) + "\"\n"
           "  set 性别 \"女\"\n"
           "  set 移动电话 \"" + std::string(phone) + "\"\n"
           "  set 年龄 \"30\"\n"
           "  set 新密码 \"135790\"\n"
           "  set 确认密码 \"135790\"\n"
           "  set 基本账户 \"100\"\n"
           "  click 保存\n"
           "end\n"
           "card \"" + card + "\"\n"
           "click 发卡(F2\n"
           "when Tfrm_KSRate_VBU1_Edit\n"
           "  set 基本账户 \"100\"\n"
           "  click 保存\n"
           "  expect box \"充值成功.\"\n"
           "end\n"
           "card \"" + card + "\"\n"
           "click 充值(F6\n"
           "when Tfrm_KSRate_VBU1_Edit\n"
           "  set 原密码 \"135790\"\n"
           "  set 基本账户 \"30\"\n"
           "  click 保存\n"
           "  expect box \"退费成功.\"\n"
           "end\n"
           "card \"" + card + "\"\n"
           "input \"135790\"\n"
           "click 退费(F7\n"
           "expect sql \"SELECT VBU14 FROM VBU1 WHERE VBU01 = (SELECT VBU01 FROM VCB1 WHERE VCB04 = '" + card +
           "')\" = 170\n";
}

// Runs a script on a fresh host; answers the time it took.
Took Drive(Target& t, const std::string& script) {
    ks::drive::DriveOptions options;
    options.host.databasePath = t.address;
    options.host.siteSecret = kBenchSecret;
    options.host.workFolder = std::filesystem::temp_directory_path().string();
    options.modulePath = KS_MODULE_PATH;
    const std::vector<ks::drive::Step> steps = ks::drive::parseScript(script);
    std::ostringstream transcript;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    ks::drive::Runner runner(options, transcript);
    const int rc = runner.run(steps);
    Took took;
    took.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    took.cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (rc != 0) throw std::runtime_error("the drive script failed:\n" + transcript.str());
    return took;
}

void Screens(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.bare) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    const int rounds = Rounds();
    try {
        if (t.start.wall < 0) {
            std::vector<Took> starts;
            for (int i = 0; i < 3; ++i) starts.push_back(Drive(t, "open 1\n"));
            std::sort(starts.begin(), starts.end(), [](const Took& a, const Took& b) { return a.wall < b.wall; });
            t.start = starts[1];
        }
        double cpu = 0;
        for (auto _ : state) {
            std::string script = "open 1\n";
            for (int i = 0; i < rounds; ++i) script += PathScript(NextCard(t), t.nextCard);
            const Took took = Drive(t, script);
            state.SetIterationTime(std::max(took.wall - t.start.wall, 0.0) / rounds);
            cpu += std::max(took.cpu - t.start.cpu, 0.0) / rounds;
        }
        // The process's CPU per path (the CPU column counts whole runs).
        state.counters["cpu_ms_per_path"] = cpu * 1000 / static_cast<double>(state.iterations());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.counters["start_ms"] = t.start.wall * 1000;
}

void Bare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.bare) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    ks::bench::Bare& b = *t.bare;
    const std::string tag = runTag();
    for (auto _ : state) {
        const std::string id = std::to_string(50000000 + ++t.nextBare);
        const auto [patient, card] = ks::bench::bareIssue(b, id, 100, 0);
        ks::bench::bareCharge(b, "R" + tag + "-" + id, id, patient, card, 100);
        ks::bench::bareCharge(b, "F" + tag + "-" + id, id, patient, card, -30);
    }
}

void BM_Screens(benchmark::State& s) { Screens(s, false); }
void BM_Bare(benchmark::State& s) { Bare(s, false); }
void BM_PgScreens(benchmark::State& s) { Screens(s, true); }
void BM_PgBare(benchmark::State& s) { Bare(s, true); }

BENCHMARK(BM_Screens)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgScreens)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PgBare)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ks::bench::RatioReporter reporter("Time per issue + recharge + refund, screens / bare (above 1: slower)",
                                      {{"BM_Screens/iterations:3/manual_time", "BM_Bare"},
                                       {"BM_PgScreens/iterations:3/manual_time", "BM_PgBare"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
