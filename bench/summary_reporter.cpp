// Collects each benchmark's figures while the console reporter prints them, then the tables.
#include "summary_reporter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace wsbench {
namespace {

// Gathers figures as runs are reported and turns them into tables once all are done. ReportRuns
// files each run's counters under its benchmark's function name, either adding to a running sum or
// letting a median replace it. Finalize divides each sum by its count and hands the resulting map
// to every table's format function. A counter that a run did not set reads as 0.
double counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? 0 : found->second.value;
}

Figures figuresOf(const benchmark::BenchmarkReporter::Run& run) {
    return Figures{counter(run, "bytes_per_second"), counter(run, "items_per_second"),
                   counter(run, kPeakRssCounter), counter(run, kTrRateCounter),
                   counter(run, kTrRatioCounter)};
}

void add(Figures& to, const Figures& from) {
    to.bytesPerSecond += from.bytesPerSecond;
    to.itemsPerSecond += from.itemsPerSecond;
    to.peakRssMiB += from.peakRssMiB;
    to.trBytesPerSecond += from.trBytesPerSecond;
    to.trRatio += from.trRatio;
}

}  // namespace

std::string printed(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, not what fitted, so the copy is capped: a
    // row of 300 characters comes back as its first 255.
    return n < 0 ? std::string() : std::string(line, std::min<size_t>(n, sizeof line - 1));
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        Sums& sums = sums_[run.run_name.function_name];
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name != "median") continue;
            // The median replaces what the single repetitions added. Speeds 100, 110 and 150 sum
            // to 360 and would average 120; after this the sum is 110 with count 1, and the flag
            // keeps later runs from adding to it.
            sums = Sums{figuresOf(run), 1, true};
        } else if (!sums.median) {
            add(sums.sum, figuresOf(run));
            ++sums.count;
        }
    }
}

void SummaryReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::map<std::string, Figures> figures;
    for (const auto& [name, sums] : sums_) {
        // Looking up a name in ReportRuns creates its entry even for an aggregate that is then
        // passed over, so a count of 0 can occur and must not reach the divisions.
        if (sums.count == 0) continue;
        Figures& f = figures[name];
        f.bytesPerSecond = sums.sum.bytesPerSecond / sums.count;
        f.itemsPerSecond = sums.sum.itemsPerSecond / sums.count;
        f.peakRssMiB = sums.sum.peakRssMiB / sums.count;
        f.trBytesPerSecond = sums.sum.trBytesPerSecond / sums.count;
        f.trRatio = sums.sum.trRatio / sums.count;
    }
    for (const SummaryTable& table : tables_) {
        const std::string text = table.format(figures);
        if (!text.empty()) std::printf("\n%s\n%s", table.title.c_str(), text.c_str());
    }
    std::fflush(stdout);
}

}  // namespace wsbench
