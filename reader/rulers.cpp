// Rulers, the numbered ruler layout and the tab-stop command: margins and tab stops.
#include <algorithm>

#include "reader/reader.h"

namespace {

constexpr int16_t kRightEdge = 65;    // columns
constexpr int kMaxStops = 99;         // so the end marker always fits behind them
constexpr int kRulerFirstColumn = 3;  // after the '.' and the two command letters
constexpr int32_t kColumn = 100;      // hundredths of a column
constexpr uint8_t kKindLeft = 1;
constexpr uint8_t kKindDecimal = '.';
constexpr int16_t kNumberedIndent = 5;  // columns, for layouts 1 and 2
constexpr int32_t kNumberedStep = 500;
constexpr int32_t kNumberedLastPos = 5999;

// The elements parsed: the captured argument, the terminator included.
int argCount(const WsProc* proc) {
    return std::clamp<int>(proc->argLen, 0, WS_ARG_CHARS);
}

void writeEndMarker(WsSave& s) {
    s.tabs[s.tabCount].pos = -1;
    s.tabs[s.tabCount].kind = 0;
}

void appendStop(WsSave& s, int32_t pos, uint8_t kind) {
    s.tabs[s.tabCount].pos = pos;
    s.tabs[s.tabCount].kind = kind;
    ++s.tabCount;
}

void applyRulerChar(WsSave& s, uint16_t ch, int16_t column) {
    switch (ch) {
        case '!':
            appendStop(s, kColumn * column, kKindLeft);
            break;
        case '#':
            appendStop(s, kColumn * column, kKindDecimal);
            break;
        case 'L':
        case 'l':
            s.leftMargin = column;
            break;
        case 'R':
        case 'r':
            s.rightMargin = std::min(column, kRightEdge);
            break;
        default:
            break;
    }
}

void setNumberedLayout(WsSave& s, uint16_t digit) {
    s.leftMargin = digit == '1' || digit == '2' ? kNumberedIndent : 0;
    s.rightMargin = kRightEdge;
    s.tabCount = 0;
    for (int32_t pos = s.leftMargin * kColumn + kNumberedStep; pos <= kNumberedLastPos;
         pos += kNumberedStep) {
        appendStop(s, pos, kKindLeft);
    }
    writeEndMarker(s);
}

bool isDigit(uint16_t c) {
    return c >= '0' && c <= '9';
}
bool isListSeparator(uint16_t c) {
    return c == ' ' || c == ',';
}

// A restored state may hold any tabCount; only the entries that exist are cleared.
void clearStops(WsSave& s) {
    const int inForce = std::clamp<int>(s.tabCount, 0, WS_TAB_SLOTS);
    for (int k = 0; k < inForce; ++k) {
        s.tabs[k].pos = -1;
        s.tabs[k].kind = 0;
    }
    s.tabCount = 0;
}

// Ordered insertion; a position already in the list keeps its first kind.
void insertStop(WsSave& s, int32_t pos, uint8_t kind) {
    if (s.tabCount >= kMaxStops) return;
    WsTab* const first = s.tabs;
    WsTab* const last = s.tabs + s.tabCount;
    WsTab* at = std::find_if(first, last, [pos](const WsTab& t) { return t.pos >= pos; });
    if (at != last && at->pos == pos) return;
    std::copy_backward(at, last, last + 1);
    at->pos = pos;
    at->kind = kind;
    ++s.tabCount;
}

// Walks the .TB argument: positions separated by runs of spaces and commas.
struct TabList {
    const WsProc* proc;
    int end;  // index of the terminator
    int i = 0;
    uint16_t at() const { return proc->argText[i]; }
    bool atEnd() const { return i >= end; }
    void skipSeparators() {
        while (!atEnd() && isListSeparator(at())) ++i;
    }
    void skipPosition() {
        ++i;
        while (!atEnd() && !isListSeparator(at())) ++i;
        skipSeparators();
    }
};

}  // namespace

void ws::parseRuler(WsProc* proc) {
    WsSave& s = proc->save;
    s.leftMargin = 0;
    s.rightMargin = kRightEdge;
    s.tabCount = 0;
    const int count = argCount(proc);
    for (int k = 0; k < count && s.tabCount < kMaxStops; ++k) {
        applyRulerChar(s, proc->argText[k], static_cast<int16_t>(k + kRulerFirstColumn));
    }
    writeEndMarker(s);
    s.textRight = s.rightMargin;
}

void ws::runRulerCommand(WsProc* proc) {
    if (proc->save.docLevel != 0) {
        const int count = argCount(proc);
        int k = 0;
        while (k < count - 1 && proc->argText[k] == ' ') ++k;
        if (k < count && isDigit(proc->argText[k])) {
            setNumberedLayout(proc->save, proc->argText[k]);
            emitTabStops(proc);
            return;
        }
    }
    parseRuler(proc);
    emitTabStops(proc);
}

void ws::runTabCommand(WsProc* proc) {
    WsSave& s = proc->save;
    clearStops(s);
    TabList list{proc, argCount(proc) - 1};
    list.skipSeparators();
    while (!list.atEnd()) {
        bool decimal = false;
        if (list.at() == '#') {
            ++list.i;
            list.skipSeparators();
            decimal = true;
            if (list.atEnd()) break;
        }
        const int32_t pos = WsParseMeasure(proc->argText + list.i,
                                           static_cast<int16_t>(list.end + 1 - list.i), 1, 0, proc);
        list.skipPosition();
        insertStop(s, pos, decimal ? kKindDecimal : kKindLeft);
    }
    writeEndMarker(s);
    emitTabStops(proc);
}
