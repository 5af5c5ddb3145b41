// Line starts and ends: the line-end bytes with their look-ahead, and the paragraph layout at
// each line end.
#include <algorithm>

#include "interface/so_calls.h"
#include "reader/reader.h"
#include "reader/text_out.h"

namespace ws {
namespace {

// Column 65 is the right edge of the text area; one column is 144 twips.
constexpr int16_t kEdgeColumn = 65;
constexpr int32_t kColumnTwips = 144;

// A line without text, or a dot-command line, does not close its paragraph here.
uint8_t softUnlessText(const LineState& line) {
    return line.atLineStart || line.dotLine ? 1 : 0;
}

uint8_t afterCarriageReturn(WsStream* s, WsProc* proc, LineState& line, int n) {
    switch (n) {
        case 0x0A:
            return line.dotLine ? 1 : 0;
        case 0x8A:
            sendSpecial(proc, line, SPECIAL_CODE_4);
            return softUnlessText(line);
        case 0x8C:
            return softUnlessText(line);
        default:
            putBackLookAhead(s, proc);
            return softUnlessText(line);
    }
}

uint8_t afterSoftReturn(WsStream* s, WsProc* proc, const LineState& line, int n) {
    switch (n) {
        case 0x0A:
        case 0x8A:
        case 0x8C:
            return 1;
        default:
            putBackLookAhead(s, proc);
            return line.dotLine ? 1 : 0;
    }
}

int16_t lineWidthOf(const LineState& line) {
    if (line.lineCols == 0) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(line.lineCols) - 1u);
}

// Minimum and maximum stored without a branch: line widths vary from line to line.
void capTextRight(WsSave& st) {
    st.textRight = std::min(st.textRight, st.rightMargin);
}

// Keeps textRight as the right edge measured from the lines of the current paragraph.
void measureRightEdge(WsSave& st, const LineState& line, int16_t lineWidth) {
    if (st.firstLine == 1) {
        st.firstLine = 0;
        if (lineWidth > kEdgeColumn && st.lineSoft == 0) st.textRight = lineWidth;
        capTextRight(st);
    } else if (line.dotLine) {
        // Dot-command lines hold no text to measure.
    } else if (st.lineSoft == 1) {
        if (st.prevLineSoft == 1) {
            st.textRight = std::max(st.textRight, lineWidth);
        } else if (lineWidth != 0) {
            st.textRight = lineWidth;
        }
        capTextRight(st);
    } else if (st.prevLineSoft == 0 && lineWidth <= kEdgeColumn) {
        st.textRight = kEdgeColumn;
    }
}

void sendLayout(const WsProc* proc) {
    const WsSave& st = proc->save;
    soPropertySet(proc, PROP_INDENTS, st.leftMargin * kColumnTwips,
                  (kEdgeColumn - st.rightMargin) * kColumnTwips, st.firstIndent * kColumnTwips);
}

// The layout is sent exactly when one of its three values changed; a line without text
// keeps the old first-line indent.
void updateLayout(WsProc* proc, const LineState& line) {
    WsSave& st = proc->save;
    if (st.textRight != st.rightMargin || st.leftMargin != line.leadCols) {
        st.rightMargin = st.textRight;
        st.leftMargin = line.leadCols;
        if (!line.atLineStart) st.firstIndent = line.indentCols;
        sendLayout(proc);
    } else if (!line.atLineStart && st.firstIndent != line.indentCols) {
        st.firstIndent = line.indentCols;
        sendLayout(proc);
    }
}

// A text line that wraps into the next. A line ending in a word keeps it apart from the next
// line's first word; a text line holds no dot command whose attributes would need restoring.
void finishWrappedLine(WsProc* proc, LineState& line) {
    if (line.gap != WordGap::none) sendChar(proc, line, ' ');
    measureRightEdge(proc->save, line, lineWidthOf(line));
    line.measureIndent = false;
}

}  // namespace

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

void putBackLookAhead(WsStream* s, WsProc* proc) {
    WsStreamPutBack(s);
    if (proc->save.inEmbed == 1) addWrapped(proc->save.embedLeft, 1);
}

void readLineEnd(WsStream* s, WsProc* proc, LineState& line, int b) {
    const int n = WsStreamNextByte(s, proc);
    proc->save.lineSoft =
        b == 0x0D ? afterCarriageReturn(s, proc, line, n) : afterSoftReturn(s, proc, line, n);
    addWrapped(line.lineCols, 1);
    line.lineGoesOn = false;
}

Flow endTextLine(WsProc* proc, LineState& line, uint8_t lineSoft) {
    proc->save.lineSoft = lineSoft;
    addWrapped(line.lineCols, 1);
    return finishLine(proc, line);
}

Flow finishLine(WsProc* proc, LineState& line) {
    WsSave& st = proc->save;
    if (st.lineSoft == 1 && !line.dotLine) {
        finishWrappedLine(proc, line);
        return Flow::goOn;
    }
    dotRestore(proc, line);
    measureRightEdge(st, line, lineWidthOf(line));
    if (st.lineSoft == 1) return Flow::goOn;
    if (!line.dotLine) updateLayout(proc, line);
    if (soBreakOut(proc, BREAK_PARAGRAPH) && st.inEmbed == 0) return Flow::stop;
    line.measureIndent = true;
    line.indentCols = 0;
    return Flow::goOn;
}

}  // namespace ws
