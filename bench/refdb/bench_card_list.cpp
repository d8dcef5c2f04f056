// The card management screen (command 3) on a reference database of a
// million cards, as the host runs it, against the raw engine:
//   CardScreen     command 3 opens: the host's condition dialog of the
//                  stock-in list answered with its defaults (no condition),
//                  the stock-in records loaded and grouped, the pseudo-record
//                  of the cards never taken into stock inserted first and its
//                  cards loaded into the grouped card grid; then it closes;
//   CardScreenRaw  the same two SELECTs (the stock-in list with its stock
//                  counts, the cards without stock-in) stepped into vectors.
// The database: 999 stock-in records of 1000 cards each and 1000 cards
// without stock-in, built once in one transaction and kept (KS_BENCH_CARD_REFDB
// names the file; default in the temporary folder; a file of an older schema
// is built again). When KS_BENCH_PG names a database (empty, or made by an
// earlier run) the same runs there too, against bare libpq; its cards go in
// through the db layer's bulk insert. The setup prints the query plans; the
// ratios come at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/datetime.h"
#include "base/format.h"
#include "db/bulk_insert.h"
#include "db/connection.h"
#include "host/host.h"
#include "module/cards/vcb1_manage.h"
#include "module/frame/case_package.h"
#include "module/frame/form_classes.h"
#include "module/module_entry.h"
#include "module/screen_catalogue.h"
#include "refdb/card_digest.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/member_list_table.h"
#include "refdb/schema.h"
#include "refdb/sql_files.h"
#include "support/ratio_reporter.h"
#include "support/raw_pg.h"
#include "support/reference_db.h"
#include "ui/data_grid.h"
#include "ui/headless_backend.h"

namespace {

constexpr int kStockIns = 999;
constexpr int kPerStockIn = 1000;
constexpr int kWithout = 1000;  // cards without stock-in
constexpr long long kCards = static_cast<long long>(kStockIns) * kPerStockIn + kWithout;
const char* const kSecret = "bench-card-list";

std::string databasePath() {
    if (const char* p = std::getenv("KS_BENCH_CARD_REFDB")) return p;
    return (std::filesystem::temp_directory_path() / "ks_bench_cards_1m.db").string();
}

using ks::bench::RawDb;
using ks::bench::RawRows;
using ks::bench::stepInto;

bool complete(const std::string& path) {
    if (!std::filesystem::exists(path)) return false;
    try {
        RawDb db(path);
        return db.scalar("SELECT max(Version) FROM SchemaVersion") == ks::refdb::latestSchemaVersion() &&
               db.scalar("SELECT count(*) FROM VCB1") == kCards;
    } catch (const std::exception&) {
        return false;
    }
}

// Stock-in record r (1..999) holds the numbers r*1000+1 .. r*1000+1000; of
// each record's cards a third is issued, a third written, a third in stock.
void fill(const std::string& path) {
    RawDb db(path, true);
    db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-200000; BEGIN");
    sqlite3_stmt* head = nullptr;
    sqlite3_prepare_v2(db.db,
                       "INSERT INTO FAH1 (FAH01, FAH02, FAH05, FAH06, AAK01, FAH07, FAH08, FAH09, FAH12, FAH14, FAH15,"
                       " FAH22, BCE01A, BCE03A) VALUES (?1, ?2, ?3, '会员卡入库明细', 5, 'K', ?4, ?5, ?6, ?6, ?7, 10,"
                       " 1, '管理员')",
                       -1, &head, nullptr);
    sqlite3_stmt* card = nullptr;
    sqlite3_prepare_v2(db.db,
                       "INSERT INTO VCB1 (FAH01, VCB02, VCB03, VCB04, VCB12, VCB15, VCB16, VCB17, BCE01, BCE03,"
                       " BCE01A, BCE03A, CardSeq) VALUES (?1, ?2, ?3, ?2, ?4, ?5, ?6, '9999-12-31', ?7, ?8, 1,"
                       " '管理员', ?9)",
                       -1, &card, nullptr);
    const ks::DateTime first = ks::DateTime::fromDate(2021, 1, 1);
    char number[32];
    const auto addCard = [&](int stockIn, long long n, const std::string& created) {
        std::snprintf(number, sizeof number, "K%09lld", n);
        const std::string digest = ks::refdb::md5Hex(number);
        const int status = stockIn == 0 ? 0 : static_cast<int>(n % 3);  // 0 in stock, 1 written, 2 issued
        sqlite3_bind_int(card, 1, stockIn);
        sqlite3_bind_text(card, 2, number, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(card, 3, digest.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(card, 4, status);
        sqlite3_bind_text(card, 5, created.c_str(), -1, SQLITE_TRANSIENT);
        if (status == 2) {
            sqlite3_bind_text(card, 6, created.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(card, 7, 1);
            sqlite3_bind_text(card, 8, "管理员", -1, SQLITE_STATIC);
        } else {
            for (int i : {6, 7, 8}) sqlite3_bind_null(card, i);
        }
        sqlite3_bind_int64(card, 9, n);
        if (sqlite3_step(card) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.db));
        sqlite3_reset(card);
    };
    for (int r = 1; r <= kStockIns; ++r) {
        const std::string created = first.addDays(r).addMs(9 * 3600000LL).toDateTimeText();
        const long long from = static_cast<long long>(r) * kPerStockIn + 1, to = from + kPerStockIn - 1;
        char no[32];
        std::snprintf(no, sizeof no, "RK%010d", r);
        sqlite3_bind_int(head, 1, r);
        sqlite3_bind_text(head, 2, no, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(head, 3, r % 10 == 0 ? 4 : 1);
        sqlite3_bind_text(head, 4, std::to_string(from).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(head, 5, std::to_string(to).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(head, 6, kPerStockIn);
        sqlite3_bind_text(head, 7, created.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(head) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.db));
        sqlite3_reset(head);
        for (long long n = from; n <= to; ++n) addCard(r, n, created);
    }
    const std::string created = first.addDays(kStockIns + 1).toDateTimeText();
    for (long long n = 1; n <= kWithout; ++n) addCard(0, n, created);
    sqlite3_finalize(head);
    sqlite3_finalize(card);
    db.exec("COMMIT; ANALYZE;");
}

const std::string& database() {
    static const std::string path =
        ks::bench::buildOnce(databasePath(), std::to_string(kCards) + " cards", complete, [](const std::string& tmp) {
            ks::refdb::setLedgerSecret(kSecret);
            ks::refdb::createDatabase(tmp);
            fill(tmp);
        });
    return path;
}

// The same rows on a server, through the db layer's bulk insert in one
// transaction; a database left incomplete by an earlier run is emptied first.
void fillServer(ks::Connection& conn) {
    conn.beginTrans();
    conn.exec("DELETE FROM VCB1");
    conn.exec("DELETE FROM FAH1 WHERE FAH01 <> 0");
    ks::BulkInsert heads(conn, "FAH1",
                         {"FAH01", "FAH02", "FAH05", "FAH06", "AAK01", "FAH07", "FAH08", "FAH09", "FAH12", "FAH14",
                          "FAH15", "FAH22", "BCE01A", "BCE03A"});
    ks::BulkInsert cards(conn, "VCB1",
                         {"FAH01", "VCB02", "VCB03", "VCB04", "VCB12", "VCB15", "VCB16", "VCB17", "BCE01", "BCE03",
                          "BCE01A", "BCE03A", "CardSeq"});
    const ks::DateTime first = ks::DateTime::fromDate(2021, 1, 1);
    const ks::DateTime validUntil = ks::DateTime::fromDate(9999, 12, 31);
    char number[32];
    const auto addCard = [&](int stockIn, long long n, const ks::DateTime& created) {
        std::snprintf(number, sizeof number, "K%09lld", n);
        const int status = stockIn == 0 ? 0 : static_cast<int>(n % 3);  // 0 in stock, 1 written, 2 issued
        const bool issued = status == 2;
        cards.add({stockIn, std::string(number), ks::refdb::md5Hex(number), std::string(number), status, created,
                   issued ? ks::Value(created) : ks::Value(), validUntil, issued ? ks::Value(1) : ks::Value(),
                   issued ? ks::Value("管理员") : ks::Value(), 1, "管理员", n});
    };
    for (int r = 1; r <= kStockIns; ++r) {
        const ks::DateTime created = first.addDays(r).addMs(9 * 3600000LL);
        const long long from = static_cast<long long>(r) * kPerStockIn + 1, to = from + kPerStockIn - 1;
        char no[32];
        std::snprintf(no, sizeof no, "RK%010d", r);
        heads.add({r, std::string(no), r % 10 == 0 ? 4 : 1, "会员卡入库明细", 5, "K", std::to_string(from),
                   std::to_string(to), kPerStockIn, kPerStockIn, created, 10, 1, "管理员"});
    }
    heads.flush();
    for (int r = 1; r <= kStockIns; ++r) {
        const ks::DateTime created = first.addDays(r).addMs(9 * 3600000LL);
        const long long from = static_cast<long long>(r) * kPerStockIn + 1, to = from + kPerStockIn - 1;
        for (long long n = from; n <= to; ++n) addCard(r, n, created);
    }
    const ks::DateTime created = first.addDays(kStockIns + 1);
    for (long long n = 1; n <= kWithout; ++n) addCard(0, n, created);
    cards.flush();
    conn.commitTrans();
    // What autovacuum does after a load this size: the statistics, and the
    // visibility map that lets the stock count read the index alone. A vacuum
    // that ran beside autovacuum's own pass may leave pages unmarked; again
    // then, a few times at most.
    conn.exec("VACUUM ANALYZE");
    for (int i = 0; i < 5; ++i) {
        const ks::Value marked =
            conn.scalar("SELECT relallvisible >= relpages FROM pg_class WHERE relname = 'vcb1'");
        if (marked.isNull() || marked.asBool()) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        conn.exec("VACUUM VCB1");
    }
}

// The server's database (KS_BENCH_PG), made and filled once; empty when unset.
const std::string& serverDatabase() {
    static const std::string uri = [] {
        const char* u = std::getenv("KS_BENCH_PG");
        if (!u || !*u) return std::string();
        ks::refdb::setLedgerSecret(kSecret);
        {
            ks::Connection conn(u);
            conn.open();
            if (ks::refdb::schemaVersion(conn) == 0) {
                conn.close();
                ks::refdb::createDatabase(u);
            }
        }
        ks::Connection conn(u);
        conn.open();
        if (ks::refdb::schemaVersion(conn) != ks::refdb::latestSchemaVersion()) ks::refdb::upgradeSchema(conn);
        if (conn.scalar("SELECT count(*) FROM VCB1").asInt() != kCards) {
            std::fprintf(stderr, "filling the server's database with %lld cards ...\n", kCards);
            const auto t0 = std::chrono::steady_clock::now();
            fillServer(conn);
            std::fprintf(stderr, "filled in %.0f s\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return std::string(u);
    }();
    return uri;
}

// ---- the bare side ------------------------------------------------------------

// The stock-in list's query with its conditions empty, and the cards of the
// pseudo-record.
std::string stockInSql(ks::Engine engine) {
    std::string sql;
    for (const ks::refdb::NamedQuery& q : ks::refdb::namedQueries(engine))
        if (q.name == "Member.Cards.Search") sql = q.sql;
    if (sql.empty()) throw std::runtime_error("no query Member.Cards.Search");
    for (const char* name : {":BeginDate", ":EndDate", ":FAH05"}) {
        for (std::size_t at = sql.find(name); at != std::string::npos; at = sql.find(name))
            sql.replace(at, std::string(name).size(), "''");
    }
    return sql;
}

std::string cardsSql(ks::Engine engine) {
    return ks::format(ks::refdb::scriptText(6459, engine), {ks::Value(0)});
}

// Prints the plan; stops when it reads the cards whole.
void printPlan(sqlite3* db, const char* title, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::printf("-- plan: %s\n", title);
    bool whole = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        std::printf("   %s\n", detail.c_str());
        whole = whole || detail == "SCAN c" || detail == "SCAN VCB1";
    }
    sqlite3_finalize(st);
    if (whole) throw std::runtime_error(std::string(title) + " reads the cards whole");
}

using ks::bench::RawPg;

// ---- the module's side ------------------------------------------------------------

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

    struct Shown {
        int stockIns = 0, cards = 0, gridRows = 0;
    };
    // Opens command 3 with the condition dialog's defaults and closes the
    // screen again; answers what it listed.
    Shown openAndClose() {
        ui_->inputAnswers.clear();
        for (int i = 0; i < 3; ++i) ui_->inputAnswers.push_back({true, ""});
        ks::KsString text;
        std::int32_t answer = -1;
        package_->Execute(3, 0, text.inout(), &answer);
        host_->core().log().flushDue();  // as the host does after each module call
        auto* screen = dynamic_cast<ksc::TfrmKSMme_VCB1*>(
            ksc::CasePackage() ? ksc::CasePackage()->FindOpenForm("TfrmKSMme_VCB1") : nullptr);
        if (answer != 1 || !screen) throw std::runtime_error("the card screen did not open");
        Shown s{screen->StockIns().recordCount(), screen->Cards().recordCount(), static_cast<int>(screen->CardGrid().viewRows().size())};
        screen->close();
        backend_.processPendingEvents();
        return s;
    }

private:
    ks::ui::HeadlessBackend backend_{ks::DateTime::fromParts({2024, 3, 15, 9, 30, 0})};
    ks::ui::ScopedBackend scope_;
    std::shared_ptr<ks::host::HeadlessUi> ui_;
    std::unique_ptr<ks::host::Host> host_;
    ks::ComPtr<ks::IKSExtention> package_;
};

void setup() {
    static const bool done = [] {
        RawDb db(database());
        std::printf("database %s: %lld cards, %lld stock-in records\n", database().c_str(),
                    db.scalar("SELECT count(*) FROM VCB1"), db.scalar("SELECT count(*) FROM FAH1 WHERE FAH01 <> 0"));
        printPlan(db.db, "stock-in list", stockInSql(ks::Engine::SQLite));
        printPlan(db.db, "cards without stock-in", cardsSql(ks::Engine::SQLite));
        if (!serverDatabase().empty()) {
            RawPg pg(serverDatabase());
            pg.printPlan("stock-in list", stockInSql(ks::Engine::PostgreSQL), {"Seq Scan on vcb1"});
            pg.printPlan("cards without stock-in", cardsSql(ks::Engine::PostgreSQL), {"Seq Scan on vcb1"});
        }
        std::fflush(stdout);
        return true;
    }();
    (void)done;
}

// The database of an engine; empty for a server that was not named.
const std::string& address(bool server) { return server ? serverDatabase() : database(); }

void CardScreen(benchmark::State& state, bool server) {
    setup();
    if (address(server).empty()) return state.SkipWithError("set KS_BENCH_PG to a database");
    ks::refdb::registerSqlExtensions();
    ScreenHost host(address(server));
    ScreenHost::Shown shown;
    for (auto _ : state) shown = host.openAndClose();
    // The list holds every record and the pseudo-record; the grid its cards.
    if (shown.stockIns != kStockIns + 1 || shown.cards != kWithout) state.SkipWithError("the screen lists other rows");
    state.counters["stockIns"] = shown.stockIns;
    state.counters["cards"] = shown.cards;
    state.counters["gridRows"] = shown.gridRows;
}

void CardScreenRaw(benchmark::State& state, bool server) {
    setup();
    if (address(server).empty()) return state.SkipWithError("set KS_BENCH_PG to a database");
    const ks::Engine engine = server ? ks::Engine::PostgreSQL : ks::Engine::SQLite;
    const std::string list = stockInSql(engine), cards = cardsSql(engine);
    std::size_t rows = 0;
    const auto run = [&](auto&& select) {
        for (auto _ : state) {
            RawRows a, b;
            select(list, a);
            select(cards, b);
            rows = a.rows + b.rows;
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
        }
    };
    if (server) {
        RawPg pg(address(true));
        run([&](const std::string& sql, RawRows& out) { pg.selectInto(sql, out); });
    } else {
        RawDb db(address(false));
        run([&](const std::string& sql, RawRows& out) { stepInto(db.db, sql, out); });
    }
    if (rows != static_cast<std::size_t>(kStockIns + kWithout)) state.SkipWithError("the bare queries give other rows");
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_CardScreen(benchmark::State& state) { CardScreen(state, false); }
void BM_CardScreenRaw(benchmark::State& state) { CardScreenRaw(state, false); }
void BM_PgCardScreen(benchmark::State& state) { CardScreen(state, true); }
void BM_PgCardScreenRaw(benchmark::State& state) { CardScreenRaw(state, true); }

BENCHMARK(BM_CardScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardScreenRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgCardScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgCardScreenRaw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return ks::bench::runWithRatios(argc, argv, setup, "ratio screen / bare SELECTs",
                                    {{"BM_CardScreen", "BM_CardScreenRaw"}, {"BM_PgCardScreen", "BM_PgCardScreenRaw"}});
}
