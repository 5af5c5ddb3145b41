// Document bytes through the whole driver. The first bytes choose the host: resume or not,
// the tab-stop routine's id, the file type, the table version, the buffer size, which output
// routines are installed and after which paragraph breaks the host asks to stop.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

namespace {

using namespace wsfuzz;

struct Input {
    HarnessOptions options;
    std::vector<uint8_t> document;
};

Input parse(const uint8_t* data, size_t size) {
    InputBytes in(data, size);
    Input input;
    const uint8_t flags = in.take();
    input.options.resume = flags & 1;
    input.options.tabStopsAsAlso = flags & 2;
    input.options.fileType = fileTypeChoice(flags >> 2);
    input.options.tableVersion = in.take();
    setBufferOption(in.take());
    input.options.routines = in.take16() & kAllRoutines;
    input.options.stopPattern = in.take64();
    input.document = in.rest();
    return input;
}

bool installed(const HarnessOptions& o, int id) {
    return (o.routines & routineBit(id)) != 0;
}

// Routines left out do not change the calls the installed ones receive.
void checkSubset(const Input& input, const HarnessResult& subset) {
    HarnessOptions all = input.options;
    all.routines = kAllRoutines;
    if (!installed(input.options, RTN_BREAK_OUT)) all.stopPattern = 0;
    const HarnessResult full = runFromMemory(input.document, all);
    requireSame("leaving routines out changed the others' calls",
                keepRoutines(full.trace, input.options.routines),
                keepRoutines(subset.trace, input.options.routines));
}

}  // namespace

std::vector<uint8_t> wsfuzzSeed(const std::vector<uint8_t>& document) {
    // Resume, id 4, WordStar 7, table version 30, 1 KiB buffer, every routine, stop after
    // every other break.
    const uint8_t header[] = {0x0D, 30,   1,    0xFF, 0x0F, 0x55, 0x55,
                              0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    return withHeader(header, sizeof header, document);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Input input = parse(data, size);
    const HarnessResult result = runFromMemory(input.document, input.options);
    if (!result.ok) return 0;
    const bool all = input.options.routines == kAllRoutines;
    requireWellFormed(result.trace, rulesFor(input.options));
    requireSameOnResume(input.document, input.options, result.trace);
    if (!all) checkSubset(input, result);
    if (all && input.options.stopPattern != 0)
        requireStopsChangeNothing(input.document, input.options, result.trace);
    return 0;
}
