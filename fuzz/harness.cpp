// The reliability host: its own output routines, routed per thread to the document whose
// module call is running, and the lifecycle with routine subsets, stop schedules and resumes.
#include "harness.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "trace_writer.h"

namespace wsfuzz {

namespace {

// Second of the two user values install() sets on each block. checked() compares it on each
// routine call, so a value that comes back altered is recorded rather than ignored.
constexpr uint64_t kUser2Mark = 0x4655'5a5a'4855'5354ull;
// Both answers carry bits above the low 16, so the whole value is non-zero either way: 0x20000
// still means go on, because 0x20000 & 0xFFFF is 0.
constexpr int32_t kBreakStop = 0x10001;  // low 16 bits 1: stop
constexpr int32_t kBreakGoOn = 0x20000;  // low 16 bits 0: go on

// What the last host call of the current read was, as far as the end of a read depends on it.
enum class LastCall { none, other, stoppingBreak };

// The recording side of one document: its user values, its trace and its break counting.
struct Session {
    // Must stay declared before writer, which is constructed with a reference to it.
    std::ostringstream out;
    wshost::TraceWriter writer{out};
    uint64_t stopPattern = 0;
    // Counts paragraph breaks only, and runs on across reads and resumes, so the stop schedule
    // belongs to the document and not to one read.
    uint64_t breaks = 0;
    LastCall last = LastCall::none;

    // The session's own address, so a Session must not move once install() has handed it to the
    // module.
    uint64_t user1() const { return reinterpret_cast<uintptr_t>(this); }
};

// The session whose module call runs on this thread.
thread_local Session* current = nullptr;

// Makes a session current for one scope and puts the previous one back, so a module call nested
// inside another document's call returns to the right session.
class Active {
  public:
    explicit Active(Session& s) : previous_(current) { current = &s; }
    ~Active() { current = previous_; }
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;

  private:
    Session* previous_;
};

// The session, when the user values are its own; otherwise the call is recorded as BADUSER.
Session* checked(const char* routine, uint64_t u1, uint64_t u2) {
    // Without a session there is no trace to record the call in, so the process aborts instead.
    if (current == nullptr) {
        std::fprintf(stderr, "harness: %s called outside any module call\n", routine);
        std::abort();
    }
    // Set before the user values are compared, so a call with wrong values also counts as the last
    // one. fzBreakOut overwrites it afterwards when it asks to stop.
    current->last = LastCall::other;
    if (u1 == current->user1() && u2 == kUser2Mark) return current;
    current->writer.badUser(routine);
    return nullptr;
}

extern "C" {

void fzCharOut(int32_t code, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOCharOut", u1, u2)) s->writer.charOut(code);
}
void fzSpecialOut(int32_t code, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOSpecialOut", u1, u2)) s->writer.specialOut(code);
}
void fzFontSizeSet(uint16_t halfPoints, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOFontSizeSet", u1, u2)) s->writer.fontSizeSet(halfPoints);
}
void fzTabStopAdd(const SoTabStop* stop, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOTabStopAdd", u1, u2)) s->writer.tabStopAdd(*stop);
}
int32_t fzBreakOut(int32_t kind, int32_t x, uint64_t u1, uint64_t u2) {
    Session* s = checked("SOBreakOut", u1, u2);
    if (s == nullptr) return kBreakGoOn;
    s->writer.breakOut(kind, x);
    if (kind != BREAK_PARAGRAPH) return kBreakGoOn;
    // Bit n of the pattern decides paragraph break n, starting again after 64. With pattern 5
    // (binary 101), breaks 0 and 2 stop, break 1 goes on, and break 64 uses bit 0 and stops. The
    // counter advances whether or not the break stops.
    const bool stop = (s->stopPattern >> (s->breaks++ % 64)) & 1u;
    if (!stop) return kBreakGoOn;
    // Any further routine call before the read returns resets this to other, and readOnce() then
    // takes the read for the last one.
    s->last = LastCall::stoppingBreak;
    return kBreakStop;
}
void fzSectionKindSet(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOSectionKindSet", u1, u2)) s->writer.sectionKindSet(a, b, c);
}
void fzAbort(int32_t code, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOAbort", u1, u2)) s->writer.abort(code);
}
void fzFontSelect(uint16_t fontId, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOFontSelect", u1, u2)) s->writer.fontSelect(fontId);
}
void fzLineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOLineSpacingSet", u1, u2))
        s->writer.lineSpacingSet(mode, value, c, d);
}
void fzEmbedBegin(int32_t tag, int32_t offset, int32_t c, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOEmbedBegin", u1, u2)) s->writer.embedBegin(tag, offset, c);
}
void fzEmbedEnd(int32_t tag, int32_t d, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOEmbedEnd", u1, u2)) s->writer.embedEnd(tag, d);
}
void fzPropertySet(int32_t selector, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
    if (Session* s = checked("SOPropertySet", u1, u2)) s->writer.propertySet(selector, a, b, c);
}

}  // extern "C"

// The cast only lets routines with different parameters share one table. Each must still be called
// with its real signature.
template <typename Fn>
SoRoutine asRoutine(Fn fn) {
    return reinterpret_cast<SoRoutine>(fn);
}

// In the order of kRoutineIds.
const std::array<SoRoutine, kRoutineCount> kRoutines = {
    asRoutine(fzCharOut),    asRoutine(fzSpecialOut), asRoutine(fzFontSizeSet),
    asRoutine(fzTabStopAdd), asRoutine(fzBreakOut),   asRoutine(fzSectionKindSet),
    asRoutine(fzAbort),      asRoutine(fzFontSelect), asRoutine(fzLineSpacingSet),
    asRoutine(fzEmbedBegin), asRoutine(fzEmbedEnd),   asRoutine(fzPropertySet)};

}  // namespace

struct HarnessDocument::Impl {
    HarnessOptions options;
    VwRtns rtns;
    Session session;
    WsProc* proc = nullptr;
    WsStream* stream = nullptr;
    bool ended = false;
    bool failed = false;  // no block or no stream was given
    int reads = 0;
    std::string trace;

    Impl(const wshost::Module& module, const HarnessOptions& o)
        : options(o), rtns(wshost::entryTable(module.api(), o.tableVersion)) {
        session.stopPattern = o.stopPattern;
    }

    // VwAllocProc, VwLocalUp over file, the chosen routines and the user values.
    bool begin(HostFile* file) {
        proc = rtns.allocProc();
        if (proc != nullptr) rtns.localUp(file, &stream, proc);
        // stream is null on entry, at first use and after end(), so this one test covers both a
        // missing block and a localUp that gave no stream.
        if (stream == nullptr) {
            if (proc != nullptr) rtns.freeProc(proc);
            proc = nullptr;
            failed = true;
            return false;
        }
        install();
        return true;
    }

    // Bit k of options.routines selects entry k of both kRoutineIds and kRoutines: mask 5 installs
    // entries 0 and 2. Routines and user values are set on the block, so begin() repeats this for
    // each new one.
    void install() const {
        for (int k = 0; k < kRoutineCount; ++k) {
            if (!((options.routines >> k) & 1u)) continue;
            const bool also = kRoutineIds[k] == RTN_TAB_STOP_ADD && options.tabStopsAsAlso;
            const int id = also ? RTN_TAB_STOP_ADD_ALSO : kRoutineIds[k];
            rtns.setSoRtn(static_cast<uint32_t>(id), kRoutines[k], proc);
        }
        rtns.setUser(session.user1(), kUser2Mark, proc);
    }

    // Gives back the file that localDown hands over, for resume() to open again. The pointers are
    // cleared, so a second call, as from the destructor after the last read, does nothing and
    // returns null.
    HostFile* end() {
        HostFile* file = nullptr;
        if (stream != nullptr) rtns.localDown(stream, &file);
        if (proc != nullptr) rtns.freeProc(proc);
        stream = nullptr;
        proc = nullptr;
        return file;
    }

    // Saves the resume point, ends block and stream, and resumes in new ones.
    bool resume() {
        // State and position must be fetched before end() gives up the block and stream they come
        // from. If begin() then fails, it has set failed and there is nothing left to restore
        // into.
        std::array<uint8_t, WS_SAVE_SIZE> state{};
        int32_t pos = 0;
        rtns.getData(state.data(), proc);
        rtns.streamTell(stream, &pos);
        if (!begin(end())) return false;
        rtns.setData(state.data(), proc);
        rtns.streamSeek(stream, &pos);
        return true;
    }

    void open() {
        // Routines called during the opening calls need a current session, or checked() aborts.
        Active active(session);
        VwFileInfo info{};
        rtns.streamOpen(nullptr, options.fileType, nullptr, &info, proc);
        // Goes in after streamOpen and before streamSection, so the section call already works on
        // the given state.
        if (options.state != nullptr) rtns.setData(options.state, proc);
        rtns.streamSection(nullptr, proc);
    }

    // True when another read may follow. The module's result is only written to the trace; the
    // last routine call decides whether the document has ended.
    bool readOnce() {
        if (ended || failed) return false;
        {
            Active active(session);
            // Reset for each read, so one that calls no routine counts as the end and cannot
            // inherit an earlier stop.
            session.last = LastCall::none;
            const int32_t result = rtns.streamRead(stream, proc);
            ++reads;
            session.writer.streamReadReturned(result);
        }
        ended = session.last != LastCall::stoppingBreak;
        if (ended) {
            rtns.streamClose();
            end();
        } else if (options.resume && !resume()) {
            // The reads made so far stay in the trace, but ok() now returns false.
            ended = true;
        }
        return !ended;
    }
};

HarnessDocument::HarnessDocument(const wshost::Module& module, HostFile* file,
                                 const HarnessOptions& options)
    : impl_(new Impl(module, options)) {
    // After a failed begin() there is no block to open; readOnce() then returns false at once.
    if (impl_->begin(file)) impl_->open();
}

HarnessDocument::~HarnessDocument() {
    impl_->end();
}

bool HarnessDocument::ok() const {
    return !impl_->failed;
}

bool HarnessDocument::readOnce() {
    return impl_->readOnce();
}

const std::string& HarnessDocument::trace() const {
    // Refreshes the stored copy, so a reference returned earlier sees its text change with the
    // next call.
    impl_->trace = impl_->session.out.str();
    return impl_->trace;
}

int HarnessDocument::reads() const {
    return impl_->reads;
}

HarnessResult runDocument(const wshost::Module& module, HostFile* file,
                          const HarnessOptions& options) {
    HarnessDocument doc(module, file, options);
    while (doc.readOnce()) {
    }
    HarnessResult result;
    result.ok = doc.ok();
    result.reads = doc.reads();
    result.trace = doc.trace();
    return result;
}

namespace {

// The routine bit of a trace line; 0 for read returns and anything unknown.
uint32_t lineRoutineBit(std::string_view line) {
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"SOCharOut", RTN_CHAR_OUT},
        {"SOSpecialOut", RTN_SPECIAL_OUT},
        {"SOFontSizeSet", RTN_FONT_SIZE_SET},
        {"SOTabStopAdd", RTN_TAB_STOP_ADD},
        {"SOBreakOut", RTN_BREAK_OUT},
        {"SOSectionKindSet", RTN_SECTION_KIND_SET},
        {"SOAbort", RTN_ABORT},
        {"SOFontSelect", RTN_FONT_SELECT},
        {"SOLineSpacingSet", RTN_LINE_SPACING_SET},
        {"SOEmbedBegin", RTN_EMBED_BEGIN},
        {"SOEmbedEnd", RTN_EMBED_END},
        {"SOPropertySet", RTN_PROPERTY_SET}};
    // A line without a space is taken whole as the name, since substr accepts npos as its length.
    const std::string_view name = line.substr(0, line.find(' '));
    for (const auto& [routine, id] : kNames) {
        if (routine == name) return routineBit(id);
    }
    return 0;
}

}  // namespace

std::string keepRoutines(std::string_view trace, uint32_t routines) {
    std::string kept;
    while (!trace.empty()) {
        const size_t end = trace.find('\n');
        // A last line without a newline is taken to the end of the trace, and gains a newline if
        // kept.
        const std::string_view line = trace.substr(0, end);
        if ((lineRoutineBit(line) & routines) != 0) {
            kept.append(line);
            kept.push_back('\n');
        }
        // Must come before the removal: npos + 1 wraps to 0, which would remove nothing and loop
        // for ever.
        if (end == std::string_view::npos) break;
        trace.remove_prefix(end + 1);
    }
    return kept;
}

// Empty when no block could be allocated, otherwise WS_SAVE_SIZE bytes. No stream is set up,
// because only the block's state after the open is wanted.
std::vector<uint8_t> openState(const wshost::Module& module) {
    const wshost::ModuleApi& api = module.api();
    std::vector<uint8_t> state(WS_SAVE_SIZE);
    WsProc* proc = api.VwAllocProc();
    if (proc == nullptr) return {};
    api.VwStreamOpen(nullptr, FT_WS7, nullptr, nullptr, proc);
    api.VwGetData(state.data(), proc);
    api.VwFreeProc(proc);
    return state;
}

}  // namespace wsfuzz
