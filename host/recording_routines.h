// The recording host's twelve output routines and the session they report to.
#pragma once

#include <cstdint>

#include "driver.h"

namespace wshost {

// One document's recording: the user values it hands the module, where its calls go, how
// the break routine answers, and what the current VwStreamRead call has sent so far.
class RecordingSession : public OutputRoutines {
  public:
    RecordingSession(HostCalls& calls, StopMode stop);
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    uint64_t user1() const { return user1_; }
    uint64_t user2() const { return user2_; }

    // VwSetSoRtn for the twelve routines (the tab-stop routine as id 4), then VwSetUser.
    void install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, WsProc* proc) const override;

    // Routes the output calls made on this thread to this session while it lives.
    class Active {
      public:
        explicit Active(RecordingSession& session);
        ~Active();
        Active(const Active&) = delete;
        Active& operator=(const Active&) = delete;

      private:
        RecordingSession* previous_;
    };

    void readReturned(int32_t result) override { calls_.streamReadReturned(result); }

    // Used by the routines themselves.
    HostCalls& calls() { return calls_; }
    bool accepts(uint64_t user1, uint64_t user2) const {
        return user1 == user1_ && user2 == user2_;
    }
    int32_t breakResult(int32_t kind) const;

  private:
    HostCalls& calls_;
    StopMode stop_;
    uint64_t user1_;
    uint64_t user2_;
};

// The routine the recording host installs for an id; null for ids it does not offer.
SoRoutine recordingRoutine(int id);

}  // namespace wshost
