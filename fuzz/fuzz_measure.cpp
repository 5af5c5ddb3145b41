// The measurement parser and the ruler and tab-stop parsers called directly, without the
// driver. The parser gets exactly its text, so any read past the terminator is caught; the
// list parsers must leave an ordered, bounded stop list that is announced whole, and must
// not look past the captured characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "reader/reader.h"

namespace {

using namespace wsfuzz;

enum Op : uint8_t { opMeasure, opRuler, opRulerCommand, opTabCommand, opCount };

// What the announcement of the stops sent: a bracket and the stops in it.
struct Announced {
    int begins = 0, ends = 0, stops = 0;
    bool stopOutsideBracket = false;
};
thread_local Announced* announced = nullptr;

extern "C" void countTabStop(const SoTabStop*, uint64_t, uint64_t) {
    if (announced->begins == announced->ends) announced->stopOutsideBracket = true;
    ++announced->stops;
}

extern "C" void countProperty(int32_t selector, int32_t, int32_t, int32_t, uint64_t, uint64_t) {
    if (selector == PROP_TABS_BEGIN) ++announced->begins;
    if (selector == PROP_TABS_END) ++announced->ends;
}

// A freshly opened block whose routines are SODummy but for the two the stop list uses.
std::unique_ptr<WsProc> openedBlock(uint8_t docLevel) {
    auto proc = std::make_unique<WsProc>();
    std::memset(proc.get(), 0, sizeof(WsProc));
    VwStreamOpen(nullptr, FT_WS7, nullptr, nullptr, proc.get());
    for (SoRoutine& r : proc->soRtns) r = SODummy;
    proc->soRtns[RTN_TAB_STOP_ADD - 1] = reinterpret_cast<SoRoutine>(countTabStop);
    proc->soRtns[RTN_PROPERTY_SET - 1] = reinterpret_cast<SoRoutine>(countProperty);
    proc->save.docLevel = docLevel;
    return proc;
}

// Captured characters are document bytes; the terminator is counted in the length.
std::vector<uint16_t> argument(const std::vector<uint8_t>& bytes) {
    const size_t n = std::min<size_t>(bytes.size(), WS_ARG_CHARS - 1);
    std::vector<uint16_t> text(bytes.begin(), bytes.begin() + static_cast<long>(n));
    text.push_back(0);
    return text;
}

void measure(InputBytes& in, uint8_t docLevel) {
    const auto base = static_cast<int16_t>(in.take16());
    const int16_t mode = in.take() & 1;
    const std::vector<uint16_t> text = argument(in.rest());
    // Exactly the characters up to the terminator, on the heap, so a read past it is caught.
    const auto exact = std::make_unique<uint16_t[]>(text.size());
    std::copy(text.begin(), text.end(), exact.get());
    const std::unique_ptr<WsProc> proc = openedBlock(docLevel);
    ws::WsParseMeasure(exact.get(), static_cast<int16_t>(text.size()), base, mode, proc.get());
}

// The block after one list operation over the argument, with the unused part of argText
// filled with fill.
struct ListRun {
    std::unique_ptr<WsProc> proc;
    Announced announced;
};

ListRun runList(Op op, const std::vector<uint16_t>& text, uint8_t docLevel, uint16_t fill) {
    ListRun run{openedBlock(docLevel), {}};
    WsProc* p = run.proc.get();
    std::fill(std::begin(p->argText), std::end(p->argText), fill);
    std::copy(text.begin(), text.end(), p->argText);
    p->argLen = static_cast<int16_t>(text.size());
    announced = &run.announced;
    if (op == opRuler) ws::parseRuler(p);
    if (op == opRulerCommand) ws::runRulerCommand(p);
    if (op == opTabCommand) ws::runTabCommand(p);
    announced = nullptr;
    return run;
}

void checkList(Op op, const ListRun& run) {
    const WsSave& s = run.proc->save;
    if (s.tabCount < 0 || s.tabCount > WS_TAB_SLOTS - 1) finding("stop count out of bounds", "");
    for (int k = 0; k < s.tabCount; ++k) {
        if (s.tabs[k].kind != 1 && s.tabs[k].kind != '.') finding("stop of an unknown kind", "");
        if (k > 0 && s.tabs[k].pos <= s.tabs[k - 1].pos) finding("stops out of order", "");
    }
    if (s.tabs[s.tabCount].pos != -1 || s.tabs[s.tabCount].kind != 0)
        finding("no end marker behind the stops", "");
    const Announced& a = run.announced;
    const int lists = op == opRuler ? 0 : 1;
    if (a.begins != lists || a.ends != lists || a.stopOutsideBracket)
        finding("stop list not announced as one bracket", "");
    if (lists == 1 && a.stops != s.tabCount) finding("announced stops differ from the list", "");
}

void list(Op op, InputBytes& in, uint8_t docLevel) {
    const std::vector<uint16_t> text = argument(in.rest());
    const ListRun zeros = runList(op, text, docLevel, 0);
    const ListRun dashes = runList(op, text, docLevel, '-');
    checkList(op, zeros);
    if (std::memcmp(&zeros.proc->save, &dashes.proc->save, sizeof(WsSave)) != 0)
        finding("the parse looked past the captured characters", "");
}

}  // namespace

std::vector<uint8_t> wsfuzzSeed(const std::vector<uint8_t>& document) {
    // A ruler command at level 1, over the document's first line.
    std::vector<uint8_t> seed = {opRulerCommand, 1};
    for (uint8_t b : document) {
        if (b == '\r' || b == '\n' || seed.size() > 200) break;
        seed.push_back(b);
    }
    return seed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputBytes in(data, size);
    const auto op = static_cast<Op>(in.take() % opCount);
    const uint8_t docLevel = in.take();
    if (op == opMeasure) {
        measure(in, docLevel);
    } else {
        list(op, in, docLevel);
    }
    return 0;
}
