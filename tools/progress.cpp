// Formatting of the progress line; the batch decides when and where to show it.
#include "progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace wsread {

namespace {

constexpr size_t kBarCells = 20;

std::string duration(double seconds) {
    // Rounding comes before the split into fields, so 59.6 seconds gives 1:00, not 0:60; a
    // negative time counts as zero.
    const auto total = static_cast<unsigned long>(std::llround(std::max(seconds, 0.0)));
    char buf[32];
    if (total >= 3600)
        std::snprintf(buf, sizeof buf, "%lu:%02lu:%02lu", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(buf, sizeof buf, "%lu:%02lu", total / 60, total % 60);
    return buf;
}

std::string bar(double fraction) {
    // The fraction is cut down, not rounded: 0.99 fills 19 cells, and the last one waits for 1.0.
    // The clamp keeps the count of empty cells below from wrapping.
    const auto full = static_cast<size_t>(std::clamp(fraction, 0.0, 1.0) * kBarCells);
    return "[" + std::string(full, '#') + std::string(kBarCells - full, '.') + "]";
}

}  // namespace

std::string byteCount(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    size_t unit = 0;
    // Stops at the last unit, so larger counts stay in TiB with a growing number.
    while (bytes >= 1024 && unit + 1 < std::size(units)) {
        bytes /= 1024;
        ++unit;
    }
    char buf[32];
    if (unit == 0)
        std::snprintf(buf, sizeof buf, "%.0f B", bytes);
    else
        std::snprintf(buf, sizeof buf, "%.1f %s", bytes, units[unit]);
    return buf;
}

std::string progressLine(const ProgressState& s, size_t width) {
    // Progress goes by bytes, by files when the byte total is zero, and an empty batch shows as
    // complete.
    const double fraction =
        s.bytesTotal > 0   ? static_cast<double>(s.bytesDone) / static_cast<double>(s.bytesTotal)
        : s.filesTotal > 0 ? static_cast<double>(s.filesDone) / static_cast<double>(s.filesTotal)
                           : 1.0;
    std::string line = bar(fraction) + " " + std::to_string(s.filesDone) + "/" +
                       std::to_string(s.filesTotal) + " files  " +
                       byteCount(static_cast<double>(s.bytesDone)) + "/" +
                       byteCount(static_cast<double>(s.bytesTotal));
    // Both must be above zero, or the rate or the time left would divide by zero.
    if (s.seconds > 0 && s.bytesDone > 0) {
        const double rate = static_cast<double>(s.bytesDone) / s.seconds;
        line += "  " + byteCount(rate) + "/s";
        // The min keeps the unsigned difference from wrapping when more bytes are done than the
        // total. With 1 of 3 MiB done in 2 seconds, 4 seconds are left.
        const double left =
            static_cast<double>(s.bytesTotal - std::min(s.bytesDone, s.bytesTotal)) / rate;
        line += "  ETA " + duration(left);
    }
    // The cut takes the end first, so a narrow width loses the ETA before the bar.
    if (line.size() > width) line.resize(width);
    return line;
}

}  // namespace wsread
