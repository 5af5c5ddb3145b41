// Host failures seen through the whole driver: what a failed skip, a failed look-ahead
// return, a failed or short Read, a moved or untellable file position and a failed
// allocation do to a document, and that nothing past the delivered data is read or kept.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host_memory.h"
#include "host_memory_testing.h"
#include "host_options.h"
#include "recording_routines.h"
#include "test_support.h"
#include "trace_writer.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WSREAD_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WSREAD_TEST_ASAN 1
#endif
#ifdef WSREAD_TEST_ASAN
#include <sanitizer/allocator_interface.h>
// A refused allocation must come back as null here, as it does from the plain heap.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

using namespace std::string_view_literals;
using wshost::DriveOptions;
using wshost::FileFaults;
using wshost::MemoryFile;
using wshost::StopMode;

constexpr uint32_t kBufferKiB = 1;
constexpr size_t kBufferBytes = kBufferKiB * 1024;

// Every test here reads through a 1 KiB buffer, so a few kilobytes cross several refills.
class Faults : public ::testing::Test {
  protected:
    void SetUp() override { HostOptionsSetU32(OPT_BUFFER_KB, kBufferKiB); }
    void TearDown() override { HostOptionsClear(OPT_BUFFER_KB); }
};

std::string traceOf(const std::vector<uint8_t>& doc, const FileFaults& faults = {},
                    StopMode stop = StopMode::never) {
    DriveOptions options;
    options.stop = stop;
    return wstest::trace(doc, options, faults);
}

std::vector<uint8_t> repeated(std::string_view text, size_t bytes) {
    std::vector<uint8_t> doc;
    while (doc.size() < bytes) doc.insert(doc.end(), text.begin(), text.end());
    doc.resize(bytes);
    return doc;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<uint8_t> prefix(const std::vector<uint8_t>& doc, size_t n) {
    return {doc.begin(), doc.begin() + static_cast<long>(std::min(n, doc.size()))};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// An extended sequence of a type that is skipped, with a body of n bytes: the skip moves
// the stream n bytes on in one seek.
std::vector<uint8_t> skippedSequence(uint8_t type, uint16_t n) {
    const uint16_t count = static_cast<uint16_t>(n + 1);
    std::vector<uint8_t> seq(4u + n, 'z');
    seq[0] = 0x1D;
    seq[1] = static_cast<uint8_t>(count & 0xFF);
    seq[2] = static_cast<uint8_t>(count >> 8);
    seq[3] = type;
    return seq;
}

// A document driven by hand, so that a host may go on reading after the reader has
// given up on it.
struct HandDriven {
    const wshost::ModuleApi& api = wstest::module().api();
    std::ostringstream out;
    wshost::TraceWriter writer{out};
    wshost::RecordingSession session{writer, StopMode::never};
    wshost::RecordingSession::Active active{session};
    WsProc* proc = nullptr;
    WsStream* stream = nullptr;

    explicit HandDriven(HostFile* file) {
        proc = api.VwAllocProc();
        api.VwLocalUp(file, &stream, proc);
        session.install(api.VwSetSoRtn, api.VwSetUser, proc);
        api.VwStreamOpen(nullptr, FT_WS7, nullptr, nullptr, proc);
        api.VwStreamSection(nullptr, proc);
    }
    ~HandDriven() {
        HostFile* file = nullptr;
        api.VwLocalDown(stream, &file);
        api.VwFreeProc(proc);
    }
    void read() { writer.streamReadReturned(api.VwStreamRead(stream, proc)); }
};

// ---- A skip whose seek fails: SOAbort(9), and the read returns at once.

struct SkipCase {
    const char* what;
    std::vector<uint8_t> doc;
    std::string beforeAbort;  // the calls after the opening announcements, up to SOAbort
};

TEST_F(Faults, FailedSkipSeekAbortsAndTheReadReturnsAtOnce) {
    const std::vector<SkipCase> cases = {
        {"a type that is not decoded",
         cat({wstest::bytes("ab"), skippedSequence(7, 2000), wstest::bytes("cd\r\n")}),
         "SOCharOut 97\nSOCharOut 98\n"},
        {"the level sequence's rest",
         cat({wstest::bytes("\x1d\xd0\x07\x00\x60"sv), std::vector<uint8_t>(2000, 'z'),
              wstest::bytes("cd")}),
         ""},
        {"the font sequence's rest: the font calls come first",
         cat({wstest::bytes("x\x1d\xd0\x07\x02\xb4\x00\x00\x00\x07\x00"sv),
              std::vector<uint8_t>(2000, 'z'), wstest::bytes("cd")}),
         "SOCharOut 120\nSOFontSelect 7\nSOFontSizeSet 24\n"},
        {"a nested embedded-text sequence, skipped whole inside embedded text",
         cat({wstest::bytes("\x1d\xf0\x0b\x03\x00\x00\x00\x00\x00"
                            "e"sv),
              skippedSequence(4, 2000), wstest::bytes("f")}),
         "SOEmbedBegin " + std::to_string(EMBED_TAG) + " 9 0\nSOBreakOut 1 0\nSOCharOut 101\n"},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.what);
        FileFaults faults;
        faults.seekFailsOnCall = 1;
        MemoryFile file(c.doc, faults);
        std::ostringstream out;
        wshost::TraceWriter writer(out);
        DriveOptions every;
        every.stop = StopMode::every;
        const wshost::DriveResult result =
            wshost::drive(wstest::module(), file.hostFile(), writer, every);
        EXPECT_EQ(out.str(),
                  wstest::documentStart() + c.beforeAbort + "SOAbort 9\nVwStreamRead 0\n");
        EXPECT_EQ(result.reads, 1);
        EXPECT_EQ(file.calls().seeks + file.calls().seeks64, 1);
    }
}

TEST_F(Faults, AfterAFailedSkipAFurtherReadGoesOnBehindTheSequence) {
    // The failed seek leaves the stream empty at the sequence's end, so a host that reads
    // again loses nothing: the next refill seeks there.
    const std::vector<uint8_t> doc =
        cat({wstest::bytes("ab"), skippedSequence(7, 2000), wstest::bytes("cd")});
    FileFaults faults;
    faults.seekFailsOnCall = 1;
    MemoryFile file(doc, faults);
    HandDriven hand(file.hostFile());
    hand.read();
    hand.read();
    EXPECT_EQ(hand.out.str(), wstest::documentStart() + "SOCharOut 97\nSOCharOut 98\nSOAbort 9\n" +
                                  "VwStreamRead 0\n" + wstest::openingTrace() +
                                  "SOCharOut 99\nSOCharOut 100\nSOBreakOut 2 0\nVwStreamRead 0\n");
}

TEST_F(Faults, FailedSkipInsideEmbeddedTextKeepsItsCountdown) {
    // Embedded text holding a skipped sequence whose rest lies past the buffer: the failed
    // skip has already taken that rest off embedLeft.
    const std::vector<uint8_t> text = cat({wstest::bytes("e"), skippedSequence(7, 1500)});
    const uint16_t count = static_cast<uint16_t>(text.size() + 9);
    const std::vector<uint8_t> doc =
        cat({{0x1D, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8), 0x03, 0,
              0, 0, 0, 0},
             text,
             {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8), 0}});
    FileFaults faults;
    faults.seekFailsOnCall = 1;
    MemoryFile file(doc, faults);
    HandDriven hand(file.hostFile());
    hand.read();
    std::vector<uint8_t> state(WS_SAVE_SIZE);
    hand.api.VwGetData(state.data(), hand.proc);
    const auto* save = reinterpret_cast<const WsSave*>(state.data());
    EXPECT_EQ(save->inEmbed, 1);
    // N − 6 at the opening, less "e", the introducer, the count and type bytes, and the
    // sequence's rest of 1500 bytes.
    EXPECT_EQ(save->embedLeft, count - 6 - 1 - 1 - 3 - 1500);
    EXPECT_NE(hand.out.str().find("SOAbort 9\nVwStreamRead 0\n"), std::string::npos);
}

// ---- A look-ahead whose seek back fails: not reported, and the next refill finds the place.

TEST_F(Faults, FailedSeekBackAfterTheArgumentLookAheadChangesNothing) {
    // Each command line starts six bytes before the buffer's end, so the look-ahead refills
    // and its seek back has to go to the host.
    const std::vector<std::string> lines = {".LS 2", ".LH 0.5\"", ".RR L---!----#---R",
                                            ".TB 5,10,#15", "..---!---R"};
    for (const std::string& line : lines) {
        for (uint32_t chunk : {0u, 3u}) {
            SCOPED_TRACE(line + ", reads of " + std::to_string(chunk));
            const std::vector<uint8_t> doc = cat({repeated("words\r\n", kBufferBytes - 8),
                                                  wstest::bytes("\r\n" + line + "\r\nafter\r\n")});
            FileFaults plain;
            plain.readChunk = chunk;
            FileFaults failing = plain;
            failing.seekFailsOnCall = 1;
            MemoryFile file(doc, failing);
            std::ostringstream out;
            wshost::TraceWriter writer(out);
            wshost::drive(wstest::module(), file.hostFile(), writer);
            EXPECT_EQ(out.str(), traceOf(doc, plain));
            // The failed seek back, then the refill's seek to the same place.
            EXPECT_EQ(file.calls().seeks + file.calls().seeks64, 2);
        }
    }
}

// ---- Read failing, or a refill's seek failing: where the loop itself asked for the byte,
// the document ends where the delivered data ends; where a look-ahead asked, reading goes on.

struct CutCase {
    const char* what;
    FileFaults faults;
    size_t deliveredBytes;  // what the file had handed over when the failure came
};

bool isLineEnd(uint8_t b) {
    return b == 0x0D || b == 0x8D;
}

TEST_F(Faults, FailedReadOrRefillSeekEndsTheDocumentWhereTheDeliveredDataEnds) {
    const std::vector<uint8_t> doc = repeated(
        "Some \x02"
        "bold\x02 words,\x8d\x0a"
        "a soft return\r\n\r\n",
        5000);
    auto readFails = [](int call, uint32_t chunk) {
        FileFaults f;
        f.readFailsOnCall = call;
        f.readChunk = chunk;
        return f;
    };
    auto refillSeekFails = [](int call) {
        FileFaults f;
        f.moveAfterRead = 3;  // every refill after the first must seek back
        f.seekFailsOnCall = call;
        return f;
    };
    std::vector<CutCase> cases;
    for (int n = 1; n <= 5; ++n) {
        cases.push_back({"Read fails", readFails(n, 0), (n - 1) * kBufferBytes});
        cases.push_back({"Read of 100 bytes fails", readFails(n * 3, 100), (n * 3 - 1) * 100u});
        cases.push_back({"refill seek fails", refillSeekFails(n), n * kBufferBytes});
    }
    for (int n = 1; n <= 40; ++n)
        cases.push_back({"Read of 7 bytes fails", readFails(n, 7), (n - 1) * 7u});
    int cutsAfterText = 0;
    for (const CutCase& c : cases) {
        // A failure right after a line-end byte meets the line end's look-ahead (next test).
        if (c.deliveredBytes > 0 && isLineEnd(doc[c.deliveredBytes - 1])) continue;
        ++cutsAfterText;
        SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(c.deliveredBytes) + " bytes");
        MemoryFile file(doc, c.faults);
        std::ostringstream out;
        wshost::TraceWriter writer(out);
        wshost::drive(wstest::module(), file.hostFile(), writer);
        EXPECT_EQ(out.str(), traceOf(prefix(doc, c.deliveredBytes)));
    }
    EXPECT_GT(cutsAfterText, 30);
}

struct LookAheadCase {
    const char* what;
    std::vector<uint8_t> doc;  // the failing Read is the second, at the buffer's end
    std::string expected;
};

TEST_F(Faults, ReadFailingUnderALookAheadLosesOnlyWhatTheLookAheadWouldHaveSeen) {
    const std::vector<uint8_t> filler(kBufferBytes - 1, 'a');
    const std::vector<uint8_t> crLf = cat({filler, wstest::bytes("\r\nnext\r\n")});
    const std::vector<uint8_t> softReturn = cat({filler, wstest::bytes("\x8d\x0anext\r\n")});
    std::vector<uint8_t> hardReturn = softReturn;
    hardReturn[kBufferBytes - 1] = 0x0D;
    // The look-ahead of ".LS" ends at the failed refill with only " " captured.
    const std::vector<uint8_t> command =
        cat({std::vector<uint8_t>(kBufferBytes - 6, 'a'), wstest::bytes("\r\n.LS 2\r\nafter\r\n")});
    const std::string commandPlain = traceOf(command);
    ASSERT_NE(commandPlain.find("SOLineSpacingSet 3 480 0 0\n"), std::string::npos);

    const std::vector<LookAheadCase> cases = {
        // 0x0D followed by the end ends the paragraph as 0x0D 0x0A does; the 0x0A then read
        // on its own is ignored.
        {"a hard return split", crLf, traceOf(crLf)},
        // 0x8D followed by the end ends the paragraph: the soft return becomes a hard one.
        {"a soft return split", softReturn, traceOf(hardReturn)},
        {"a command's argument split", command,
         replaced(commandPlain, "SOLineSpacingSet 3 480 0 0\n", "SOLineSpacingSet 3 0 0 0\n")},
    };
    for (const LookAheadCase& c : cases) {
        SCOPED_TRACE(c.what);
        FileFaults faults;
        faults.readFailsOnCall = 2;
        EXPECT_EQ(traceOf(c.doc, faults), c.expected);
    }
}

TEST_F(Faults, FailedSeekWhenResumingIsMadeGoodByTheNextRefill) {
    // A resumed stream is empty, so VwStreamSeek goes to the host; when it fails the stream
    // waits at the target and the next refill seeks there itself.
    const std::vector<uint8_t> doc = wstest::bytes("one\r\ntwo\r\n\x02three\r\nfour");
    const std::string expected = traceOf(doc, {}, StopMode::resume);
    for (int call = 1; call <= 4; ++call) {
        SCOPED_TRACE("seek " + std::to_string(call) + " fails");
        FileFaults faults;
        faults.seekFailsOnCall = call;
        EXPECT_EQ(traceOf(doc, faults, StopMode::resume), expected);
    }
}

// ---- Faults that lose no data: the trace does not change.

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct HarmlessFault {
    const char* what;
    FileFaults faults;
};

std::vector<HarmlessFault> harmlessFaults() {
    std::vector<HarmlessFault> all;
    for (uint32_t chunk : {1u, 2u, 3u, 7u, 1000u}) {
        FileFaults f;
        f.readChunk = chunk;
        all.push_back({"short reads", f});
    }
    FileFaults f;
    f.moveAfterRead = 5;
    all.push_back({"position moved on after every Read", f});
    f.moveAfterRead = -11;
    f.readChunk = 3;
    all.push_back({"position moved back after every short Read", f});
    f = {};
    f.tellWritesNothing = true;
    f.moveAfterRead = 2;
    all.push_back({"Tell writes nothing, position moved", f});
    f = {};
    f.no64BitRoutines = true;
    all.push_back({"no 64-bit routines", f});
    f = {};
    f.getInfoResult = 1;
    f.readChunk = 2;
    all.push_back({"64-bit routines refused, short reads", f});
    return all;
}

TEST_F(Faults, FaultsThatLoseNoDataGiveThePlainTraceForEveryDocumentAndStopMode) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> docs = {
        {"paragraphs with commands and sequences",
         wstest::bytes(".RR L---!----#---R\r\nText\x02 bold\x02\r\n.LS 2\r\n"
                       "\x1d\x08\x00\x02\xb4\x00\xf0\x00\x07\x80\x00more\r\n"
                       "\x1d\x0d\x00\x03\x00\x00\x00\x00\x00"
                       "embd\x0d\x00\x00tail\r\n"sv)},
    };
    for (const std::string& path : wstest::corpusFiles()) docs.emplace_back(path, readFile(path));
    for (const auto& [name, doc] : docs) {
        for (StopMode stop : {StopMode::never, StopMode::resume}) {
            const std::string plain = traceOf(doc, {}, stop);
            for (const HarmlessFault& h : harmlessFaults()) {
                SCOPED_TRACE(name + ": " + h.what);
                EXPECT_EQ(traceOf(doc, h.faults, stop), plain);
            }
        }
    }
}

// ---- Allocation failures leave nothing allocated.

TEST_F(Faults, RefusedBlockGivesNullAndKeepsNothing) {
    HostMemoryFailAfter(0);
    WsProc* proc = wstest::module().api().VwAllocProc();
    HostMemoryFailAfter(-1);
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(HostMemoryOutstanding(), 0);
}

TEST_F(Faults, BlockRefusedAtAnyResumeEndsTheDocumentWithNothingLeftAllocated) {
    const std::vector<uint8_t> doc = wstest::bytes("one\r\ntwo\r\nthree\r\nfour\r\n");
    const std::string whole = traceOf(doc, {}, StopMode::resume);
    for (int granted = 0; granted <= 6; ++granted) {
        SCOPED_TRACE(std::to_string(granted) + " blocks granted");
        std::ostringstream out;
        wshost::TraceWriter writer(out);
        MemoryFile file(doc);
        DriveOptions options;
        options.stop = StopMode::resume;
        HostMemoryFailAfter(granted);
        const wshost::DriveResult result =
            wshost::drive(wstest::module(), file.hostFile(), writer, options);
        HostMemoryFailAfter(-1);
        EXPECT_EQ(HostMemoryOutstanding(), 0);
        // Four paragraphs and the end: five reads, one new block before each but the first.
        EXPECT_EQ(result.status,
                  granted < 5 ? wshost::DriveStatus::noBlock : wshost::DriveStatus::ok);
        EXPECT_EQ(whole.rfind(out.str(), 0), 0u) << "the trace so far is not the whole one's start";
    }
}

// Caps the address space a little above what is mapped now, so a large allocation fails.
class AddressSpaceCap {
  public:
    AddressSpaceCap() {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit capped = saved_;
        capped.rlim_cur = mappedBytes() + (256u << 20);
        ok_ = setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved_); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
    bool ok() const { return ok_; }

  private:
    static rlim_t mappedBytes() {
        std::ifstream status("/proc/self/status");
        std::string key;
        rlim_t kib = 0;
        while (status >> key) {
            if (key == "VmSize:") {
                status >> kib;
                break;
            }
        }
        return kib * 1024;
    }
    rlimit saved_{};
    bool ok_ = false;
};

TEST_F(Faults, RefusedStreamBufferGivesNullKeepsNothingAndStillResetsTheRoutines) {
    const wshost::ModuleApi& api = wstest::module().api();
    WsProc* proc = api.VwAllocProc();
    ASSERT_NE(proc, nullptr);
    const SoRoutine mark = reinterpret_cast<SoRoutine>(&HostMemoryOutstanding);
    for (SoRoutine& r : proc->soRtns) r = mark;
    MemoryFile file(wstest::bytes("text"));
    HostOptionsSetU32(OPT_BUFFER_KB, 1u << 20);  // a 1 GiB buffer
    WsStream* stream = reinterpret_cast<WsStream*>(&file);
    {
        AddressSpaceCap cap;
        ASSERT_TRUE(cap.ok());
#ifdef WSREAD_TEST_ASAN
        // The plain heap has no exact count; in this build LeakSanitizer checks it too.
        const size_t before = __sanitizer_get_current_allocated_bytes();
        api.VwLocalUp(file.hostFile(), &stream, proc);
        EXPECT_EQ(__sanitizer_get_current_allocated_bytes(), before)
            << "the stream record was not given back";
#else
        api.VwLocalUp(file.hostFile(), &stream, proc);
#endif
    }
    EXPECT_EQ(stream, nullptr);
    for (int id = 1; id <= RTN_LAST; ++id) {
        if (id == RTN_NEVER_A || id == RTN_NEVER_B) continue;
        EXPECT_EQ(proc->soRtns[id - 1], api.SODummy) << "routine id " << id;
    }
    api.VwFreeProc(proc);
    EXPECT_EQ(HostMemoryOutstanding(), 0);
}

}  // namespace
