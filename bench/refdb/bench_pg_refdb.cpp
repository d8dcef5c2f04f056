// The reference database on a PostgreSQL server, through the database layer
// against bare libpq on the same server (KS_BENCH_PG names an empty database
// or one this benchmark filled before):
//   MemberList/N     script 6445 (server variant) with the member screen's
//                    default filter for N rows, run by ks::Connection into a
//                    RowSet, vs the bare SELECT of the same rows on vMemberList
//                    read with PQgetvalue;
//   QuickSearch      script 6466 for an exact card number, vs the bare SELECT;
//   SettingsCall     one call of the settings procedure SavedOneUserParameters
//                    vs the bare transaction doing the same write.
// The setup fills KS_BENCH_ACCOUNTS (default 1 000 000) accounts with their
// patients and cards on the server, prints the plans and stops when one of
// them reads a member table whole; the ratios of each pair come at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/sql_text.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/parameters.h"
#include "db/pg_session.h"
#include "refdb/database.h"
#include "refdb/schema.h"
#include "refdb/sql_files.h"
#include "support/pg_member_accounts.h"
#include "support/ratio_reporter.h"

namespace {

// Reads KS_BENCH_PG on every call and throws when it is unset or empty, so a missing address stops
// the run instead of connecting to some default server.
std::string serverUri() {
    const char* u = std::getenv("KS_BENCH_PG");
    if (!u || !*u) throw std::runtime_error("set KS_BENCH_PG to a postgresql:// address of an empty database");
    return u;
}

// Any value that atoll reads as zero or below, including text that is not a number, falls back to
// 1 000 000; e.g. "5000" gives 5000, while "abc" or "-3" gives 1000000.
long long accounts() {
    const char* n = std::getenv("KS_BENCH_ACCOUNTS");
    return n && std::atoll(n) > 0 ? std::atoll(n) : 1000000;
}

// One layer connection for the whole process, opened on first use and shared by every layer case
// and by checkPlan; if the constructor or open throws, the static stays unset and the next call
// tries again.
ks::Connection& conn() {
    static ks::Connection* c = [] {
        auto* x = new ks::Connection(serverUri());
        x->open();
        return x;
    }();
    return *c;
}

// The bare libpq connection, made once and shared by every bare case; a failed connect throws with
// libpq's message, and as with conn() the next call tries again.
PGconn* bare() {
    static PGconn* c = [] {
        PGconn* x = PQconnectdb(serverUri().c_str());
        if (PQstatus(x) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(x));
        return x;
    }();
    return c;
}

// The day the filled accounts are created on; fill() and both member list queries use it, with the
// next day written out as the filter's upper bound.
const char* kDay = "2024-03-15";

// The accounts as every benchmark on a server has them (bench/support).
void fill() { ks::bench::fillMemberAccounts(serverUri(), accounts(), kDay); }

// Script 6445 is formatted with the row count and the default filter is appended after it; e.g. 50
// gives the script for 50 rows followed by WHERE VBU23 BETWEEN '2024-03-15' AND '2024-03-16'.
std::string memberListSql(int rows) {
    return ks::format(ks::refdb::scriptText(6445, ks::Engine::PostgreSQL), {rows}) + "\r\nWHERE VBU23 BETWEEN '" +
           kDay + "' AND '2024-03-16'";
}
// The same filter with the dates left as $1 and $2 for the caller to bind, and the row count
// written into LIMIT.
std::string bareMemberListSql(int rows) {
    return "SELECT * FROM vMemberList WHERE VBU23 BETWEEN $1 AND $2 LIMIT " + std::to_string(rows);
}
// The card both quick search cases look up; each side must find exactly one row for it, or its run
// is marked as an error.
const char* kCard = "HY00000777";
// The card number enters the script as a quoted SQL literal, while the bare side binds it as $1.
std::string quickSearchSql() {
    return ks::format(ks::refdb::scriptText(6466, ks::Engine::PostgreSQL), {ks::quoteSql(kCard)});
}
// Finds the card's account first, then reads vMemberList for each match through a lateral join;
// OFFSET 0 is the usual PostgreSQL way to keep the inner query from being pulled up into the outer
// one.
const char* kBareByCard =
    "SELECT m.* FROM (SELECT VBU01 FROM VCB1 WHERE VCB04 = $1) f"
    " CROSS JOIN LATERAL (SELECT * FROM vMemberList v WHERE v.VBU01 = f.VBU01 OFFSET 0) m ORDER BY m.VBU01 DESC";

// Stops when a plan reads an account, patient or card table whole.
void checkPlan(const char* what, const std::string& sql) {
    // The text as the layer sends it (the row limit moved behind the conditions).
    ks::RowSet plan = conn().select("EXPLAIN " + ks::pg::serverText(sql, conn().serverTime()));
    // EXPLAIN gives one plan line per row in its first column; the lines are joined so the whole
    // plan can be printed and searched.
    std::string text;
    for (const auto& row : plan.rows) text += row[0].asString() + "\n";
    std::printf("plan of %s:\n%s\n", what, text.c_str());
    // The names are in lower case because PostgreSQL folds unquoted identifiers. A match anywhere
    // in the plan, including inside the views, aborts setup before any timing starts.
    for (const char* table : {"Seq Scan on vbu1", "Seq Scan on vaa1", "Seq Scan on vcb1"})
        if (text.find(table) != std::string::npos) throw std::runtime_error(std::string(what) + " reads a table whole");
}

// The bare settings case writes to this table, created only if missing; its primary key is the
// conflict target of the bare upsert, so both must name the same four columns.
const char* kSettingsTable =
    "CREATE TABLE IF NOT EXISTS KsParameter (SystemNo INTEGER NOT NULL, ProgramNo INTEGER NOT NULL,"
    " ParamNo INTEGER NOT NULL, UserId INTEGER NOT NULL DEFAULT 0, Name TEXT NOT NULL DEFAULT '',"
    " Value TEXT NOT NULL DEFAULT '', Description TEXT NOT NULL DEFAULT '', Privilege INTEGER NOT NULL DEFAULT 0,"
    " DefaultValue TEXT NOT NULL DEFAULT '', ModifiedAt TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY (SystemNo, ProgramNo, ParamNo, UserId))";

// A function-local static makes this run once per process: fill, create the settings table, then
// check both plans. If it throws, the static stays unset and the next call repeats the whole
// setup.
void setup() {
    static const bool done = [] {
        fill();
        conn().execScript(kSettingsTable);
        checkPlan("member list", memberListSql(50));
        checkPlan("quick search", quickSearchSql());
        std::fflush(stdout);
        return true;
    }();
    (void)done;
}

// Sends text parameters, asks for text results and copies every cell into a string, so the bare
// side also pays for reading the values. Any status other than rows throws; the row count is
// returned.
std::size_t bareRun(const std::string& sql, const std::vector<std::string>& args) {
    std::vector<const char*> values;
    for (const auto& a : args) values.push_back(a.c_str());
    PGresult* r = PQexecParams(bare(), sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) throw std::runtime_error(PQresultErrorMessage(r));
    std::vector<std::string> cells;
    const int rows = PQntuples(r), cols = PQnfields(r);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) cells.emplace_back(PQgetvalue(r, i, j), static_cast<std::size_t>(PQgetlength(r, i, j)));
    benchmark::DoNotOptimize(cells);
    PQclear(r);
    return static_cast<std::size_t>(rows);
}

// The layer's result is copied into a RowSet, and the RowSet's size is returned as the row count.
std::size_t layerRun(const std::string& sql) {
    auto src = conn().execute(sql, nullptr, true);
    ks::RowSet rows = ks::RowSet::from(*src);
    benchmark::DoNotOptimize(rows);
    return rows.size();
}

// The query text is built once outside the loop, so only the layer's run is timed; the bare case
// below builds its string inside the loop.
void BM_PgMemberList(benchmark::State& state) {
    setup();
    const std::string sql = memberListSql(static_cast<int>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) rows = layerRun(sql);
    // Holds the last iteration's count, which shows whether the day had N accounts to list.
    state.counters["rows"] = static_cast<double>(rows);
}
void BM_PgMemberListBare(benchmark::State& state) {
    setup();
    std::size_t rows = 0;
    for (auto _ : state) rows = bareRun(bareMemberListSql(static_cast<int>(state.range(0))), {kDay, "2024-03-16"});
    state.counters["rows"] = static_cast<double>(rows);
}
void BM_PgQuickSearch(benchmark::State& state) {
    setup();
    const std::string sql = quickSearchSql();
    std::size_t rows = 0;
    for (auto _ : state) rows = layerRun(sql);
    // This check comes after the loop, so a missing card still costs a full run before it is
    // reported.
    if (rows != 1) state.SkipWithError("the card was not found");
}
void BM_PgQuickSearchBare(benchmark::State& state) {
    setup();
    std::size_t rows = 0;
    for (auto _ : state) rows = bareRun(kBareByCard, {kCard});
    if (rows != 1) state.SkipWithError("the card was not found");
}

void BM_PgSettingsCall(benchmark::State& state) {
    setup();
    ks::Parameters params;
    const std::pair<const char*, ks::Value> values[] = {
        {"ProductID", ks::Value(100)}, {"ProgramID", ks::Value(116001)}, {"ParamNo", ks::Value(101)},
        {"UserID", ks::Value(1)},      {"PName", ks::Value("col_VAA05")}, {"PValue", ks::Value("1;1;1")},
        {"PDescrip", ks::Value("姓名")}, {"Privilege", ks::Value(0)},    {"PDefaultValue", ks::Value("")}};
    for (const auto& [name, v] : values) params.add(name).setValue(v);
    const std::string sql =
        "Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID, :PName, :PValue, :PDescrip, "
        ":Privilege, :PDefaultValue";
    for (auto _ : state) conn().execute(sql, &params, false);
}
void BM_PgSettingsCallBare(benchmark::State& state) {
    setup();
    const char* insert =
        "INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value, Description, Privilege,"
        " DefaultValue, ModifiedAt) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, CAST(now() AS timestamp(0)))"
        " ON CONFLICT (SystemNo, ProgramNo, ParamNo, UserId) DO UPDATE SET Name = excluded.Name,"
        " Value = excluded.Value, Description = excluded.Description, Privilege = excluded.Privilege,"
        " DefaultValue = excluded.DefaultValue, ModifiedAt = excluded.ModifiedAt";
    // The same nine values as the layer's call, as text in the order $1 to $9; ModifiedAt comes
    // from the server's now().
    const char* args[] = {"100", "116001", "101", "1", "col_VAA05", "1;1;1", "姓名", "0", ""};
    for (auto _ : state) {
        // Each iteration is one explicit transaction. The results of BEGIN and COMMIT are freed
        // without a check, so only the upsert's status is tested.
        PQclear(PQexec(bare(), "BEGIN"));
        PGresult* r = PQexecParams(bare(), insert, 9, nullptr, args, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError(PQresultErrorMessage(r));
        PQclear(r);
        PQclear(PQexec(bare(), "COMMIT"));
    }
}

// Each list case runs for 50 and 1000 rows; the names ending in /50 and /1000 are the ones main
// pairs in the ratio report.
BENCHMARK(BM_PgMemberList)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgMemberListBare)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgQuickSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgQuickSearchBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgSettingsCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgSettingsCallBare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        ks::refdb::registerDatabaseCode();
        // Setup is called here so that a failure ends the whole run with status 1 before any
        // benchmark starts.
        setup();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }
    // Each layer case is paired with its bare case by the name the library gives it, so a renamed
    // benchmark or a changed Arg must be changed here too.
    ks::bench::RatioReporter reporter(
        "ratio database layer / bare libpq (targets: lists 2, settings call 1.5)",
        {{"BM_PgMemberList/50", "BM_PgMemberListBare/50"},
         {"BM_PgMemberList/1000", "BM_PgMemberListBare/1000"},
         {"BM_PgQuickSearch", "BM_PgQuickSearchBare"},
         {"BM_PgSettingsCall", "BM_PgSettingsCallBare"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed only after every benchmark has run, from the timings the reporter collected.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
