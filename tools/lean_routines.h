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
    void readReturned(int32_t) override {}
    // Hands on what is recorded; after the last read.
    void finish();

    // Used by the routines themselves.
    void addCode(int32_t code) {
        noteCall();
        if (static_cast<uint32_t>(code) > UINT8_MAX) return;
        block_->codes[block_->count++] = static_cast<uint8_t>(code);
        if (block_->count == block_->capacity) handOn();
    }
    void addCall(BlockCall::Kind kind, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0);
    int32_t breakOut(int32_t kind, int32_t x);

  private:
    void handOn() { block_ = sink_.exchange(block_); }

    BlockSink& sink_;
    EventBlock* block_;
    wshost::StopMode stop_;
};

}  // namespace wsread
