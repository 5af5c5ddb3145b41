// Whole-process benchmarks of the converter: every conversion is one wsread process, spawned
// and waited for, and measured from outside, with the peak resident memory of that child.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "doc_generator.h"

extern char** environ;

namespace {

using wsbench::DocKind;
using wsbench::Figures;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr const char* kFormats[] = {"text", "html", "rtf", "markdown", "trace", "docx", "odt", "pdf"};
constexpr DocKind kKinds[] = {DocKind::realistic, DocKind::plain};
constexpr size_t kSizesMb[] = {1, 16, 128};
// The batch set: realistic documents of one size, each from its own seed; as many as divide
// evenly among 1, 2, 3, 4, 5, 6, 10, 12 and 15 jobs, so that no job count waits on a last few.
constexpr size_t kBatchDocuments = 60;
constexpr size_t kBatchDocumentMb = 2;

std::string programDir() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    std::string dir(self, static_cast<size_t>(n));
    return dir.substr(0, dir.find_last_of('/'));
}

// The converter built beside this program.
const std::string& converterPath() {
    static const std::string path = programDir() + "/wsread";
    return path;
}

// A directory of this run for the generated documents and the batch output; removed when
// the program ends.
class ScratchDir {
  public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wsread-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when the directory could not be made.
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

ScratchDir& scratch() {
    static ScratchDir dir;
    return dir;
}

struct DocumentFile {
    std::string path;   // empty when it could not be written
    std::string error;  // why
    size_t bytes = 0;
};

DocumentFile writeGenerated(DocKind kind, size_t bytes, uint64_t seed, const std::string& name) {
    DocumentFile file;
    if (scratch().path().empty()) {
        file.error = "no scratch directory";
        return file;
    }
    const wsbench::Document doc = wsbench::generateDocument(kind, bytes, seed);
    const std::string path = scratch().path() + "/" + name;
    if (wsbench::writeDocumentFile(doc.bytes, path, file.error)) {
        file.path = path;
        file.bytes = doc.bytes.size();
    }
    return file;
}

// The generated document of a kind and size on disk, written once.
const DocumentFile& documentFile(DocKind kind, size_t sizeMb) {
    static std::map<std::pair<DocKind, size_t>, DocumentFile> files;
    const auto key = std::make_pair(kind, sizeMb);
    auto found = files.find(key);
    if (found == files.end()) {
        const std::string name =
            std::string(wsbench::docKindName(kind)) + "-" + std::to_string(sizeMb) + "MB.ws";
        found = files.emplace(key, writeGenerated(kind, sizeMb << 20, 1, name)).first;
    }
    return found->second;
}

struct BatchSet {
    std::vector<std::string> paths;
    std::string error;  // set when a document could not be written
    size_t bytes = 0;
};

const BatchSet& batchSet() {
    static const BatchSet set = [] {
        BatchSet made;
        for (size_t i = 0; i < kBatchDocuments && made.error.empty(); ++i) {
            const DocumentFile file = writeGenerated(DocKind::realistic, kBatchDocumentMb << 20,
                                                     i + 1, "batch-" + std::to_string(i) + ".ws");
            made.error = file.error;
            made.paths.push_back(file.path);
            made.bytes += file.bytes;
        }
        return made;
    }();
    return set;
}

struct ChildResult {
    std::string error;  // empty when the child ran and exited with 0
    double peakRssMiB = 0;
};

// The small program that starts each converter process and reports its peak memory.
const std::string& peakRssProgram() {
    static const std::string path = programDir() + "/wsread_peak_rss";
    return path;
}

std::string exitText(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The peak in KiB that wsread_peak_rss wrote; 0 when there is none.
long readPeakKiB(const std::string& path) {
    long kib = 0;
    if (FILE* in = std::fopen(path.c_str(), "r")) {
        if (std::fscanf(in, "%ld", &kib) != 1) kib = 0;
        std::fclose(in);
    }
    return kib;
}

// Runs args[0] with args through wsread_peak_rss, its standard output thrown away and its
// standard input from input (when given), and waits for it.
ChildResult runProcess(const std::vector<std::string>& args, const std::string& input = {}) {
    const std::string peakFile = scratch().path() + "/peak-rss";
    std::vector<char*> argv = {const_cast<char*>(peakRssProgram().c_str()),
                               const_cast<char*>(peakFile.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!input.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildResult result;
    if (spawned != 0) {
        result.error = peakRssProgram() + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        result.error = std::string("waitpid: ") + std::strerror(errno);
        return result;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.error = args[0] + " ended with " + exitText(status);
    }
    result.peakRssMiB = static_cast<double>(readPeakKiB(peakFile)) / 1024.0;
    if (result.error.empty() && result.peakRssMiB == 0) result.error = "no peak memory reported";
    return result;
}

// Runs the child once per iteration; false (the state skipped) when a run failed.
bool runEachIteration(benchmark::State& state, const std::vector<std::string>& args) {
    double peak = 0;
    for (auto _ : state) {
        const ChildResult child = runProcess(args);
        if (!child.error.empty()) {
            state.SkipWithError(child.error.c_str());
            return false;
        }
        peak = std::max(peak, child.peakRssMiB);
    }
    state.counters[wsbench::kPeakRssCounter] = peak;
    return true;
}

struct ConvertConfig {
    const char* format;
    DocKind kind;
    size_t sizeMb;

    std::string name() const {
        return std::string("convert/") + format + "/" + wsbench::docKindName(kind) + "/" +
               std::to_string(sizeMb) + "MB";
    }
};

void benchConvert(benchmark::State& state, ConvertConfig config) {
    const DocumentFile& file = documentFile(config.kind, config.sizeMb);
    if (file.path.empty()) {
        state.SkipWithError(("cannot write the document: " + file.error).c_str());
        return;
    }
    const std::vector<std::string> args = {converterPath(), "-q", "-t", config.format, file.path};
    if (runEachIteration(state, args)) {
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
    }
}

// The byte filter every converter format is held to: it drops the bytes with bit 7 set.
constexpr const char* kTrPath = "/usr/bin/tr";
constexpr const char* kTrSet = "\\200-\\377";

// The document the converter is paired with tr on: WSREAD_BENCH_FILE when set, else the
// realistic document of 16 MB.
const DocumentFile& pairFile() {
    static const DocumentFile file = [] {
        const char* path = std::getenv("WSREAD_BENCH_FILE");
        if (path == nullptr || *path == '\0') return documentFile(DocKind::realistic, 16);
        DocumentFile given;
        std::error_code ec;
        given.bytes = static_cast<size_t>(std::filesystem::file_size(path, ec));
        if (ec) {
            given.error = std::string(path) + ": " + ec.message();
        } else {
            given.path = path;
        }
        return given;
    }();
    return file;
}

// Seconds the child took, wall clock; negative (the state skipped) when it failed.
double timedRun(benchmark::State& state, const std::vector<std::string>& args,
                const std::string& input = {}) {
    const auto start = std::chrono::steady_clock::now();
    const ChildResult child = runProcess(args, input);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!child.error.empty()) {
        state.SkipWithError(child.error.c_str());
        return -1;
    }
    return took.count();
}

std::string pairName(const char* format) {
    return std::string("pair/") + format;
}

// wsread and tr on the same file, one after the other in every iteration, so that both meet
// the same load; the time is the converter's, the ratio that of the two speeds.
void benchPair(benchmark::State& state, const char* format) {
    const DocumentFile& file = pairFile();
    if (file.path.empty()) {
        state.SkipWithError(("no document: " + file.error).c_str());
        return;
    }
    const std::vector<std::string> convert = {converterPath(), "-q", "-t", format, file.path};
    const std::vector<std::string> filter = {kTrPath, "-d", kTrSet};
    double convertSeconds = 0;
    double filterSeconds = 0;
    for (auto _ : state) {
        const double tr = timedRun(state, filter, file.path);
        const double ws = tr < 0 ? -1 : timedRun(state, convert);
        if (ws < 0) return;
        state.SetIterationTime(ws);
        filterSeconds += tr;
        convertSeconds += ws;
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(file.bytes);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters[wsbench::kTrRateCounter] = bytes / filterSeconds;
    state.counters[wsbench::kTrRatioCounter] = filterSeconds / convertSeconds;
}

std::string batchName(unsigned jobs) {
    return "batch/text/jobs:" + std::to_string(jobs);
}

void benchBatch(benchmark::State& state, unsigned jobs) {
    const BatchSet& set = batchSet();
    if (!set.error.empty()) {
        state.SkipWithError(("cannot write the batch documents: " + set.error).c_str());
        return;
    }
    const std::string outDir = scratch().path() + "/out-" + std::to_string(jobs);
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    std::vector<std::string> args = {converterPath(),     "-q", "-t", "text", "-d", outDir, "-j",
                                     std::to_string(jobs)};
    args.insert(args.end(), set.paths.begin(), set.paths.end());
    if (runEachIteration(state, args)) {
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * set.paths.size()));
    }
}

// 1, 2, 4 and every core the machine has, each once.
std::vector<unsigned> batchJobCounts() {
    std::vector<unsigned> jobs = {1, 2, 4, std::max(1u, std::thread::hardware_concurrency())};
    std::sort(jobs.begin(), jobs.end());
    jobs.erase(std::unique(jobs.begin(), jobs.end()), jobs.end());
    return jobs;
}

const Figures* find(const std::map<std::string, Figures>& figures, const std::string& name) {
    const auto found = figures.find(name);
    return found == figures.end() ? nullptr : &found->second;
}

// A cell of a table: the value, or a dash when the benchmark did not run.
std::string cell(const Figures* f, double value, int width) {
    return f ? wsbench::printed(" %*.1f", width, value) : wsbench::printed(" %*s", width, "-");
}

// Each format's speed beside tr's on the same file.
std::string pairTable(const std::map<std::string, Figures>& figures) {
    std::string rows;
    for (const char* format : kFormats) {
        const Figures* f = find(figures, pairName(format));
        if (f == nullptr) continue;
        rows += wsbench::printed("%-10s %10.1f %10.1f %8.3f\n", format, f->bytesPerSecond / kMiB,
                                 f->trBytesPerSecond / kMiB, f->trRatio);
    }
    if (rows.empty()) return rows;
    return wsbench::printed("%-10s %10s %10s %8s\n", "format", "MiB/s", "tr MiB/s", "ratio") + rows;
}

// Throughput and peak memory by document size; the memory must not grow with the size.
std::string convertTable(const std::map<std::string, Figures>& figures) {
    std::string rows;
    for (const char* format : kFormats) {
        for (DocKind kind : kKinds) {
            std::string rates;
            std::string rss;
            bool any = false;
            for (size_t sizeMb : kSizesMb) {
                const Figures* f = find(figures, ConvertConfig{format, kind, sizeMb}.name());
                rates += cell(f, f ? f->bytesPerSecond / kMiB : 0, 9);
                rss += cell(f, f ? f->peakRssMiB : 0, 9);
                any = any || f != nullptr;
            }
            if (!any) continue;
            const std::string label = std::string(format) + "/" + wsbench::docKindName(kind);
            rows += wsbench::printed("%-18s%s   %s\n", label.c_str(), rates.c_str(), rss.c_str());
        }
    }
    if (rows.empty()) return rows;
    std::string sizes;
    for (size_t sizeMb : kSizesMb) sizes += wsbench::printed(" %7zuMB", sizeMb);
    return wsbench::printed("%-18s %-29s   %s\n", "", "MiB/s", "peak RSS MiB") +
           wsbench::printed("%-18s%s   %s\n", "format/document", sizes.c_str(), sizes.c_str()) +
           rows;
}

// Throughput by job count, and the speed-up over one job.
std::string batchTable(const std::map<std::string, Figures>& figures) {
    const Figures* one = find(figures, batchName(1));
    std::string rows;
    for (unsigned jobs : batchJobCounts()) {
        const Figures* f = find(figures, batchName(jobs));
        if (f == nullptr) continue;
        const bool haveOne = one != nullptr && one->bytesPerSecond > 0;
        const std::string speedUp =
            haveOne ? wsbench::printed(" %9.2f", f->bytesPerSecond / one->bytesPerSecond)
                    : wsbench::printed(" %9s", "-");
        rows += wsbench::printed("%6u %10.1f %10.1f%s %14.1f\n", jobs, f->bytesPerSecond / kMiB,
                                 f->itemsPerSecond, speedUp.c_str(), f->peakRssMiB);
    }
    if (rows.empty()) return rows;
    return wsbench::printed("%6s %10s %10s %9s %14s\n", "jobs", "MiB/s", "docs/s", "speed-up",
                            "peak RSS MiB") +
           rows;
}

}  // namespace

namespace wsbench {

std::vector<SummaryTable> registerConverterBenchmarks() {
    for (const char* format : kFormats) {
        for (DocKind kind : kKinds) {
            for (size_t sizeMb : kSizesMb) {
                const ConvertConfig config{format, kind, sizeMb};
                benchmark::RegisterBenchmark(config.name().c_str(), benchConvert, config)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    for (const char* format : kFormats) {
        benchmark::RegisterBenchmark(pairName(format).c_str(), benchPair, format)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    for (unsigned jobs : batchJobCounts()) {
        benchmark::RegisterBenchmark(batchName(jobs).c_str(), benchBatch, jobs)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const std::string batchTitle = "Batch conversion to text: " + std::to_string(kBatchDocuments) +
                                   " realistic documents of " + std::to_string(kBatchDocumentMb) +
                                   " MB, wsread -d DIR -j N";
    return {
        SummaryTable{"The converter as whole processes (" + converterPath() + ")", convertTable},
        SummaryTable{batchTitle, batchTable},
        SummaryTable{"Each format against tr -d '\\200-\\377' on " +
                         (std::getenv("WSREAD_BENCH_FILE") ? std::string("WSREAD_BENCH_FILE")
                                                           : std::string("realistic/16MB")) +
                         ", paired runs",
                     pairTable}};
}

}  // namespace wsbench
