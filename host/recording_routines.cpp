// The recording host's output routines: C entry points that check the user values and hand
// each call to the session active on the calling thread.
#include "recording_routines.h"

#include <cstdio>
#include <cstdlib>

namespace wshost {

namespace {

// A constant second value, so that swapped or truncated user values are noticed too.
constexpr uint64_t kUser2Mark = 0x5753'5245'4144'0002ull;

// The session whose module calls run on this thread; each thread drives its own documents.
thread_local RecordingSession* currentSession = nullptr;

// Without a session there is nowhere to record the call, so the process ends here with the
// routine's name on stderr instead of losing output unnoticed.
[[noreturn, gnu::cold]] void noSession(const char* routine) {
    std::fprintf(stderr, "wshost: %s called outside any module call of this thread\n", routine);
    std::abort();
}

// The session is found through the thread, not through the user values, so a call with wrong
// values can still be recorded against the session that was running.
RecordingSession& current(const char* routine) {
    if (currentSession == nullptr) noSession(routine);
    return *currentSession;
}

// The session, if the user values are its own; otherwise the call is recorded as BADUSER.
inline RecordingSession* checked(const char* routine, uint64_t user1, uint64_t user2,
                                 bool isAbort) {
    // Noting comes before the user check, so a call that ends as BADUSER is noted too. An abort
    // goes to noteAbort instead of noteCall, never to both.
    RecordingSession& session = current(routine);
    if (isAbort) {
        session.noteAbort();
    } else {
        session.noteCall();
    }
    if (session.accepts(user1, user2)) return &session;
    session.calls().badUser(routine);
    return nullptr;
}

extern "C" {

// Pattern of the void routines: the user values come last, checked() notes the call and compares
// them, and the arguments are forwarded only when it returns a session. A null result means
// BADUSER has already been recorded, so nothing more is done.
void recCharOut(int32_t code, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOCharOut", u1, u2, false)) s->calls().charOut(code);
}
void recSpecialOut(int32_t code, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOSpecialOut", u1, u2, false)) s->calls().specialOut(code);
}
void recFontSizeSet(uint16_t halfPoints, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOFontSizeSet", u1, u2, false)) s->calls().fontSizeSet(halfPoints);
}
void recTabStopAdd(const SoTabStop* stop, uint64_t u1, uint64_t u2) {
    // The stop is read only after the user values are accepted, and within this call, because the
    // record is valid no longer than that.
    if (auto* s = checked("SOTabStopAdd", u1, u2, false)) s->calls().tabStopAdd(*stop);
}
// Does not use checked(), since the module needs an answer even when the user values are wrong. A
// document break is noted in either case; only the recorded line differs between a normal break
// and BADUSER.
int32_t recBreakOut(int32_t kind, int32_t x, uint64_t u1, uint64_t u2) {
    RecordingSession& s = current("SOBreakOut");
    s.noteCall();
    if (kind == BREAK_DOCUMENT) s.noteDocumentBreak();
    if (s.accepts(u1, u2)) {
        s.calls().breakOut(kind, x);
    } else {
        s.calls().badUser("SOBreakOut");
    }
    // Depends on the session's stop mode and the kind alone, so a BADUSER call steers the reader
    // exactly as a good one would.
    return s.breakResult(kind);
}
void recSectionKindSet(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOSectionKindSet", u1, u2, false)) s->calls().sectionKindSet(a, b, c);
}
// The one routine that passes true to checked(), which makes it count as an abort.
void recAbort(int32_t code, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOAbort", u1, u2, true)) s->calls().abort(code);
}
void recFontSelect(uint16_t fontId, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOFontSelect", u1, u2, false)) s->calls().fontSelect(fontId);
}
void recLineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d, uint64_t u1,
                       uint64_t u2) {
    if (auto* s = checked("SOLineSpacingSet", u1, u2, false)) {
        s->calls().lineSpacingSet(mode, value, c, d);
    }
}
void recEmbedBegin(int32_t tag, int32_t offset, int32_t c, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOEmbedBegin", u1, u2, false)) s->calls().embedBegin(tag, offset, c);
}
void recEmbedEnd(int32_t tag, int32_t d, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOEmbedEnd", u1, u2, false)) s->calls().embedEnd(tag, d);
}
void recPropertySet(int32_t selector, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
    if (auto* s = checked("SOPropertySet", u1, u2, false)) {
        s->calls().propertySet(selector, a, b, c);
    }
}

}  // extern "C"

// Erases the signature so that all routines fit one table type. The pointer must be cast back to
// its exact signature before it is called; calling it as a plain SoRoutine is undefined behaviour.
template <typename Fn>
SoRoutine asRoutine(Fn fn) {
    return reinterpret_cast<SoRoutine>(fn);
}

// install() walks this list and asks recordingRoutine() for each id, so the two must agree: an id
// added here without a case there would install a null routine. RTN_TAB_STOP_ADD_ALSO is not
// listed, as the tab-stop routine goes in under id 4.
constexpr int kRecordedIds[] = {RTN_CHAR_OUT,     RTN_SPECIAL_OUT, RTN_FONT_SIZE_SET,
                                RTN_TAB_STOP_ADD, RTN_BREAK_OUT,   RTN_SECTION_KIND_SET,
                                RTN_ABORT,        RTN_FONT_SELECT, RTN_LINE_SPACING_SET,
                                RTN_EMBED_BEGIN,  RTN_EMBED_END,   RTN_PROPERTY_SET};

}  // namespace

// Each id must be paired with the routine whose parameters the module uses for it; the cast hides
// a mismatch from the compiler.
SoRoutine recordingRoutine(int id) {
    switch (id) {
        case RTN_CHAR_OUT:
            return asRoutine(recCharOut);
        case RTN_SPECIAL_OUT:
            return asRoutine(recSpecialOut);
        case RTN_FONT_SIZE_SET:
            return asRoutine(recFontSizeSet);
        case RTN_TAB_STOP_ADD:
            return asRoutine(recTabStopAdd);
        case RTN_BREAK_OUT:
            return asRoutine(recBreakOut);
        case RTN_SECTION_KIND_SET:
            return asRoutine(recSectionKindSet);
        case RTN_ABORT:
            return asRoutine(recAbort);
        case RTN_FONT_SELECT:
            return asRoutine(recFontSelect);
        case RTN_LINE_SPACING_SET:
            return asRoutine(recLineSpacingSet);
        case RTN_EMBED_BEGIN:
            return asRoutine(recEmbedBegin);
        case RTN_EMBED_END:
            return asRoutine(recEmbedEnd);
        case RTN_PROPERTY_SET:
            return asRoutine(recPropertySet);
        default:
            return nullptr;
    }
}

// The first user value is the session's own address, so two live sessions never share it, and a
// call carrying another document's values fails accepts(). The second is the same for every
// session. Copying is deleted, which keeps the address true for the object's lifetime.
RecordingSession::RecordingSession(HostCalls& calls, StopMode stop)
    : calls_(calls), stop_(stop), user1_(reinterpret_cast<uintptr_t>(this)), user2_(kUser2Mark) {}

// Must run on a block before the module reads with it: until setUser has stored this session's
// pair, its output calls would not carry the values accepts() compares.
void RecordingSession::install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, WsProc* proc) const {
    for (int id : kRecordedIds) setSoRtn(static_cast<uint32_t>(id), recordingRoutine(id), proc);
    setUser(user1_, user2_, proc);
}

// Remembers the session it displaces, so activations nest: with A active, activating B sends calls
// to B, and ending B brings A back. They must end in reverse order, on the thread that made them,
// because currentSession is per thread. The session must outlive its activation.
RecordingSession::Active::Active(RecordingSession& session) : previous_(currentSession) {
    currentSession = &session;
}

RecordingSession::Active::~Active() {
    currentSession = previous_;
}

int32_t RecordingSession::breakResult(int32_t kind) const {
    // The qualifier is needed: inside the class the plain name finds this one-argument member,
    // which hides the free function that takes the stop mode.
    return wshost::breakResult(stop_, kind);
}

}  // namespace wshost
