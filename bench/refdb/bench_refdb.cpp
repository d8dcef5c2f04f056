// The member list and its quick search on a reference database of a million
// accounts, through the module's data path against the raw engine:
//   MemberList/N     script 6445 with the member screen's default filter (accounts
//                    created today) for N rows, formatted and loaded by TCoreDM
//                    into a MemTable, vs the bare indexed SELECT of the same rows
//                    on vMemberList stepped into plain vectors;
//   QuickSearch      script 6466 for an exact card number and for a mobile
//                    number, vs the bare indexed SELECT of the same accounts;
//   MemberScreen     command 1 as the host runs it, from the command to the
//                    filled grid and the current account's details (the close
//                    after each open is not timed); vs two bare sides:
//                    MemberScreenBare, the bare SELECT of exactly the rows the
//                    screen lists with its default filter (accounts created
//                    today, up to the filter's row limit), and
//                    MemberScreenBareDetails, that SELECT and the bare SELECTs
//                    of the current account's detail lists (what the screen
//                    also shows), and MemberScreenBareAll, those and the
//                    lookup lists of the screen's columns (every SELECT the
//                    open runs), each stepped into plain vectors.
// With KS_BENCH_PG naming a database (empty, or filled by an earlier run of
// this or bench_pg_refdb) the member screen cases run on that server too
// (BM_PgMemberScreen...), its KS_BENCH_ACCOUNTS (default 1 000 000) accounts
// filled as bench_pg_refdb fills them.
// The setup prints the query plans (and stops when one of them scans the
// account table), the rows each side of the screen case gives and, at the end,
// the wall and CPU ratio of each pair.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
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
#include "support/pg_member_accounts.h"
#include "support/ratio_reporter.h"
#include "support/raw_pg.h"
#include "support/reference_db.h"
#include "ui/headless_backend.h"

namespace {

// KS_BENCH_PATIENTS (with KS_BENCH_REFDB naming another file) makes a smaller
// database for a quick try of the benchmark itself.
int patients() {
    const char* n = std::getenv("KS_BENCH_PATIENTS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 1000000;
}

const char* const kSecret = "bench-site-secret";

// The day the demo data ends on: the member screen's "today".
ks::DateTime demoDay() { return ks::DateTime::fromDate(2024, 3, 15); }

std::string databasePath() {
    if (const char* p = std::getenv("KS_BENCH_REFDB")) return p;
    return (std::filesystem::temp_directory_path() / "ks_bench_1m.db").string();
}

// ---- the database -----------------------------------------------------------

using ks::bench::RawDb;
using ks::bench::RawRows;

bool complete(const std::string& path) {
    if (!std::filesystem::exists(path)) return false;
    try {
        RawDb db(path);
        return db.scalar("SELECT count(*) FROM VBU1") >= patients();
    } catch (const std::exception&) {
        return false;
    }
}

const std::string& database() {
    static const std::string path = ks::bench::buildOnce(
        databasePath(), std::to_string(patients()) + " demo patients", complete, [](const std::string& tmp) {
            ks::refdb::CreateOptions options;
            options.demoPatients = patients();
            options.demo.today = demoDay();
            ks::refdb::setLedgerSecret(kSecret);  // the demo ledger is sealed under it
            ks::refdb::createDatabase(tmp, options);
        });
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
        k.card = db.text("SELECT VCB04 FROM VCB1 WHERE VBU01 >= (SELECT max(VBU01) / 2 FROM VBU1)"
                         " AND VCB04 IS NOT NULL AND VCB04 <> '' ORDER BY VBU01 LIMIT 1");
        k.mobile = db.text("SELECT p.VAA35 FROM VBU1 a JOIN VAA1 p ON p.VAA01 = a.VAA01"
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
                static_cast<long long>(db.scalar("SELECT count(*) FROM VBU1")),
                static_cast<long long>(db.scalar(
                    "SELECT count(*) FROM VBU1 WHERE VBU23 BETWEEN " + ks::quoteSqlDate(demoDay()) +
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
    ks::bench::stepInto(db, sql, out, bind);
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

// ---- the member screen ----------------------------------------------------------

// The reference host on a database (the file, or a server's address) with the
// module started in this process, as the screen tests run it; the clock reads
// the demo's day.
class ScreenHost {
public:
    explicit ScreenHost(const std::string& address) : scope_(backend_) {
        ksc::RegisterScreenClasses();
        ks::host::HostOptions o;
        o.databasePath = address;
        o.workFolder = std::filesystem::temp_directory_path().string();
        o.siteSecret = kSecret;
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

    // Command 1 as the host runs it: the screen opens with its list and the
    // current account's details filled.
    ksc::Tfrm_KSMem_Main& open() {
        ks::KsString text;
        std::int32_t answer = -1;
        package_->Execute(1, 0, text.inout(), &answer);
        host_->core().log().flushDue();  // as the host does after each module call
        auto* screen = dynamic_cast<ksc::Tfrm_KSMem_Main*>(
            ksc::CasePackage() ? ksc::CasePackage()->FindOpenForm("Tfrm_KSMem_Main") : nullptr);
        if (answer != 1 || !screen) throw std::runtime_error("the member screen did not open");
        return *screen;
    }
    void close(ksc::Tfrm_KSMem_Main& screen) {
        screen.close();
        backend_.processPendingEvents();
    }

private:
    ks::ui::HeadlessBackend backend_{ks::DateTime::fromParts({2024, 3, 15, 9, 30, 0})};
    ks::ui::ScopedBackend scope_;
    std::shared_ptr<ks::host::HeadlessUi> ui_;
    std::unique_ptr<ks::host::Host> host_;
    ks::ComPtr<ks::IKSExtention> package_;
};

// The accounts on the server: KS_BENCH_ACCOUNTS, 1 000 000 unless set.
long long serverAccounts() {
    const char* n = std::getenv("KS_BENCH_ACCOUNTS");
    return n && std::atoll(n) > 0 ? std::atoll(n) : 1000000;
}

// The server's database (KS_BENCH_PG), filled once with the accounts of
// bench_pg_refdb; empty when unset.
const char* const kPgDay = "2024-03-15";
const std::string& serverDatabase() {
    static const std::string uri = [] {
        const char* u = std::getenv("KS_BENCH_PG");
        if (!u || !*u) return std::string();
        ks::refdb::setLedgerSecret(kSecret);
        ks::bench::fillMemberAccounts(u, serverAccounts(), kPgDay);
        return std::string(u);
    }();
    return uri;
}
const std::string& address(bool server) { return server ? serverDatabase() : database(); }

// What the screen lists with its default filter: the accounts created today,
// as many as the filter's row limit.
int screenRowLimit() { return ksc::TMemberListFilter{}.RowLimit; }

// The bare SELECT of those rows (the engine's own words for "today").
std::string bareScreenListSql(bool server) {
    const std::string from = server ? "'" + std::string(kPgDay) + "'" : ks::quoteSqlDate(demoDay());
    const std::string to = server ? "'2024-03-16'" : ks::quoteSqlDate(demoDay().addDays(1));
    return "SELECT * FROM vMemberList WHERE VBU23 BETWEEN " + from + " AND " + to + " LIMIT " +
           std::to_string(screenRowLimit());
}

// The bare SELECTs of the details the screen shows for an account: bills,
// consumption, relations, cards and secondary accounts; then the bills and
// consumption of the first secondary account when there is one.
std::vector<std::string> bareDetailSql(bool server, long long account) {
    const ks::Engine e = server ? ks::Engine::PostgreSQL : ks::Engine::SQLite;
    const ks::Value a(account);
    return {ks::format(ks::refdb::scriptText(6446, e), {a}), ks::format(ks::refdb::scriptText(6460, e), {a}),
            ks::format(ks::refdb::scriptText(6464, e), {a}),
            ks::format(ks::refdb::scriptText(6448, e), {a, ks::Value(0)}),
            ks::format(ks::refdb::scriptText(6479, e), {a})};
}
std::vector<std::string> bareAttachedSql(bool server, long long attached) {
    const ks::Engine e = server ? ks::Engine::PostgreSQL : ks::Engine::SQLite;
    const ks::Value a(attached);
    return {ks::format(ks::refdb::scriptText(6446, e), {a}), ks::format(ks::refdb::scriptText(6486, e), {a})};
}

// The bare SELECTs of the lookup lists of the screen's columns (member types,
// salesmen, operators' groups), which each open also reads.
std::vector<std::string> bareLookupSql(bool server) {
    const ks::Engine e = server ? ks::Engine::PostgreSQL : ks::Engine::SQLite;
    return {std::string(ks::refdb::scriptText(6462, e)), "SELECT ABW01, ABW02 FROM ABW1", "SELECT ACK01, ACK02 FROM ACK1"};
}

using ks::bench::RawPg;

// The bare side on one engine: a SELECT into vectors.
class Bare {
public:
    explicit Bare(bool server) {
        if (server) pg_ = std::make_unique<RawPg>(serverDatabase());
        else lite_ = std::make_unique<RawDb>(database());
    }
    RawRows run(const std::string& sql) {
        RawRows out;
        if (pg_) pg_->selectInto(sql, out);
        else ks::bench::stepInto(lite_->db, sql, out);
        return out;
    }

private:
    std::unique_ptr<RawDb> lite_;
    std::unique_ptr<RawPg> pg_;
};

// What the screen showed once opened, checked against the bare side: the same
// accounts, and the same rows in each detail list of its current account.
struct ScreenShape {
    long long account = 0, attached = 0;  // the current account and secondary account
    std::size_t listed = 0;
};

const ScreenShape& screenShape(bool server) {
    static std::map<bool, ScreenShape> shapes;
    if (auto it = shapes.find(server); it != shapes.end()) return it->second;
    ScreenShape shape;
    if (server) {
        RawPg pg(serverDatabase());
        pg.printPlan("bare member screen list", bareScreenListSql(true),
                     {"Seq Scan on vbu1", "Seq Scan on vaa1", "Seq Scan on vcb1"});
    }
    {
        ScreenHost host(address(server));
        ksc::Tfrm_KSMem_Main& screen = host.open();
        // What the open showed, read before the list is walked (each step
        // of the walk loads the details of another account).
        ks::MemTable& m = screen.Members();
        shape.account = m.fieldValue("VBU01").asInt();
        if (!screen.Attached().isEmpty()) shape.attached = screen.Attached().fieldValue("VBU01").asInt();
        const ks::MemTable* shown[] = {&screen.Bills(), &screen.Consumption(), &screen.Relations(), &screen.Cards(),
                                       &screen.Attached()};
        std::vector<std::size_t> shownRows;
        for (const ks::MemTable* t : shown) shownRows.push_back(static_cast<std::size_t>(t->recordCount()));
        std::set<long long> listed;
        for (m.first(); !m.eof(); m.next()) listed.insert(m.fieldValue("VBU01").asInt());

        Bare bare(server);
        const RawRows list = bare.run(bareScreenListSql(server));
        if (listed.empty() || listed != std::set<long long>(list.firstColumn.begin(), list.firstColumn.end()))
            throw std::runtime_error("the screen and the bare SELECT list different accounts");
        const std::vector<std::string> details = bareDetailSql(server, shape.account);
        std::string counts;
        for (std::size_t i = 0; i < details.size(); ++i) {
            const std::size_t n = bare.run(details[i]).rows;
            if (n != shownRows[i])
                throw std::runtime_error("detail list " + std::to_string(i) + " of the screen has " +
                                         std::to_string(shownRows[i]) + " rows, its bare SELECT " + std::to_string(n));
            counts += (counts.empty() ? "" : ", ") + std::to_string(n);
        }
        shape.listed = listed.size();
        std::printf("%s member screen: %zu accounts listed (bare SELECT: %zu rows, limit %d); account %lld's"
                    " details (bills, consumption, relations, cards, secondary): %s rows; secondary account %lld\n",
                    server ? "server" : "SQLite", listed.size(), list.rows, screenRowLimit(), shape.account,
                    counts.c_str(), shape.attached);
        std::fflush(stdout);
        host.close(screen);
    }
    return shapes[server] = shape;
}

// From the command to the filled grid and the current account's details; the
// close after each open is not timed.
void MemberScreen(benchmark::State& state, bool server) {
    setup();
    if (address(server).empty()) return state.SkipWithError("set KS_BENCH_PG to a database");
    ks::refdb::registerSqlExtensions();
    const ScreenShape& shape = screenShape(server);
    ScreenHost host(address(server));
    int rows = 0;
    for (auto _ : state) {
        ksc::Tfrm_KSMem_Main& screen = host.open();
        rows = screen.Members().recordCount();
        state.PauseTiming();
        host.close(screen);
        state.ResumeTiming();
    }
    if (rows != static_cast<int>(shape.listed)) state.SkipWithError("the screen listed other rows");
    state.counters["rows"] = rows;
}

// The bare SELECT of the listed rows; with `details`, also the bare SELECTs of
// the current account's detail lists; with `lookups` as well, the lookup lists
// of the columns: every SELECT of the open.
void MemberScreenBare(benchmark::State& state, bool server, bool details, bool lookups = false) {
    setup();
    if (address(server).empty()) return state.SkipWithError("set KS_BENCH_PG to a database");
    const ScreenShape& shape = screenShape(server);
    std::vector<std::string> sql{bareScreenListSql(server)};
    if (details) {
        for (std::string& s : bareDetailSql(server, shape.account)) sql.push_back(std::move(s));
        if (shape.attached)
            for (std::string& s : bareAttachedSql(server, shape.attached)) sql.push_back(std::move(s));
    }
    if (lookups)
        for (std::string& s : bareLookupSql(server)) sql.push_back(std::move(s));
    Bare bare(server);
    std::size_t listed = 0;
    for (auto _ : state) {
        std::vector<RawRows> rows;
        rows.reserve(sql.size());
        for (const std::string& s : sql) rows.push_back(bare.run(s));
        listed = rows.front().rows;
        benchmark::DoNotOptimize(rows);
    }
    if (listed != shape.listed) state.SkipWithError("the bare SELECT gives other rows");
    state.counters["rows"] = static_cast<double>(listed);
    state.counters["selects"] = static_cast<double>(sql.size());
}

void BM_MemberScreen(benchmark::State& state) { MemberScreen(state, false); }
void BM_MemberScreenBare(benchmark::State& state) { MemberScreenBare(state, false, false); }
void BM_MemberScreenBareDetails(benchmark::State& state) { MemberScreenBare(state, false, true); }
void BM_MemberScreenBareAll(benchmark::State& state) { MemberScreenBare(state, false, true, true); }
void BM_PgMemberScreen(benchmark::State& state) { MemberScreen(state, true); }
void BM_PgMemberScreenBare(benchmark::State& state) { MemberScreenBare(state, true, false); }
void BM_PgMemberScreenBareDetails(benchmark::State& state) { MemberScreenBare(state, true, true); }
void BM_PgMemberScreenBareAll(benchmark::State& state) { MemberScreenBare(state, true, true, true); }

BENCHMARK(BM_MemberList)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberListRaw)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchCardRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchMobile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchMobileRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberScreenBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberScreenBareDetails)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberScreenBareAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgMemberScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgMemberScreenBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgMemberScreenBareDetails)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgMemberScreenBareAll)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return ks::bench::runWithRatios(argc, argv, setup, "ratio module / bare SELECT (wall, CPU)",
                                    {{"BM_MemberList/50", "BM_MemberListRaw/50"},
                                     {"BM_MemberList/10000", "BM_MemberListRaw/10000"},
                                     {"BM_QuickSearchCard", "BM_QuickSearchCardRaw"},
                                     {"BM_QuickSearchMobile", "BM_QuickSearchMobileRaw"},
                                     {"BM_MemberScreen", "BM_MemberScreenBare"},
                                     {"BM_MemberScreen", "BM_MemberScreenBareDetails"},
                                     {"BM_MemberScreen", "BM_MemberScreenBareAll"},
                                     {"BM_PgMemberScreen", "BM_PgMemberScreenBare"},
                                     {"BM_PgMemberScreen", "BM_PgMemberScreenBareDetails"},
                                     {"BM_PgMemberScreen", "BM_PgMemberScreenBareAll"}});
}
