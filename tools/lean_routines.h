// The converter's own output routines: each call is recorded into a block of calls, unchecked.
#pragma once

#include <cstdint>

#include "driver.h"
#include "event_blocks.h"

namespace wsread {

// The routines find this object through user1, so no call looks anything up, and the
// character routine only stores its code. They check no user values: that is the recording
// routines' work, behind -t trace and the tests. Full blocks go to the sink, which plays them
// into a listener.
class LeanRoutines : public wshost::OutputRoutines {
  public:
    LeanRoutines(BlockSink& sink, wshost::StopMode stop);
    LeanRoutines(const LeanRoutines&) = delete;
    LeanRoutines& operator=(const LeanRoutines&) = delete;

    void install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, WsProc* proc) const override;
    void readReturned(int32_t) override;
    // Hands on what is recorded; after the last read.
    void finish();

    // Used by the routines themselves. A character is only stored: whether it was a read's
    // last call is worked out when the read returns, from where the codes stand.
    void addCode(int32_t code) {
        if (static_cast<uint32_t>(code) > UINT8_MAX) return noteCall();
        // Both pointers read before the store, which the compiler must assume may change them.
        uint8_t* const at = next_;
        const uint8_t* const end = end_;
        *at = static_cast<uint8_t>(code);
        next_ = at + 1;
        if (next_ == end) handOn();
    }
    void addCall(BlockCall::Kind kind, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0);
    int32_t breakOut(int32_t kind, int32_t x);

  private:
    void handOn();
    void take(EventBlock* block);
    size_t codesInBlock() const { return static_cast<size_t>(next_ - block_->codes.get()); }
    // Codes stored since the routines were installed.
    size_t codesSoFar() const { return codesHandedOn_ + codesInBlock(); }

    BlockSink& sink_;
    EventBlock* block_ = nullptr;
    uint8_t* next_ = nullptr;  // where the block's next code goes
    uint8_t* end_ = nullptr;
    size_t codesHandedOn_ = 0;
    size_t codesAtLastCall_ = 0;  // codesSoFar() at the last other call or read's end
    wshost::StopMode stop_;
};

}  // namespace wsread
