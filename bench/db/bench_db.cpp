// The database layer and row documents against the raw libraries doing the same
// work:
//   LoadSQL      100 000 rows x 20 columns from a database file into a MemTable,
//                vs a sqlite3_step loop reading the same values into vectors;
//   AppendRows   10 000 rows x 20 columns into a row document plus its text,
//                vs building the same document with pugixml directly.
// The ratio of each pair is what to watch.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/hex.h"
#include "base/text_codec.h"
#include "db/connection.h"
#include "host/xml_document.h"
#include "memtable/mem_table.h"
#include "module/data/core_dm.h"
#include "module/data/row_document.h"

namespace {

// Each loader checks that it read exactly this many rows, and databasePath reuses an existing file
// only when it holds this count.
constexpr int kLoadRows = 100000;
// The document benchmarks take only the first kDocRows rows of the same table.
constexpr int kDocRows = 10000;

// 20 columns: 6 integers, 6 texts, 4 money, 2 date-times, 2 floats.
const char* const kCreate =
    "CREATE TABLE Wide (I1 INTEGER, I2 INTEGER, I3 INTEGER, I4 INTEGER, I5 INTEGER, I6 INTEGER,"
    " S1 VARCHAR(20), S2 VARCHAR(40), S3 VARCHAR(20), S4 VARCHAR(64), S5 VARCHAR(20), S6 VARCHAR(10),"
    " M1 MONEY, M2 MONEY, M3 MONEY, M4 MONEY, D1 DATETIME, D2 DATETIME, F1 FLOAT, F2 FLOAT)";

const std::string& databasePath() {
    // The lambda runs on the first call only; every later benchmark shares the same path and file.
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "ks_bench_db.sqlite").string();
        if (std::filesystem::exists(p)) {
            // A file left by an earlier run is reused when it is complete.
            try {
                // The old file is opened in read mode for the count. A missing table throws
                // ks::Error, and a wrong count falls through; both lead to removal and a rebuild.
                ks::Connection old("Data Source=" + p + ";Mode=Read");
                old.open();
                if (old.scalar("SELECT count(*) FROM Wide").asInt() == kLoadRows) return p;
            } catch (const ks::Error&) {
            }
            // A file from an interrupted run, which holds fewer rows or no table, is deleted here
            // and never reused.
            std::filesystem::remove(p);
        }
        ks::Connection c("Data Source=" + p + ";Create=True");
        c.open();
        c.execScript(kCreate);
        // All 100 000 inserts share one transaction rather than each insert being its own.
        c.execScript("BEGIN");
        for (int i = 0; i < kLoadRows; ++i) {
            c.exec("INSERT INTO Wide VALUES (?,?,?,?,?,?, ?,?,?,?,?,?, ?,?,?,?, ?,?, ?,?)",
                   {i, i * 2, i % 97, i % 13, 100000 + i, -i, "张三" + std::to_string(i % 500),
                    "北京市海淀区" + std::to_string(i), "S3-" + std::to_string(i), "一段较长的备注文字 " + std::to_string(i),
                    "VIP", "N", ks::Value(ks::Currency::fromRaw(i * 1234LL)), ks::Value(ks::Currency::fromUnits(i % 1000)),
                    ks::Value(ks::Currency::fromRaw(5000)), ks::Value(ks::Currency::fromRaw(-i * 7LL)),
                    ks::Value(ks::DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45}).addMs(i * 1000LL)),
                    ks::Value(ks::DateTime::fromDate(2020, 1, 1).addDays(i % 400)), i * 0.5, i / 3.0});
        }
        c.execScript("COMMIT");
        return p;
    }();
    return path;
}

const char* const kSelect = "SELECT * FROM Wide";

// The connection is set up once, outside the timed loop. Each iteration loads into a fresh
// MemTable, so building its storage is timed too.
void BM_LoadSQL(benchmark::State& state) {
    ksc::TCoreDM dm;
    dm.UseConnectionString("Data Source=" + databasePath(), 30);
    dm.RemoveLogHandlers();
    for (auto _ : state) {
        ks::MemTable t;
        dm.LoadSQL(t, kSelect);
        // A short or long load marks the benchmark as failed instead of reporting a time for wrong
        // work.
        if (t.recordCount() != kLoadRows) state.SkipWithError("row count");
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * kLoadRows);
}
BENCHMARK(BM_LoadSQL)->Unit(benchmark::kMillisecond);

struct RawColumns {
    // The outer vectors are sized up front, one inner vector per column group, so the loop only
    // appends.
    std::vector<std::vector<std::int64_t>> ints = std::vector<std::vector<std::int64_t>>(6);
    std::vector<std::vector<std::string>> texts = std::vector<std::vector<std::string>>(8);  // 6 texts, 2 dates
    std::vector<std::vector<double>> reals = std::vector<std::vector<double>>(6);         // 4 money, 2 floats
};

void BM_LoadRawSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        RawColumns cols;
        sqlite3_stmt* st = nullptr;
        // Each iteration prepares and finalizes its own statement, so statement setup is inside
        // the timing.
        sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Column indexes follow kCreate: 0–5 integers, 6–11 texts, 12–15 money read as
            // doubles, 16–17 date-times read as text, and 18–19 floats.
            for (int c = 0; c < 6; ++c) cols.ints[c].push_back(sqlite3_column_int64(st, c));
            for (int c = 0; c < 6; ++c)
                cols.texts[c].emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 6 + c)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(st, 6 + c)));
            for (int c = 0; c < 4; ++c) cols.reals[c].push_back(sqlite3_column_double(st, 12 + c));
            for (int c = 0; c < 2; ++c)
                cols.texts[6 + c].emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 16 + c)),
                                               static_cast<std::size_t>(sqlite3_column_bytes(st, 16 + c)));
            for (int c = 0; c < 2; ++c) cols.reals[4 + c].push_back(sqlite3_column_double(st, 18 + c));
        }
        sqlite3_finalize(st);
        // Only the first integer column is counted, since every column gets one value per row.
        if (cols.ints[0].size() != kLoadRows) state.SkipWithError("row count");
        benchmark::DoNotOptimize(cols);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kLoadRows);
}
BENCHMARK(BM_LoadRawSqlite)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------

ks::MemTable& documentRows() {
    static ks::MemTable t;
    // The rows are read once and shared by both document benchmarks. Later calls find the table
    // active and skip the load.
    if (!t.active()) {
        ks::Connection c("Data Source=" + databasePath());
        c.open();
        ks::Query q(&c, false);
        q.setSql("SELECT * FROM Wide LIMIT " + std::to_string(kDocRows));
        q.open();
        t.loadFrom(q.rows());
    }
    return t;
}

// The same text rules as the row document: dates with milliseconds after a
// colon, money as a double, floats in shortest form.
std::string rawText(const ks::Value& v, ks::FieldType type) {
    char buf[64];
    switch (type) {
        case ks::FieldType::DateTime: return v.asDateTime().toMsText();
        case ks::FieldType::Currency:
        case ks::FieldType::Float: {
            // to_chars without a precision writes the shortest text that reads back to the same
            // double: 0.5 gives "0.5", and 1/3.0 gives "0.3333333333333333".
            auto r = std::to_chars(buf, buf + sizeof buf, type == ks::FieldType::Currency ? v.asCurrency().toDouble()
                                                                                             : v.asDouble());
            return std::string(buf, r.ptr);
        }
        case ks::FieldType::Integer:
        case ks::FieldType::LargeInt: {
            auto r = std::to_chars(buf, buf + sizeof buf, v.asInt());
            return std::string(buf, r.ptr);
        }
        // Texts and any other type are written as their string form, unchanged.
        default: return v.asString();
    }
}

void BM_AppendRows(benchmark::State& state) {
    ks::MemTable& t = documentRows();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new document per iteration, so each timing includes building the whole tree and its
        // text.
        ks::ComPtr<ks::IKSXMLDocument> doc = ks::host::createXmlDocument();
        ks::KsBool done;
        doc->NewDocument(u"Root", &done);
        ksc::AppendRows(t, doc.get(), "/Root/Wide");
        std::string text = ksc::RootXml(doc.get());
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    // The byte count of the last iteration's text, shown so the two builders' output sizes can be
    // compared.
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kDocRows);
}
BENCHMARK(BM_AppendRows)->Unit(benchmark::kMillisecond);


struct StringWriter final : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void BM_AppendRowsRawPugixml(benchmark::State& state) {
    ks::MemTable& t = documentRows();
    std::size_t bytes = 0;
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node section = doc.append_child("Root").append_child("Wide");
        // The shared table's cursor is saved and restored around the scan, so this benchmark
        // leaves it where it found it.
        const ks::Bookmark mark = t.bookmark();
        int number = 0;
        for (t.first(); !t.eof(); t.next()) {
            pugi::xml_node row = section.append_child("Ie");
            // RecordID counts rows from 1 within each document.
            row.append_attribute("RecordID").set_value(++number);
            for (std::size_t i = 0; i < t.fieldCount(); ++i) {
                const ks::Field& f = t.field(i);
                // A null field gets no attribute at all, rather than an empty one.
                if (f.isNull()) continue;
                row.append_attribute(f.name().c_str()).set_value(rawText(f.value(), f.type()).c_str());
            }
        }
        t.gotoBookmark(mark);
        StringWriter w;
        // format_raw writes no indentation or line breaks. Printing the root element rather than
        // the document leaves out an XML declaration.
        doc.document_element().print(w, "", pugi::format_raw, pugi::encoding_utf8);
        bytes = w.out.size();
        benchmark::DoNotOptimize(w.out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kDocRows);
}
BENCHMARK(BM_AppendRowsRawPugixml)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs every registered benchmark with Google Benchmark's standard command-line handling.
BENCHMARK_MAIN();
