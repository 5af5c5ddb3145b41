// The text run: text, attribute toggles and plain line ends taken straight from the buffer.
//
// Past the line start of a text line, with nothing to count down and no space owed, a
// printable byte needs only its character and a column, a soft space after a typed one only
// its column, a toggle only its property call. The run takes such bytes from the buffer with
// the character routine and the host values held in registers across the host calls, four
// bytes a step, and counts the line's columns and finds its word gap only where it stops. In
// a text line it also takes the line ends that need nothing but their line-end work (a
// carriage return or a soft return before a line feed) and goes on into the next line when
// that starts with text. It stops before any other byte or at the buffer's end, so that the
// byte loop takes that byte with every check; that includes a soft space after a word, which
// leaves the word owing a space, rare enough to keep its work off the run's path. Inside
// embedded text the run stays short of where the tail check could fire: three bytes before
// the count runs out, or, once it has, before the tail's low byte; it counts its bytes off
// the embedded text and takes no line end.
//
// Each byte that breaks the flow of characters (a toggle, a soft space, a line end) costs a
// mispredicted branch whatever the layout; the run is laid out so that it costs one and
// little else.
#include <algorithm>

#include "interface/so_calls.h"
#include "reader/reader.h"
#include "reader/text_out.h"

namespace ws {
namespace {

// Inside embedded text the tail check may fire on a byte once fewer than this many bytes of
// the count are left before it.
constexpr int32_t kEmbedTailReach = 3;

// How far a run may go: in a text line across plain line ends; inside embedded text short of
// the count's end, or, once the count is used up, up to the tail's low byte.
enum class RunKind { text, embedCounted, embedTail };

// The word gap before cur in a run that began at start with the gap atStart. The last text
// byte taken decides it (toggles leave the gap as it was); a soft space in a run never
// follows a word, so it leaves none.
WordGap gapInRun(const uint8_t* start, const uint8_t* cur, WordGap atStart) {
    while (cur != start && toggleBitOf(cur[-1] & 0x7F) != 0) --cur;
    if (cur == start) return atStart;
    return cur[-1] == 0xA0 ? WordGap::none : gapAfter(cur[-1] & 0x7F);
}

// The current line's part of a run: where it began, the word gap there, and the toggle bytes
// taken since, which take no column.
struct LinePart {
    const uint8_t* from;
    WordGap gapAtFrom;
    int32_t toggles;

    WordGap gapAt(const uint8_t* cur) const { return gapInRun(from, cur, gapAtFrom); }
};

// Hands the line what the run took of it up to cur: its word gap and its columns.
void closeLinePart(LineState& line, const LinePart& part, const uint8_t* cur) {
    line.gap = part.gapAt(cur);
    addWrapped(line.lineCols, static_cast<int32_t>(cur - part.from) - part.toggles);
}

// The character routine with the host values, held in registers across the run's calls.
struct CharOut {
    SOCharOutFn fn;
    uint64_t user1;
    uint64_t user2;

    explicit CharOut(const WsProc* proc)
        : fn(soRoutine<SOCharOutFn>(proc, RTN_CHAR_OUT)), user1(proc->user1), user2(proc->user2) {}
    void operator()(int32_t c) const { fn(c, user1, user2); }
};

// Takes the byte at p: sends a printable byte, acts on a toggle, passes over a soft space that
// follows no word; false for any other byte. Printable bytes are those whose low seven bits
// are 0x20 or above, soft space apart; testing the low bits first keeps letters with bit 7
// set on the predicted path.
template <RunKind kind>
[[gnu::always_inline]] inline bool takeTextByte(WsProc* proc, LineState& line, const CharOut& out,
                                                LinePart& part, const uint8_t* p, uint8_t tail) {
    const uint8_t b = *p;
    const uint8_t c = b & 0x7F;
    if (kind == RunKind::embedTail && __builtin_expect(b == tail, 0)) return false;
    if (__builtin_expect(c < 0x20, 0)) {
        const uint8_t bit = toggleBitOf(c);
        if (bit == 0) return false;
        toggleAttr(proc, line, bit);
        ++part.toggles;
        return true;
    }
    if (__builtin_expect(b != 0xA0, 1)) {
        out(c);
        return true;
    }
    // Justification puts soft spaces after typed spaces: that case needs no look further back.
    if (p != part.from && p[-1] == ' ') return true;
    return part.gapAt(p) == WordGap::none;
}

// Takes bytes from [cur, end) up to the first one takeTextByte leaves. Four bytes a step: the
// loop's own branch costs a good part of what a host call costs.
template <RunKind kind>
[[gnu::always_inline]] inline uint8_t* takeText(WsProc* proc, LineState& line, const CharOut& out,
                                                LinePart& part, uint8_t* cur, uint8_t* const end,
                                                uint8_t tail) {
    for (; end - cur >= 4; cur += 4) {
        if (!takeTextByte<kind>(proc, line, out, part, cur, tail)) return cur;
        if (!takeTextByte<kind>(proc, line, out, part, cur + 1, tail)) return cur + 1;
        if (!takeTextByte<kind>(proc, line, out, part, cur + 2, tail)) return cur + 2;
        if (!takeTextByte<kind>(proc, line, out, part, cur + 3, tail)) return cur + 3;
    }
    for (; cur != end; ++cur) {
        if (!takeTextByte<kind>(proc, line, out, part, cur, tail)) return cur;
    }
    return cur;
}

// The lineSoft value of a plain line end at cur, with its look-ahead byte before end; -1 when
// there is none.
int lineEndSoftnessAt(const uint8_t* cur, const uint8_t* end) {
    return end - cur < 2 ? -1 : plainLineEndSoftness(cur[0], cur[1]);
}

// Whether a line's first byte lets the run go on into it: printable, not a dot command.
bool opensTextLine(const uint8_t* cur, const uint8_t* end) {
    return cur != end && isPrintable(*cur) && (*cur & 0x7F) != '.';
}

// Takes the plain line ends at cur, one after another, each with the end-of-line work and the
// next line's start; stop when the host asked at one of them.
[[gnu::always_inline]] inline Flow takeLineEnds(WsProc* proc, LineState& line, LinePart& part,
                                                uint8_t*& cur, const uint8_t* end) {
    for (int lineSoft = lineEndSoftnessAt(cur, end); lineSoft >= 0;
         lineSoft = lineEndSoftnessAt(cur, end)) {
        closeLinePart(line, part, cur);
        cur += 2;
        part = LinePart{cur, WordGap::none, 0};
        if (endTextLine(proc, line, static_cast<uint8_t>(lineSoft)) == Flow::stop)
            return Flow::stop;
        startLine(proc, line);
    }
    return Flow::goOn;
}

// The run over [cur, end), leaving cur at the first byte it did not take; stop when the host
// asked at a line end.
template <RunKind kind>
[[gnu::always_inline]] inline Flow runLoop(WsProc* proc, LineState& line, uint8_t*& cur,
                                           uint8_t* const end, uint8_t tail, LinePart& part) {
    const CharOut out(proc);
    for (;;) {
        cur = takeText<kind>(proc, line, out, part, cur, end, tail);
        if (kind != RunKind::text) return Flow::goOn;
        const uint8_t* const lineEnd = cur;
        if (takeLineEnds(proc, line, part, cur, end) == Flow::stop) return Flow::stop;
        if (cur == lineEnd || !opensTextLine(cur, end)) return Flow::goOn;
        line.atLineStart = false;
    }
}

}  // namespace

bool textRunAllowed(const WsProc* proc, const LineState& line) {
    const WsSave& st = proc->save;
    if (line.atLineStart || line.dotLine || line.gap == WordGap::soft) return false;
    if (st.inEmbed == 1) return st.embedLeft <= 0 || st.embedLeft > kEmbedTailReach;
    return st.embedLeft <= 0;
}

// Out of line, so that its loop has the registers to itself.
[[gnu::noinline]] Flow sendTextRun(WsStream* s, WsProc* proc, LineState& line) {
    WsSave& st = proc->save;
    uint8_t* const start = s->cur;
    uint8_t* const end = start + s->left;
    LinePart part{start, line.gap, 0};
    uint8_t* cur = start;
    Flow flow = Flow::goOn;
    if (st.inEmbed != 1) {
        flow = runLoop<RunKind::text>(proc, line, cur, end, 0, part);
    } else if (st.embedLeft > 0) {
        const int32_t room = std::min<int32_t>(s->left, st.embedLeft - kEmbedTailReach);
        runLoop<RunKind::embedCounted>(proc, line, cur, start + room, 0, part);
        st.embedLeft = static_cast<int16_t>(st.embedLeft - (cur - start));
    } else {
        runLoop<RunKind::embedTail>(proc, line, cur, end, st.embedTailLo, part);
    }
    closeLinePart(line, part, cur);
    s->left -= static_cast<int32_t>(cur - start);
    s->cur = cur;
    return flow;
}

}  // namespace ws
