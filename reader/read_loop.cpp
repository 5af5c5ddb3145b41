// VwStreamRead: the opening announcements, line start, and the byte loop with its byte table.
#include <algorithm>

#include "interface/so_calls.h"
#include "reader/reader.h"
#include "reader/text_out.h"

namespace ws {
namespace {

constexpr int kTabColumns = 8;
constexpr int kLinesTwips = 240;
// Inside embedded text the tail check may fire on a byte once fewer than this many bytes of
// the count are left before it.
constexpr int32_t kEmbedTailReach = 3;

void announceAttr(const WsProc* proc, uint8_t bit, int32_t attrId) {
    soPropertySet(proc, PROP_CHAR_ATTR, attrId, (proc->save.attrs & bit) != 0 ? 1 : 0, 0);
}

void announceLineSpacing(const WsProc* proc) {
    const WsSave& st = proc->save;
    if (st.lineHeight > 0) {
        const uint32_t value = uint32_t{st.lineSpacing} * static_cast<uint32_t>(st.lineHeight);
        soLineSpacingSet(proc, SPACING_TWIPS, static_cast<int32_t>(value));
    } else {
        soLineSpacingSet(proc, SPACING_LINES, int32_t{st.lineSpacing} * kLinesTwips);
    }
}

// The whole formatting state goes to the host again at the start of every call.
void announceState(const WsProc* proc) {
    const WsSave& st = proc->save;
    announceAttr(proc, ATTR_BIT_BOLD, ATTR_BOLD);
    announceAttr(proc, ATTR_BIT_ITALIC, ATTR_ITALIC);
    announceAttr(proc, ATTR_BIT_UNDERLINE, ATTR_UNDERLINE);
    announceAttr(proc, ATTR_BIT_SUPERSCRIPT, ATTR_SUPERSCRIPT);
    announceAttr(proc, ATTR_BIT_SUBSCRIPT, ATTR_SUBSCRIPT);
    emitTabStops(proc);
    soPropertySet(proc, PROP_INDENTS, st.leftMargin * 144, (65 - st.rightMargin) * 144,
                  st.firstIndent * 144);
    soPropertySet(proc, PROP_ALIGN, ALIGN_LEFT, 0, 0);
    announceLineSpacing(proc);
    soFontSelect(proc, st.fontId);
    soFontSizeSet(proc, st.fontSize);
}

void startLine(WsProc* proc, LineState& line) {
    WsSave& st = proc->save;
    line.dotLetterCount = 0;
    line.dotCommandDone = false;
    st.prevLineSoft = st.lineSoft;
    if (st.lineSoft == 0 && st.align == ALIGN_CENTRE) {
        st.align = ALIGN_LEFT;
        soPropertySet(proc, PROP_ALIGN, ALIGN_LEFT, 0, 0);
    }
    line.centred = false;
    line.dotAllowed = true;
    line.dotLine = false;
    line.attrsHeld = false;
    line.atLineStart = true;
    line.gap = WordGap::none;
    line.lineCols = 0;
    line.leadCols = 0;
}

bool isPrintable(int b) {
    return (b >= 0x20 && b <= 0x7F) || b >= 0xA1;
}

void printableByte(const WsProc* proc, LineState& line, int b) {
    const int c = b & 0x7F;
    if (line.atLineStart && line.dotAllowed && c == '.') {
        dotBegin(line);
    } else if (!line.dotLine) {
        sendChar(proc, line, c);
    }
    addWrapped(line.lineCols, 1);
    line.atLineStart = false;
}

void toggleAttr(WsProc* proc, LineState& line, uint8_t bit, int32_t attrId) {
    uint8_t& attrs = proc->save.attrs;
    attrs ^= bit;
    soPropertySet(proc, PROP_CHAR_ATTR, attrId, (attrs & bit) != 0 ? 1 : 0, 0);
    line.dotAllowed = false;
}

void tabByte(const WsProc* proc, LineState& line) {
    if (!line.dotLine) sendSpecial(proc, line, SPECIAL_TAB);
    addWrapped(line.lineCols, kTabColumns);
    line.atLineStart = false;
}

// 0x0F (a space) and the code-3 bytes: sent and counted only outside dot-command lines.
void spaceLikeByte(const WsProc* proc, LineState& line, bool isSpace) {
    if (!line.dotLine) {
        if (isSpace) {
            sendChar(proc, line, ' ');
        } else {
            sendSpecial(proc, line, SPECIAL_CODE_3);
        }
        addWrapped(line.lineCols, 1);
    }
    line.dotAllowed = false;
    line.atLineStart = false;
}

// Soft spaces are never sent: leading ones measure the indent, later ones hold a column and
// leave a word just ended owing a space.
void softSpace(LineState& line) {
    if (!line.dotLine) {
        addWrapped(line.lineCols, 1);
        if (line.atLineStart) {
            addWrapped(line.leadCols, 1);
            if (line.measureIndent) addWrapped(line.indentCols, 1);
        } else if (line.gap == WordGap::word) {
            line.gap = WordGap::soft;
        }
    }
    line.dotAllowed = false;
}

// Past the line start of a text line, with nothing to count down and no space owed,
// printable bytes and soft spaces need only their output and a column. This takes a run of
// them straight from the buffer, with the routine and the host values held in registers
// across the host calls (out of line, so that its loop has the registers to itself), and
// stops before any other byte or at the buffer's end, so that the byte loop takes that byte
// with every check. It also stops before a soft space that follows a word: the byte loop then
// owes the space and sends it before the next character, which is rare enough to keep that
// work off the run's path. Inside embedded text the run stays short of where the tail check
// could fire: three bytes before the count runs out, or, once it has, before the tail's low
// byte; it counts its bytes off the embedded text.
bool textRunAllowed(const WsProc* proc, const LineState& line) {
    const WsSave& st = proc->save;
    if (line.atLineStart || line.dotLine || line.gap == WordGap::soft) return false;
    if (st.inEmbed == 1) return st.embedLeft <= 0 || st.embedLeft > kEmbedTailReach;
    return st.embedLeft <= 0;
}

// The word gap before cur in a run that began at start with the gap atStart. The last byte
// taken decides it; a soft space in a run never follows a word, so it leaves none.
WordGap gapInRun(const uint8_t* start, const uint8_t* cur, WordGap atStart) {
    if (cur == start) return atStart;
    return cur[-1] == 0xA0 ? WordGap::none : gapAfter(cur[-1] & 0x7F);
}

// The run's loop over [cur, end); with watchTail, it also stops before the byte tail.
template <bool watchTail>
uint8_t* runLoop(const WsProc* proc, LineState& line, uint8_t* const start, uint8_t* const end,
                 uint8_t tail) {
    const auto out = soRoutine<SOCharOutFn>(proc, RTN_CHAR_OUT);
    const uint64_t user1 = proc->user1;
    const uint64_t user2 = proc->user2;
    uint8_t* cur = start;
    for (; cur != end; ++cur) {
        // Printable bytes are those whose low seven bits are 0x20 or above, soft space apart;
        // testing the low bits first keeps letters with bit 7 set on the predicted path.
        const uint8_t b = *cur;
        const uint8_t c = b & 0x7F;
        if (__builtin_expect(c < 0x20, 0)) break;
        if (watchTail && __builtin_expect(b == tail, 0)) break;
        if (__builtin_expect(b == 0xA0, 0)) {
            if (gapInRun(start, cur, line.gap) != WordGap::none) break;
            line.dotAllowed = false;
        } else {
            out(c, user1, user2);
        }
    }
    return cur;
}

[[gnu::noinline]] void sendTextRun(WsStream* s, WsProc* proc, LineState& line) {
    WsSave& st = proc->save;
    uint8_t* const start = s->cur;
    int32_t room = s->left;
    const bool counted = st.inEmbed == 1 && st.embedLeft > 0;
    if (counted) room = std::min<int32_t>(room, st.embedLeft - kEmbedTailReach);
    uint8_t* const cur = st.inEmbed == 1 && !counted
                             ? runLoop<true>(proc, line, start, start + room, st.embedTailLo)
                             : runLoop<false>(proc, line, start, start + room, 0);
    line.gap = gapInRun(start, cur, line.gap);
    const auto taken = static_cast<int32_t>(cur - start);
    s->left -= taken;
    s->cur = cur;
    if (counted) st.embedLeft = static_cast<int16_t>(st.embedLeft - taken);
    addWrapped(line.lineCols, taken);
}

// Every byte that is neither printable nor ignored.
Flow controlByte(WsStream* s, WsProc* proc, LineState& line, int b) {
    switch (b) {
        case -1:
        case 0x1A:
            soBreakOut(proc, BREAK_DOCUMENT);
            return Flow::stop;
        case 0x02:
        case 0x82:
            toggleAttr(proc, line, ATTR_BIT_BOLD, ATTR_BOLD);
            break;
        case 0x13:
        case 0x93:
            toggleAttr(proc, line, ATTR_BIT_UNDERLINE, ATTR_UNDERLINE);
            break;
        case 0x19:
        case 0x99:
            toggleAttr(proc, line, ATTR_BIT_ITALIC, ATTR_ITALIC);
            break;
        case 0x14:
        case 0x94:
            toggleAttr(proc, line, ATTR_BIT_SUPERSCRIPT, ATTR_SUPERSCRIPT);
            break;
        case 0x16:
        case 0x96:
            toggleAttr(proc, line, ATTR_BIT_SUBSCRIPT, ATTR_SUBSCRIPT);
            break;
        case 0x09:
        case 0x89:
            tabByte(proc, line);
            break;
        case 0x0F:
            spaceLikeByte(proc, line, true);
            break;
        case 0x1E:
        case 0x1F:
        case 0x9E:
        case 0x9F:
            spaceLikeByte(proc, line, false);
            break;
        case 0x06:
        case 0x07:
        case 0x86:
        case 0x87:
            line.atLineStart = false;
            break;
        case 0xA0:
            softSpace(line);
            break;
        case 0x0D:
        case 0x8D:
            readLineEnd(s, proc, line, b);
            break;
        case 0x1D:
        case 0x9D:
            return readExtendedSequence(s, proc, line);
        case 0x1B:
        case 0x9B:
            readCharEscape(s, proc, line);
            break;
        default:
            break;  // ignored bytes
    }
    return Flow::goOn;
}

// Reads and acts on the bytes of one line until it ends; stop when the call ends with it.
Flow readLine(WsStream* s, WsProc* proc, LineState& line) {
    do {
        int b = WsStreamNextByte(s, proc);
        line.lineGoesOn = true;
        if (proc->save.inEmbed == 1 && (b & 0xFF) == proc->save.embedTailLo) {
            b = checkEmbedTail(s, proc, line, b);
        }
        if (line.dotLine) dotNoteLetter(line, b);
        if (isPrintable(b)) {
            printableByte(proc, line, b);
        } else if (controlByte(s, proc, line, b) == Flow::stop) {
            return Flow::stop;
        }
        if (line.dotLine) dotCommandStep(s, proc, line);
        if (line.lineGoesOn && textRunAllowed(proc, line)) sendTextRun(s, proc, line);
    } while (line.lineGoesOn);
    return Flow::goOn;
}

}  // namespace
}  // namespace ws

extern "C" int32_t VwStreamRead(WsStream* stream, WsProc* proc) {
    ws::announceState(proc);
    ws::LineState line;
    for (;;) {
        ws::startLine(proc, line);
        if (ws::readLine(stream, proc, line) == ws::Flow::stop) return 0;
        if (ws::finishLine(proc, line) == ws::Flow::stop) return 0;
    }
}
