// The lean routines: C entry points that take their object from user1 and pass each call on.
#include "lean_routines.h"

namespace wsread {

namespace {

LeanRoutines& self(uint64_t user1) {
    return *reinterpret_cast<LeanRoutines*>(static_cast<uintptr_t>(user1));
}

// The calls a listener ignores are still calls: they count towards the end of a document.
Listener& noted(uint64_t user1) {
    LeanRoutines& r = self(user1);
    r.noteCall();
    return r.listener();
}

extern "C" {

void leanCharOut(int32_t code, uint64_t u1, uint64_t) {
    noted(u1).appendCode(code);
}
void leanSpecialOut(int32_t code, uint64_t u1, uint64_t) {
    noted(u1).specialOut(code);
}
void leanFontSizeSet(uint16_t halfPoints, uint64_t u1, uint64_t) {
    noted(u1).fontSizeSet(halfPoints);
}
void leanTabStopAdd(const SoTabStop* stop, uint64_t u1, uint64_t) {
    noted(u1).tabStopAdd(*stop);
}
int32_t leanBreakOut(int32_t kind, int32_t x, uint64_t u1, uint64_t) {
    return self(u1).breakOut(kind, x);
}
void leanSectionKindSet(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    noted(u1).sectionKindSet(a, b, c);
}
void leanAbort(int32_t code, uint64_t u1, uint64_t) {
    LeanRoutines& r = self(u1);
    r.noteAbort();
    r.listener().abort(code);
}
void leanFontSelect(uint16_t fontId, uint64_t u1, uint64_t) {
    noted(u1).fontSelect(fontId);
}
void leanLineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d, uint64_t u1, uint64_t) {
    noted(u1).lineSpacingSet(mode, value, c, d);
}
void leanEmbedBegin(int32_t tag, int32_t offset, int32_t c, uint64_t u1, uint64_t) {
    noted(u1).embedBegin(tag, offset, c);
}
void leanEmbedEnd(int32_t tag, int32_t d, uint64_t u1, uint64_t) {
    noted(u1).embedEnd(tag, d);
}
void leanPropertySet(int32_t selector, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    noted(u1).propertySet(selector, a, b, c);
}

}  // extern "C"

template <typename Fn>
SoRoutine asRoutine(Fn fn) {
    return reinterpret_cast<SoRoutine>(fn);
}

struct Installed {
    int id;
    SoRoutine routine;
};

const Installed kRoutines[] = {
    {RTN_CHAR_OUT, asRoutine(leanCharOut)},
    {RTN_SPECIAL_OUT, asRoutine(leanSpecialOut)},
    {RTN_FONT_SIZE_SET, asRoutine(leanFontSizeSet)},
    {RTN_TAB_STOP_ADD, asRoutine(leanTabStopAdd)},
    {RTN_BREAK_OUT, asRoutine(leanBreakOut)},
    {RTN_SECTION_KIND_SET, asRoutine(leanSectionKindSet)},
    {RTN_ABORT, asRoutine(leanAbort)},
    {RTN_FONT_SELECT, asRoutine(leanFontSelect)},
    {RTN_LINE_SPACING_SET, asRoutine(leanLineSpacingSet)},
    {RTN_EMBED_BEGIN, asRoutine(leanEmbedBegin)},
    {RTN_EMBED_END, asRoutine(leanEmbedEnd)},
    {RTN_PROPERTY_SET, asRoutine(leanPropertySet)},
};

}  // namespace

void LeanRoutines::install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, WsProc* proc) const {
    for (const Installed& r : kRoutines) setSoRtn(static_cast<uint32_t>(r.id), r.routine, proc);
    setUser(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)), 0, proc);
}

int32_t LeanRoutines::breakOut(int32_t kind, int32_t x) {
    noteCall();
    if (kind == BREAK_DOCUMENT) documentBreak_ = true;
    listener_.breakOut(kind, x);
    return wshost::breakResult(stop_, kind);
}

}  // namespace wsread
