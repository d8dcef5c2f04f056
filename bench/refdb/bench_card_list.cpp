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
// names the file; default in the temporary folder). The setup prints the query
// plans; the ratio comes at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/format.h"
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
#include "refdb/sql_files.h"
#include "support/ratio_reporter.h"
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

struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const std::string& path, bool write = false) {
        if (sqlite3_open_v2(path.c_str(), &db, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~RawDb() { sqlite3_close(db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    void exec(const char* sql) const {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string text = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(text);
        }
    }
    long long scalar(const std::string& sql) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
        const long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }
};

bool complete(const std::string& path) {
    if (!std::filesystem::exists(path)) return false;
    try {
        RawDb db(path);
        return db.scalar("SELECT count(*) FROM VCB1") == kCards;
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
    static const std::string path = [] {
        const std::string p = databasePath();
        if (complete(p)) return p;
        const std::string tmp = p + ".building";
        std::filesystem::remove(tmp);
        std::fprintf(stderr, "building %s with %lld cards (once) ...\n", p.c_str(), kCards);
        const auto t0 = std::chrono::steady_clock::now();
        ks::refdb::setLedgerSecret(kSecret);
        ks::refdb::createDatabase(tmp);
        fill(tmp);
        std::filesystem::rename(tmp, p);
        std::fprintf(stderr, "built in %.0f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!complete(p)) throw std::runtime_error("the database lacks cards");
        return p;
    }();
    return path;
}

// ---- the bare side ------------------------------------------------------------

// The stock-in list's query with its conditions empty, and the cards of the
// pseudo-record.
std::string stockInSql() {
    std::string sql;
    for (const ks::refdb::NamedQuery& q : ks::refdb::namedQueries())
        if (q.name == "Member.Cards.Search") sql = q.sql;
    if (sql.empty()) throw std::runtime_error("no query Member.Cards.Search");
    for (const char* name : {":BeginDate", ":EndDate", ":FAH05"}) {
        for (std::size_t at = sql.find(name); at != std::string::npos; at = sql.find(name))
            sql.replace(at, std::string(name).size(), "''");
    }
    return sql;
}

std::string cardsSql() { return ks::format(ks::refdb::scriptText(6459), {ks::Value(0)}); }

struct RawRows {
    std::size_t rows = 0;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::size_t nulls = 0;
};

void stepInto(sqlite3* db, const std::string& sql, RawRows& out) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++out.rows;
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
    sqlite3_finalize(st);
}

void printPlan(sqlite3* db, const char* title, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::printf("-- plan: %s\n", title);
    while (sqlite3_step(st) == SQLITE_ROW) std::printf("   %s\n", sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
}

// ---- the module's side ------------------------------------------------------------

class ScreenHost {
public:
    ScreenHost() : scope_(backend_) {
        ksc::RegisterScreenClasses();
        ks::host::HostOptions o;
        o.databasePath = database();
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
        printPlan(db.db, "stock-in list", stockInSql());
        printPlan(db.db, "cards without stock-in", cardsSql());
        std::fflush(stdout);
        return true;
    }();
    (void)done;
}

void BM_CardScreen(benchmark::State& state) {
    setup();
    ks::refdb::registerSqlExtensions();
    ScreenHost host;
    ScreenHost::Shown shown;
    for (auto _ : state) shown = host.openAndClose();
    // The list holds every record and the pseudo-record; the grid its cards.
    if (shown.stockIns != kStockIns + 1 || shown.cards != kWithout) state.SkipWithError("the screen lists other rows");
    state.counters["stockIns"] = shown.stockIns;
    state.counters["cards"] = shown.cards;
    state.counters["gridRows"] = shown.gridRows;
}

void BM_CardScreenRaw(benchmark::State& state) {
    setup();
    RawDb db(database());
    const std::string list = stockInSql(), cards = cardsSql();
    std::size_t rows = 0;
    for (auto _ : state) {
        RawRows a, b;
        stepInto(db.db, list, a);
        stepInto(db.db, cards, b);
        rows = a.rows + b.rows;
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    if (rows != static_cast<std::size_t>(kStockIns + kWithout)) state.SkipWithError("the bare queries give other rows");
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_CardScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardScreenRaw)->Unit(benchmark::kMillisecond);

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
    ks::bench::RatioReporter reporter("ratio screen / bare SELECTs", {{"BM_CardScreen", "BM_CardScreenRaw"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
