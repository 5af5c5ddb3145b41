// The reader's internal steps and the per-call values of the read loop they share.
#pragma once

#include "stream/stream.h"

namespace ws {

// Bits of WsSave.attrs.
enum : uint8_t {
    ATTR_BIT_BOLD = 0x01,
    ATTR_BIT_UNDERLINE = 0x02,
    ATTR_BIT_ITALIC = 0x04,
    ATTR_BIT_SUPERSCRIPT = 0x08,
    ATTR_BIT_SUBSCRIPT = 0x10
};

// Adds n to a 16-bit counter, wrapping like a 16-bit value.
inline void addWrapped(int16_t& counter, int n) {
    counter = static_cast<int16_t>(static_cast<uint16_t>(counter) + static_cast<uint16_t>(n));
}

// What separates the text sent so far on a line from the next character: nothing (line start,
// a space, a hyphen, a tab or another special character), a word just ended, or a word
// followed by soft spaces only. Justification pads typed spaces with soft spaces, but many
// documents let a soft space or a wrapped line be the only gap between two words.
enum class WordGap : uint8_t { none, word, soft };

// Values of one VwStreamRead call; the line-scoped ones are reset at every line start.
// Counters are signed 16-bit and wrap like 16-bit values on very long lines.
struct LineState {
    int16_t lineCols = 0;    // columns of the line so far, one for the line-end byte
    int16_t leadCols = 0;    // leading white space of the line
    int16_t indentCols = 0;  // leading white space of the paragraph's first line
    bool measureIndent = true;
    bool atLineStart = true;
    bool dotAllowed = true;
    bool dotLine = false;
    bool centred = false;
    bool attrsHeld = false;
    bool lineGoesOn = true;
    WordGap gap = WordGap::none;
    uint8_t heldAttrs = 0;
    // Dot-command letters of the line, and whether its command step has acted.
    uint8_t dotLetterCount = 0;
    uint8_t dotLetters[2] = {0, 0};
    bool dotCommandDone = false;
};

// How a step that may end the call left things.
enum class Flow { goOn, stop };

// --- line starts, line ends and paragraph layout (line_end.cpp)
// Resets the line-scoped values for the next line.
void startLine(WsProc* proc, LineState& line);
// Acts on a line-end byte (0x0D or 0x8D) and the byte after it.
void readLineEnd(WsStream* s, WsProc* proc, LineState& line, int b);
// Steps the stream back over the look-ahead byte just read, so the next read gives it again.
void putBackLookAhead(WsStream* s, WsProc* proc);
// The end-of-line work: right edge, indents, the paragraph break; stop when the host asked.
Flow finishLine(WsProc* proc, LineState& line);
// The lineSoft value of a text line that ends in line-end byte b and the byte n after it, when
// the pair needs nothing more than that value (no special character, no byte put back): a
// carriage return and a line feed close the paragraph, a soft return before a line feed,
// 0x8A or 0x8C wraps the line. -1 for any other pair.
inline int plainLineEndSoftness(uint8_t b, uint8_t n) {
    if (b == 0x0D) return n == 0x0A ? 0 : -1;
    if (b == 0x8D) return n == 0x0A || n == 0x8A || n == 0x8C ? 1 : -1;
    return -1;
}
// A text line's end by such a pair, already read: the line-end column and the end-of-line
// work; stop when the host asked.
Flow endTextLine(WsProc* proc, LineState& line, uint8_t lineSoft);

// --- the text run (text_run.cpp)
// Whether the bytes at the stream's position may be taken by sendTextRun.
bool textRunAllowed(const WsProc* proc, const LineState& line);
// Takes text, toggles and plain line ends straight from the buffer, up to the first byte that
// needs the byte loop; stop when the host asked at a line end.
Flow sendTextRun(WsStream* s, WsProc* proc, LineState& line);

// --- extended sequences, escapes, embedded text (sequences.cpp)
Flow readExtendedSequence(WsStream* s, WsProc* proc, LineState& line);
void readCharEscape(WsStream* s, WsProc* proc, LineState& line);
// Runs on each byte b taken at the top of a loop step while inEmbed is 1 and b's low
// 8 bits equal embedTailLo; returns b, or 0 when the tail closed the embedded text.
int checkEmbedTail(WsStream* s, WsProc* proc, LineState& line, int b);

// --- dot commands (dot_commands.cpp)
void dotBegin(LineState& line);
void dotNoteLetter(LineState& line, int b);
void dotCommandStep(WsStream* s, WsProc* proc, LineState& line);
void dotRestore(WsProc* proc, LineState& line);
void captureArgument(WsStream* s, WsProc* proc);
bool isRulerText(const WsProc* proc);

// --- measurements (measure.cpp)
int32_t WsParseMeasure(const uint16_t* text, int16_t length, int16_t base, int16_t mode,
                       const WsProc* proc);

// --- rulers and tab stops (rulers.cpp, tab_stops.cpp)
void parseRuler(WsProc* proc);
void runRulerCommand(WsProc* proc);
void runTabCommand(WsProc* proc);
void emitTabStops(const WsProc* proc);

}  // namespace ws
