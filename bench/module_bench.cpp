// Benchmarks of the module reading generated documents, each beside its floor: the same
// bytes pulled through the same host file and buffer size with one indirect call per byte.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks.h"
#include "counting_host.h"
#include "doc_generator.h"
#include "floor.h"
#include "host_files.h"
#include "host_options.h"
#include "module.h"

namespace {

using wsbench::DocKind;

constexpr size_t kMiB = 1024 * 1024;
constexpr uint32_t kDefaultBufferKb = 2;
constexpr DocKind kKinds[] = {DocKind::realistic, DocKind::plain};
constexpr size_t kSizesMb[] = {1, 16, 128};
constexpr uint32_t kBufferKbs[] = {kDefaultBufferKb, 64};

struct Config {
    DocKind kind;
    size_t sizeMb;
    uint32_t bufferKb;

    std::string name(const char* what) const {
        return std::string(what) + "/" + wsbench::docKindName(kind) + "/" + std::to_string(sizeMb) +
               "MB/buf:" + std::to_string(bufferKb) + "KB";
    }
};

// A generated document behind a memory host file, made once per kind and size.
struct CachedDoc {
    std::unique_ptr<wshost::MemoryFile> file;
    wsbench::DocContent content;
    size_t bytes = 0;
};

const CachedDoc& cachedDoc(DocKind kind, size_t sizeMb) {
    static std::map<std::pair<DocKind, size_t>, CachedDoc> docs;
    CachedDoc& doc = docs[{kind, sizeMb}];
    if (!doc.file) {
        wsbench::Document generated = wsbench::generateDocument(kind, sizeMb * kMiB);
        doc.content = generated.content;
        doc.bytes = generated.bytes.size();
        doc.file = std::make_unique<wshost::MemoryFile>(std::move(generated.bytes));
    }
    return doc;
}

const wshost::Module* gModule = nullptr;

// The default buffer is the one the module takes when the option is absent.
void setBufferOption(uint32_t kb) {
    if (kb == kDefaultBufferKb)
        HostOptionsClear(OPT_BUFFER_KB);
    else
        HostOptionsSetU32(OPT_BUFFER_KB, kb);
}

void setCounters(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["ns/byte"] =
        benchmark::Counter(static_cast<double>(state.iterations() * bytes),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void benchModule(benchmark::State& state, Config config) {
    const CachedDoc& doc = cachedDoc(config.kind, config.sizeMb);
    setBufferOption(config.bufferKb);
    const wsbench::CountingHost host(*gModule);
    // The first read proves that the module decodes the whole document, so that the figures
    // below are those of real work.
    const std::string mismatch =
        wsbench::contentMismatch(host.read(doc.file->hostFile()), doc.content);
    if (mismatch.empty()) {
        for (auto _ : state) {
            wsbench::CallCounts counts = host.read(doc.file->hostFile());
            benchmark::DoNotOptimize(counts);
        }
        setCounters(state, doc.bytes);
    } else {
        state.SkipWithError(("output does not match the document: " + mismatch).c_str());
    }
    HostOptionsClear(OPT_BUFFER_KB);
}

// Where the floor's loop runs: in this program, or in a shared object of its own.
enum class FloorPlace { near, far };

const char* floorName(FloorPlace place) {
    return place == FloorPlace::near ? "floor-near" : "floor";
}

void benchFloor(benchmark::State& state, Config config, FloorPlace place) {
    const CachedDoc& doc = cachedDoc(config.kind, config.sizeMb);
    std::vector<uint8_t> buf(config.bufferKb * 1024u);
    const auto size = static_cast<uint32_t>(buf.size());
    for (auto _ : state) {
        wsbench::CallCounts counts;
        const auto user1 = reinterpret_cast<uint64_t>(&counts);
        SOCharOutFn out = wsbench::countingCharOut();
        benchmark::DoNotOptimize(out);  // keeps the call indirect
        HostFile* file = doc.file->hostFile();
        const uint64_t total = place == FloorPlace::near
                                   ? wsbench::pullBytes(file, buf.data(), size, out, user1)
                                   : wsbenchFarPullBytes(file, buf.data(), size, out, user1);
        if (total != doc.bytes || counts.chars != doc.bytes) {
            state.SkipWithError("the floor did not see every byte");
            return;
        }
    }
    setCounters(state, doc.bytes);
}

// A rate of the figures, 0 when the benchmark did not run.
double rateOf(const std::map<std::string, wsbench::Figures>& figures, const std::string& name) {
    const auto found = figures.find(name);
    return found == figures.end() ? 0 : found->second.bytesPerSecond;
}

// Every module figure beside its floors, with the ratio the module must keep above 0.5 of the
// floor that calls from as far as the module does.
std::string moduleTable(const std::map<std::string, wsbench::Figures>& figures) {
    std::string rows;
    for (DocKind kind : kKinds) {
        for (size_t sizeMb : kSizesMb) {
            for (uint32_t bufferKb : kBufferKbs) {
                const Config config{kind, sizeMb, bufferKb};
                const double rate = rateOf(figures, config.name("module"));
                const double far = rateOf(figures, config.name(floorName(FloorPlace::far)));
                const double near = rateOf(figures, config.name(floorName(FloorPlace::near)));
                if (rate == 0 || far == 0 || near == 0) continue;
                const std::string label = config.name("module").substr(7);
                rows += wsbench::printed("%-28s %9.1f %9.1f %6.2f %9.1f %6.2f %8.2f\n",
                                         label.c_str(), rate / kMiB, far / kMiB, rate / far,
                                         near / kMiB, rate / near, 1e9 / rate);
            }
        }
    }
    if (rows.empty()) return rows;
    return wsbench::printed("%-28s %9s %16s %16s %8s\n", "", "module", "floor", "near-call floor",
                            "module") +
           wsbench::printed("%-28s %9s %9s %6s %9s %6s %8s\n", "document/buffer", "MiB/s", "MiB/s",
                            "ratio", "MiB/s", "ratio", "ns/byte") +
           rows;
}

}  // namespace

namespace wsbench {

SummaryTable registerModuleBenchmarks(const wshost::Module& module) {
    gModule = &module;
    for (DocKind kind : kKinds) {
        for (size_t sizeMb : kSizesMb) {
            for (uint32_t bufferKb : kBufferKbs) {
                const Config config{kind, sizeMb, bufferKb};
                for (FloorPlace place : {FloorPlace::near, FloorPlace::far}) {
                    benchmark::RegisterBenchmark(config.name(floorName(place)).c_str(), benchFloor,
                                                 config, place)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
                benchmark::RegisterBenchmark(config.name("module").c_str(), benchModule, config)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    return SummaryTable{
        "The module against its floor: the same host file and buffer, one indirect call per "
        "byte,\nfrom a shared object as the module calls (floor) and from the host program "
        "itself (near-call floor)",
        moduleTable};
}

}  // namespace wsbench
