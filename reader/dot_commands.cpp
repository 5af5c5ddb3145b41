// Dot-command lines: the command letters, the command table, line height and spacing, the
// ruler test, and the look-ahead that captures a command's argument.
#include <algorithm>
#include <iterator>

#include "interface/so_calls.h"
#include "reader/reader.h"

namespace {

constexpr int kDotLetters = 2;
constexpr int kArgMaxChars = WS_ARG_CHARS - 1;  // captured characters before the terminator
constexpr int kArgSequenceRoom = 1020;          // a sequence starting later is dropped
constexpr int kArgSequenceLimit = 1023;         // a sequence must end by this count
constexpr int32_t kStandardLine = 240;          // twips

constexpr int dotCodeOf(char first, char second) {
    return first * 100 + second;
}

constexpr int DOT_LH = dotCodeOf('L', 'H');
constexpr int DOT_LS = dotCodeOf('L', 'S');
constexpr int DOT_RR = dotCodeOf('R', 'R');
constexpr int DOT_TB = dotCodeOf('T', 'B');

// Known commands without an effect on the reader, in ascending order.
constexpr int kIgnoredDotCodes[] = {
    6586, 6587, 6678, 6680, 6766, 6767, 6779, 6780, 6786, 6787, 6870, 6877, 6935,
    6973, 6976, 7035, 7049, 7050, 7051, 7073, 7077, 7179, 7249, 7250, 7251, 7269,
    7277, 7370, 7388, 7582, 7635, 7677, 7681, 7765, 7766, 7784, 7967, 7974, 7980,
    8035, 8065, 8067, 8069, 8070, 8071, 8076, 8077, 8078, 8079, 8082, 8083, 8277,
    8280, 8286, 8382, 8386, 8467, 8574, 8576, 8869, 8876, 8881, 8882, 8887, 8888,
};
static_assert(std::size(kIgnoredDotCodes) == 65);

bool isIgnoredDotCode(int code) {
    return std::binary_search(std::begin(kIgnoredDotCodes), std::end(kIgnoredDotCodes), code);
}

uint8_t foldLetter(int b) {
    const auto c = static_cast<uint8_t>(b);
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - ('a' - 'A')) : c;
}

// --- captureArgument

void storeArg(WsProc* proc, uint16_t value) {
    proc->argText[proc->argLen++] = value;
}

// A byte read after the data ended fills a sequence field as 0xFF.
uint8_t sequenceByte(int b) {
    return static_cast<uint8_t>(b);
}

bool endsCapture(int b) {
    return b < 0 || b == 0x8A || b == 0x8C || b == 0x8D || b == 0x1A;
}

// After a lone 0x0D the capture goes on; 0x0D 0x0A, 0x0D 0x8A and 0x0D at the end stop it.
bool carriageReturnEndsCapture(WsStream* s) {
    const int next = ws::WsStreamFetch(s);
    if (next < 0 || next == 0x0A || next == 0x8A) return true;
    ws::WsStreamPutBack(s);
    return false;
}

// An extended sequence is kept whole, introducer, count and body, when it fits; when its
// body would not fit, the host is told and the body is captured as ordinary bytes.
void captureSequence(WsStream* s, WsProc* proc) {
    if (proc->argLen > kArgSequenceRoom) return;
    storeArg(proc, 0x1D);
    const uint8_t lo = sequenceByte(ws::WsStreamFetch(s));
    storeArg(proc, lo);
    const uint8_t hi = sequenceByte(ws::WsStreamFetch(s));
    storeArg(proc, hi);
    const auto len = static_cast<int16_t>(lo | (hi << 8));
    if (proc->argLen + len > kArgSequenceLimit) {
        ws::soAbort(proc);
        return;
    }
    for (int k = 0; k < len; ++k) storeArg(proc, sequenceByte(ws::WsStreamFetch(s)));
}

uint16_t capturedValue(int b) {
    if (b == 0x0B || b == 0x8B || b == 0xA0) return static_cast<uint16_t>(b);
    return static_cast<uint16_t>(b & 0x7F);
}

// --- the handlers

void sendLineSpacing(const WsProc* proc) {
    const WsSave& save = proc->save;
    const uint32_t lines = save.lineSpacing;
    if (save.lineHeight > 0) {
        ws::soLineSpacingSet(proc, SPACING_TWIPS,
                             static_cast<int32_t>(lines * static_cast<uint32_t>(save.lineHeight)));
    } else {
        ws::soLineSpacingSet(proc, SPACING_LINES, static_cast<int32_t>(lines * kStandardLine));
    }
}

// Decimal digits after leading spaces; 0 when there are none.
uint32_t leadingNumber(const WsProc* proc) {
    const int end = proc->argLen - 1;
    int k = 0;
    while (k < end && proc->argText[k] == ' ') ++k;
    uint32_t n = 0;
    for (; k < end && proc->argText[k] >= '0' && proc->argText[k] <= '9'; ++k) {
        n = n * 10u + (proc->argText[k] - '0');
    }
    return n;
}

void runLineSpacing(WsStream* s, WsProc* proc) {
    ws::captureArgument(s, proc);
    proc->save.lineSpacing = static_cast<uint16_t>(leadingNumber(proc));
    sendLineSpacing(proc);
}

// "a" right after the letters means no fixed height.
void runLineHeight(WsStream* s, WsProc* proc) {
    ws::captureArgument(s, proc);
    if (proc->argText[0] == 'a') {
        proc->save.lineHeight = 0;
    } else {
        proc->save.lineHeight = ws::WsParseMeasure(proc->argText, proc->argLen, 0, 1, proc);
    }
    sendLineSpacing(proc);
}

void runRulerTest(WsStream* s, WsProc* proc) {
    ws::captureArgument(s, proc);
    if (!ws::isRulerText(proc)) return;
    ws::parseRuler(proc);
    ws::emitTabStops(proc);
}

void runCommand(WsStream* s, WsProc* proc, int dotCode) {
    switch (dotCode) {
        case DOT_LH:
            runLineHeight(s, proc);
            return;
        case DOT_LS:
            runLineSpacing(s, proc);
            return;
        case DOT_RR:
            ws::captureArgument(s, proc);
            ws::runRulerCommand(proc);
            return;
        case DOT_TB:
            ws::captureArgument(s, proc);
            ws::runTabCommand(proc);
            return;
        default:
            if (!isIgnoredDotCode(dotCode)) runRulerTest(s, proc);
            return;
    }
}

// The rest of the line is kept from the host's attributes; toggles on it work on cleared bits.
void holdAttributes(WsProc* proc, ws::LineState& line) {
    if (line.attrsHeld) return;
    line.heldAttrs = proc->save.attrs;
    proc->save.attrs = 0;
    line.attrsHeld = true;
}

}  // namespace

void ws::dotBegin(LineState& line) {
    line.dotLine = true;
    line.dotLetterCount = 0;
    line.dotCommandDone = false;
}

void ws::dotNoteLetter(LineState& line, int b) {
    if (line.dotLetterCount < kDotLetters) line.dotLetters[line.dotLetterCount++] = foldLetter(b);
}

void ws::dotCommandStep(WsStream* s, WsProc* proc, LineState& line) {
    if (line.dotCommandDone || line.dotLetterCount < kDotLetters) return;
    line.dotCommandDone = true;
    if (!line.lineGoesOn) return;
    runCommand(s, proc, line.dotLetters[0] * 100 + line.dotLetters[1]);
    holdAttributes(proc, line);
}

void ws::dotRestore(WsProc* proc, LineState& line) {
    if (line.attrsHeld) proc->save.attrs = line.heldAttrs;
}

void ws::captureArgument(WsStream* s, WsProc* proc) {
    const uint32_t start = WsStreamPosition(s);
    proc->argLen = 0;
    while (proc->argLen < kArgMaxChars) {
        const int b = WsStreamFetch(s);
        if (endsCapture(b)) break;
        if (b == 0x0D) {
            if (carriageReturnEndsCapture(s)) break;
        } else if (b == 0x1D || b == 0x9D) {
            captureSequence(s, proc);
        } else {
            storeArg(proc, capturedValue(b));
        }
    }
    storeArg(proc, 0);
    WsStreamSeekTo(s, static_cast<int32_t>(start));
}

bool ws::isRulerText(const WsProc* proc) {
    bool r = false, l = false, dash = false;
    for (int k = 0; k < proc->argLen - 1; ++k) {
        switch (proc->argText[k]) {
            case 'R':
            case 'r':
                if (r) return false;
                r = true;
                break;
            case 'L':
            case 'l':
                if (l) return false;
                l = true;
                break;
            case '-':
                dash = true;
                break;
            case ' ':
            case '!':
            case '#':
            case 'P':
            case 'p':
                break;
            default:
                return false;
        }
    }
    return r && dash;
}
