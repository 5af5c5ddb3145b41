// The reader's text output: characters and special characters, keeping the line's word gap.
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

}  // namespace ws
