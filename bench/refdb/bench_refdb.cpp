// The member list and its quick search on a reference database of a million
// accounts, through the module's data path against the raw engine:
//   MemberList/N     script 6445 with the member screen's default filter (accounts
//                    created today) for N rows, formatted and loaded by TCoreDM
//                    into a MemTable, vs the bare indexed SELECT of the same rows
//                    on vMemberList stepped into plain vectors;
//   QuickSearch      script 6466 for an exact card number and for a mobile
//                    number, vs the bare indexed SELECT of the same accounts;
//   MemberScreen     command 1 as the host runs it: the member screen opens with
//                    its default filter, its list and the first account's
//                    details filled, and closes; vs the bare member list of 50.
// The setup prints the query plans (and stops when one of them scans the
// account table) and, at the end, the ratio of each pair.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "base/format.h"
#include "base/sql_text.h"
#include "db/connection.h"
#include "host/host.h"
#include "memtable/mem_table.h"
#include "module/data/core_dm.h"
#include "module/frame/case_package.h"
#include "module/frame/form_classes.h"
#include "module/member/mem_main.h"
#include "module/module_entry.h"
#include "module/screen_catalogue.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/member_list_table.h"
#include "refdb/sql_files.h"
#include "support/ratio_reporter.h"
#include "ui/headless_backend.h"

namespace {

// KS_BENCH_PATIENTS (with KS_BENCH_REFDB naming another file) makes a smaller
// database for a quick try of the benchmark itself.
int patients() {
    const char* n = std::getenv("KS_BENCH_PATIENTS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 1000000;
}

// The day the demo data ends on: the member screen's "today".
ks::DateTime demoDay() { return ks::DateTime::fromDate(2024, 3, 15); }

std::string databasePath() {
    if (const char* p = std::getenv("KS_BENCH_REFDB")) return p;
    return (std::filesystem::temp_directory_path() / "ks_bench_1m.db").string();
}

// ---- raw engine helpers -----------------------------------------------------

struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~RawDb() { sqlite3_close(db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
};

std::int64_t rawScalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

std::string rawText(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::string v;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return v;
}

// The rows of a result, column by column, each value kept in the vector of its
// storage class.
struct RawRows {
    std::size_t rows = 0;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::size_t nulls = 0;
    std::vector<std::int64_t> firstColumn;
};

void stepInto(sqlite3_stmt* st, RawRows& out) {
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++out.rows;
        out.firstColumn.push_back(sqlite3_column_int64(st, 0));
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: out.ints.push_back(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: out.reals.push_back(sqlite3_column_double(st, c)); break;
                case SQLITE_NULL: ++out.nulls; break;
                default:
                    out.texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
            }
        }
    }
}

// ---- the database -----------------------------------------------------------

bool complete(const std::string& path) {
    if (!std::filesystem::exists(path)) return false;
    try {
        RawDb db(path);
        return rawScalar(db.db, "SELECT count(*) FROM VBU1") >= patients();
    } catch (const std::exception&) {
        return false;
    }
}

// Builds the database once and reuses it: a file is renamed into place only when
// the generator has finished, so an interrupted run leaves nothing half made.
const std::string& database() {
    static const std::string path = [] {
        const std::string p = databasePath();
        if (complete(p)) return p;
        const std::string tmp = p + ".building";
        std::filesystem::remove(tmp);
        std::fprintf(stderr, "building %s with %d demo patients (once) ...\n", p.c_str(), patients());
        const auto t0 = std::chrono::steady_clock::now();
        ks::refdb::CreateOptions options;
        options.demoPatients = patients();
        options.demo.today = demoDay();
        ks::refdb::setLedgerSecret("bench-site-secret");  // the demo ledger is sealed under it
        ks::refdb::createDatabase(tmp, options);
        std::filesystem::rename(tmp, p);
        std::fprintf(stderr, "built in %.0f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!complete(p)) throw std::runtime_error("the database has fewer accounts than asked for");
        return p;
    }();
    return path;
}

// ---- what the screen sends ----------------------------------------------------

// The member screen's default filter: accounts created from today to tomorrow,
// every operator, salesman and status.
std::string defaultWhere() {
    return "\r\nWHERE VBU23 BETWEEN " + ks::quoteSqlDate(demoDay()) + " AND " +
           ks::quoteSqlDate(demoDay().addDays(1));
}

std::string memberListSql(int rows) {
    return ks::format(ks::refdb::scriptText(6445), {ks::Value(rows)}) + defaultWhere();
}

std::string quickSearchSql(const std::string& text) {
    return ks::format(ks::refdb::scriptText(6466), {ks::Value(ks::quoteSql(text))});
}

// The bare SELECTs of the same rows.
std::string rawMemberListSql(int rows) {
    return "SELECT * FROM vMemberList WHERE VBU23 BETWEEN " + ks::quoteSqlDate(demoDay()) + " AND " +
           ks::quoteSqlDate(demoDay().addDays(1)) + " LIMIT " + std::to_string(rows);
}
const char* const kRawByCard =
    "SELECT * FROM vMemberList WHERE VBU01 IN (SELECT VBU01 FROM VCB1 WHERE VCB04 = ?1) ORDER BY VBU01 DESC";
const char* const kRawByMobile =
    "SELECT * FROM vMemberList WHERE VBU01 IN (SELECT a.VBU01 FROM VAA1 p JOIN VBU1 a ON a.VAA01 = p.VAA01"
    " WHERE p.VAA35 = ?1) ORDER BY VBU01 DESC";

struct SearchKeys {
    std::string card, mobile;
};

// A card number and a mobile number of accounts in the middle of the table.
const SearchKeys& searchKeys() {
    static const SearchKeys keys = [] {
        RawDb db(database());
        SearchKeys k;
        k.card = rawText(db.db,
                         "SELECT VCB04 FROM VCB1 WHERE VBU01 >= (SELECT max(VBU01) / 2 FROM VBU1)"
                         " AND VCB04 IS NOT NULL AND VCB04 <> '' ORDER BY VBU01 LIMIT 1");
        k.mobile = rawText(db.db,
                           "SELECT p.VAA35 FROM VBU1 a JOIN VAA1 p ON p.VAA01 = a.VAA01"
                           " WHERE a.VBU01 >= (SELECT max(VBU01) / 2 FROM VBU1) AND p.VAA35 <> ''"
                           " ORDER BY a.VBU01 LIMIT 1");
        if (k.card.empty() || k.mobile.empty()) throw std::runtime_error("no card number or mobile to search");
        return k;
    }();
    return keys;
}

// ---- query plans ------------------------------------------------------------

// Prints the plan of `sql` and tells whether it scans the account table (the
// view and the search call it a and i).
bool printPlan(sqlite3* db, const std::string& title, const std::string& sql, const std::string& bind = {}) {
    sqlite3_stmt* st = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db, explain.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
    if (!bind.empty()) sqlite3_bind_text(st, 1, bind.c_str(), -1, SQLITE_TRANSIENT);
    std::printf("-- plan: %s\n", title.c_str());
    std::map<int, int> depth;
    bool scans = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int id = sqlite3_column_int(st, 0);
        const int parent = sqlite3_column_int(st, 1);
        const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        depth[id] = depth.count(parent) ? depth[parent] + 1 : 0;
        std::printf("   %*s%s\n", depth[id] * 2, "", detail.c_str());
        for (const char* t : {"SCAN a", "SCAN i", "SCAN VBU1"}) {
            const std::string s = t;
            if (detail.compare(0, s.size(), s) == 0 && (detail.size() == s.size() || detail[s.size()] == ' '))
                scans = true;
        }
    }
    sqlite3_finalize(st);
    if (scans) std::printf("   ^ FULL SCAN OF VBU1\n");
    return scans;
}

// The member list's own query: ks_member_list runs the view with the appended
// conditions bound, ending in LIMIT.
const char* const kMemberListInner = "SELECT * FROM vMemberList WHERE VBU23 >= ?1 AND VBU23 <= ?1 LIMIT 50";

void checkPlans() {
    RawDb db(database());
    ks::refdb::installMemberListTable(db.db);
    const SearchKeys& k = searchKeys();
    std::printf("database %s: %lld accounts, %lld created on the default filter's days\n", database().c_str(),
                static_cast<long long>(rawScalar(db.db, "SELECT count(*) FROM VBU1")),
                static_cast<long long>(rawScalar(
                    db.db, "SELECT count(*) FROM VBU1 WHERE VBU23 BETWEEN " + ks::quoteSqlDate(demoDay()) +
                               " AND " + ks::quoteSqlDate(demoDay().addDays(1)))));
    std::printf("card number %s, mobile %s\n", k.card.c_str(), k.mobile.c_str());
    bool scans = false;
    scans |= printPlan(db.db, "script 6445 (50), default filter", memberListSql(50));
    scans |= printPlan(db.db, "inside ks_member_list", kMemberListInner, "2024-03-15");
    scans |= printPlan(db.db, "script 6466, card number", quickSearchSql(k.card));
    scans |= printPlan(db.db, "script 6466, mobile", quickSearchSql(k.mobile));
    scans |= printPlan(db.db, "bare member list", rawMemberListSql(50));
    scans |= printPlan(db.db, "bare search by card number", kRawByCard, k.card);
    scans |= printPlan(db.db, "bare search by mobile", kRawByMobile, k.mobile);
    std::fflush(stdout);
    if (scans) throw std::runtime_error("a query plan scans VBU1");
}

// ---- the module's path --------------------------------------------------------

ksc::TCoreDM& coreDm() {
    static ksc::TCoreDM* dm = [] {
        ks::refdb::registerSqlExtensions();
        auto* d = new ksc::TCoreDM;
        d->UseConnectionString(ks::refdb::connectionStringFor(database(), false, true), 30);
        d->RemoveLogHandlers();
        return d;
    }();
    return *dm;
}

std::vector<std::int64_t> accountIds(ks::MemTable& t) {
    std::vector<std::int64_t> ids;
    for (t.first(); !t.eof(); t.next()) ids.push_back(t.fieldByName("VBU01").asInt());
    return ids;
}

RawRows rawRun(sqlite3* db, const std::string& sql, const std::string& bind = {}) {
    RawRows out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (!bind.empty()) sqlite3_bind_text(st, 1, bind.c_str(), -1, SQLITE_TRANSIENT);
    stepInto(st, out);
    sqlite3_finalize(st);
    return out;
}

// The module's load of `sql` (what its list shows) must be the rows the bare
// SELECT gives, or the comparison means nothing.
void checkSameRows(const std::string& what, const std::string& sql, const std::string& rawSql,
                   const std::string& bind = {}) {
    ks::MemTable t;
    coreDm().LoadSQL(t, sql);
    RawDb db(database());
    const RawRows raw = rawRun(db.db, rawSql, bind);
    const std::vector<std::int64_t> ids = accountIds(t);
    if (ids.empty() || std::set<std::int64_t>(ids.begin(), ids.end()) !=
                           std::set<std::int64_t>(raw.firstColumn.begin(), raw.firstColumn.end()))
        throw std::runtime_error(what + ": the module and the bare SELECT give different rows");
    std::printf("%s: %zu rows x %zu columns\n", what.c_str(), ids.size(), t.fieldCount());
}

void setup() {
    static const bool done = [] {
        checkPlans();
        const SearchKeys& k = searchKeys();
        checkSameRows("member list 50", memberListSql(50), rawMemberListSql(50));
        checkSameRows("member list 10000", memberListSql(10000), rawMemberListSql(10000));
        checkSameRows("quick search card", quickSearchSql(k.card), kRawByCard, k.card);
        checkSameRows("quick search mobile", quickSearchSql(k.mobile), kRawByMobile, k.mobile);
        std::fflush(stdout);
        return true;
    }();
    (void)done;
}

// ---- benchmarks -------------------------------------------------------------

void moduleLoad(benchmark::State& state, const std::string& sql) {
    setup();
    ksc::TCoreDM& dm = coreDm();
    std::size_t rows = 0;
    for (auto _ : state) {
        ks::MemTable t;
        dm.LoadSQL(t, sql);
        rows = t.recordCount();
        benchmark::DoNotOptimize(t);
    }
    if (rows == 0) state.SkipWithError("no rows");
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

void rawLoad(benchmark::State& state, const std::string& sql, const std::string& bind) {
    setup();
    RawDb db(database());
    std::size_t rows = 0;
    for (auto _ : state) {
        RawRows r = rawRun(db.db, sql, bind);
        rows = r.rows;
        benchmark::DoNotOptimize(r);
    }
    if (rows == 0) state.SkipWithError("no rows");
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

void BM_MemberList(benchmark::State& state) { moduleLoad(state, memberListSql(static_cast<int>(state.range(0)))); }
void BM_MemberListRaw(benchmark::State& state) {
    rawLoad(state, rawMemberListSql(static_cast<int>(state.range(0))), {});
}
void BM_QuickSearchCard(benchmark::State& state) { moduleLoad(state, quickSearchSql(searchKeys().card)); }
void BM_QuickSearchCardRaw(benchmark::State& state) { rawLoad(state, kRawByCard, searchKeys().card); }
void BM_QuickSearchMobile(benchmark::State& state) { moduleLoad(state, quickSearchSql(searchKeys().mobile)); }
void BM_QuickSearchMobileRaw(benchmark::State& state) { rawLoad(state, kRawByMobile, searchKeys().mobile); }

// The reference host on the benchmark's database with the module started in
// this process, as the screen tests run it; the clock reads the demo's day.
class ScreenHost {
public:
    ScreenHost() : scope_(backend_) {
        ksc::RegisterScreenClasses();
        ks::host::HostOptions o;
        o.databasePath = database();
        o.workFolder = std::filesystem::temp_directory_path().string();
        o.siteSecret = "bench-site-secret";
        ui_ = std::make_shared<ks::host::HeadlessUi>();
        host_ = std::make_unique<ks::host::Host>(o, ui_);
        ks::IKSExtention* raw = nullptr;
        if (ksc::CreateModuleInstance(&raw, host_->application()) != ks::kOk)
            throw std::runtime_error("the module did not start");
        package_ = ks::ComPtr<ks::IKSExtention>::adopt(raw);
    }
    ~ScreenHost() {
        ksc::ScreenOwner().DestroyAll();
        package_ = nullptr;
        ksc::ReleaseModuleInstance();
        backend_.processPendingEvents();
        host_.reset();
        ksc::UnregisterScreenClasses();
    }
    ScreenHost(const ScreenHost&) = delete;
    ScreenHost& operator=(const ScreenHost&) = delete;

    // Opens command 1 and closes the screen again; answers the rows it listed.
    int openAndClose() {
        ks::KsString text;
        std::int32_t answer = -1;
        package_->Execute(1, 0, text.inout(), &answer);
        auto* screen = dynamic_cast<ksc::Tfrm_KSMem_Main*>(
            ksc::CasePackage() ? ksc::CasePackage()->FindOpenForm("Tfrm_KSMem_Main") : nullptr);
        if (answer != 1 || !screen) throw std::runtime_error("the member screen did not open");
        const int rows = screen->Members().recordCount();
        screen->close();
        backend_.processPendingEvents();
        return rows;
    }

private:
    ks::ui::HeadlessBackend backend_{ks::DateTime::fromParts({2024, 3, 15, 9, 30, 0})};
    ks::ui::ScopedBackend scope_;
    std::shared_ptr<ks::host::HeadlessUi> ui_;
    std::unique_ptr<ks::host::Host> host_;
    ks::ComPtr<ks::IKSExtention> package_;
};

void BM_MemberScreen(benchmark::State& state) {
    setup();
    ks::refdb::registerSqlExtensions();
    ScreenHost host;
    int rows = 0;
    for (auto _ : state) rows = host.openAndClose();
    if (rows == 0) state.SkipWithError("no rows");
    state.counters["rows"] = rows;
}

BENCHMARK(BM_MemberList)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberListRaw)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchCardRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchMobile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchMobileRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        setup();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }
    ks::bench::RatioReporter reporter(
        "ratio module / bare SELECT",
        {{"BM_MemberList/50", "BM_MemberListRaw/50"},
         {"BM_MemberList/10000", "BM_MemberListRaw/10000"},
         {"BM_QuickSearchCard", "BM_QuickSearchCardRaw"},
         {"BM_QuickSearchMobile", "BM_QuickSearchMobileRaw"},
         {"BM_MemberScreen", "BM_MemberListRaw/50"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
