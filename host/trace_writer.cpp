// The trace format: routine name and the signed decimal of each argument before the user
// values, separated by single spaces. Each line is made in a local buffer and handed to the
// stream buffer in one piece; the lines of character calls are made once, for all 256 codes.
#include "trace_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>

namespace wshost {

namespace {

constexpr size_t kLineBytes = TRACE_LINE_BYTES;
constexpr int kCodes = 256;
constexpr size_t kHoldBytes = 64 * 1024;

struct Line {
    char bytes[kLineBytes];
    size_t length = 0;

    // Text past the room for the line's end is cut (routine names are far shorter).
    void add(const char* text) {
        const size_t n = std::min(std::strlen(text), kLineBytes - 1 - length);
        std::memcpy(bytes + length, text, n);
        length += n;
    }
    void add(int64_t value) {
        bytes[length++] = ' ';
        length = static_cast<size_t>(std::to_chars(bytes + length, bytes + kLineBytes, value).ptr -
                                     bytes);
    }
};

Line makeLine(const char* name, std::initializer_list<int64_t> args) {
    Line l;
    l.add(name);
    for (int64_t a : args) l.add(a);
    l.bytes[l.length++] = '\n';
    return l;
}

struct CharLine {
    char bytes[16];  // fits in TRACE_LINE_BYTES, which every put leaves free
    uint8_t length;
};

std::array<CharLine, kCodes> makeCharLines() {
    std::array<CharLine, kCodes> lines{};
    for (int code = 0; code < kCodes; ++code) {
        const Line l = makeLine("SOCharOut", {code});
        std::memcpy(lines[code].bytes, l.bytes, l.length);
        lines[code].length = static_cast<uint8_t>(l.length);
    }
    return lines;
}

const std::array<CharLine, kCodes> kCharLines = makeCharLines();

}  // namespace

TraceWriter::TraceWriter(std::ostream& out, TraceBuffering buffering)
    : out_(out),
      holdBytes_(buffering == TraceBuffering::perRead ? kHoldBytes : 0),
      // a held block passes its size by one line at most
      held_(new char[holdBytes_ + kLineBytes]) {}

TraceWriter::~TraceWriter() {
    handOn();
}

void TraceWriter::handOn() {
    if (heldLen_ == 0) return;
    const auto n = static_cast<std::streamsize>(heldLen_);
    if (out_.rdbuf()->sputn(held_.get(), n) != n) out_.setstate(std::ios::badbit);
    heldLen_ = 0;
}

void TraceWriter::line(const char* name, std::initializer_list<int64_t> args) {
    const Line l = makeLine(name, args);
    put(l.bytes, l.length);
}

void TraceWriter::charOut(int32_t code) {
    if (code >= 0 && code < kCodes) {
        const CharLine& l = kCharLines[static_cast<size_t>(code)];
        putPadded(l.bytes, l.length);
    } else {
        line("SOCharOut", {code});
    }
}
void TraceWriter::specialOut(int32_t code) {
    line("SOSpecialOut", {code});
}
void TraceWriter::fontSizeSet(uint16_t halfPoints) {
    line("SOFontSizeSet", {halfPoints});
}
void TraceWriter::tabStopAdd(const SoTabStop& s) {
    line("SOTabStopAdd", {s.stopType, s.alignChar, s.spare, s.stopPos});
}
void TraceWriter::breakOut(int32_t kind, int32_t x) {
    line("SOBreakOut", {kind, x});
}
void TraceWriter::sectionKindSet(int32_t a, int32_t b, int32_t c) {
    line("SOSectionKindSet", {a, b, c});
}
void TraceWriter::abort(int32_t code) {
    line("SOAbort", {code});
}
void TraceWriter::fontSelect(uint16_t fontId) {
    line("SOFontSelect", {fontId});
}
void TraceWriter::lineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d) {
    line("SOLineSpacingSet", {mode, value, c, d});
}
void TraceWriter::embedBegin(int32_t tag, int32_t offset, int32_t c) {
    line("SOEmbedBegin", {tag, offset, c});
}
void TraceWriter::embedEnd(int32_t tag, int32_t d) {
    line("SOEmbedEnd", {tag, d});
}
void TraceWriter::propertySet(int32_t selector, int32_t a, int32_t b, int32_t c) {
    line("SOPropertySet", {selector, a, b, c});
}
void TraceWriter::streamReadReturned(int32_t result) {
    line("VwStreamRead", {result});
    handOn();
}
void TraceWriter::badUser(const char* routine) {
    Line l;
    l.add("BADUSER ");
    l.add(routine);
    l.bytes[l.length++] = '\n';
    put(l.bytes, l.length);
}

}  // namespace wshost
