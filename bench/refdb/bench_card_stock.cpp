// The card stock's bulk procedures on a reference database file, each in one
// call, against the raw engine doing the same rows in one transaction:
//   StockIn        Customer_FAH1_Create (script 6452) taking 10 000 numbered
//                  cards into stock: the checks (document, range, clashes with
//                  the stock), the record and the cards; vs the bare prepared
//                  INSERT of the same record and rows (digests included)
//   Delete         Customer_Cards_Delete of 10 000 unissued cards from their
//                  document; vs the bare prepared DELETE of the same keys
// Between iterations the rows are taken away (or put back) untimed, so every
// iteration starts from the same stock. At the end, the ratio of each pair.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/parameters.h"
#include "refdb/card_digest.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "support/ratio_reporter.h"

namespace {

constexpr int kCards = 10000;

std::string dbPath() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "kestrel-bench-card-stock";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string file = (dir / "kestrel.db").string();
        ks::refdb::setLedgerSecret("bench-card-stock");
        ks::refdb::createDatabase(file);
        return file;
    }();
    return path;
}

ks::Connection& conn() {
    static ks::Connection* c = [] {
        auto* x = new ks::Connection(ks::refdb::connectionStringFor(dbPath()));
        x->open();
        return x;
    }();
    return *c;
}

sqlite3* raw() {
    static sqlite3* db = [] {
        sqlite3* x = nullptr;
        if (sqlite3_open_v2(dbPath().c_str(), &x, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
        sqlite3_exec(x, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
        return x;
    }();
    return db;
}

void rawExec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(raw(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string text = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(text);
    }
}

// Takes every card and stock-in record away (untimed between iterations).
void clearStock() { rawExec("BEGIN; DELETE FROM VCB1; DELETE FROM FAH1 WHERE FAH01 <> 0; COMMIT;"); }

std::string stockInDocument() {
    return "<Root><OperInfo EmpId=\"1\" EmpName=\"管理员\"/><FAH1><Ie AAK01=\"5\" VBU07=\"1\" FAH07=\"B\" FAH22=\"10\""
           " FAH08=\"1\" FAH09=\"" + std::to_string(kCards) + "\" FAH12=\"" + std::to_string(kCards) +
           "\" VCB17=\"9999-12-31 00:00:00\" VCB05=\"enc\" ID_Format=\"1\" BCE01A=\"1\" BCE03A=\"管理员\"/></FAH1></Root>";
}

std::string number(int n) {
    std::string digits = std::to_string(n);
    return "B" + std::string(9 - digits.size(), '0') + digits;
}

void rawStockIn() {
    rawExec("BEGIN");
    sqlite3_stmt* head = nullptr;
    sqlite3_prepare_v2(raw(),
                       "INSERT INTO FAH1 (FAH02, FAH05, AAK01, FAH07, FAH08, FAH09, FAH12, FAH14, FAH15, FAH22, BCE01A,"
                       " BCE03A) VALUES ('RK', 1, 5, 'B', '1', ?1, ?2, ?2, '2024-03-15 10:00:00', 10, 1, '管理员')",
                       -1, &head, nullptr);
    sqlite3_bind_text(head, 1, std::to_string(kCards).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(head, 2, kCards);
    sqlite3_step(head);
    sqlite3_finalize(head);
    const sqlite3_int64 stockIn = sqlite3_last_insert_rowid(raw());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw(),
                       "INSERT INTO VCB1 (VBU01, FAH01, VCB02, VCB03, VCB04, VCB05, VCB12, VCB15, VCB17, BCE01, BCE03,"
                       " BCE01A, BCE03A, CardSeq) VALUES (NULL, ?1, ?2, ?3, ?2, 'enc', 0, '2024-03-15 10:00:00',"
                       " '9999-12-31', NULL, NULL, 1, '管理员', ?4)",
                       -1, &st, nullptr);
    for (int n = 1; n <= kCards; ++n) {
        const std::string id = number(n);
        const std::string digest = ks::refdb::md5Hex(id);
        sqlite3_bind_int64(st, 1, stockIn);
        sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, digest.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, n);
        if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(raw()));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    rawExec("COMMIT");
}

void BM_StockIn(benchmark::State& state) {
    clearStock();
    const std::string xml = stockInDocument();
    for (auto _ : state) {
        ks::Parameters p;
        p.add("VER").setValue(ks::Value("2.8"));
        p.add("XML").setValue(ks::Value(xml));
        p.add("State").setValue(ks::Value(0));
        conn().execute("Exec Customer_FAH1_Create :VER , :XML , :State", &p, false);
        state.PauseTiming();
        clearStock();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void BM_StockInRaw(benchmark::State& state) {
    clearStock();
    for (auto _ : state) {
        rawStockIn();
        state.PauseTiming();
        clearStock();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

// The cards of one stock-in and the delete document of all of them.
std::vector<sqlite3_int64> stockedKeys() {
    std::vector<sqlite3_int64> keys;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw(), "SELECT VCB01 FROM VCB1 ORDER BY VCB01", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return keys;
}

std::string deleteDocument(const std::vector<sqlite3_int64>& keys) {
    std::string xml = "<Root><OperInfo EmpId=\"1\" EmpName=\"管理员\"/><VCB1>";
    int n = 0;
    for (sqlite3_int64 k : keys)
        xml += "<Ie RecordID=\"" + std::to_string(++n) + "\" VCB01=\"" + std::to_string(k) + "\" VCB12=\"0\"/>";
    return xml + "</VCB1></Root>";
}

void BM_Delete(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearStock();
        rawStockIn();
        const std::string xml = deleteDocument(stockedKeys());
        state.ResumeTiming();
        ks::Parameters p;
        p.add("Xml").setValue(ks::Value(xml));
        conn().execute("Exec Customer_Cards_Delete :Xml ", &p, false);
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void BM_DeleteRaw(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearStock();
        rawStockIn();
        const std::vector<sqlite3_int64> keys = stockedKeys();
        state.ResumeTiming();
        rawExec("BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw(), "DELETE FROM VCB1 WHERE VCB01 = ?1", -1, &st, nullptr);
        for (sqlite3_int64 k : keys) {
            sqlite3_bind_int64(st, 1, k);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        rawExec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

BENCHMARK(BM_StockIn)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StockInRaw)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_DeleteRaw)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        conn();
        raw();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }
    ks::bench::RatioReporter reporter("ratio procedure / bare statements",
                                      {{"BM_StockIn/iterations:8", "BM_StockInRaw/iterations:8"},
                                       {"BM_Delete/iterations:8", "BM_DeleteRaw/iterations:8"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
