// The module's entry points as a host reaches them through dlopen: the entry table, the block
// and its routine table, the stream's life and buffer size, module information, the exported
// tables, document open and the reader state's save and restore.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_memory.h"
#include "host_memory_testing.h"
#include "host_options.h"
#include "recording_routines.h"
#include "test_support.h"
#include "trace_writer.h"

// Sanitizers that bring their own heap.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define WSTEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces these sanitizers through macros and Clang through __has_feature. Should both
// branches apply, the second definition is identical to the first, which the preprocessor allows.
#define WSTEST_SANITIZER_HEAP 1
#endif

#ifdef WSTEST_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#else
// Without such a sanitizer this program counts the process heap and can refuse a request,
// to show what the module does when the heap says no.
namespace {
// The sum of the usable sizes of live blocks, which can be more than the sizes asked for. Both
// counters are atomic because threads may allocate at once, and their constant initial values are
// in place before the first allocation at program start.
std::atomic<int64_t> heapLive{0};
std::atomic<int> heapRefusesAfter{-1};  // requests granted before one is refused; -1: none

// Counts down and refuses exactly one request. From 1, the first request moves the counter to 0
// and is granted, the second moves it to -1 and is refused, and from then on the loop is skipped.
// A failed exchange reloads n, so two threads cannot both take the same step.
bool heapRefuses() {
    int n = heapRefusesAfter.load();
    while (n >= 0) {
        if (heapRefusesAfter.compare_exchange_weak(n, n - 1)) return n == 0;
    }
    return false;
}
// The usable size is asked of the allocator rather than taken from the request, because free is
// given no size and must subtract the same number that was added here.
void* counted(void* p) {
    if (p != nullptr) heapLive += static_cast<int64_t>(malloc_usable_size(p));
    return p;
}
void uncount(void* p) {
    if (p != nullptr) heapLive -= static_cast<int64_t>(malloc_usable_size(p));
}
}  // namespace

extern "C" {
// glibc's own allocator under its second names. The definitions below replace the standard names,
// so calling malloc from inside them would recurse without end.
void* __libc_malloc(size_t n) noexcept;
void* __libc_calloc(size_t n, size_t size) noexcept;
void* __libc_realloc(void* p, size_t n) noexcept;
void __libc_free(void* p) noexcept;

// The dynamic linker looks in the main program first, so a library loaded later that imports
// malloc normally gets this one too. That is how allocations made in the module reach the
// counters. A refused request never gets to the real allocator and is not counted.
void* malloc(size_t n) noexcept {
    return heapRefuses() ? nullptr : counted(__libc_malloc(n));
}
void* calloc(size_t n, size_t size) noexcept {
    return heapRefuses() ? nullptr : counted(__libc_calloc(n, size));
}
void* realloc(void* p, size_t n) noexcept {
    // The refusal comes before anything is touched: as the standard demands of a failed realloc, p
    // stays valid, and it stays counted as well.
    if (heapRefuses()) return nullptr;
    // The old size has to be read now, since after the real call p may no longer exist.
    const int64_t old = p != nullptr ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    // When the call fails for a nonzero n, the old block is still live and must stay in the sum.
    // With n of 0 glibc frees the block and returns null, so the old size goes even though q is
    // null.
    if (q != nullptr || n == 0) heapLive -= old;
    return counted(q);
}
void free(void* p) noexcept {
    // The size must be taken before the block is freed; afterwards asking for it would read
    // released memory.
    uncount(p);
    __libc_free(p);
}
}
#endif

namespace {

using wshost::MemoryFile;

const wshost::ModuleApi& api() {
    return wstest::module().api();
}

// An exported name's address in the loaded module.
void* moduleSymbol(const char* name) {
    (void)wstest::module();
    // RTLD_NOLOAD gives a handle only to a library that is already loaded, hence the call to
    // module() first. The dlclose below drops just the reference added here and does not take away
    // the one that loaded the module, so the address stays usable.
    void* handle = dlopen(WSREAD_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* address = dlsym(handle, name);
    dlclose(handle);
    return address;
}

// The address that the routine slots are compared with wherever a test expects no host routine to
// be installed.
SoRoutine dummy() {
    return api().SODummy;
}

// The routine table slot of an id, by the record's placement (id - 1).
SoRoutine& slot(WsProc* proc, int id) {
    // Ids start at 1, so id 121 sits at index 120. The id is not checked here: callers must keep
    // it between 1 and WS_SO_ROUTINES. The result is a reference into the block itself, so it
    // shows later changes.
    return proc->soRtns[id - 1];
}

// Bytes currently in use on the process heap.
size_t heapInUse() {
#ifdef WSTEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return static_cast<size_t>(heapLive.load());
#endif
}

std::vector<uint8_t> snapshot(const void* p, size_t n) {
    // Copies raw bytes, padding included, so that two snapshots reveal a stray write wherever it
    // lands and not just in a named field.
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// A byte pattern in which every value differs from its neighbours and none is 0.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    // Values run from 1 to 255, and each step adds 31 modulo 255: seed 3 gives 4, 35, 66. Having
    // no 0 in the fill matters, because a wrongly cleared byte would otherwise look untouched.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(((i * 31 + seed) % 255) + 1);
    return b;
}

// The first offset at which two byte strings differ, or -1.
long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // If one string is a prefix of the other, the answer is the shorter length: 3 equal bytes
    // against 5 give 3. A difference in length therefore never passes as equality.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// One document's block and stream over a memory file, made and ended by the module.
struct Document {
    // Declared first so that it is destroyed last: the destructor still ends a stream that reads
    // from this file.
    MemoryFile file;
    WsProc* proc = nullptr;
    WsStream* stream = nullptr;

    explicit Document(std::vector<uint8_t> data = {}, wshost::FileFaults faults = {})
        : file(std::move(data), faults) {
        // The block must exist before the stream, as VwLocalUp fills the block's routine slots. If
        // either is refused its pointer stays null, which a constructor cannot report, so tests
        // assert on stream before they use the document.
        proc = api().VwAllocProc();
        if (proc != nullptr) api().VwLocalUp(file.hostFile(), &stream, proc);
    }
    ~Document() {
        HostFile* back = nullptr;
        // The reverse of the constructor's order, stream first and then block. Each step is
        // skipped if its pointer is null, so a half-made document is also taken down.
        if (stream != nullptr) api().VwLocalDown(stream, &back);
        if (proc != nullptr) api().VwFreeProc(proc);
    }
    // A copy would hold the same two pointers, and both destructors would then release them.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
};

// Global host state the tests change, put back after each test.
class EntryPoints : public ::testing::Test {
  protected:
    // The reset also runs before each test, so an option or a pending refusal left by other code
    // in the same process cannot reach the first test.
    void SetUp() override {
        HostOptionsClear(OPT_BUFFER_KB);
        HostMemoryFailAfter(-1);
    }
    void TearDown() override {
        HostOptionsClear(OPT_BUFFER_KB);
        HostMemoryFailAfter(-1);
    }
};

// ---- VwGetRtns ----------------------------------------------------------------------------

// The entry table: which entry point each run of slots gets, from which table version on.
struct SlotRule {
    // Slots first to last, both included, are written once the low 16 bits of the table version
    // reach fromVersion. A null entry means that null is stored, which differs from leaving the
    // slot as it was.
    int first, last;
    uint16_t fromVersion;
    const char* entry;  // null: the slot is set to null
};
// The rules add up. Version 18 writes slots 0 to 17, 34 and 35; version 19 adds slot 18, version
// 23 adds 19 to 22, and version 30 adds 23 to 33. A fromVersion of 0 holds for any version, so 34
// and 35 are cleared even when nothing else is written.
const SlotRule kSlotRules[] = {
    {0, 0, 1, "VwStreamOpen"},
    {1, 1, 1, "VwStreamSection"},
    {2, 2, 1, "VwStreamRead"},
    {3, 3, 1, "VwStreamTell"},
    {4, 4, 1, "VwStreamSeek"},
    {5, 5, 1, "VwGetInfo"},
    {6, 6, 1, "VwGetData"},
    {7, 7, 1, "VwSetData"},
    {8, 8, 1, "VwLocalUp"},
    {9, 9, 1, "VwLocalDown"},
    {10, 10, 1, "VwAllocProc"},
    {11, 11, 1, "VwFreeProc"},
    {12, 12, 1, "VwSetUser"},
    {13, 13, 1, "VwSetSoRtn"},
    {14, 14, 1, "VwStreamClose"},
    {15, 16, 1, nullptr},
    {17, 17, 1, "VwStreamReadRecord"},
    {18, 18, 19, "VwDoSpecial"},
    {19, 22, 23, nullptr},
    {23, 33, 30, nullptr},
    {34, 35, 0, nullptr},
};

constexpr size_t kSlots = 36;
// Bytes of fill kept beside a buffer, the width of three table slots, in which a write past its
// end shows up.
constexpr size_t kGuard = 24;

// The expected image begins as a copy of the fill and only slots the rules name are overlaid, so
// one comparison covers the slots written, the slots left alone and the guards on both sides. High
// bits must not matter: 0x10012 behaves as 18 and 0xFFFF0000 as 0.
TEST_F(EntryPoints, GetRtnsFillsExactlyTheSlotsOfTheTableVersion) {
    ASSERT_EQ(sizeof(VwRtns), kSlots * 8);
    // Only the low 16 bits of the version count.
    const uint32_t versions[] = {0,          1,          2,          17,        18,      19,
                                 20,         22,         23,         24,        29,      30,
                                 31,         100,        0x7FFF,     0xFFFF,    0x10000, 0x10012,
                                 0x10013,    0x10016,    0x10017,    0x1001D,   0x1001E, 0xFFFF0000,
                                 0xFFFF0001, 0xFFFFFFFF, 0x80000012, 0x7FFF0017};
    for (uint32_t version : versions) {
        SCOPED_TRACE("tableVersion 0x" + (std::ostringstream() << std::hex << version).str());
        const uint16_t low = static_cast<uint16_t>(version);
        const std::vector<uint8_t> before = pattern(kGuard + kSlots * 8 + kGuard, 3);
        std::vector<uint8_t> buffer = before;
        api().VwGetRtns(reinterpret_cast<VwRtns*>(buffer.data() + kGuard), version);
        std::vector<uint8_t> expected = before;
        for (const SlotRule& rule : kSlotRules) {
            if (low < rule.fromVersion) continue;
            void* address = rule.entry != nullptr ? moduleSymbol(rule.entry) : nullptr;
            // Without this check a name missing from the module would give a null address, and the
            // comparison would then quietly expect null in the slot.
            if (rule.entry != nullptr) {
                ASSERT_NE(address, nullptr) << rule.entry;
            }
            for (int s = rule.first; s <= rule.last; ++s) {
                std::memcpy(expected.data() + kGuard + 8 * s, &address, 8);
            }
        }
        const long at = firstDifference(buffer, expected);
        EXPECT_EQ(at, -1) << "first differing byte " << at - static_cast<long>(kGuard)
                          << " of the table (slot " << (at - static_cast<long>(kGuard)) / 8 << ")";
    }
}

// ---- VwAllocProc, VwFreeProc --------------------------------------------------------------

TEST_F(EntryPoints, AllocProcGivesAZeroFilledBlockThatRemembersItsHandle) {
    // Leave dirty memory where the block is likely to land.
    const uint64_t dirty = SYSNativeAlloc(sizeof(WsProc));
    ASSERT_NE(dirty, 0u);
    // Fresh memory is often zero anyway. Filling a block of the same size and freeing it gives the
    // zero check below a chance to catch an allocation that was never cleared.
    std::memset(SYSNativeLock(dirty), 0xAB, sizeof(WsProc));
    SYSNativeUnlock(dirty);
    SYSNativeFree(dirty);

    // Taken after the scratch block is gone, so the count must rise by exactly one for the new
    // block.
    const int64_t outstanding = HostMemoryOutstanding();
    WsProc* proc = api().VwAllocProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(HostMemoryOutstanding(), outstanding + 1);
    ASSERT_EQ(sizeof(WsProc), 4104u);
    const std::vector<uint8_t> bytes = snapshot(proc, 4096);
    EXPECT_EQ(firstDifference(bytes, std::vector<uint8_t>(4096, 0)), -1);
    uint64_t handle;
    // The handle is read by its byte offset, not through the field, so the test also pins the
    // layout: 4096 zeroed bytes, then 8 bytes of handle, 4104 in all. Locking that handle must
    // lead back to the block itself.
    std::memcpy(&handle, reinterpret_cast<const uint8_t*>(proc) + 4096, 8);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(SYSNativeLock(handle), proc);

    api().VwFreeProc(proc);
    EXPECT_EQ(HostMemoryOutstanding(), outstanding);
}

TEST_F(EntryPoints, AllocProcRefusedByTheHostGivesNullAndReservesNothing) {
    const int64_t outstanding = HostMemoryOutstanding();
    // The argument is the number of requests granted before one is refused, so 0 refuses the very
    // next one and the 1 in the next test lets a single block through.
    HostMemoryFailAfter(0);
    EXPECT_EQ(api().VwAllocProc(), nullptr);
    EXPECT_EQ(HostMemoryOutstanding(), outstanding);
    // The refusal was the host's, once: the next block is granted.
    WsProc* proc = api().VwAllocProc();
    ASSERT_NE(proc, nullptr);
    api().VwFreeProc(proc);
    EXPECT_EQ(HostMemoryOutstanding(), outstanding);
}

TEST_F(EntryPoints, AllocProcSecondOfTwoRefused) {
    const int64_t outstanding = HostMemoryOutstanding();
    HostMemoryFailAfter(1);
    WsProc* first = api().VwAllocProc();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(api().VwAllocProc(), nullptr);
    EXPECT_EQ(HostMemoryOutstanding(), outstanding + 1);
    api().VwFreeProc(first);
    EXPECT_EQ(HostMemoryOutstanding(), outstanding);
}

// VwFreeProc finds the memory to release through the handle in the block, not through the pointer
// it is given, and a handle of 0 means nothing to release. That is why a zeroed buffer that never
// came from the host can be passed here.
TEST_F(EntryPoints, FreeProcOfABlockWithoutHandleDoesNothing) {
    const int64_t outstanding = HostMemoryOutstanding();
    std::vector<uint8_t> fake(sizeof(WsProc), 0);
    api().VwFreeProc(reinterpret_cast<WsProc*>(fake.data()));
    EXPECT_EQ(HostMemoryOutstanding(), outstanding);
    EXPECT_EQ(firstDifference(fake, std::vector<uint8_t>(sizeof(WsProc), 0)), -1);

    // A real block whose handle was cleared is not released either.
    WsProc* proc = api().VwAllocProc();
    ASSERT_NE(proc, nullptr);
    const uint64_t handle = proc->memHandle;
    proc->memHandle = 0;
    api().VwFreeProc(proc);
    EXPECT_EQ(HostMemoryOutstanding(), outstanding + 1);
    // The block is still reserved at this point. Putting its handle back is the one way for
    // VwFreeProc to release it and bring the count down again.
    proc->memHandle = handle;
    api().VwFreeProc(proc);
    EXPECT_EQ(HostMemoryOutstanding(), outstanding);
}

// ---- VwSetSoRtn ---------------------------------------------------------------------------

extern "C" void routineR(void) {}
extern "C" void routineS(void) {}
// Two different addresses, so that a test can always pick one that differs from what a slot
// already holds.
const SoRoutine kR = routineR;
const SoRoutine kS = routineS;

// The ids whose slots changed between two snapshots of the routine table.
std::set<int> changedIds(const std::array<SoRoutine, WS_SO_ROUTINES>& before, const WsProc* p) {
    std::set<int> ids;
    for (int id = 1; id <= WS_SO_ROUTINES; ++id) {
        // Only a change of value is seen. Writing the value a slot already has goes unnoticed, so
        // callers must install a routine that is not there yet.
        if (p->soRtns[id - 1] != before[id - 1]) ids.insert(id);
    }
    return ids;
}

// The block's bytes with the routine table blanked out.
std::vector<uint8_t> outsideRoutineTable(const WsProc* p) {
    std::vector<uint8_t> bytes = snapshot(p, sizeof(WsProc));
    // The span to blank ends at user1, which relies on that field coming directly after the table
    // in the block.
    std::fill(bytes.begin() + offsetof(WsProc, soRtns), bytes.begin() + offsetof(WsProc, user1), 0);
    return bytes;
}

std::array<SoRoutine, WS_SO_ROUTINES> routineTable(const WsProc* p) {
    std::array<SoRoutine, WS_SO_ROUTINES> t;
    std::memcpy(t.data(), p->soRtns, sizeof p->soRtns);
    return t;
}

struct SetSoRtnCase {
    uint32_t id;
    std::set<int> filled;
};

// The low 16 bits choose the slot: 0x10079 becomes 121 and 0xFFFF0094 becomes 148. Ids 0, 119, 120
// and those from 149 up fill nothing, and 121 fills slot 4 besides its own. Each case gets a fresh
// document, so no slot still holds kR from the case before.
TEST_F(EntryPoints, SetSoRtnFillsTheSlotsOfTheLow16BitsOfTheId) {
    const SetSoRtnCase cases[] = {
        {0, {}},
        {1, {1}},
        {4, {4}},
        {5, {5}},
        {118, {118}},
        {119, {}},
        {120, {}},
        {121, {4, 121}},
        {122, {122}},
        {141, {141}},
        {148, {148}},
        {149, {}},
        {255, {}},
        {256, {}},
        {65535, {}},
        {0x10000, {}},
        {0x10001, {1}},
        {0x10005, {5}},
        {0x10077, {}},
        {0x10079, {4, 121}},
        {0xFFFF0094, {148}},
        {0xFFFF0095, {}},
        {0x80000014, {20}},
    };
    for (const SetSoRtnCase& c : cases) {
        SCOPED_TRACE("id 0x" + (std::ostringstream() << std::hex << c.id).str());
        Document doc;
        ASSERT_NE(doc.stream, nullptr);
        const auto before = routineTable(doc.proc);
        const std::vector<uint8_t> rest = outsideRoutineTable(doc.proc);
        api().VwSetSoRtn(c.id, kR, doc.proc);
        EXPECT_EQ(changedIds(before, doc.proc), c.filled);
        EXPECT_EQ(firstDifference(outsideRoutineTable(doc.proc), rest), -1);
        for (int id : c.filled) EXPECT_EQ(slot(doc.proc, id), kR) << "slot of id " << id;
    }
}

TEST_F(EntryPoints, SetSoRtnOfEveryRoutineIdFillsItsOwnSlotOnly) {
    Document doc;
    ASSERT_NE(doc.stream, nullptr);
    for (int id = 1; id <= RTN_LAST; ++id) {
        // Two of these ids fill no slot and the third fills two, so none of them fits the rule of
        // one id, one slot that this loop checks.
        if (id == RTN_NEVER_A || id == RTN_NEVER_B || id == RTN_TAB_STOP_ADD_ALSO) continue;
        SCOPED_TRACE(id);
        const auto before = routineTable(doc.proc);
        const std::vector<uint8_t> rest = outsideRoutineTable(doc.proc);
        // A slot that already held the new routine would not count as changed, so the other of the
        // two is chosen in that case.
        const SoRoutine routine = slot(doc.proc, id) == kR ? kS : kR;
        api().VwSetSoRtn(static_cast<uint32_t>(id), routine, doc.proc);
        EXPECT_EQ(changedIds(before, doc.proc), std::set<int>{id});
        EXPECT_EQ(firstDifference(outsideRoutineTable(doc.proc), rest), -1);
        EXPECT_EQ(slot(doc.proc, id), routine);
    }
}

// The alias writes two slots but the plain id writes one, so the order of calls decides. Alias
// then id leaves kR in the alias slot and kS in the tab stop slot; a second alias call takes the
// tab stop slot back to kR.
TEST_F(EntryPoints, SetSoRtnOfTheTabStopAliasAndThenTheTabStopId) {
    Document doc;
    ASSERT_NE(doc.stream, nullptr);
    api().VwSetSoRtn(RTN_TAB_STOP_ADD_ALSO, kR, doc.proc);
    api().VwSetSoRtn(RTN_TAB_STOP_ADD, kS, doc.proc);
    EXPECT_EQ(slot(doc.proc, RTN_TAB_STOP_ADD_ALSO), kR);
    EXPECT_EQ(slot(doc.proc, RTN_TAB_STOP_ADD), kS);
    // The other way round the alias overwrites the tab stop slot.
    api().VwSetSoRtn(RTN_TAB_STOP_ADD_ALSO, kR, doc.proc);
    EXPECT_EQ(slot(doc.proc, RTN_TAB_STOP_ADD), kR);
}

TEST_F(EntryPoints, SetSoRtnWithNullInstallsTheDummy) {
    for (uint32_t id : {1u, 5u, 148u, 121u}) {
        SCOPED_TRACE(id);
        Document doc;
        ASSERT_NE(doc.stream, nullptr);
        // The slots hold the dummy already after VwLocalUp. Without another routine in place
        // first, a module that ignored the null would pass too.
        api().VwSetSoRtn(id, kR, doc.proc);
        api().VwSetSoRtn(id, nullptr, doc.proc);
        EXPECT_EQ(slot(doc.proc, static_cast<int>(id)), dummy());
        if (id == RTN_TAB_STOP_ADD_ALSO) {
            EXPECT_EQ(slot(doc.proc, RTN_TAB_STOP_ADD), dummy());
        }
    }
}

TEST_F(EntryPoints, BlocksSideBySideKeepTheirOwnRoutinesAndUserValues) {
    Document a, b;
    ASSERT_NE(a.stream, nullptr);
    ASSERT_NE(b.stream, nullptr);
    // Taken once both blocks are set up. Installing a routine, setting user values and opening are
    // then done on a alone, and any state the module shared between blocks would show as a change
    // in b.
    const std::vector<uint8_t> bBefore = snapshot(b.proc, sizeof(WsProc));
    api().VwSetSoRtn(RTN_CHAR_OUT, kR, a.proc);
    api().VwSetUser(11, 22, a.proc);
    api().VwStreamOpen(nullptr, FT_WS5, nullptr, nullptr, a.proc);
    EXPECT_EQ(firstDifference(snapshot(b.proc, sizeof(WsProc)), bBefore), -1);
}

// The routine that id 121 installs is the one the reader calls for each tab stop.
struct TabStopLog {
    std::vector<int32_t> positions;
};
// The module passes a routine only its own arguments and the two user values, so the log is
// reached through this pointer. It is set just around the read call, and the routine uses it
// unchecked; being per thread, it does not clash with a read on another thread.
thread_local TabStopLog* tabStopLog = nullptr;

extern "C" void logTabStop(const SoTabStop* stop, uint64_t, uint64_t) {
    tabStopLog->positions.push_back(stop->stopPos);
}

TEST_F(EntryPoints, RoutineInstalledAsTheAliasReceivesTheTabStops) {
    Document doc;
    ASSERT_NE(doc.stream, nullptr);
    // Installed after the document is made, because VwLocalUp would have put the dummy back in the
    // slot. The open that follows leaves the routine table alone.
    api().VwSetSoRtn(RTN_TAB_STOP_ADD_ALSO, reinterpret_cast<SoRoutine>(logTabStop), doc.proc);
    api().VwStreamOpen(nullptr, FT_WS7, nullptr, nullptr, doc.proc);
    TabStopLog log;
    tabStopLog = &log;
    api().VwStreamRead(doc.stream, doc.proc);
    tabStopLog = nullptr;
    // The twelve default stops: columns 5 to 60 of 144 twips.
    const std::vector<int32_t> expected = {720,  1440, 2160, 2880, 3600, 4320,
                                           5040, 5760, 6480, 7200, 7920, 8640};
    EXPECT_EQ(log.positions, expected);
}

// ---- VwLocalUp, VwLocalDown ---------------------------------------------------------------

TEST_F(EntryPoints, LocalUpResetsEveryRoutineSlotButKeepsUserValuesAndState) {
    // The host calls are made by hand here, since Document would run VwLocalUp at once and leave
    // no moment for changing the block before it. That moment is the point: slots start as null,
    // some are set, and the call must replace both kinds with the dummy.
    MemoryFile file({});
    WsProc* proc = api().VwAllocProc();
    ASSERT_NE(proc, nullptr);
    for (int id = 1; id <= WS_SO_ROUTINES; ++id) EXPECT_EQ(slot(proc, id), nullptr) << id;
    api().VwSetSoRtn(RTN_CHAR_OUT, kR, proc);
    api().VwSetSoRtn(RTN_PROPERTY_SET, kR, proc);
    api().VwSetUser(0x1122334455667788ull, 0x99AABBCCDDEEFF00ull, proc);
    const std::vector<uint8_t> reader = pattern(WS_READER_DATA, 9);
    // Fills the reader's part of the block with recognisable bytes. VwLocalUp must leave them be;
    // setting defaults there is the work of VwStreamOpen.
    std::memcpy(proc, reader.data(), reader.size());

    WsStream* stream = nullptr;
    api().VwLocalUp(file.hostFile(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    for (int id = 1; id <= WS_SO_ROUTINES; ++id) {
        // These two slots get no dummy and keep the null of the zero-filled block, in line with
        // VwSetSoRtn, which does not fill them either.
        const bool never = id == RTN_NEVER_A || id == RTN_NEVER_B;
        EXPECT_EQ(slot(proc, id), never ? nullptr : dummy()) << "slot of id " << id;
    }
    EXPECT_EQ(proc->user1, 0x1122334455667788ull);
    EXPECT_EQ(proc->user2, 0x99AABBCCDDEEFF00ull);
    EXPECT_EQ(firstDifference(snapshot(proc, WS_READER_DATA), reader), -1);

    HostFile* back = nullptr;
    api().VwLocalDown(stream, &back);
    EXPECT_EQ(back, file.hostFile());
    api().VwFreeProc(proc);
}

struct BufferSizeCase {
    const char* what;
    std::vector<uint8_t> option;  // empty: option 112 unset
    uint32_t bufSize;
};

std::vector<uint8_t> le32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words) {
        // Lowest byte first, so 8 becomes 08 00 00 00, the order in which the module reads the
        // option.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return b;
}

// The size is the option's first 32-bit word times 1024, kept to 32 bits: 0x400000 * 1024 is 2^32
// and wraps to 0, while 0x400001 leaves 1024. A result of 0 falls back to 2048, as do a missing
// option and one longer than 16 bytes.
TEST_F(EntryPoints, LocalUpTakesTheBufferSizeFromOption112InKilobytes) {
    const BufferSizeCase cases[] = {
        {"unset", {}, 2048},
        {"8 KB", le32({8}), 8192},
        {"1 KB", le32({1}), 1024},
        {"2048 KB", le32({2048}), 2048u * 1024u},
        {"0 KB gives no buffer, taken as unreadable", le32({0}), 2048},
        {"product wrapping to 0", le32({0x400000}), 2048},
        {"product wrapping to 1024", le32({0x400001}), 1024},
        {"only the first word of 16 bytes counts", le32({3, 0xFFFFFFFF, 7, 9}), 3072},
        {"a value of 17 bytes does not fit the 16 asked for", std::vector<uint8_t>(17, 1), 2048},
    };
    for (const BufferSizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        HostOptionsClear(OPT_BUFFER_KB);
        if (!c.option.empty()) {
            HostOptionsSet(OPT_BUFFER_KB, c.option.data(), static_cast<uint32_t>(c.option.size()));
        }
        MemoryFile file({'a'});
        WsProc* proc = api().VwAllocProc();
        ASSERT_NE(proc, nullptr);
        // Measured with the block already in place, so that the difference belongs to the stream
        // and its buffer alone. After VwLocalDown the figure must return to exactly this value.
        const size_t heap = heapInUse();
        WsStream* stream = nullptr;
        api().VwLocalUp(file.hostFile(), &stream, proc);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->bufSize, c.bufSize);
        EXPECT_EQ(stream->left, 0);
        EXPECT_EQ(stream->valid, 0u);
        EXPECT_EQ(stream->bufPos, 0);
        EXPECT_EQ(stream->file, file.hostFile());
        EXPECT_NE(stream->buf, nullptr);
        // At least, not equal: the stream record is counted as well, and the allocator may round
        // sizes up.
        EXPECT_GE(heapInUse(), heap + c.bufSize);
        HostFile* back = nullptr;
        api().VwLocalDown(stream, &back);
        EXPECT_EQ(back, file.hostFile());
        EXPECT_EQ(heapInUse(), heap) << "the stream or its buffer was not given back";
        api().VwFreeProc(proc);
    }
}

// The heap refuses the stream record (request 0) or its buffer (request 1): VwLocalUp stores
// null, keeps nothing and still resets the routine slots. Refusing a later request changes
// nothing.
TEST_F(EntryPoints, LocalUpRefusedByTheHeapStoresNullAndKeepsNothing) {
#ifdef WSTEST_SANITIZER_HEAP
    GTEST_SKIP() << "the sanitizer's heap cannot be made to refuse a request";
#else
    // Two requests are made, so refusing the third has no effect and the stream is made as usual.
    const std::pair<int, bool> cases[] = {{0, false}, {1, false}, {2, true}};
    for (const auto& [refused, made] : cases) {
        SCOPED_TRACE("refused request " + std::to_string(refused));
        MemoryFile file({});
        WsProc* proc = api().VwAllocProc();
        ASSERT_NE(proc, nullptr);
        api().VwSetSoRtn(RTN_CHAR_OUT, kR, proc);
        const int64_t outstanding = HostMemoryOutstanding();
        // Starts as non-null so that a null afterwards proves VwLocalUp stored it rather than left
        // the variable alone.
        WsStream* stream = reinterpret_cast<WsStream*>(proc);  // any non-null value
        const size_t heap = heapInUse();
        // Any allocation uses up the countdown, so nothing but the call under test may stand
        // between this line and the reset. In the last case the countdown has not run out, and
        // without the reset a later allocation by the test itself would be refused.
        heapRefusesAfter = refused;
        api().VwLocalUp(file.hostFile(), &stream, proc);
        heapRefusesAfter = -1;
        // Read before the checks that follow, as a failing one builds messages on the same heap.
        const size_t heapAfter = heapInUse();
        EXPECT_EQ(stream != nullptr, made);
        EXPECT_EQ(HostMemoryOutstanding(), outstanding);
        for (int id = 1; id <= WS_SO_ROUTINES; ++id) {
            const bool never = id == RTN_NEVER_A || id == RTN_NEVER_B;
            EXPECT_EQ(slot(proc, id), never ? nullptr : dummy()) << "slot of id " << id;
        }
        if (made) {
            EXPECT_GE(heapAfter, heap + 2048);
            HostFile* back = nullptr;
            api().VwLocalDown(stream, &back);
        } else {
            EXPECT_EQ(heapAfter, heap) << "a refused stream left heap memory behind";
        }
        api().VwFreeProc(proc);
    }
#endif
}

// ---- VwSetUser, VwStreamSection ----------------------------------------------------------

struct SectionCall {
    int count = 0;
    // The call is expected to pass zeros, so the fields start at -1 to tell a zero that arrived
    // from one that was never written.
    int32_t a = -1, b = -1, c = -1;
    uint64_t user1 = 0, user2 = 0;
};
thread_local SectionCall* sectionCall = nullptr;

extern "C" void logSection(int32_t a, int32_t b, int32_t c, uint64_t user1, uint64_t user2) {
    *sectionCall = SectionCall{sectionCall->count + 1, a, b, c, user1, user2};
}

// The user values have bits in both halves, so a module that passed them on as 32 bits would be
// caught. The first argument is ignored: here it points to an int, and another test passes null.
TEST_F(EntryPoints, StreamSectionMakesOneCallWithZerosAndTheUserValues) {
    const std::pair<uint64_t, uint64_t> users[] = {
        {0, 0},
        {1, 2},
        {0x8000000000000001ull, 0xFFFFFFFF00000000ull},
        {UINT64_MAX, 0x0123456789ABCDEFull},
    };
    for (const auto& [user1, user2] : users) {
        SCOPED_TRACE(user1);
        Document doc;
        ASSERT_NE(doc.stream, nullptr);
        api().VwSetSoRtn(RTN_SECTION_KIND_SET, reinterpret_cast<SoRoutine>(logSection), doc.proc);
        api().VwSetUser(user1, user2, doc.proc);
        SectionCall call;
        sectionCall = &call;
        int ignored = 0;
        EXPECT_EQ(api().VwStreamSection(&ignored, doc.proc), 0);
        sectionCall = nullptr;
        EXPECT_EQ(call.count, 1);
        EXPECT_EQ(call.a, 0);
        EXPECT_EQ(call.b, 0);
        EXPECT_EQ(call.c, 0);
        EXPECT_EQ(call.user1, user1);
        EXPECT_EQ(call.user2, user2);
        EXPECT_EQ(doc.file.calls().reads + doc.file.calls().seeks + doc.file.calls().tells, 0);
    }
}

// The recording host notices user values other than its own.
TEST_F(EntryPoints, RecordingHostMarksForeignUserValuesAsBadUser) {
    // Each change stands for one way a module could mishandle the values: exchanged, cut to 32
    // bits, or altered by one. The cut is noticed only because the session's first value has bits
    // above the lowest 32.
    enum Change { none, swapped, user1Truncated, user2Changed };
    const std::pair<Change, const char*> cases[] = {
        {none, "SOSectionKindSet 0 0 0\n"},
        {swapped, "BADUSER SOSectionKindSet\n"},
        {user1Truncated, "BADUSER SOSectionKindSet\n"},
        {user2Changed, "BADUSER SOSectionKindSet\n"},
    };
    for (const auto& [change, expected] : cases) {
        SCOPED_TRACE(change);
        Document doc;
        ASSERT_NE(doc.stream, nullptr);
        std::ostringstream out;
        wshost::TraceWriter writer(out);
        wshost::RecordingSession session(writer, wshost::StopMode::never);
        // This sets the session's own user values, so the tampering below has to come after it or
        // it would be overwritten.
        session.install(api().VwSetSoRtn, api().VwSetUser, doc.proc);
        const uint64_t u1 = session.user1(), u2 = session.user2();
        if (change == swapped) api().VwSetUser(u2, u1, doc.proc);
        if (change == user1Truncated) api().VwSetUser(u1 & 0xFFFFFFFFu, u2, doc.proc);
        if (change == user2Changed) api().VwSetUser(u1, u2 + 1, doc.proc);
        wshost::RecordingSession::Active active(session);
        api().VwStreamSection(nullptr, doc.proc);
        EXPECT_EQ(out.str(), expected);
    }
}

// ---- Entry points that do nothing ---------------------------------------------------------

TEST_F(EntryPoints, IgnoredEntryPointsTouchNeitherBlockNorStreamNorFile) {
    struct Ignored {
        const char* name;
        void (*fn)(void);
    };
    const Ignored entries[] = {
        {"SODummy", api().SODummy},
        {"VwStreamClose", api().VwStreamClose},
        {"VwStreamReadRecord", api().VwStreamReadRecord},
        {"VwGetSectionDataFunc", api().VwGetSectionDataFunc},
        {"VwSetSectionDataFunc", api().VwSetSectionDataFunc},
    };
    using WithArguments = void (*)(WsStream*, WsProc*, int32_t, void*);
    for (const Ignored& e : entries) {
        SCOPED_TRACE(e.name);
        Document doc(wstest::bytes("text\r\n"));
        ASSERT_NE(doc.stream, nullptr);
        // Opened first so that the block holds real, non-zero state, in which a stray write by the
        // entry point would be visible.
        api().VwStreamOpen(nullptr, FT_WS4, nullptr, nullptr, doc.proc);
        const std::vector<uint8_t> block = snapshot(doc.proc, sizeof(WsProc));
        const std::vector<uint8_t> stream = snapshot(doc.stream, sizeof(WsStream));
        // The pointers lead to the live stream and block: an entry point that made use of them
        // would leave a mark in the snapshots or in the file's call counts. The second call passes
        // nothing, so no argument may be needed either.
        reinterpret_cast<WithArguments>(e.fn)(doc.stream, doc.proc, 7, doc.proc);
        e.fn();
        EXPECT_EQ(firstDifference(snapshot(doc.proc, sizeof(WsProc)), block), -1);
        EXPECT_EQ(firstDifference(snapshot(doc.stream, sizeof(WsStream)), stream), -1);
        const wshost::FileCalls& c = doc.file.calls();
        EXPECT_EQ(c.reads + c.seeks + c.seeks64 + c.tells + c.tells64 + c.getInfos, 0);
    }
}

TEST_F(EntryPoints, DoSpecialGivesZeroWhateverItIsGiven) {
    using WithArguments = int32_t (*)(int32_t, int32_t, void*, int64_t);
    // The cast goes by way of void (*)(void), the type that GCC's check for mismatched function
    // casts accepts as a go-between.
    const auto withArguments =
        reinterpret_cast<WithArguments>(reinterpret_cast<void (*)(void)>(api().VwDoSpecial));
    // Its address is passed as an argument, so the later check that it is still 3 shows that
    // nothing was written through it.
    int local = 3;
    EXPECT_EQ(api().VwDoSpecial(), 0);
    EXPECT_EQ(withArguments(1, -1, &local, -7), 0);
    EXPECT_EQ(local, 3);
    EXPECT_EQ(withArguments(0x12345678, 5, nullptr, 1), 0);
}

// A break routine still holding the dummy means go on: one read call takes the whole
// document, where a host routine asking to stop ends the call at the first paragraph.
std::string* charLog = nullptr;
extern "C" void logChar(int32_t code, uint64_t, uint64_t) {
    charLog->push_back(static_cast<char>(code));
}
// Asks the module to stop at whichever break it is called for, without looking at its arguments.
extern "C" int32_t stopAtBreak(int32_t, int32_t, uint64_t, uint64_t) {
    return BREAK_RESULT_STOP;
}

// The first paragraph ends after ab. With the host's routine the call returns there, so cd is
// never sent; with the dummy still in the slot the same call goes on to the end. The result is 0
// either way, so only the characters tell the two apart.
TEST_F(EntryPoints, DummyBreakRoutineNeverStopsTheRead) {
    for (bool hostBreak : {false, true}) {
        SCOPED_TRACE(hostBreak ? "host break routine" : "dummy break routine");
        Document doc(wstest::bytes("ab\r\ncd\r\n"));
        ASSERT_NE(doc.stream, nullptr);
        api().VwSetSoRtn(RTN_CHAR_OUT, reinterpret_cast<SoRoutine>(logChar), doc.proc);
        if (hostBreak) {
            api().VwSetSoRtn(RTN_BREAK_OUT, reinterpret_cast<SoRoutine>(stopAtBreak), doc.proc);
        }
        api().VwStreamOpen(nullptr, FT_WS4, nullptr, nullptr, doc.proc);
        std::string chars;
        charLog = &chars;
        EXPECT_EQ(api().VwStreamRead(doc.stream, doc.proc), 0);
        charLog = nullptr;
        EXPECT_EQ(chars, hostBreak ? "ab" : "abcd");
    }
}

// ---- VwGetInfo ----------------------------------------------------------------------------

struct InfoCase {
    uint32_t selector;
    int32_t result;
    std::vector<uint8_t> answer;
};

// Only the low 16 bits select: 0x10001 answers as 1, and 0x1000E as 14, which has no answer.
// Numbers are stored lowest byte first, so 840, which is 0x0348, appears as 48 03. A selector
// without an answer gives 0 and writes nothing.
TEST_F(EntryPoints, GetInfoAnswersEachSelectorWithExactlyItsBytes) {
    const auto text = [](const char* s) {  // with its NUL
        return std::vector<uint8_t>(s, s + std::strlen(s) + 1);
    };
    const InfoCase cases[] = {
        {0, 0, {}},
        {1, 1, {0x48, 0x03}},  // 840
        {2, 1, {0x4C, 0x0B}},  // 2892
        {3, 1, {0x80, 0x0C}},  // 3200
        {4, 1, {0x90, 0x01}},  // 400
        {5, 1, {0xB8, 0x01}},  // 440
        {6, 1, {0x04, 0x00}},
        {7, 1, {0xEB, 0x03, 0xEA, 0x03, 0x1A, 0x04, 0x2B, 0x04}},  // 1003 1002 1050 1067
        {8, 1, text("Aug 20 2018")},
        {9, 1, text("15:55:08")},
        {10, 1, {0x00, 0x00}},
        {11, 1, {0x00, 0x00}},
        {12, 1, {0x78, 0x56, 0x34, 0x12}},
        {13, 1, {0x00, 0x00, 0x00, 0x00}},
        {14, 0, {}},
        {15, 0, {}},
        {255, 0, {}},
        {256, 0, {}},
        {65535, 0, {}},
        {0x10000, 0, {}},
        {0x10001, 1, {0x48, 0x03}},
        {0xFFFF0007, 1, {0xEB, 0x03, 0xEA, 0x03, 0x1A, 0x04, 0x2B, 0x04}},
        {0x8000000C, 1, {0x78, 0x56, 0x34, 0x12}},
        {0x1000E, 0, {}},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE("selector 0x" + (std::ostringstream() << std::hex << c.selector).str());
        // The fill is longer than any answer in the table, so the comparison finds bytes written
        // beyond an answer as well as wrong ones within it.
        const std::vector<uint8_t> before = pattern(64, 5);
        std::vector<uint8_t> out = before;
        EXPECT_EQ(api().VwGetInfo(out.data(), c.selector), c.result);
        std::vector<uint8_t> expected = before;
        std::copy(c.answer.begin(), c.answer.end(), expected.begin());
        EXPECT_EQ(firstDifference(out, expected), -1);
    }
}

// ---- Exported tables ----------------------------------------------------------------------

TEST_F(EntryPoints, FileTypeTableListsTheFourTypesInItsOrder) {
    const std::pair<uint16_t, const char*> entries[] = {
        {1003, "WordStar 4 and Below"},
        {1002, "WordStar 5"},
        {1050, "WordStar 6"},
        {1067, "WordStar 7"},
    };
    // Four records of 36 bytes lie end to end: two bytes of id, lowest first, then an x and the
    // name from offset 3. The longest name has 20 characters and ends at offset 23, so the zeros
    // that fill up the record also terminate it.
    const auto* table = reinterpret_cast<const uint8_t*>(api().VwWsOverlayId);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> expected(36, 0);
        expected[0] = static_cast<uint8_t>(entries[k].first & 0xFF);
        expected[1] = static_cast<uint8_t>(entries[k].first >> 8);
        expected[2] = 'x';
        std::memcpy(expected.data() + 3, entries[k].second, std::strlen(entries[k].second));
        EXPECT_EQ(firstDifference(snapshot(table + 36 * k, 36), expected), -1);
    }
}

TEST_F(EntryPoints, FontTableHoldsTheHundredNamesThenHundredEmptyEntries) {
    // The spellings are what the module exports, odd ones included. Correcting one here would make
    // the test fail.
    const char* const names[100] = {"LinePrinter",
                                    "Pica",
                                    "Elite",
                                    "Courier",
                                    "Helv",
                                    "Tms Rmn",
                                    "Gothic",
                                    "Script",
                                    "Prestige",
                                    "Caslon",
                                    "Orator",
                                    "Presentations",
                                    "Serifa",
                                    "Century",
                                    "ZapfHumanist",
                                    "Garamond",
                                    "Cooper",
                                    "Coronet",
                                    "Broadway",
                                    "Bodoni",
                                    "Univ. Roman",
                                    "Manhatten",
                                    "Old English",
                                    "Trade ExtraCond",
                                    "American Classic",
                                    "Univers",
                                    "Optima",
                                    "Aachentyle 30",
                                    "AmTypewriter",
                                    "Avant Garde",
                                    "Benguiat",
                                    "Carta",
                                    "Centennial",
                                    "Chaltenham",
                                    "FrizQuadrata",
                                    "Futura",
                                    "Galliard",
                                    "Glypha",
                                    "Goudy",
                                    "LubalinGraph",
                                    "Lucida",
                                    "Machine",
                                    "Mellior",
                                    "NewBaskervlle",
                                    "Palatino",
                                    "Sonata",
                                    "Souvenir",
                                    "TrmpMedievel",
                                    "Stone",
                                    "Corona",
                                    "Excelsior",
                                    "Memphis",
                                    "NPS Utility",
                                    "NPS Draft",
                                    "NPS Corr",
                                    "NPS SansSer Qual",
                                    "NPS Serif Qual",
                                    "PS Utility",
                                    "PS Draft",
                                    "PS Corr",
                                    "PS SansSer Qual",
                                    "PS Serif Qual",
                                    "NPS ECS Qual",
                                    "PS Plastic",
                                    "PS Metal",
                                    "Anelia",
                                    "Boldface",
                                    "Swiss",
                                    "Dutch",
                                    "Bookman",
                                    "Garland",
                                    "Korinna",
                                    "Modern",
                                    "Momento",
                                    "MX",
                                    "PC",
                                    "Taylor",
                                    "Text",
                                    "APL",
                                    "Artisan",
                                    "Triumvirate",
                                    "Chart",
                                    "Classic",
                                    "Data",
                                    "Document",
                                    "Emperor",
                                    "Essay",
                                    "Forms",
                                    "Facet",
                                    "Micro",
                                    "Apollo",
                                    "Math",
                                    "Scientific",
                                    "Square 3",
                                    "Symbol",
                                    "Tempora",
                                    "Title",
                                    "Titan",
                                    "Theme",
                                    "Vintage"};
    // The table is read as raw records of 16 bytes, an 8-byte flag and then an 8-byte pointer to
    // the name, so the layout is tested and not just the contents. Entries 100 to 199 must have
    // both at zero.
    const auto* table = reinterpret_cast<const uint8_t*>(api().WsInit);
    for (size_t k = 0; k < 200; ++k) {
        SCOPED_TRACE(k);
        int64_t present;
        const char* name;
        std::memcpy(&present, table + 16 * k, 8);
        std::memcpy(&name, table + 16 * k + 8, 8);
        if (k < 100) {
            EXPECT_EQ(present, 1);
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, names[k]);
        } else {
            EXPECT_EQ(present, 0);
            EXPECT_EQ(name, nullptr);
        }
    }
}

TEST_F(EntryPoints, VersionPointsAtAnEmptyStringFollowedByTheMarker) {
    const char* v = *api().version;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0], '\0');
    // The exported string itself is empty, and the marker starts at the byte after its terminator.
    // Because sizeof counts the marker's own NUL, the comparison also proves that the text ends
    // there.
    static constexpr char kMarker[] = "ZAV_VER=8.5.4.7.1808200001";
    EXPECT_EQ(std::memcmp(v + 1, kMarker, sizeof kMarker), 0) << v + 1;
}

// ---- VwStreamOpen -------------------------------------------------------------------------

// The reader state right after open over a state filled with fill: every field the open sets
// at its byte offset, little-endian; the rest keeps the fill.
std::vector<uint8_t> openedState(const std::vector<uint8_t>& fill) {
    std::vector<uint8_t> s = fill;
    const auto put = [&s](size_t offset, uint32_t value, int width) {
        for (int i = 0; i < width; ++i) s[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, 0, 4);                        // reserved
    put(4, 240, 4);                      // lineHeight
    put(8, 1, 2);                        // lineSpacing
    put(10, 0, 1);                       // attrs
    put(11, 0, 1);                       // savedAttrs
    put(12, 0, 1);                       // inEmbed
    put(13, 0, 1);                       // reserved
    put(14, 0, 1);                       // docLevel; prevLineSoft at 15 is not written
    put(16, 0, 1);                       // lineSoft
    put(17, 0, 1);                       // embedTailHi
    put(18, 0, 1);                       // embedTailLo
    put(19, 1, 1);                       // align
    put(20, 1, 1);                       // savedAlign
    put(21, 1, 1);                       // firstLine
    put(22, 0, 2);                       // embedLeft
    put(24, 0, 2);                       // leftMargin
    put(26, 65, 2);                      // rightMargin
    put(28, 65, 2);                      // textRight
    put(30, 0, 2);                       // firstIndent
    put(32, 12, 2);                      // tabCount
    put(34, 5, 2);                       // fontId
    put(36, 24, 2);                      // fontSize; 38 and 39 are not written
    // Twelve stops are in force, yet 99 entries are written. Positions count 100 to a column, so
    // entry 0 holds 500, column 5, and is announced as 5 * 144 = 720. The last one written, k =
    // 98, has its position at offset 824 and its type at 828.
    for (uint32_t k = 0; k < 99; ++k) {  // entry 99 is not written
        put(40 + 8 * k, 500 * (k + 1), 4);
        put(44 + 8 * k, 1, 1);
    }
    return s;
}

struct OpenCase {
    uint32_t fileTypeId;
    const char* name;
};

// The type is looked up by the low 16 bits: 0x103EB is 1003, but 0x13EB keeps bit 12 and is 5099.
// An id that is not listed opens as WordStar 7 and does not fail. Nothing but the name in the info
// depends on the type: the state expected is the same for each.
TEST_F(EntryPoints, StreamOpenNamesTheFileTypeAndSetsTheDefaults) {
    const OpenCase cases[] = {
        {1003, "WordStar 4 and Below"},
        {1002, "WordStar 5"},
        {1050, "WordStar 6"},
        {1067, "WordStar 7"},
        {0, "WordStar 7"},
        {1001, "WordStar 7"},
        {1004, "WordStar 7"},
        {1051, "WordStar 7"},
        {65535, "WordStar 7"},
        {0x103EB, "WordStar 4 and Below"},  // 1003 with bit 16 set
        {0xFFFF03EA, "WordStar 5"},
        {0x8000041A, "WordStar 6"},
        {0x1042B, "WordStar 7"},
        {0x100000, "WordStar 7"},
        {0x13EB, "WordStar 7"},  // 1003 with bit 12 set is no listed id
        {0x83EA, "WordStar 7"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE("fileTypeId 0x" + (std::ostringstream() << std::hex << c.fileTypeId).str());
        Document doc;
        ASSERT_NE(doc.stream, nullptr);
        // The next lines overwrite the whole block, its handle included. The handle is kept here
        // and put back at the end of the round, because the destructor would otherwise ask for a
        // made-up handle to be released.
        const uint64_t handle = doc.proc->memHandle;
        const std::vector<uint8_t> fill = pattern(sizeof(WsProc), 17);
        // The routine slots are now patterned bytes and not addresses, so the open must not call a
        // routine: doing so would jump to an invalid address.
        std::memcpy(doc.proc, fill.data(), fill.size());
        constexpr size_t kInfoBytes = 80;
        const std::vector<uint8_t> infoFill = pattern(kInfoBytes, 40);
        std::vector<uint8_t> info = infoFill;
        int ignored1 = 0, ignored2 = 0;
        EXPECT_EQ(api().VwStreamOpen(&ignored1, c.fileTypeId, &ignored2,
                                     reinterpret_cast<VwFileInfo*>(info.data()), doc.proc),
                  0);

        // Of the 80 bytes the open writes the first 8 and, from offset 24, the name with its NUL.
        // Bytes 8 to 23 and those after the name keep the fill, so the module does not clear the
        // structure for its caller.
        std::vector<uint8_t> expectedInfo = infoFill;
        const uint8_t head[8] = {120, 0, 0, 0, 0x00, 0x01, 0x01, 0x00};
        std::memcpy(expectedInfo.data(), head, 8);
        std::memcpy(expectedInfo.data() + 24, c.name, std::strlen(c.name) + 1);
        EXPECT_EQ(firstDifference(info, expectedInfo), -1);

        std::vector<uint8_t> expected = fill;
        // The state takes the first 840 bytes of the block. All that lies behind them, user
        // values, routine slots and handle, must come through the open unchanged.
        const std::vector<uint8_t> state = openedState({fill.begin(), fill.begin() + 840});
        std::copy(state.begin(), state.end(), expected.begin());
        const long at = firstDifference(snapshot(doc.proc, sizeof(WsProc)), expected);
        EXPECT_EQ(at, -1) << "first differing byte of the block: " << at;
        doc.proc->memHandle = handle;  // so that the block can be released
    }
}

// The info pointer may be null, and the state is set just the same. Here only the state is filled
// with the pattern, so the block keeps its real routines and handle, and the rest of it is
// compared with its own earlier bytes.
TEST_F(EntryPoints, StreamOpenWithoutInfoSetsOnlyTheState) {
    for (uint32_t id : {1003u, 1067u, 0u}) {
        SCOPED_TRACE(id);
        Document doc(wstest::bytes("text"));
        ASSERT_NE(doc.stream, nullptr);
        const std::vector<uint8_t> fill = pattern(WS_SAVE_SIZE, 23);
        std::memcpy(doc.proc, fill.data(), fill.size());
        const std::vector<uint8_t> rest = snapshot(
            reinterpret_cast<uint8_t*>(doc.proc) + WS_SAVE_SIZE, sizeof(WsProc) - WS_SAVE_SIZE);
        const std::vector<uint8_t> stream = snapshot(doc.stream, sizeof(WsStream));
        EXPECT_EQ(api().VwStreamOpen(nullptr, id, nullptr, nullptr, doc.proc), 0);
        // Open reads nothing: the stream and the host file are left alone.
        EXPECT_EQ(firstDifference(snapshot(doc.stream, sizeof(WsStream)), stream), -1);
        const wshost::FileCalls& c = doc.file.calls();
        EXPECT_EQ(c.reads + c.seeks + c.seeks64 + c.tells + c.tells64 + c.getInfos, 0);
        EXPECT_EQ(firstDifference(snapshot(doc.proc, WS_SAVE_SIZE), openedState(fill)), -1);
        EXPECT_EQ(firstDifference(snapshot(reinterpret_cast<uint8_t*>(doc.proc) + WS_SAVE_SIZE,
                                           sizeof(WsProc) - WS_SAVE_SIZE),
                                  rest),
                  -1);
    }
}

TEST_F(EntryPoints, StreamOpenAgainResetsTheState) {
    Document doc;
    ASSERT_NE(doc.stream, nullptr);
    ASSERT_EQ(api().VwStreamOpen(nullptr, FT_WS6, nullptr, nullptr, doc.proc), 0);
    const std::vector<uint8_t> opened = snapshot(doc.proc, WS_SAVE_SIZE);
    const std::vector<uint8_t> garbage(WS_SAVE_SIZE, 0xFF);
    // Puts 0xFF in every byte of the state, including those the open does not write, so that what
    // a second open resets and what it leaves can be told apart.
    api().VwSetData(garbage.data(), doc.proc);
    ASSERT_EQ(api().VwStreamOpen(nullptr, FT_WS6, nullptr, nullptr, doc.proc), 0);
    // A second open is not a full wipe: prevLineSoft, the two bytes after fontSize and the last
    // tab entry still hold the 0xFF given above. A host that needs them cleared cannot rely on
    // opening again.
    std::vector<uint8_t> expected = openedState(garbage);
    EXPECT_EQ(firstDifference(snapshot(doc.proc, WS_SAVE_SIZE), expected), -1);
    // On a fresh block the fields open leaves alone are the block's zeros.
    EXPECT_EQ(firstDifference(opened, openedState(std::vector<uint8_t>(WS_SAVE_SIZE, 0))), -1);
}

// ---- VwGetData, VwSetData -----------------------------------------------------------------

TEST_F(EntryPoints, GetAndSetDataCopyExactlyTheStateBytes) {
    for (uint8_t seed : {1, 99, 200}) {
        SCOPED_TRACE(seed);
        Document doc;
        ASSERT_NE(doc.stream, nullptr);
        const std::vector<uint8_t> blockBefore = snapshot(doc.proc, sizeof(WsProc));
        // The source is longer than the state. If VwSetData copied too much, the surplus would
        // overwrite block bytes that expected still shows as they were.
        std::vector<uint8_t> in = pattern(WS_SAVE_SIZE + kGuard, seed);
        api().VwSetData(in.data(), doc.proc);
        std::vector<uint8_t> expected = blockBefore;
        std::copy(in.begin(), in.begin() + WS_SAVE_SIZE, expected.begin());
        EXPECT_EQ(firstDifference(snapshot(doc.proc, sizeof(WsProc)), expected), -1);

        // Seeded one higher than the input, so the two patterns differ at every position and a
        // byte that VwGetData failed to copy cannot match by chance.
        const std::vector<uint8_t> outFill = pattern(WS_SAVE_SIZE + kGuard, seed + 1);
        std::vector<uint8_t> out = outFill;
        api().VwGetData(out.data(), doc.proc);
        std::vector<uint8_t> expectedOut = outFill;
        std::copy(in.begin(), in.begin() + WS_SAVE_SIZE, expectedOut.begin());
        EXPECT_EQ(firstDifference(out, expectedOut), -1);
    }
}

// The trace of one read call over "x" on a block with the recording host installed.
std::string readTrace(Document& doc) {
    // The stream moves on as it is read, so the trace is of the document's first read only if this
    // is called once for each document. Installing replaces the routines and user values the block
    // had, but leaves the reader state that the caller prepared.
    std::ostringstream out;
    wshost::TraceWriter writer(out);
    wshost::RecordingSession session(writer, wshost::StopMode::never);
    session.install(api().VwSetSoRtn, api().VwSetUser, doc.proc);
    wshost::RecordingSession::Active active(session);
    api().VwStreamRead(doc.stream, doc.proc);
    return out.str();
}

// The second block is never opened: all it knows of the formatting comes from the saved bytes. The
// plain one is opened but not changed, and serves to show that the matching traces are not just
// those of the defaults.
TEST_F(EntryPoints, StateSavedFromOneBlockAnnouncesTheSameFormattingInAnother) {
    Document first(wstest::bytes("x"));
    Document second(wstest::bytes("x"));
    Document plain(wstest::bytes("x"));
    ASSERT_NE(first.stream, nullptr);
    ASSERT_NE(second.stream, nullptr);
    ASSERT_NE(plain.stream, nullptr);
    api().VwStreamOpen(nullptr, FT_WS7, nullptr, nullptr, first.proc);
    api().VwStreamOpen(nullptr, FT_WS7, nullptr, nullptr, plain.proc);
    // Changed after the open, which would have reset them. The read then announces them without
    // any code for them in the text: a line spacing of 2, for instance, comes out as 2 * 240 =
    // 480.
    first.proc->save.fontSize = 20;
    first.proc->save.lineSpacing = 2;
    first.proc->save.attrs = 1;  // bold
    std::vector<uint8_t> saved(WS_SAVE_SIZE);
    api().VwGetData(saved.data(), first.proc);
    api().VwSetData(saved.data(), second.proc);

    const std::string firstTrace = readTrace(first);
    const std::string secondTrace = readTrace(second);
    EXPECT_EQ(secondTrace, firstTrace);
    EXPECT_NE(secondTrace, readTrace(plain));
    EXPECT_NE(secondTrace.find("SOFontSizeSet 20\n"), std::string::npos) << secondTrace;
    EXPECT_NE(secondTrace.find("SOLineSpacingSet 3 480 0 0\n"), std::string::npos) << secondTrace;
    EXPECT_NE(secondTrace.find("SOPropertySet 8 2 1 0\n"), std::string::npos) << secondTrace;
}

// ---- VwStreamTell, VwStreamSeek through the entry table -----------------------------------

TEST_F(EntryPoints, TellAndSeekFromTheEntryTableMoveTheModulesStream) {
    // Zeroed first, so that the checks below mean the call really filled these two slots. They are
    // then called through the table, as a host would do, and not by their exported names.
    VwRtns rtns{};
    api().VwGetRtns(&rtns, 30);
    ASSERT_NE(rtns.streamTell, nullptr);
    ASSERT_NE(rtns.streamSeek, nullptr);
    struct SeekCase {
        int32_t target;
        // Calls are counted from 1, so the value 1 makes the seek under test fail, provided that
        // making the document and asking its position have not used up a seek before it.
        int failingSeekCall;  // 0: none
        int32_t result;
        int32_t told;
    };
    // A seek reports a failure but does not undo the move. With the host refusing, seeking to 3
    // gives -1 and the position is told as 3; a target of -1 is even told back as -1. A caller
    // must go by the result, since the position looks the same as after a success.
    const SeekCase cases[] = {
        {0, 0, 0, 0},    {7, 0, 0, 7},       {9, 0, 0, 9},
        {10, 0, 0, 10},  {5000, 0, 0, 5000},  // past the end, as the host file allows
        {3, 1, -1, 3},    // the host's seek fails: the stream stands at the target anyway
        {-1, 0, -1, -1},  // the host refuses a negative position
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.target);
        wshost::FileFaults faults;
        faults.seekFailsOnCall = c.failingSeekCall;
        Document doc(wstest::bytes("0123456789"), faults);
        ASSERT_NE(doc.stream, nullptr);
        // The position is written to the middle element, and the neighbours keep -5 unless more
        // than four bytes are stored.
        int32_t told[3] = {-5, -5, -5};
        EXPECT_EQ(rtns.streamTell(doc.stream, &told[1]), 0);
        EXPECT_EQ(told[1], 0);
        const int32_t target = c.target;
        EXPECT_EQ(rtns.streamSeek(doc.stream, &target), c.result);
        EXPECT_EQ(rtns.streamTell(doc.stream, &told[1]), 0);
        EXPECT_EQ(told[1], c.told);
        EXPECT_EQ(told[0], -5);
        EXPECT_EQ(told[2], -5);
    }
}

}  // namespace
