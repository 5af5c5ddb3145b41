// The batch progress line: files done, bytes read, rate and time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace wsread {

struct ProgressState {
    size_t filesDone = 0;
    size_t filesTotal = 0;
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
    double seconds = 0;  // since the batch began
};

// One line of at most width characters, e.g.
// "[#####.....] 12/40 files  1.2 MiB/3.0 MiB  2.4 MiB/s  ETA 0:01".
std::string progressLine(const ProgressState& state, size_t width);

// A byte count with a binary unit: "512 B", "1.5 KiB", "3.0 MiB".
std::string byteCount(double bytes);

}  // namespace wsread
