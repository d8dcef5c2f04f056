#pragma once
// A console reporter that keeps each benchmark's time per iteration and, at
// the end, prints the ratio of each pair (ours / the bare library's).
#include <benchmark/benchmark.h>

#include <cstdio>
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
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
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
            std::printf("  %-22s %6.2f\n", ours.c_str(), a->second / b->second);
        }
    }

private:
    std::string title_;
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> times_;
};

}  // namespace ks::bench
