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
    // A measure whose work runs on several threads is compared by the time
    // on the wall clock (registered with UseRealTime): the CPU time of the
    // calling thread misses the others'.
    void ByWallClock(const std::string& Measure) { WallClock_.push_back(Measure + "/"); }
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
    std::vector<std::string> WallClock_;
};

} // namespace umorvek::bench
