// The reader's text output: characters, special characters and attribute toggles, keeping the
// line's word gap.
#pragma once

#include "interface/so_calls.h"
#include "reader/reader.h"

namespace ws {

inline WordGap gapAfter(int32_t c) {
    return c == ' ' || c == '-' ? WordGap::none : WordGap::word;
}

// A character of the text; a word followed only by soft spaces still owes the space that
// keeps it apart from the next one.
inline void sendChar(const WsProc* proc, LineState& line, int32_t c) {
    if (line.gap == WordGap::soft && c != ' ') soCharOut(proc, ' ');
    soCharOut(proc, c);
    line.gap = gapAfter(c);
}

inline void sendSpecial(const WsProc* proc, LineState& line, int32_t code) {
    soSpecialOut(proc, code);
    line.gap = WordGap::none;
}

// Text bytes: 0x20 to 0x7F and 0xA1 up; 0x80 to 0x9F are control bytes, 0xA0 the soft space.
inline bool isPrintable(int b) {
    return (b >= 0x20 && b <= 0x7F) || b >= 0xA1;
}

// The attribute bit that a byte's low seven bits toggle; 0 when they toggle none.
constexpr uint8_t toggleBitOf(uint8_t c) {
    switch (c) {
        case 0x02:
            return ATTR_BIT_BOLD;
        case 0x13:
            return ATTR_BIT_UNDERLINE;
        case 0x19:
            return ATTR_BIT_ITALIC;
        case 0x14:
            return ATTR_BIT_SUPERSCRIPT;
        case 0x16:
            return ATTR_BIT_SUBSCRIPT;
        default:
            return 0;
    }
}

constexpr int32_t attrIdOf(uint8_t bit) {
    switch (bit) {
        case ATTR_BIT_BOLD:
            return ATTR_BOLD;
        case ATTR_BIT_UNDERLINE:
            return ATTR_UNDERLINE;
        case ATTR_BIT_ITALIC:
            return ATTR_ITALIC;
        case ATTR_BIT_SUPERSCRIPT:
            return ATTR_SUPERSCRIPT;
        default:
            return ATTR_SUBSCRIPT;
    }
}

// Flips one attribute bit and tells the host its new state.
inline void toggleAttr(WsProc* proc, LineState& line, uint8_t bit) {
    uint8_t& attrs = proc->save.attrs;
    attrs ^= bit;
    soPropertySet(proc, PROP_CHAR_ATTR, attrIdOf(bit), (attrs & bit) != 0 ? 1 : 0, 0);
    line.dotAllowed = false;
}

}  // namespace ws
