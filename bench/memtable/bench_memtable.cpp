// Appending 100 000 rows of 20 mixed columns and scanning them: MemTable (the
// append/set/post path screens use, and the bulk row path loads use) against
// a plain std::vector of rows of Values doing the same work. Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "memtable/mem_table.h"

namespace {

// Every benchmark below builds this many rows per iteration.
constexpr int kRows = 100000;
constexpr int kCols = 20;

// Types repeat every six columns. Over 20 columns that gives four integer and four text columns,
// and three each of money, date-time, float and boolean.
ks::FieldType columnType(int c) {
    switch (c % 6) {
        case 0: return ks::FieldType::Integer;
        case 1: return ks::FieldType::String;
        case 2: return ks::FieldType::Currency;
        case 3: return ks::FieldType::DateTime;
        case 4: return ks::FieldType::Float;
        default: return ks::FieldType::Boolean;
    }
}

// The value of column c in row r, already in the column's representation.
ks::Value cell(int r, int c) {
    // The same c % 6 choice as columnType, so a value never needs converting when set. For
    // example, cell(2, 7) has 7 % 6 = 1 and gives "会员69" (2*31+7).
    switch (c % 6) {
        case 0: return ks::Value(r + c);
        case 1: return ks::Value("会员" + std::to_string(r * 31 + c));
        case 2: return ks::Value(ks::Currency::fromRaw(static_cast<std::int64_t>(r) * 125 + c));
        case 3: return ks::Value(ks::DateTime::fromMs(static_cast<std::int64_t>(r) * 60000 + c));
        case 4: return ks::Value(r * 0.5 + c);
        default: return ks::Value((r + c) % 2 == 0);
    }
}

// Reads each cell's kind and null flag so every cell is visited, and the sum gives DoNotOptimize a
// result that depends on all of them.
long long touch(const ks::Value& v) { return static_cast<long long>(v.kind()) + (v.isNull() ? 1 : 0); }

void BM_Vector(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::vector<ks::Value>> rows;
        for (int r = 0; r < kRows; ++r) {
            std::vector<ks::Value> row;
            row.reserve(kCols);
            for (int c = 0; c < kCols; ++c) row.push_back(cell(r, c));
            rows.push_back(std::move(row));
        }
        long long sum = 0;
        for (const auto& row : rows)
            for (int c = 0; c < kCols; ++c) sum += touch(row[static_cast<std::size_t>(c)]);
        benchmark::DoNotOptimize(sum);
    }
}

ks::MemTable& prepared(ks::MemTable& t) {
    // Text columns (c % 6 == 1) get size 40. The longest text is "会员" (6 bytes in UTF-8) plus
    // 3099988, i.e. 13 bytes. Other types pass 0.
    for (int c = 0; c < kCols; ++c) t.addField("F" + std::to_string(c), columnType(c), c % 6 == 1 ? 40 : 0);
    t.open();
    return t;
}

long long scan(ks::MemTable& t) {
    long long sum = 0;
    // The scan walks rows through the table's cursor, the same path screens use, and touches every
    // field.
    for (t.first(); !t.eof(); t.next())
        for (int c = 0; c < kCols; ++c) sum += touch(t.field(static_cast<std::size_t>(c)).value());
    return sum;
}

void BM_MemTablePost(benchmark::State& state) {
    for (auto _ : state) {
        ks::MemTable t;
        prepared(t);
        for (int r = 0; r < kRows; ++r) {
            t.append();
            for (int c = 0; c < kCols; ++c) t.field(static_cast<std::size_t>(c)).setValue(cell(r, c));
            // Each row goes through append, twenty setValue calls and post.
            t.post();
        }
        benchmark::DoNotOptimize(scan(t));
    }
}

void BM_MemTableAppendRow(benchmark::State& state) {
    for (auto _ : state) {
        ks::MemTable t;
        prepared(t);
        for (int r = 0; r < kRows; ++r) {
            std::vector<ks::Value> row;
            row.reserve(kCols);
            for (int c = 0; c < kCols; ++c) row.push_back(cell(r, c));
            // The whole row is handed over in one call, with no per-field setValue.
            t.appendRow(std::move(row));
        }
        benchmark::DoNotOptimize(scan(t));
    }
}

BENCHMARK(BM_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemTablePost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemTableAppendRow)->Unit(benchmark::kMillisecond);

// Console output plus the ratio of each MemTable run to the plain vector.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of repetitions when there are some, else the single run.
        for (const auto& run : runs) {
            const std::string& name = run.run_name.function_name;
            // A median, when repetitions produce one, takes precedence. After it is seen, later
            // single runs of that name no longer overwrite the stored time.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                medians_[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !medians_[name]) {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
        // The console output is printed unchanged; the times are only collected on the side.
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto base = times_.find("BM_Vector");
        // Without a BM_Vector time, or with a zero one, no ratios are printed, so nothing is
        // divided by zero.
        if (base == times_.end() || base->second <= 0) return;
        for (const auto& [name, time] : times_)
            if (name != base->first) std::printf("ratio %s / BM_Vector = %.2f\n", name.c_str(), time / base->second);
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The custom reporter replaces the default console one, so the ratios appear after the normal
    // table once the runs finish.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
