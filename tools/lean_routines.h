// The converter's own output routines: each call goes straight to its listener, unchecked.
#pragma once

#include <cstdint>

#include "driver.h"
#include "listener.h"

namespace wsread {

// The routines find this object through user1, so no call looks anything up, and the
// character routine appends its code's bytes straight to the listener's current run. They
// check no user values: that is the recording routines' work, behind -t trace and the tests.
class LeanRoutines : public wshost::OutputRoutines {
  public:
    LeanRoutines(Listener& listener, wshost::StopMode stop) : listener_(listener), stop_(stop) {}
    LeanRoutines(const LeanRoutines&) = delete;
    LeanRoutines& operator=(const LeanRoutines&) = delete;

    void install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, WsProc* proc) const override;
    void beginRead() override {
        last_ = Call::none;
        documentBreak_ = false;
    }
    bool readEndedDocument() const override { return documentBreak_ || last_ != Call::other; }
    bool readEndedWithAbort() const override { return last_ == Call::abort; }
    int aborts() const override { return aborts_; }
    void readReturned(int32_t) override {}

    // Used by the routines themselves.
    Listener& listener() { return listener_; }
    void noteCall() { last_ = Call::other; }
    void noteAbort() {
        last_ = Call::abort;
        ++aborts_;
    }
    int32_t breakOut(int32_t kind, int32_t x);

  private:
    // The last call of the current VwStreamRead, as far as the end of a document depends on it.
    enum class Call : uint8_t { none, other, abort };

    Listener& listener_;
    wshost::StopMode stop_;
    Call last_ = Call::none;
    bool documentBreak_ = false;
    int aborts_ = 0;
};

}  // namespace wsread
