// The lean routines: C entry points that take their object from user1 and record each call.
#include "lean_routines.h"

namespace wsread {

namespace {

// A block hands on when this many calls other than characters are in it, so that a document
// of few characters keeps its blocks small too.
constexpr size_t kMaxBlockCalls = 16 * 1024;

// user1 holds the address that install() passed to setUser, so the object must stay where it is
// while the routines can still be called.
LeanRoutines& self(uint64_t user1) {
    return *reinterpret_cast<LeanRoutines*>(static_cast<uintptr_t>(user1));
}

extern "C" {

// A code outside 0 to 255 is noted as a call but not stored: -1, for one, becomes 4294967295 in
// the unsigned comparison.
void leanCharOut(int32_t code, uint64_t u1, uint64_t) {
    self(u1).addCode(code);
}
void leanSpecialOut(int32_t code, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::special, code);
}
void leanFontSizeSet(uint16_t halfPoints, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::fontSize, halfPoints);
}
// The fields are copied into the record, so s is read only during this call.
void leanTabStopAdd(const SoTabStop* s, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::tabStop, s->stopType, s->alignChar, s->spare, s->stopPos);
}
int32_t leanBreakOut(int32_t kind, int32_t x, uint64_t u1, uint64_t) {
    return self(u1).breakOut(kind, x);
}
void leanSectionKindSet(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::sectionKind, a, b, c);
}
void leanAbort(int32_t code, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::abort, code);
}
void leanFontSelect(uint16_t fontId, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::fontSelect, fontId);
}
void leanLineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::lineSpacing, mode, value, c, d);
}
void leanEmbedBegin(int32_t tag, int32_t offset, int32_t c, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::embedBegin, tag, offset, c);
}
void leanEmbedEnd(int32_t tag, int32_t d, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::embedEnd, tag, d);
}
void leanPropertySet(int32_t selector, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    self(u1).addCall(BlockCall::property, selector, a, b, c);
}

}  // extern "C"

// The cast drops the parameter list, so a routine must be called with the signature its id stands
// for.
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

// There is no full block to give yet, so the first exchange passes null and only receives one.
LeanRoutines::LeanRoutines(BlockSink& sink, wshost::StopMode stop) : sink_(sink), stop_(stop) {
    take(sink.exchange(nullptr));
}

// Writing resumes after the codes the block already counts. It needs room for at least one more,
// as addCode() stores before it compares with end_.
void LeanRoutines::take(EventBlock* block) {
    block_ = block;
    next_ = block->codes.get() + block->count;
    end_ = block->codes.get() + block->capacity;
}

// The count must be set before the exchange, which gives the block away. Adding it to
// codesHandedOn_ keeps codesSoFar() steady: with 100 handed on and 50 in the block it is 150, and
// still 150 once an empty block is taken.
void LeanRoutines::handOn() {
    block_->count = codesInBlock();
    codesHandedOn_ += block_->count;
    take(sink_.exchange(block_));
}

// Characters since the last other call make a character the read's last call.
void LeanRoutines::readReturned(int32_t) {
    if (codesSoFar() != codesAtLastCall_) noteCall();
    codesAtLastCall_ = codesSoFar();
}

void LeanRoutines::install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, WsProc* proc) const {
    for (const Installed& r : kRoutines) setSoRtn(static_cast<uint32_t>(r.id), r.routine, proc);
    setUser(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)), 0, proc);
}

// No routine may run after this, since block_ is null and codesInBlock() reads through it.
void LeanRoutines::finish() {
    block_->count = codesInBlock();
    sink_.finish(block_);
    block_ = nullptr;
    next_ = end_ = nullptr;
}

void LeanRoutines::addCall(BlockCall::Kind kind, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (kind == BlockCall::abort) {
        noteAbort();
    } else {
        noteCall();
    }
    // The position among the block's codes keeps the order of characters and calls: after two
    // characters in a new block, a font size is recorded at 2. It counts from the block's start,
    // so it is taken before any hand-on.
    block_->calls.push_back(BlockCall{kind, static_cast<uint32_t>(codesInBlock()), {a, b, c, d}});
    // Characters up to here are now accounted for; readReturned() notes another call only if more
    // follow.
    codesAtLastCall_ = codesSoFar();
    if (block_->calls.size() >= kMaxBlockCalls) handOn();
}

int32_t LeanRoutines::breakOut(int32_t kind, int32_t x) {
    if (kind == BREAK_DOCUMENT) noteDocumentBreak();
    addCall(BlockCall::paragraphOrDocumentBreak, kind, x);
    return wshost::breakResult(stop_, kind);
}

}  // namespace wsread
