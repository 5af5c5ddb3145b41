// Calls into the host's output routines, by id, with the block's two host values.
#pragma once

#include "wsread/wsread.h"

namespace ws {

template <typename Fn>
inline Fn soRoutine(const WsProc* proc, int id) {
    return reinterpret_cast<Fn>(proc->soRtns[id - 1]);
}

inline void soCharOut(const WsProc* p, int32_t code) {
    soRoutine<SOCharOutFn>(p, RTN_CHAR_OUT)(code, p->user1, p->user2);
}
inline void soSpecialOut(const WsProc* p, int32_t code) {
    soRoutine<SOSpecialOutFn>(p, RTN_SPECIAL_OUT)(code, p->user1, p->user2);
}
inline void soFontSizeSet(const WsProc* p, uint16_t halfPoints) {
    soRoutine<SOFontSizeSetFn>(p, RTN_FONT_SIZE_SET)(halfPoints, p->user1, p->user2);
}
inline void soTabStopAdd(const WsProc* p, const SoTabStop* stop) {
    soRoutine<SOTabStopAddFn>(p, RTN_TAB_STOP_ADD)(stop, p->user1, p->user2);
}
inline void soSectionKindSet(const WsProc* p) {
    soRoutine<SOSectionKindSetFn>(p, RTN_SECTION_KIND_SET)(0, 0, 0, p->user1, p->user2);
}
inline void soAbort(const WsProc* p) {
    soRoutine<SOAbortFn>(p, RTN_ABORT)(ABORT_SEEK, p->user1, p->user2);
}
inline void soFontSelect(const WsProc* p, uint16_t fontId) {
    soRoutine<SOFontSelectFn>(p, RTN_FONT_SELECT)(fontId, p->user1, p->user2);
}
inline void soLineSpacingSet(const WsProc* p, int32_t mode, int32_t value) {
    soRoutine<SOLineSpacingSetFn>(p, RTN_LINE_SPACING_SET)(mode, value, 0, 0, p->user1,
                                                           p->user2);
}
inline void soEmbedBegin(const WsProc* p, int32_t offset) {
    soRoutine<SOEmbedBeginFn>(p, RTN_EMBED_BEGIN)(EMBED_TAG, offset, 0, p->user1, p->user2);
}
inline void soEmbedEnd(const WsProc* p) {
    soRoutine<SOEmbedEndFn>(p, RTN_EMBED_END)(EMBED_TAG, EMBED_END_VALUE, p->user1, p->user2);
}
inline void soPropertySet(const WsProc* p, int32_t selector, int32_t a, int32_t b, int32_t c) {
    soRoutine<SOPropertySetFn>(p, RTN_PROPERTY_SET)(selector, a, b, c, p->user1, p->user2);
}

// True when the host's break routine asks to stop. SODummy returns nothing, so its
// "result" is whatever the register held: a slot still holding it always means go on.
bool soBreakOut(const WsProc* p, int32_t kind);

}  // namespace ws
