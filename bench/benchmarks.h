// The benchmark groups of wsread_bench; each registers its benchmarks and hands back the
// summary tables that set its figures side by side.
#pragma once

#include <vector>

#include "module.h"
#include "summary_reporter.h"

namespace wsbench {

// The module reading generated documents, each beside its floor.
SummaryTable registerModuleBenchmarks(const wshost::Module& module);

// The converter as whole processes: single documents by format and size with their peak
// memory, and batch conversion by job count.
std::vector<SummaryTable> registerConverterBenchmarks();

}  // namespace wsbench
