// Refill, seek, and the host's tell and seek entry points for the buffered stream.
#include "stream/stream.h"

namespace {

bool use64BitRoutines(HostFile* f) {
    return f->GetInfo(f, FILEINFO_ALLOW_64, nullptr) == 0 && f->Seek64 != nullptr &&
           f->Tell64 != nullptr;
}

// Puts the host's file position at bufPos unless it is there already. A Tell that writes
// nothing reads as position 0.
bool positionHostFile(WsStream* s, bool wide) {
    HostFile* f = s->file;
    if (wide) {
        int64_t pos = 0;
        f->Tell64(f, &pos);
        return pos == s->bufPos || f->Seek64(f, 0, s->bufPos) == 0;
    }
    uint32_t pos = 0;
    f->Tell(f, &pos);
    if (static_cast<int64_t>(pos) == s->bufPos) return true;
    return f->Seek(f, 0, static_cast<int32_t>(static_cast<uint64_t>(s->bufPos))) == 0;
}

int emptyStream(WsStream* s) {
    // With both counts at 0 the next fetch takes left to -1 and comes back to the refill, so the
    // end or the error is met again rather than stale bytes.
    s->valid = 0;
    s->left = 0;
    return -1;
}

}  // namespace

int ws::WsStreamRefill(WsStream* s) {
    const bool wide = use64BitRoutines(s->file);
    // The next stretch starts where the buffered one ended. After a seek or an empty result valid
    // is 0, so bufPos stays where it was.
    s->bufPos += s->valid;
    if (!positionHostFile(s, wide)) return emptyStream(s);
    if (s->file->Read(s->file, s->buf, s->bufSize, &s->valid) != 0) return emptyStream(s);
    if (s->valid == 0) {
        s->left = 0;
        return -1;
    }
    // The first byte goes straight back to the caller, so it already counts as taken.
    s->left = static_cast<int32_t>(s->valid - 1);
    s->cur = s->buf + 1;
    return s->buf[0];
}

int ws::WsStreamSeekTo(WsStream* s, int32_t target) {
    const int64_t u = static_cast<uint32_t>(target);
    // With bufPos 4096 and valid 512, target 4100 gives offset 4 and left 508. Target 4608, just
    // past the buffer, goes to the host.
    if (u >= s->bufPos && u < s->bufPos + s->valid) {
        const auto offset = static_cast<uint32_t>(u - s->bufPos);
        s->left = static_cast<int32_t>(s->valid - offset);
        s->cur = s->buf + offset;
        return 0;
    }
    s->valid = 0;
    s->left = 0;
    const int32_t result = s->file->Seek(s->file, 0, target);
    // Set even when the host's seek failed: the next refill compares the host's position with
    // bufPos and seeks again if they differ.
    s->bufPos = target;
    return result == 0 ? 0 : -1;
}

bool ws::WsStreamCheck(const WsStream* s) {
    return s->left >= 0 && static_cast<uint32_t>(s->left) <= s->valid && s->valid <= s->bufSize &&
           (s->valid == 0 || s->cur == s->buf + (s->valid - static_cast<uint32_t>(s->left)));
}

extern "C" int32_t VwStreamTell(WsStream* stream, int32_t* posOut) {
    *posOut = static_cast<int32_t>(ws::WsStreamPosition(stream));
    return 0;
}

extern "C" int32_t VwStreamSeek(WsStream* stream, const int32_t* posIn) {
    return ws::WsStreamSeekTo(stream, *posIn);
}
