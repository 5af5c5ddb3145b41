// Document bytes through the whole driver over a host file that misbehaves: a Read that
// fails on a chosen call or places only a few bytes, a seek that fails on a chosen call, a
// Tell that writes nothing, 64-bit routines absent or refused, the position moved behind
// the module's back after every Read. Faults that lose no data must not change the trace.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "host_files.h"

namespace {

using namespace wsfuzz;

struct Input {
    HarnessOptions options;
    wshost::FileFaults faults;
    std::vector<uint8_t> document;
};

Input parse(const uint8_t* data, size_t size) {
    static constexpr uint32_t kChunks[] = {0, 1, 2, 3, 7, 64, 1000, 4096};
    InputBytes in(data, size);
    Input input;
    const uint8_t flags = in.take();
    input.options.resume = flags & 1;
    input.faults.tellWritesNothing = flags & 2;
    input.faults.no64BitRoutines = flags & 4;
    input.faults.getInfoResult = (flags & 8) ? 1 : 0;
    input.faults.readFailsOnCall = in.take() % 8;
    input.faults.seekFailsOnCall = in.take() % 8;
    input.faults.readChunk = kChunks[in.take() % 8];
    input.faults.moveAfterRead = static_cast<int8_t>(in.take());
    setBufferOption(in.take());
    input.options.stopPattern = in.take64();
    input.document = in.rest();
    return input;
}

bool losesData(const wshost::FileFaults& f) {
    return f.readFailsOnCall != 0 || f.seekFailsOnCall != 0;
}

}  // namespace

std::vector<uint8_t> wsfuzzSeed(const std::vector<uint8_t>& document) {
    // Resume, no failing call, reads of 7 bytes, the file moved on by 3 after each Read,
    // 1 KiB buffer, stop after every third break.
    const uint8_t header[] = {0x01, 0, 0, 4, 3, 2, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92};
    return withHeader(header, sizeof header, document);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Input input = parse(data, size);
    const HarnessResult result = runFromMemory(input.document, input.options, input.faults);
    if (!result.ok) return 0;
    requireWellFormed(result.trace, rulesFor(input.options));
    if (!losesData(input.faults)) {
        requireSame("a fault that loses no data changed the trace",
                    runFromMemory(input.document, input.options).trace, result.trace);
    }
    return 0;
}
