#pragma once
// A console reporter that keeps each benchmark's time per iteration and, at
// the end, prints the ratio of each pair (ours / the bare library's): of the
// wall times and, beside it, of the CPU times (which a loaded machine disturbs
// less).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ks::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string title, std::vector<std::pair<std::string, std::string>> pairs)
        : title_(std::move(title)), pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median of each benchmark's runs stands for it
        // (and is all there is when only aggregates are reported).
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
                cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
            }
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times_[r.run_name.str()] = r.GetAdjustedRealTime();
                cpu_[r.run_name.str()] = r.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time per iteration of a benchmark that ran; 0 when it did not.
    double time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }
    void printRatios() const {
        std::printf("\n%s:\n", title_.c_str());
        for (const auto& [ours, raw] : pairs_) {
            auto a = times_.find(ours), b = times_.find(raw);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            const double cpuRaw = cpu_.at(raw);
            std::printf("  %-22s / %-28s wall %6.2f  CPU %6.2f\n", ours.c_str(), raw.c_str(), a->second / b->second,
                        cpuRaw > 0 ? cpu_.at(ours) / cpuRaw : 0.0);
        }
    }

private:
    std::string title_;
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> times_, cpu_;
};

// A benchmark program's main: the benchmarks the command line picks run after
// `setup` (whose failure ends the program with its reason), then the ratio of
// each pair is printed.
inline int runWithRatios(int argc, char** argv, const std::function<void()>& setup, std::string title,
                         std::vector<std::pair<std::string, std::string>> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        setup();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }
    RatioReporter reporter(std::move(title), std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace ks::bench
