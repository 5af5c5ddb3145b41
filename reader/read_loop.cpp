// VwStreamRead: the opening announcements and the byte loop with its byte table.
#include "interface/so_calls.h"
#include "reader/reader.h"
#include "reader/text_out.h"

namespace ws {
namespace {

constexpr int kTabColumns = 8;
constexpr int kLinesTwips = 240;

void announceAttr(const WsProc* proc, uint8_t bit, int32_t attrId) {
    soPropertySet(proc, PROP_CHAR_ATTR, attrId, (proc->save.attrs & bit) != 0 ? 1 : 0, 0);
}

// With a line height the spacing goes out as a product in twips: the opening state, spacing 1 and
// height 240, gives 240. Without one it goes out in line units of 240, so spacing 2 gives 480.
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
    // A column is 144 twips, and the right indent is counted back from column 65: a right margin
    // of 60 gives 5 * 144 = 720, the default of 65 gives 0.
    soPropertySet(proc, PROP_INDENTS, st.leftMargin * 144, (65 - st.rightMargin) * 144,
                  st.firstIndent * 144);
    soPropertySet(proc, PROP_ALIGN, ALIGN_LEFT, 0, 0);
    announceLineSpacing(proc);
    soFontSelect(proc, st.fontId);
    soFontSizeSet(proc, st.fontSize);
}

void printableByte(const WsProc* proc, LineState& line, int b) {
    const int c = b & 0x7F;
    // The two flags differ: a soft space clears dotAllowed but leaves atLineStart set, so a period
    // after an indent is sent as text and does not open a command.
    if (line.atLineStart && line.dotAllowed && c == '.') {
        dotBegin(line);
    } else if (!line.dotLine) {
        sendChar(proc, line, c);
    }
    addWrapped(line.lineCols, 1);
    line.atLineStart = false;
}

// A tab adds eight columns wherever it falls, with no rounding to a stop. Clearing atLineStart
// means soft spaces after it no longer add to the indent.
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
            // Three soft spaces opening a paragraph leave leadCols and indentCols at 3. On a line
            // after a wrapped text line measureIndent is false, so only leadCols moves and the
            // first line's indent survives.
            if (line.measureIndent) addWrapped(line.indentCols, 1);
        } else if (line.gap == WordGap::word) {
            line.gap = WordGap::soft;
        }
    }
    line.dotAllowed = false;
}

// Every byte that is neither printable nor ignored.
Flow controlByte(WsStream* s, WsProc* proc, LineState& line, int b) {
    switch (b) {
        case -1:
        case 0x1A:
            // End of input and 0x1A leave through stop, so VwStreamRead returns without
            // finishLine: the line in progress gets no layout update and no paragraph break.
            soBreakOut(proc, BREAK_DOCUMENT);
            return Flow::stop;
        case 0x02:
        case 0x82:
        case 0x13:
        case 0x93:
        case 0x19:
        case 0x99:
        case 0x14:
        case 0x94:
        case 0x16:
        case 0x96:
            toggleAttr(proc, line, toggleBitOf(b & 0x7F));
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
        // Runs after the byte has been acted on, the line-end byte included, so a command gets
        // this step once more before finishLine.
        if (line.dotLine) dotCommandStep(s, proc, line);
        // lineGoesOn comes first: after a line end the next bytes belong to a line that startLine
        // has not yet set up.
        if (line.lineGoesOn && textRunAllowed(proc, line) &&
            sendTextRun(s, proc, line) == Flow::stop) {
            return Flow::stop;
        }
    } while (line.lineGoesOn);
    return Flow::goOn;
}

}  // namespace
}  // namespace ws

extern "C" int32_t VwStreamRead(WsStream* stream, WsProc* proc) {
    ws::announceState(proc);
    // A fresh LineState for each call: finishLine stops at a paragraph break before it resets
    // measureIndent and indentCols, and these initial values stand in for that reset. What must
    // outlast the call lives in proc->save.
    ws::LineState line;
    for (;;) {
        // Has to precede the reading: it copies lineSoft to prevLineSoft before this line's end
        // overwrites it.
        ws::startLine(proc, line);
        if (ws::readLine(stream, proc, line) == ws::Flow::stop) return 0;
        if (ws::finishLine(proc, line) == ws::Flow::stop) return 0;
    }
}
