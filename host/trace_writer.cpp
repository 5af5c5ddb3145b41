// The trace format: routine name and the signed decimal of each argument before the user
// values, separated by single spaces.
#include "trace_writer.h"

namespace wshost {

namespace {

void line(std::ostream& out, const char* name, std::initializer_list<int64_t> args) {
    out << name;
    for (int64_t a : args) out << ' ' << a;
    out << '\n';
}

}  // namespace

void TraceWriter::charOut(int32_t code) { line(out_, "SOCharOut", {code}); }
void TraceWriter::specialOut(int32_t code) { line(out_, "SOSpecialOut", {code}); }
void TraceWriter::fontSizeSet(uint16_t halfPoints) { line(out_, "SOFontSizeSet", {halfPoints}); }
void TraceWriter::tabStopAdd(const SoTabStop& s) {
    line(out_, "SOTabStopAdd", {s.stopType, s.alignChar, s.spare, s.stopPos});
}
void TraceWriter::breakOut(int32_t kind, int32_t x) { line(out_, "SOBreakOut", {kind, x}); }
void TraceWriter::sectionKindSet(int32_t a, int32_t b, int32_t c) {
    line(out_, "SOSectionKindSet", {a, b, c});
}
void TraceWriter::abort(int32_t code) { line(out_, "SOAbort", {code}); }
void TraceWriter::fontSelect(uint16_t fontId) { line(out_, "SOFontSelect", {fontId}); }
void TraceWriter::lineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d) {
    line(out_, "SOLineSpacingSet", {mode, value, c, d});
}
void TraceWriter::embedBegin(int32_t tag, int32_t offset, int32_t c) {
    line(out_, "SOEmbedBegin", {tag, offset, c});
}
void TraceWriter::embedEnd(int32_t tag, int32_t d) { line(out_, "SOEmbedEnd", {tag, d}); }
void TraceWriter::propertySet(int32_t selector, int32_t a, int32_t b, int32_t c) {
    line(out_, "SOPropertySet", {selector, a, b, c});
}
void TraceWriter::streamReadReturned(int32_t result) { line(out_, "VwStreamRead", {result}); }
void TraceWriter::badUser(const char* routine) { out_ << "BADUSER " << routine << '\n'; }

}  // namespace wshost
