/*
 * Prints the library's console table as results arrive and then a second table of ratios between
 * our figures and each peer's. ReportRuns files the seconds and throughput of every successful run
 * in Figures_ under the benchmark's name; Finalize, called after the last run, reduces them to
 * medians and pairs the names by their common prefix. The clock is chosen when a run is filed, so
 * ByWallClock has to be called before the runs start. A benchmark whose runs all failed has no
 * entry and is left out of the ratios.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace umorvek::bench {

namespace {

// Of a list that is never empty.
double Median(std::vector<double> Values)
{
    // Sorts its own copy, so the caller's list keeps its order. {3, 1, 2} gives 2; {4, 1, 2, 3}
    // has Middle = 2 and gives (2 + 3) / 2 = 2.5.
    std::sort(Values.begin(), Values.end());
    const std::size_t Middle = Values.size() / 2;
    return Values.size() % 2 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

std::string TimeText(double Seconds)
{
    char Text[32];
    if (Seconds >= 1e-3)
        std::snprintf(Text, sizeof Text, "%.2f ms", Seconds * 1e3);
    else if (Seconds >= 1e-6)
        std::snprintf(Text, sizeof Text, "%.2f us", Seconds * 1e6);
    else
        std::snprintf(Text, sizeof Text, "%.1f ns", Seconds * 1e9);
    return Text;
}

std::string RateText(double BytesPerSecond)
{
    // Key setup reports no throughput and arrives here as 0. The blank before the number belongs
    // to the text, so an empty result leaves no gap after the time.
    if (BytesPerSecond <= 0)
        return "";
    char Text[32];
    std::snprintf(Text, sizeof Text, " %.0f MB/s", BytesPerSecond / 1e6);
    return Text;
}

} // namespace

void TRatioReporter::ReportRuns(const std::vector<Run>& Runs)
{
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& Each : Runs) {
        if (Each.error_occurred)
            continue;
        TFigures& Figures = Figures_[Each.run_name.function_name];
        Figures.Family = Each.family_index;
        const std::string& Name = Each.run_name.function_name;
        const bool Wall = std::any_of(WallClock_.begin(), WallClock_.end(),
                                      [&](const std::string& Measure) { return Name.rfind(Measure, 0) == 0; });
        // The adjusted times are per iteration in the run's own unit, and the multiplier is that
        // unit's count per second: 5 us / 1e6 = 0.000005 s.
        const double Seconds = (Wall ? Each.GetAdjustedRealTime() : Each.GetAdjustedCPUTime()) /
                               benchmark::GetTimeUnitMultiplier(Each.time_unit);
        const auto Rate = Each.counters.find("bytes_per_second");
        const double BytesPerSecond = Rate == Each.counters.end() ? 0 : Rate->second.value;
        if (Each.run_type == Run::RT_Iteration) {
            Figures.Seconds.push_back(Seconds);
            Figures.BytesPerSecond.push_back(BytesPerSecond);
        } else if (Each.aggregate_name == "median") {
            // All there is when only the aggregates are reported.
            Figures.MedianSeconds = Seconds;
            Figures.MedianBytesPerSecond = BytesPerSecond;
        }
    }
}

void TRatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::vector<std::string> Names;
    for (auto& [Name, Figures] : Figures_) {
        Names.push_back(Name);
        // Single repetitions take precedence over a reported median aggregate, which stays in use
        // only when there are none.
        if (!Figures.Seconds.empty()) {
            Figures.MedianSeconds = Median(Figures.Seconds);
            Figures.MedianBytesPerSecond = Median(Figures.BytesPerSecond);
        }
    }
    // Random interleaving reports in any order; the summary keeps the registered one.
    std::sort(Names.begin(), Names.end(),
              [this](const std::string& A, const std::string& B) { return Figures_[A].Family < Figures_[B].Family; });

    std::ostream& Out = GetOutputStream();
    Out << "\nOurs beside the peers, median CPU time per call over the repetitions (time on\n"
           "the wall clock for the measures that run on several threads).\n"
           "ratio = ours / peer: below 1 ours is faster, above 1 the peer is.\n";
    char Line[160];
    std::snprintf(Line, sizeof Line, "%-26s %-10s %21s %21s %7s\n", "measure", "peer", "ours", "peer", "ratio");
    Out << Line;
    static const std::string OursSuffix = "/ours";
    for (const std::string& Ours : Names) {
        if (Ours.size() <= OursSuffix.size() || Ours.compare(Ours.size() - OursSuffix.size(), OursSuffix.size(), OursSuffix) != 0)
            continue;
        const TFigures& Mine = Figures_[Ours];
        const std::string Measure = Ours.substr(0, Ours.size() - OursSuffix.size());
        for (const std::string& Peer : Names) {
            // Leaves out ours, other measures and names with a further part. For "Sha1/8192",
            // "Sha1/8192/nettle" passes, while a measure "Sha1" would not claim it, because of the
            // second slash.
            if (Peer == Ours || Peer.rfind(Measure + "/", 0) != 0 || Peer.find('/', Measure.size() + 1) != std::string::npos)
                continue;
            const TFigures& Theirs = Figures_[Peer];
            if (Mine.MedianSeconds <= 0 || Theirs.MedianSeconds <= 0)
                continue;
            const std::string MineText = TimeText(Mine.MedianSeconds) + RateText(Mine.MedianBytesPerSecond);
            const std::string TheirsText = TimeText(Theirs.MedianSeconds) + RateText(Theirs.MedianBytesPerSecond);
            // The pointer arithmetic skips the measure and its slash, leaving "nettle". Ours at 2
            // us against 4 us prints 0.50.
            std::snprintf(Line, sizeof Line, "%-26s %-10s %21s %21s %7.2f\n", Measure.c_str(),
                          Peer.c_str() + Measure.size() + 1, MineText.c_str(), TheirsText.c_str(),
                          Mine.MedianSeconds / Theirs.MedianSeconds);
            Out << Line;
        }
    }
    Out.flush();
}

} // namespace umorvek::bench
