// Drives one document through the module's lifecycle, as a host does.
#pragma once

#include <cstdint>
#include <string>

#include "host_calls.h"
#include "module.h"

namespace wshost {

// never: the break routine always returns 0. every: a paragraph break returns 1 and
// VwStreamRead is called again on the same block. resume: as every, but after each return
// the state and position are saved and reading goes on in a new block and stream.
enum class StopMode { never, every, resume };

// What the break routine returns for a break of this kind.
int32_t breakResult(StopMode stop, int32_t kind);

struct DriveOptions {
    StopMode stop = StopMode::never;
    uint32_t fileType = FT_WS7;
    uint32_t tableVersion = 30;
};

enum class DriveStatus {
    ok,        // the document ended (break kind 2, a failed skip, or a read that sent nothing)
    noBlock,   // VwAllocProc gave null
    noStream,  // VwLocalUp stored a null stream
};

struct DriveResult {
    DriveStatus status = DriveStatus::ok;
    int reads = 0;              // VwStreamRead calls made
    bool endedByAbort = false;  // the last call ended with SOAbort: the rest was not read
    int aborts = 0;             // SOAbort calls in all, including those the reading survived
    std::string typeName;       // as VwStreamOpen named it in VwFileInfo
};

// The output routines a document is read with, and what the driver learns from them: whether a
// VwStreamRead call ended the document. The routines of every kind note their calls here.
class OutputRoutines {
  public:
    virtual ~OutputRoutines() = default;
    // VwSetSoRtn for each routine, then VwSetUser; on every block the driver makes.
    virtual void install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, WsProc* proc) const = 0;
    virtual void readReturned(int32_t result) = 0;

    // Before each VwStreamRead call.
    void beginRead() {
        last_ = Call::none;
        documentBreak_ = false;
    }
    // After it: the call sent the document break, ended with SOAbort, or sent nothing at all.
    bool readEndedDocument() const { return documentBreak_ || last_ != Call::other; }
    // The call that ended the document ended with SOAbort: the rest was not read.
    bool readEndedWithAbort() const { return last_ == Call::abort; }
    // SOAbort calls so far, including those the reading survived.
    int aborts() const { return aborts_; }

    // Used by the routines themselves, on every call.
    void noteCall() { last_ = Call::other; }
    void noteAbort() {
        last_ = Call::abort;
        ++aborts_;
    }
    void noteDocumentBreak() { documentBreak_ = true; }

  private:
    // The last call of the current VwStreamRead, as far as the end of a document depends on it.
    enum class Call : uint8_t { none, other, abort };

    Call last_ = Call::none;
    bool documentBreak_ = false;
    int aborts_ = 0;
};

// With the recording routines, which check every call's user values, into calls.
DriveResult drive(const Module& module, HostFile* file, HostCalls& calls,
                  const DriveOptions& options = {});
// With routines of the caller's own; options.stop is theirs to answer.
DriveResult drive(const Module& module, HostFile* file, OutputRoutines& routines,
                  const DriveOptions& options = {});

// The type name the module reports for a file-type id (VwStreamOpen on a scratch block).
std::string fileTypeName(const Module& module, uint32_t fileType);

}  // namespace wshost
