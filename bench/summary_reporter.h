// The console output of Google Benchmark, followed by summary tables that set related figures
// side by side: the module beside its floor, the converter across document sizes with its
// peak memory, and batch conversion across job counts.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace wsbench {

// The figures of one benchmark: the median of its repetitions when it was repeated, else the
// mean of its runs.
struct Figures {
    double bytesPerSecond = 0;
    double itemsPerSecond = 0;
    double peakRssMiB = 0;        // the child process's peak resident memory, when measured
    double trBytesPerSecond = 0;  // the byte filter run beside it, when paired
    double trRatio = 0;           // its speed as a fraction of the byte filter's, when paired
};

// A table printed after the runs: a title, and a function that formats the table from the
// figures found by benchmark name. Absent benchmarks give no row; a table without rows is
// empty and is not printed.
struct SummaryTable {
    std::string title;
    std::string (*format)(const std::map<std::string, Figures>& figures);
};

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that a saved run reads cleanly.
    SummaryReporter(std::vector<SummaryTable> tables, bool colour)
        : ConsoleReporter(colour ? OO_Defaults : OO_Tabular), tables_(std::move(tables)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    struct Sums {
        Figures sum;
        int count = 0;
        bool median = false;  // sum holds the median aggregate
    };

    std::vector<SummaryTable> tables_;
    std::map<std::string, Sums> sums_;
};

// printf into a string, for the rows of the tables.
[[gnu::format(printf, 1, 2)]] std::string printed(const char* format, ...);

// The counter names the benchmarks set and the summary reads.
inline constexpr const char* kPeakRssCounter = "peak_RSS_MiB";
inline constexpr const char* kTrRateCounter = "tr_bytes_per_second";
inline constexpr const char* kTrRatioCounter = "ratio_to_tr";

}  // namespace wsbench
