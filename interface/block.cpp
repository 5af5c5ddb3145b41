// The per-document block, its host routine table and host values, and the stream's life.
#include <cstdlib>
#include <cstring>

#include "host_memory.h"
#include "host_options.h"
#include "interface/so_calls.h"
#include "stream/stream.h"

namespace {

constexpr uint32_t kDefaultBufferBytes = 2048;
constexpr uint32_t kOptionBufferBytes = 16;

// Option 112 in KiB, 32-bit product. A size of 0 (also a product that wraps to 0) would
// make every document read as empty, so it is taken as unreadable.
uint32_t bufferSize() {
    // The buffer is zeroed first, so an answer shorter than four bytes still gives a defined
    // number once kib is copied out.
    unsigned char value[kOptionBufferBytes] = {};
    uint32_t size = kOptionBufferBytes;
    if (UTGetGlobalOption(OPT_BUFFER_KB, value, &size) != 0) return kDefaultBufferBytes;
    uint32_t kib;
    std::memcpy(&kib, value, sizeof kib);
    // An option value of 4 gives 4096 bytes; 4194304 times 1024 is exactly 2^32, wraps to 0 and so
    // falls back to 2048.
    const uint32_t bytes = kib * 1024u;
    return bytes == 0 ? kDefaultBufferBytes : bytes;
}

WsStream* newStream(HostFile* file) {
    const uint32_t size = bufferSize();
    auto* stream = static_cast<WsStream*>(std::malloc(sizeof(WsStream)));
    if (stream == nullptr) return nullptr;
    auto* buf = static_cast<uint8_t*>(std::malloc(size));
    if (buf == nullptr) {
        // The caller sees only null here and could not release the stream itself.
        std::free(stream);
        return nullptr;
    }
    *stream = WsStream{0, 0, 0, buf, file, buf, size};
    return stream;
}

// Ids count from 1 while slots count from 0, so id 0 would index before the array. The two
// excluded ids keep the null that VwAllocProc's zero fill left.
bool isRoutineId(uint16_t id) {
    return id >= 1 && id <= RTN_LAST && id != RTN_NEVER_A && id != RTN_NEVER_B;
}

}  // namespace

bool ws::soBreakOut(const WsProc* p, int32_t kind) {
    const SoRoutine routine = p->soRtns[RTN_BREAK_OUT - 1];
    if (routine == SODummy) return false;
    const int32_t result =
        reinterpret_cast<SOBreakOutFn>(routine)(kind, 0, p->user1, p->user2);
    // Only the low half is compared, so a result of 0x10001 still means stop.
    return static_cast<uint16_t>(result) == BREAK_RESULT_STOP;
}

extern "C" {

WsProc* VwAllocProc(void) {
    const uint64_t handle = SYSNativeAlloc(sizeof(WsProc));
    if (handle == 0) return nullptr;
    auto* proc = static_cast<WsProc*>(SYSNativeLock(handle));
    if (proc == nullptr) {
        SYSNativeFree(handle);
        return nullptr;
    }
    std::memset(proc, 0, sizeof *proc);
    // Must follow the memset, which would wipe it; with a handle of 0, VwFreeProc returns without
    // releasing anything.
    proc->memHandle = handle;
    return proc;
}

void VwFreeProc(WsProc* proc) {
    // The handle lies inside the block it releases, so it is copied out before the unlock.
    const uint64_t handle = proc->memHandle;
    if (handle == 0) return;
    SYSNativeUnlock(handle);
    SYSNativeFree(handle);
}

void VwLocalUp(HostFile* file, WsStream** streamOut, WsProc* proc) {
    *streamOut = newStream(file);
    // Runs even when no stream was made, and overwrites routines installed earlier, so VwSetSoRtn
    // has to come after this call.
    for (int id = 1; id <= RTN_LAST; ++id) {
        if (isRoutineId(static_cast<uint16_t>(id))) proc->soRtns[id - 1] = SODummy;
    }
}

void VwLocalDown(WsStream* stream, HostFile** fileOut) {
    // Read before the stream that holds it is freed; the file itself stays open for the host.
    HostFile* file = stream->file;
    std::free(stream->buf);
    std::free(stream);
    *fileOut = file;
}

void VwSetSoRtn(uint32_t id, SoRoutine routine, WsProc* proc) {
    const auto rid = static_cast<uint16_t>(id);
    if (!isRoutineId(rid)) return;
    if (routine == nullptr) routine = SODummy;
    proc->soRtns[rid - 1] = routine;
    // The reader calls tab stops through the RTN_TAB_STOP_ADD slot alone, so whichever of the two
    // ids is installed last decides.
    if (rid == RTN_TAB_STOP_ADD_ALSO) proc->soRtns[RTN_TAB_STOP_ADD - 1] = routine;
}

void VwSetUser(uint64_t user1, uint64_t user2, WsProc* proc) {
    proc->user1 = user1;
    proc->user2 = user2;
}
}
