#pragma once
// The console table of Google Benchmark, followed by a summary that sets our
// figures beside the peers' measured in the same run. Benchmarks are named
// "<measure>/<implementation>"; "<measure>/ours" is compared with every other
// implementation of the same measure.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace umorvek::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& Runs) override;
    void Finalize() override;

private:
    // Per call, over the repetitions of one benchmark.
    struct TFigures {
        // The order of registration, which the summary follows.
        int64_t Family = 0;
        std::vector<double> Seconds;
        std::vector<double> BytesPerSecond;
        double MedianSeconds = 0;
        double MedianBytesPerSecond = 0;
    };
    std::map<std::string, TFigures> Figures_;
};

} // namespace umorvek::bench
