// An arbitrary 840-byte reader state through VwSetData, then a document: hosts may hand
// back any bytes as a saved state. The reader must stay in bounds and keep the trace's
// shape, and stopping and resuming must still change nothing.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

namespace {

using namespace wsfuzz;

struct Input {
    std::vector<uint8_t> state;
    HarnessOptions options;
    std::vector<uint8_t> document;
};

bool parse(const uint8_t* data, size_t size, Input& input) {
    if (size < WS_SAVE_SIZE) return false;
    input.state.assign(data, data + WS_SAVE_SIZE);
    InputBytes in(data + WS_SAVE_SIZE, size - WS_SAVE_SIZE);
    const uint8_t flags = in.take();
    input.options.resume = flags & 1;
    setBufferOption(in.take());
    input.options.stopPattern = in.take64();
    input.document = in.rest();
    input.options.state = input.state.data();
    return true;
}

}  // namespace

std::vector<uint8_t> wsfuzzSeed(const std::vector<uint8_t>& document) {
    // The state of a fresh open, resume, 1 KiB buffer, stop after every other break.
    const uint8_t header[] = {0x01, 1, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    const std::vector<uint8_t> state = openState(fuzzModule());
    return withHeader(state.data(), state.size(), withHeader(header, sizeof header, document));
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input;
    if (!parse(data, size, input)) return 0;
    const HarnessResult result = runFromMemory(input.document, input.options);
    if (!result.ok) return 0;
    CheckRules rules = rulesFor(input.options);
    rules.embedMayBeOpen = true;
    requireWellFormed(result.trace, rules);
    requireSameOnResume(input.document, input.options, result.trace);
    if (input.options.stopPattern != 0)
        requireStopsChangeNothing(input.document, input.options, result.trace);
    return 0;
}
