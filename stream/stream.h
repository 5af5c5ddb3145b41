// The buffered input stream: the per-byte fetch (inline, the hot path) and its cold refill.
#pragma once

#include "wsread/wsread.h"

namespace ws {

// Loads the next stretch of the file; the first new byte, or -1.
int WsStreamRefill(WsStream* s);

// Moves to file offset target; 0, or -1 when the host's seek failed.
int WsStreamSeekTo(WsStream* s, int32_t target);

// True when the stream's invariants hold; for tests.
bool WsStreamCheck(const WsStream* s);

// The plain fetch. Invariants on entry and exit: left <= valid <= bufSize,
// cur == buf + (valid - left). Result 0..255, or -1 at the end of the data.
inline int WsStreamFetch(WsStream* s) {
    if (--s->left >= 0) return *s->cur++;
    return WsStreamRefill(s);
}

// The next-byte operation: counts embedded text down, then fetches.
inline int WsStreamNextByte(WsStream* s, WsProc* proc) {
    if (proc->save.embedLeft > 0) --proc->save.embedLeft;
    return WsStreamFetch(s);
}

// Undoes the last fetch. After a fetch that gave -1 nothing is buffered behind cur
// (left == valid == 0), so nothing changes and the end is reported again.
inline void WsStreamPutBack(WsStream* s) {
    if (s->left < static_cast<int32_t>(s->valid)) {
        ++s->left;
        --s->cur;
    }
}

// File offset of the next byte, low 32 bits.
inline uint32_t WsStreamPosition(const WsStream* s) {
    return static_cast<uint32_t>(static_cast<uint64_t>(s->bufPos) + s->valid -
                                 static_cast<uint32_t>(s->left));
}

}  // namespace ws
