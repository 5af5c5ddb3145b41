// wsread_bench: the module against its floor, and the converter as whole processes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "benchmarks.h"
#include "module.h"

// Loads the module, registers both benchmark groups and runs them through a reporter that receives
// their summary tables. The module has to stay loaded until the run ends, because the registered
// benchmarks keep a pointer to it.
int main(int argc, char** argv) {
    std::string error;
    const auto module = wshost::Module::load(wshost::defaultModulePath(), error);
    if (!module) {
        std::fprintf(stderr, "wsread_bench: %s\n", error.c_str());
        return 1;
    }
    std::vector<wsbench::SummaryTable> tables = {wsbench::registerModuleBenchmarks(*module)};
    for (wsbench::SummaryTable& table : wsbench::registerConverterBenchmarks()) {
        tables.push_back(std::move(table));
    }
    wsbench::SummaryReporter reporter(std::move(tables), ::isatty(STDOUT_FILENO) != 0);
    benchmark::Initialize(&argc, argv);
    // Exit status 2 marks a bad argument, 1 a module that did not load.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
