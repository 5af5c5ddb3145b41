// The shared pieces of the fuzz targets.
#include "fuzz_common.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host_options.h"

namespace wsfuzz {

// Decodes fuzz input into choices, runs documents from memory through one shared module, and
// checks the traces that come back. The require functions compare or validate traces and end in
// finding, which prints the trace and aborts so that the fuzzer records a crash. Two of them run
// the document again with one option changed and expect the same result. Input that has run out
// yields zero bytes, so short inputs still decode.
uint8_t InputBytes::take() {
    return at_ < size_ ? data_[at_++] : 0;
}

uint16_t InputBytes::take16() {
    // The low byte is taken in its own statement because the operands of | have no fixed
    // evaluation order. Bytes 34 12 (hex) give 0x1234.
    const uint16_t low = take();
    return static_cast<uint16_t>(low | (take() << 8));
}

uint64_t InputBytes::take64() {
    uint64_t value = 0;
    // Widened before the shift, since k reaches 7 and a shift by 56 does not fit an int.
    for (int k = 0; k < 8; ++k) value |= static_cast<uint64_t>(take()) << (8 * k);
    return value;
}

// Copies what is left without advancing, so a second call returns the same bytes.
std::vector<uint8_t> InputBytes::rest() const {
    return {data_ + at_, data_ + size_};
}

std::vector<uint8_t> withHeader(const uint8_t* header, size_t n,
                                const std::vector<uint8_t>& document) {
    std::vector<uint8_t> seed(header, header + n);
    seed.insert(seed.end(), document.begin(), document.end());
    return seed;
}

const wshost::Module& fuzzModule() {
    // Loaded on the first call and kept for the whole process; release gives up ownership, so the
    // module is never destroyed at exit.
    static const wshost::Module* loaded = [] {
        const char* env = std::getenv("WSREAD_MODULE");
        const std::string path = env != nullptr ? env : WSREAD_MODULE_PATH;
        std::string error;
        std::unique_ptr<wshost::Module> m = wshost::Module::load(path, error);
        if (!m) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
            std::abort();
        }
        return m.release();
    }();
    return *loaded;
}

void setBufferOption(uint8_t choice) {
    static constexpr uint32_t kKiB[] = {0, 1, 2, 3, 8, 64};
    // Values 0 to 5 pick a size and 6 or 7 clear the option, so the default is exercised too:
    // choice 13 sets 64, choice 14 clears.
    const unsigned k = choice % 8;
    if (k >= std::size(kKiB)) {
        HostOptionsClear(OPT_BUFFER_KB);
    } else {
        HostOptionsSetU32(OPT_BUFFER_KB, kKiB[k]);
    }
}

uint32_t fileTypeChoice(uint8_t choice) {
    static constexpr uint32_t kTypes[] = {FT_WS4, FT_WS5, FT_WS6, FT_WS7};
    return kTypes[choice % 4];
}

HarnessResult runFromMemory(const std::vector<uint8_t>& document, const HarnessOptions& options,
                            const wshost::FileFaults& faults) {
    // The file lives on this stack frame, so it outlasts the run that reads from it.
    wshost::MemoryFile file(document, faults);
    return runDocument(fuzzModule(), file.hostFile(), options);
}

CheckRules rulesFor(const HarnessOptions& options) {
    CheckRules rules;
    rules.stopsAllowed = options.stopPattern != 0;
    rules.allRoutines = options.routines == kAllRoutines;
    return rules;
}

void finding(const std::string& what, const std::string& trace) {
    std::fprintf(stderr, "finding: %s\n--- trace\n%s--- end of trace\n", what.c_str(),
                 trace.c_str());
    // Does not return, which lets callers go on without handling the failed case.
    std::abort();
}

void requireWellFormed(const std::string& trace, const CheckRules& rules) {
    const std::string problem = checkTrace(trace, rules);
    if (!problem.empty()) finding(problem, trace);
}

void requireSame(const std::string& what, const std::string& expected, const std::string& actual) {
    if (expected == actual) return;
    const std::vector<std::string> a = traceLines(expected), b = traceLines(actual);
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    const std::string wanted = k < a.size() ? a[k] : "(end)";
    const std::string got = k < b.size() ? b[k] : "(end)";
    finding(
        what + ": line " + std::to_string(k + 1) + " is '" + got + "', expected '" + wanted + "'",
        actual);
}

// Joins only the bodies of the reads, leaving out the preamble and the boundaries between reads,
// so traces cut into different numbers of reads can still compare equal.
std::string readBodies(const std::string& trace) {
    std::vector<std::string> preamble;
    std::vector<ReadCall> reads;
    if (!splitReads(trace, preamble, reads)) finding("trace does not split into reads", trace);
    std::string bodies;
    for (const ReadCall& read : reads) {
        for (const std::string& line : read.body) bodies += line + '\n';
    }
    return bodies;
}

void requireSameOnResume(const std::vector<uint8_t>& document, const HarnessOptions& options,
                         const std::string& trace) {
    HarnessOptions other = options;
    // Flipped rather than set, so the rerun differs from the given trace whichever way that was
    // made.
    other.resume = !other.resume;
    requireSame("resuming in a new block changed the trace", trace,
                runFromMemory(document, other).trace);
}

void requireStopsChangeNothing(const std::vector<uint8_t>& document, const HarnessOptions& options,
                               const std::string& trace) {
    // The rerun has no stops and serves as the expected side; only bodies are compared, because
    // stopping changes how the calls are divided among reads.
    HarnessOptions plain = options;
    plain.stopPattern = 0;
    requireSame("stopping changed the document's calls",
                readBodies(runFromMemory(document, plain).trace), readBodies(trace));
}

}  // namespace wsfuzz
