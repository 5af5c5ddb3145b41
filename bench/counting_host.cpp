// The counting host: one routine per output id, each a single increment.
#include "counting_host.h"

namespace wsbench {
namespace {

// Drives a document through the module's entry table, tallies the output calls and checks the
// tallies against what the generator recorded. CountingHost::read passes the address of a local
// CallCounts as user1; each routine turns that value back into a reference and adds one, so the
// routines need no globals. The same tallies tell the read loop when to stop, and contentMismatch
// allows for the announcements that each streamRead call repeats.
constexpr uint64_t kOpeningAttrs = 5;  // every read call announces all five attributes

// user1 must hold the address of a live CallCounts: read hands it over through setUser, and the
// floor benchmark passes its own directly.
CallCounts& countsOf(uint64_t user1) {
    return *reinterpret_cast<CallCounts*>(user1);
}

void charOut(int32_t, uint64_t user1, uint64_t) {
    ++countsOf(user1).chars;
}

void specialOut(int32_t code, uint64_t user1, uint64_t) {
    CallCounts& c = countsOf(user1);
    ++(code == SPECIAL_TAB ? c.tabs : c.otherSpecials);
}

void fontSizeSet(uint16_t, uint64_t user1, uint64_t) {
    ++countsOf(user1).fontSizes;
}
void tabStopAdd(const SoTabStop*, uint64_t user1, uint64_t) {
    ++countsOf(user1).tabStops;
}

// Any kind other than BREAK_DOCUMENT counts as a paragraph; a document end also stops the loop in
// readDocument.
int32_t breakOut(int32_t kind, int32_t, uint64_t user1, uint64_t) {
    CallCounts& c = countsOf(user1);
    ++(kind == BREAK_DOCUMENT ? c.documentEnds : c.paragraphs);
    return 0;
}

void sectionKindSet(int32_t, int32_t, int32_t, uint64_t user1, uint64_t) {
    ++countsOf(user1).sections;
}
void abortRead(int32_t, uint64_t user1, uint64_t) {
    ++countsOf(user1).aborts;
}
void fontSelect(uint16_t, uint64_t user1, uint64_t) {
    ++countsOf(user1).fonts;
}
void lineSpacingSet(int32_t, int32_t, int32_t, int32_t, uint64_t user1, uint64_t) {
    ++countsOf(user1).spacings;
}
void embedBegin(int32_t, int32_t, int32_t, uint64_t user1, uint64_t) {
    ++countsOf(user1).embeds;
}
void embedEnd(int32_t, int32_t, uint64_t user1, uint64_t) {
    ++countsOf(user1).embeds;
}

void propertySet(int32_t selector, int32_t, int32_t, int32_t, uint64_t user1, uint64_t) {
    CallCounts& c = countsOf(user1);
    switch (selector) {
        case PROP_CHAR_ATTR:
            ++c.attrs;
            break;
        case PROP_INDENTS:
            ++c.indents;
            break;
        case PROP_ALIGN:
            ++c.aligns;
            break;
        case PROP_TABS_BEGIN:
            ++c.tabLists;
            break;
        default:
            ++c.otherProps;
            break;
    }
}

// Brings routines of different signatures to one pointer type for the table. The compiler can no
// longer check them after this, so an entry paired with the wrong id would still build.
template <typename Fn>
SoRoutine routine(Fn fn) {
    return reinterpret_cast<SoRoutine>(fn);
}

void installRoutines(const VwRtns& rtns, WsProc* proc) {
    const struct {
        uint32_t id;
        SoRoutine fn;
    } table[] = {
        {RTN_CHAR_OUT, routine(charOut)},
        {RTN_SPECIAL_OUT, routine(specialOut)},
        {RTN_FONT_SIZE_SET, routine(fontSizeSet)},
        {RTN_TAB_STOP_ADD, routine(tabStopAdd)},
        {RTN_BREAK_OUT, routine(breakOut)},
        {RTN_SECTION_KIND_SET, routine(sectionKindSet)},
        {RTN_ABORT, routine(abortRead)},
        {RTN_FONT_SELECT, routine(fontSelect)},
        {RTN_LINE_SPACING_SET, routine(lineSpacingSet)},
        {RTN_EMBED_BEGIN, routine(embedBegin)},
        {RTN_EMBED_END, routine(embedEnd)},
        {RTN_PROPERTY_SET, routine(propertySet)},
    };
    for (const auto& entry : table) rtns.setSoRtn(entry.id, entry.fn, proc);
}

int32_t position(const VwRtns& rtns, WsStream* stream) {
    int32_t pos = 0;
    rtns.streamTell(stream, &pos);
    return pos;
}

// Calls VwStreamRead until the document has ended or a skip failed; a call that moved the
// stream nowhere ends it as well, so a faulty reader cannot hang the benchmark.
void readDocument(const VwRtns& rtns, WsStream* stream, WsProc* proc, CallCounts& counts) {
    while (counts.documentEnds == 0 && counts.aborts == 0) {
        const int32_t before = position(rtns, stream);
        rtns.streamRead(stream, proc);
        // Counted before the position test, so that a last call that moved nothing is included;
        // contentMismatch scales the expected announcements by this number.
        ++counts.reads;
        if (position(rtns, stream) == before) break;
    }
}

// Appends to out only on a difference: 3 tabs against 4 give "tabs 3 (expected 4)", and later
// differences follow after a comma.
void compare(std::string& out, const char* what, uint64_t got, uint64_t want) {
    if (got == want) return;
    out += std::string(out.empty() ? "" : ", ") + what + " " + std::to_string(got) + " (expected " +
           std::to_string(want) + ")";
}

}  // namespace

SOCharOutFn countingCharOut() {
    return charOut;
}

CountingHost::CountingHost(const wshost::Module& module) {
    module.api().VwGetRtns(&rtns_, 30);
}

// Each call sets up its own proc and stream, so repeated reads share only the entry table. If
// either cannot be had, the counts stay zero, which contentMismatch reports as a missing document
// end.
CallCounts CountingHost::read(HostFile* file, uint32_t fileType) const {
    CallCounts counts;
    WsProc* proc = rtns_.allocProc();
    if (proc == nullptr) return counts;
    WsStream* stream = nullptr;
    // The benchmark reads the same file again in each iteration, so it has to be rewound first.
    file->Seek(file, 0, 0);
    rtns_.localUp(file, &stream, proc);
    if (stream != nullptr) {
        // Routines and user1 go in before streamOpen, so that any output call from there on
        // reaches counts.
        installRoutines(rtns_, proc);
        rtns_.setUser(reinterpret_cast<uint64_t>(&counts), 0, proc);
        VwFileInfo info{};
        rtns_.streamOpen(nullptr, fileType, nullptr, &info, proc);
        rtns_.streamSection(nullptr, proc);
        readDocument(rtns_, stream, proc, counts);
        rtns_.streamClose();
        HostFile* back = nullptr;
        rtns_.localDown(stream, &back);
    }
    // Freed last, since the stream was set up with this proc.
    rtns_.freeProc(proc);
    return counts;
}

std::string contentMismatch(const CallCounts& calls, const DocContent& content) {
    std::string out;
    const uint64_t reads = calls.reads;
    compare(out, "characters", calls.chars, content.chars);
    compare(out, "paragraph breaks", calls.paragraphs, content.paragraphs);
    compare(out, "document ends", calls.documentEnds, 1);
    compare(out, "tabs", calls.tabs, content.tabs);
    // With 10 toggles and 3 read calls, 10 + 5 * 3 = 25 attribute calls are expected.
    compare(out, "attribute calls", calls.attrs, content.toggles + kOpeningAttrs * reads);
    // One font sequence gives a selection and a size, and each read call announces both once more:
    // 4 sequences over 3 reads make 7 of each.
    compare(out, "font selections", calls.fonts, content.fonts + reads);
    compare(out, "font sizes", calls.fontSizes, content.fonts + reads);
    compare(out, "line spacings", calls.spacings, content.spacings + reads);
    compare(out, "tab lists", calls.tabLists, content.tabLists + reads);
    compare(out, "aborts", calls.aborts, 0);
    return out;
}

}  // namespace wsbench
