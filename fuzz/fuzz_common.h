// What the fuzz targets share: taking option bytes off the front of an input, the loaded
// module, the buffer-size option, running a document from memory, and reporting a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "host_files.h"
#include "trace_checker.h"

namespace wsfuzz {

// The input read from the front; a byte past the end reads as 0.
class InputBytes {
  public:
    InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t take();
    uint16_t take16();
    uint64_t take64();
    // Everything not taken yet.
    std::vector<uint8_t> rest() const;
    size_t left() const { return size_ - at_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// header's n bytes followed by document.
std::vector<uint8_t> withHeader(const uint8_t* header, size_t n,
                                const std::vector<uint8_t>& document);

// The module under test: $WSREAD_MODULE, else the one this build made; loaded once.
const wshost::Module& fuzzModule();

// Host option 112 from one input byte: unset (2048 bytes), or 0, 1, 2, 3, 8 or 64 KiB.
void setBufferOption(uint8_t choice);

// The four file types by a two-bit choice.
uint32_t fileTypeChoice(uint8_t choice);

// The document through the driver from memory, over a file with the given faults.
HarnessResult runFromMemory(const std::vector<uint8_t>& document, const HarnessOptions& options,
                            const wshost::FileFaults& faults = {});

// What the trace of a run with these options must keep: returns after a break only when the
// host asks to stop, the full announcements only when every routine is installed.
CheckRules rulesFor(const HarnessOptions& options);

// Prints the finding with the trace it came from and aborts, so that libFuzzer keeps it.
[[noreturn]] void finding(const std::string& what, const std::string& trace);

// A finding unless the trace keeps its structure.
void requireWellFormed(const std::string& trace, const CheckRules& rules);

// A finding unless two traces that must agree do.
void requireSame(const std::string& what, const std::string& expected, const std::string& actual);

// The body lines of every read of a trace, in order; a finding when it does not split.
std::string readBodies(const std::string& trace);

// A finding unless stopping and resuming in a new block gives what stopping on the same block
// gives: trace is the run's with options.
void requireSameOnResume(const std::vector<uint8_t>& document, const HarnessOptions& options,
                         const std::string& trace);

// A finding unless stops change nothing but the repeated announcements: the reads' bodies of
// trace, one after the other, are the single read's body.
void requireStopsChangeNothing(const std::vector<uint8_t>& document, const HarnessOptions& options,
                               const std::string& trace);

}  // namespace wsfuzz

// Every target gives the input that starts a fuzz run from a plain document.
std::vector<uint8_t> wsfuzzSeed(const std::vector<uint8_t>& document);
