// Extended sequences (0x1D/0x9D), character escapes (0x1B/0x9B) and embedded text.
#include "interface/so_calls.h"
#include "reader/reader.h"
#include "reader/text_out.h"

namespace ws {
namespace {

constexpr int kByteAfterEnd = 0xFF;  // a field read after the data ended
constexpr uint8_t kLevelCode2 = 85;
constexpr uint8_t kLevelCode3 = 96;
constexpr uint8_t kFontSizeFromB = 0x80;
constexpr int kEmbedHiddenBytes = 5;  // body bytes before the embedded text
constexpr int kGapHiddenBytes = 4;    // body bytes before the gap kind
constexpr uint8_t kGapCentre = 0x21;
constexpr uint8_t kGapSoftSpace = 0xA0;
constexpr int kEscapeNothing = 255;

// A byte of a sequence's or escape's field: read with counting, 0xFF past the end.
uint8_t fieldByte(WsStream* s, WsProc* proc) {
    const int b = WsStreamNextByte(s, proc);
    return static_cast<uint8_t>(b < 0 ? kByteAfterEnd : b);
}

// A body byte read straight from the stream, leaving embedLeft alone.
uint8_t uncountedByte(WsStream* s) {
    const int b = WsStreamFetch(s);
    return static_cast<uint8_t>(b < 0 ? kByteAfterEnd : b);
}

int16_t signedWord(uint8_t lo, uint8_t hi) {
    return static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
}

// Skips a rest of `rest` bytes counted from offset `from` with one seek.
Flow skipRest(WsStream* s, WsProc* proc, uint32_t from, int32_t rest) {
    if (rest <= 0) return Flow::goOn;
    if (proc->save.embedLeft > 0) addWrapped(proc->save.embedLeft, -rest);
    if (WsStreamSeekTo(s, static_cast<int32_t>(from + static_cast<uint32_t>(rest))) != 0) {
        soAbort(proc);
        return Flow::stop;
    }
    return Flow::goOn;
}

// A sequence that is not decoded: its whole body is skipped.
Flow skipSequence(WsStream* s, WsProc* proc, LineState& line, int32_t count) {
    line.dotAllowed = false;
    return skipRest(s, proc, WsStreamPosition(s), count - 1);
}

Flow levelSequence(WsStream* s, WsProc* proc, LineState& line, int32_t count) {
    const uint8_t code = fieldByte(s, proc);
    proc->save.docLevel = code == kLevelCode2 ? 2 : code == kLevelCode3 ? 3 : 1;
    line.dotAllowed = true;
    return skipRest(s, proc, WsStreamPosition(s), count - 2);
}

// A counts fifteenths of a point, B twentieths; the size goes out in half-points.
Flow fontSequence(WsStream* s, WsProc* proc, int32_t count) {
    uint8_t body[6];
    for (uint8_t& b : body) b = fieldByte(s, proc);
    const int32_t a = signedWord(body[0], body[1]);
    const int32_t b = signedWord(body[2], body[3]);
    WsSave& st = proc->save;
    st.fontSize = static_cast<uint16_t>((body[5] & kFontSizeFromB) != 0 ? b / 10 : 2 * a / 15);
    st.fontId = body[4];
    soFontSelect(proc, st.fontId);
    soFontSizeSet(proc, st.fontSize);
    return skipRest(s, proc, WsStreamPosition(s), count - 7);
}

// Opens embedded text: the current line ends as a paragraph end inside the bracket.
Flow openEmbed(WsStream* s, WsProc* proc, LineState& line, uint8_t countLo, uint8_t countHi,
               int32_t count) {
    WsSave& st = proc->save;
    if (st.inEmbed == 1) return skipSequence(s, proc, line, count);
    st.embedTailLo = countLo;
    st.embedTailHi = countHi;
    st.inEmbed = 1;
    st.savedAttrs = st.attrs;
    st.attrs = 0;
    st.savedAlign = st.align;
    st.align = ALIGN_LEFT;
    st.embedLeft = static_cast<int16_t>(count - 6);
    for (int k = 0; k < kEmbedHiddenBytes; ++k) uncountedByte(s);
    const uint32_t textStart = WsStreamPosition(s);
    addWrapped(line.lineCols, 1);
    line.lineGoesOn = false;
    soEmbedBegin(proc, static_cast<int32_t>(textStart));
    line.gap = WordGap::none;
    st.lineSoft = 0;
    return Flow::goOn;
}

struct Gap {
    uint8_t kind;
    int width;
};

void centreGap(WsProc* proc) {
    soPropertySet(proc, PROP_ALIGN, ALIGN_CENTRE, 0, 0);
    proc->save.align = ALIGN_CENTRE;
}

// A tab, with underline lifted around it when it stands for leading white space.
void tabGap(const WsProc* proc, LineState& line, bool suspendUnderline) {
    if (line.dotLine) return;
    if (suspendUnderline) soPropertySet(proc, PROP_CHAR_ATTR, ATTR_UNDERLINE, 0, 0);
    sendSpecial(proc, line, SPECIAL_TAB);
    if (suspendUnderline) soPropertySet(proc, PROP_CHAR_ATTR, ATTR_UNDERLINE, 1, 0);
}

void leadingGap(LineState& line, int width) {
    addWrapped(line.leadCols, width);
    if (line.measureIndent) addWrapped(line.indentCols, width);
}

void placeGap(WsProc* proc, LineState& line, Gap gap) {
    bool suspendUnderline = false;
    if (gap.kind == kGapCentre) {
        line.centred = true;
    } else if (gap.kind != kGapSoftSpace) {
        suspendUnderline = line.atLineStart && (proc->save.attrs & ATTR_BIT_UNDERLINE) != 0;
        line.atLineStart = false;
    }
    if (line.centred) {
        centreGap(proc);
    } else if (!line.atLineStart) {
        tabGap(proc, line, suspendUnderline);
    } else {
        leadingGap(line, gap.width);
    }
    addWrapped(line.lineCols, gap.width);
    line.dotAllowed = false;
}

Flow gapSequence(WsStream* s, WsProc* proc, LineState& line, int32_t count) {
    const uint32_t from = WsStreamPosition(s);
    for (int k = 0; k < kGapHiddenBytes; ++k) uncountedByte(s);
    Gap gap{};
    gap.kind = uncountedByte(s);
    gap.width = uncountedByte(s);
    if (gap.width == 0) gap.width = 1;
    placeGap(proc, line, gap);
    return skipRest(s, proc, from, count - 1);
}

void closeEmbed(WsProc* proc, LineState& line) {
    WsSave& st = proc->save;
    addWrapped(line.lineCols, 1);
    st.embedLeft = 0;
    st.lineSoft = 1;
    st.embedTailHi = 0;
    st.embedTailLo = 0;
    st.inEmbed = 0;
    st.attrs = st.savedAttrs;
    st.align = st.savedAlign;
    line.lineGoesOn = false;
    soEmbedEnd(proc);
    line.gap = WordGap::none;
}

}  // namespace

Flow readExtendedSequence(WsStream* s, WsProc* proc, LineState& line) {
    const uint8_t countLo = fieldByte(s, proc);
    const uint8_t countHi = fieldByte(s, proc);
    const uint8_t type = fieldByte(s, proc);
    const int32_t count = countLo + 256 * countHi;
    switch (type) {
        case 0:
            return levelSequence(s, proc, line, count);
        case 2:
            return fontSequence(s, proc, count);
        case 3:
        case 4:
        case 5:
        case 6:
            return openEmbed(s, proc, line, countLo, countHi, count);
        case 9:
            return gapSequence(s, proc, line, count);
        default:
            return skipSequence(s, proc, line, count);
    }
}

void readCharEscape(WsStream* s, WsProc* proc, LineState& line) {
    const uint8_t code = fieldByte(s, proc);
    fieldByte(s, proc);
    if (code != kEscapeNothing && !line.dotLine) {
        sendChar(proc, line, code);
        addWrapped(line.lineCols, 1);
    }
    line.dotAllowed = false;
    line.atLineStart = false;
}

// The tail repeats the count's two bytes; its low byte is due when embedLeft drops to 2,
// so an equal byte earlier in the text is ordinary.
int checkEmbedTail(WsStream* s, WsProc* proc, LineState& line, int b) {
    if (proc->save.embedLeft > 2) return b;
    const int c = WsStreamNextByte(s, proc);
    if (c != proc->save.embedTailHi) {
        putBackLookAhead(s, proc);
        return b;
    }
    WsStreamFetch(s);
    closeEmbed(proc, line);
    return 0;
}

}  // namespace ws
