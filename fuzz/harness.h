// A second host for reliability work: drives documents with a chosen subset of output
// routines, a chosen schedule of stops, and optionally a restored state, and records their
// traces. Documents may be read side by side, on one thread or on several at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module.h"
#include "wsread/records.h"

namespace wsfuzz {

// The twelve host output routines, in the order of their bits in HarnessOptions::routines.
constexpr int kRoutineIds[] = {RTN_CHAR_OUT,     RTN_SPECIAL_OUT, RTN_FONT_SIZE_SET,
                               RTN_TAB_STOP_ADD, RTN_BREAK_OUT,   RTN_SECTION_KIND_SET,
                               RTN_ABORT,        RTN_FONT_SELECT, RTN_LINE_SPACING_SET,
                               RTN_EMBED_BEGIN,  RTN_EMBED_END,   RTN_PROPERTY_SET};
constexpr int kRoutineCount = 12;
constexpr uint32_t kAllRoutines = (1u << kRoutineCount) - 1;

// The bit of HarnessOptions::routines that installs a routine id.
constexpr uint32_t routineBit(int id) {
    for (int k = 0; k < kRoutineCount; ++k) {
        if (kRoutineIds[k] == id) return 1u << k;
    }
    return 0;
}

struct HarnessOptions {
    uint32_t tableVersion = 30;
    uint32_t fileType = FT_WS7;
    uint32_t routines = kAllRoutines;  // bit k: kRoutineIds[k] is installed
    bool tabStopsAsAlso = false;       // install the tab-stop routine under id 121
    // Bit (k mod 64) set: the k-th paragraph break of the document (from 0) asks to stop.
    uint64_t stopPattern = 0;
    // After each return, save the state and position and read on in a new block and stream.
    bool resume = false;
    const uint8_t* state = nullptr;  // when set, 840 bytes given to VwSetData after the open
};

struct HarnessResult {
    bool ok = false;  // false when the module gave no block or no stream
    int reads = 0;    // VwStreamRead calls
    std::string trace;
};

// One document being read. The break routine answers a stop with 0x10001 and "go on" with
// 0x20000, so only the low 16 bits of its result may count. A read is taken to have ended
// the document unless its last host call was a paragraph break that asked to stop: without
// the break routine one read is the whole document.
class HarnessDocument {
  public:
    // Creates the block and the stream over file and opens the document.
    HarnessDocument(const wshost::Module& module, HostFile* file, const HarnessOptions& options);
    ~HarnessDocument();
    HarnessDocument(const HarnessDocument&) = delete;
    HarnessDocument& operator=(const HarnessDocument&) = delete;

    // False when the module gave no block or no stream (at the start or at a resume).
    bool ok() const;
    // One VwStreamRead call, and the resume after it when asked for. False once the
    // document has ended or the block or stream could not be made.
    bool readOnce();
    const std::string& trace() const;
    int reads() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The whole lifecycle over file: open, read until the document has ended, close.
HarnessResult runDocument(const wshost::Module& module, HostFile* file,
                          const HarnessOptions& options);

// The lines of trace that come from the given routines, without the read returns.
std::string keepRoutines(std::string_view trace, uint32_t routines);

// The 840-byte state that VwStreamOpen gives.
std::vector<uint8_t> openState(const wshost::Module& module);

}  // namespace wsfuzz
