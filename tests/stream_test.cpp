// The buffered input stream: refill, put-back, position, seek and the host file's faults.
#include "stream/stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_files.h"

namespace {

using wshost::FileCalls;
using wshost::FileFaults;
using wshost::MemoryFile;

// Seven is odd, so i * 7 takes all 256 byte values before it repeats, and i / 251 shifts each
// round: byte 0 is 0 but byte 256 is 1793 & 0xFF = 1. Data delivered from a wrong buffer, even one
// 1024 bytes off, therefore differs from what is expected.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return data;
}

// A stream of any buffer size over a memory file, set up as VwLocalUp leaves a new one.
struct TestStream {
    MemoryFile file;
    std::vector<uint8_t> buffer;
    WsStream s;

    // file and buffer are declared before s and so exist when s takes pointers into them. A copied
    // TestStream would still point into the first one, so each test builds its own. Both buffer
    // pointers start at the same place with all counts at 0, which makes the first fetch refill.
    TestStream(std::vector<uint8_t> data, uint32_t bufSize, FileFaults faults = {})
        : file(std::move(data), faults), buffer(bufSize) {
        s = WsStream{0, 0, 0, buffer.data(), file.hostFile(), buffer.data(), bufSize};
    }
    int fetch() { return ws::WsStreamFetch(&s); }
    uint32_t position() const { return ws::WsStreamPosition(&s); }
    int32_t tell() {
        // A value no stream here stands at, so a tell that reports success without writing a
        // position shows up in the comparison.
        int32_t pos = -7;
        EXPECT_EQ(VwStreamTell(&s, &pos), 0);
        return pos;
    }
    int32_t seek(int32_t target) { return VwStreamSeek(&s, &target); }
    // The sum of all the call counters; equal sums before and after a step show that the step was
    // served from the buffer alone.
    int hostCalls() const {
        const FileCalls& c = file.calls();
        return c.reads + c.seeks + c.seeks64 + c.tells + c.tells64 + c.getInfos;
    }
};

// Limits on what one host read delivers. A chunk of 0 does not mean empty reads: the tests that
// use it still expect every byte.
const uint32_t kChunks[] = {0, 1, 2, 3, 7};
// The sizes run from one byte, where every fetch refills, to 4096, which holds the whole data of
// each test using this list.
const uint32_t kBufSizes[] = {1, 2, 3, 7, 16, 1000, 1024, 4096};

std::string where(uint32_t chunk, uint32_t bufSize) {
    return "readChunk " + std::to_string(chunk) + ", bufSize " + std::to_string(bufSize);
}

TEST(StreamFetch, DeliversEveryByteThenTheEndForEveryChunkAndBufferSize) {
    const std::vector<uint8_t> data = pattern(1500);
    for (uint32_t chunk : kChunks) {
        for (uint32_t bufSize : kBufSizes) {
            SCOPED_TRACE(where(chunk, bufSize));
            FileFaults faults;
            faults.readChunk = chunk;
            TestStream t(data, bufSize, faults);
            for (size_t i = 0; i < data.size(); ++i) {
                ASSERT_EQ(t.position(), i);
                ASSERT_EQ(t.fetch(), data[i]) << "byte " << i;
                ASSERT_TRUE(ws::WsStreamCheck(&t.s));
            }
            // The second call matters: reaching the end must not move the position or upset the
            // stream's state, so it gives -1 again.
            EXPECT_EQ(t.fetch(), -1);
            EXPECT_EQ(t.fetch(), -1);
            EXPECT_EQ(t.position(), data.size());
            EXPECT_TRUE(ws::WsStreamCheck(&t.s));
        }
    }
}

TEST(StreamFetch, FreshStreamRefillsFromOffsetZeroWithoutSeeking) {
    TestStream t(pattern(10), 64);
    EXPECT_EQ(t.position(), 0u);
    EXPECT_EQ(t.fetch(), pattern(10)[0]);
    const FileCalls& c = t.file.calls();
    EXPECT_EQ(c.getInfos, 1);
    EXPECT_EQ(c.tells64, 1);
    // The refill asks where the file stands and finds 0, the offset it wants, so there is no seek
    // to make.
    EXPECT_EQ(c.seeks + c.seeks64, 0);
    EXPECT_EQ(c.reads, 1);
    // The read was offered 64 bytes and got 10. valid keeps that count, while left has already
    // dropped by the byte delivered.
    EXPECT_EQ(t.s.valid, 10u);
    EXPECT_EQ(t.s.left, 9);
}

TEST(StreamFetch, EmptyFileEndsAtOnceAndStaysAtZero) {
    TestStream t({}, 16);
    EXPECT_EQ(t.fetch(), -1);
    EXPECT_EQ(t.position(), 0u);
    EXPECT_EQ(t.s.left, 0);
    EXPECT_EQ(t.s.valid, 0u);
}

// The end is not remembered: each fetch at the end asks the host again, and gets new data
// if the host has some by then.
TEST(StreamFetch, EndIsRetriedAtEveryFetch) {
    TestStream t(pattern(4), 16);
    // One refill brings all four bytes, so the fetch after this loop is the first to meet the end.
    for (int i = 0; i < 4; ++i) t.fetch();
    EXPECT_EQ(t.fetch(), -1);
    // Counted after the first end, so the one extra read can only come from the next fetch.
    const int reads = t.file.calls().reads;
    EXPECT_EQ(t.fetch(), -1);
    EXPECT_EQ(t.file.calls().reads, reads + 1);
}

// A buffer filled to the brim does not tell that the file is over. With bufSize 7, the first read
// takes all 7 bytes, and only the eighth fetch makes a second read, which brings nothing and
// leaves the empty buffer starting at offset 7.
TEST(StreamFetch, FileOfExactlyBufSizeBytesEndsWithAnEmptyRefillAtBufSize) {
    for (uint32_t bufSize : {1u, 7u, 2048u}) {
        SCOPED_TRACE(bufSize);
        const std::vector<uint8_t> data = pattern(bufSize);
        TestStream t(data, bufSize);
        for (uint32_t i = 0; i < bufSize; ++i) ASSERT_EQ(t.fetch(), data[i]);
        EXPECT_EQ(t.file.calls().reads, 1);
        EXPECT_EQ(t.fetch(), -1);
        EXPECT_EQ(t.file.calls().reads, 2);
        EXPECT_EQ(t.s.bufPos, bufSize);
        EXPECT_EQ(t.position(), bufSize);
    }
}

// With a buffer of 1 the fetch has already used up the buffer when the byte is put back. This
// works because the next refill waits for the next fetch, so the old byte is still there.
TEST(StreamPutBack, GivesTheSameByteAgainWithoutAHostCall) {
    const std::vector<uint8_t> data = pattern(20);
    for (uint32_t bufSize : {1u, 3u, 64u}) {
        SCOPED_TRACE(bufSize);
        TestStream t(data, bufSize);
        for (size_t i = 0; i < data.size(); ++i) {
            ASSERT_EQ(t.fetch(), data[i]);
            // Taken after the first fetch, which may have refilled; from here on the put-back and
            // the repeated fetch must cost nothing.
            const int calls = t.hostCalls();
            ws::WsStreamPutBack(&t.s);
            ASSERT_TRUE(ws::WsStreamCheck(&t.s));
            ASSERT_EQ(t.position(), i);
            ASSERT_EQ(t.fetch(), data[i]);
            ASSERT_EQ(t.hostCalls(), calls);
        }
    }
}

// The last fetch delivered no byte, so there is none to step back over: the position stays at 2
// instead of going to 1, and byte 1 is not given again.
TEST(StreamPutBack, AfterTheEndTheEndIsReportedAgain) {
    TestStream t(pattern(2), 8);
    t.fetch();
    t.fetch();
    ASSERT_EQ(t.fetch(), -1);
    ws::WsStreamPutBack(&t.s);
    EXPECT_TRUE(ws::WsStreamCheck(&t.s));
    EXPECT_EQ(t.position(), 2u);
    EXPECT_EQ(t.fetch(), -1);
}

// The first read brings bytes 0 to 2 and the second fails. Putting back after that failure must
// not bring byte 2 back; the third read then goes on with byte 3.
TEST(StreamPutBack, AfterAFailedReadNothingIsDeliveredTwice) {
    FileFaults faults;
    faults.readFailsOnCall = 2;
    const std::vector<uint8_t> data = pattern(6);
    TestStream t(data, 3, faults);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(t.fetch(), data[i]);
    ASSERT_EQ(t.fetch(), -1);
    ws::WsStreamPutBack(&t.s);
    EXPECT_TRUE(ws::WsStreamCheck(&t.s));
    EXPECT_EQ(t.fetch(), data[3]);
}

TEST(StreamPosition, TellAfterNBytesGivesNAndSeekingThereGivesTheSameNextByte) {
    const std::vector<uint8_t> data = pattern(300);
    for (uint32_t bufSize : {1u, 7u, 128u, 1024u}) {
        // The counts lie on both sides of the buffer edges at 7 and 128, where a position may
        // belong to the end of one buffer or the start of the next. The largest is 299, so data[n]
        // exists for each.
        for (int n : {0, 1, 6, 7, 8, 127, 128, 299}) {
            SCOPED_TRACE("bufSize " + std::to_string(bufSize) + ", n " + std::to_string(n));
            TestStream t(data, bufSize);
            for (int i = 0; i < n; ++i) t.fetch();
            const int32_t pos = t.tell();
            EXPECT_EQ(pos, n);
            // The position has to hold for a stream that has read nothing as well as for the one
            // it came from, whose buffer may still cover it.
            TestStream other(data, bufSize);
            EXPECT_EQ(other.seek(pos), 0);
            EXPECT_EQ(other.fetch(), data[n]);
            EXPECT_EQ(t.seek(pos), 0);
            EXPECT_EQ(t.fetch(), data[n]);
        }
    }
}

TEST(StreamSeek, InsideTheBufferCostsNoHostCall) {
    const std::vector<uint8_t> data = pattern(100);
    TestStream t(data, 64);
    for (int i = 0; i < 10; ++i) t.fetch();
    const int calls = t.hostCalls();
    // The buffer holds offsets 0 to 63. Reading 63 uses it up, yet the seek to 9 still lands
    // inside: what counts is the data held, not the data left to read.
    for (int32_t target : {0, 3, 10, 63, 9}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(t.seek(target), 0);
        EXPECT_TRUE(ws::WsStreamCheck(&t.s));
        EXPECT_EQ(t.position(), static_cast<uint32_t>(target));
        EXPECT_EQ(t.fetch(), data[target]);
    }
    EXPECT_EQ(t.hostCalls(), calls);
}

// Outside the buffer the stream empties and uses the 32-bit Seek, even where refills use the
// 64-bit routines; the next refill then finds the file in place.
TEST(StreamSeek, OutsideTheBufferSeeksTheHostWithThe32BitRoutine) {
    const std::vector<uint8_t> data = pattern(200);
    for (int32_t target : {64, 150, 0 + 64 + 1, 199}) {
        SCOPED_TRACE(target);
        TestStream t(data, 64);
        t.fetch();
        ASSERT_EQ(t.seek(target), 0);
        // The seek goes to the host at once and is not left to the next refill.
        EXPECT_EQ(t.file.calls().seeks, 1);
        EXPECT_EQ(t.file.calls().seeks64, 0);
        EXPECT_EQ(t.s.left, 0);
        EXPECT_EQ(t.s.valid, 0u);
        EXPECT_EQ(t.s.bufPos, target);
        EXPECT_EQ(t.position(), static_cast<uint32_t>(target));
        EXPECT_EQ(t.fetch(), data[target]);
        // The refill finds the file already at the target, so the 32-bit seek remains the only
        // one.
        EXPECT_EQ(t.file.calls().seeks64, 0);
        EXPECT_EQ(t.s.bufPos, target);
    }
}

// The buffer starts at 0 and holds 64 bytes, so offset 64 is the first one outside. The host is
// asked to seek even though its file already stands at 64 after the first read.
TEST(StreamSeek, JustPastTheBufferedDataCountsAsOutside) {
    const std::vector<uint8_t> data = pattern(100);
    TestStream t(data, 64);
    t.fetch();
    ASSERT_EQ(t.seek(64), 0);
    EXPECT_EQ(t.file.calls().seeks, 1);
    EXPECT_EQ(t.fetch(), data[64]);
}

// A seek does not look at the file's length. The position is the target itself, and the end shows
// only when a fetch finds nothing to read there.
TEST(StreamSeek, PastTheEndSucceedsAndReadsAsTheEnd) {
    TestStream t(pattern(10), 8);
    EXPECT_EQ(t.seek(1000), 0);
    EXPECT_EQ(t.fetch(), -1);
    EXPECT_EQ(t.position(), 1000u);
}

TEST(StreamSeek, FailedSeekLeavesTheStreamEmptyAtTheTargetAndTheRefillRetries) {
    const std::vector<uint8_t> data = pattern(100);
    FileFaults faults;
    // The one failure is spent on the 32-bit Seek made by the stream seek, so the Seek64 of the
    // later refill goes through.
    faults.seekFailsOnCall = 1;
    TestStream t(data, 16, faults);
    t.fetch();
    EXPECT_EQ(t.seek(50), -1);
    EXPECT_EQ(t.s.left, 0);
    EXPECT_EQ(t.s.valid, 0u);
    EXPECT_EQ(t.s.bufPos, 50);
    EXPECT_TRUE(ws::WsStreamCheck(&t.s));
    // The host's file still stands at 16, so the refill seeks to 50 itself.
    EXPECT_EQ(t.fetch(), data[50]);
    EXPECT_EQ(t.file.calls().seeks64, 1);
}

// The refused target stays in bufPos, so the stream has no offset it could refill from and each
// fetch gives the end. A seek to a real offset puts it right again.
TEST(StreamSeek, NegativeTargetIsRefusedAndLaterFetchesEnd) {
    TestStream t(pattern(10), 4);
    t.fetch();
    EXPECT_EQ(t.seek(-5), -1);
    EXPECT_EQ(t.s.bufPos, -5);
    EXPECT_EQ(t.fetch(), -1);
    EXPECT_EQ(t.fetch(), -1);
    EXPECT_EQ(t.seek(2), 0);
    EXPECT_EQ(t.fetch(), pattern(10)[2]);
}

// A read fault gives the end once; the next fetch asks again and the data goes on unharmed.
TEST(StreamFaults, FailingReadGivesTheEndOnceAndLosesNoData) {
    const std::vector<uint8_t> data = pattern(40);
    for (int failing = 1; failing <= 6; ++failing) {
        for (uint32_t chunk : kChunks) {
            SCOPED_TRACE("read " + std::to_string(failing) + ", chunk " + std::to_string(chunk));
            FileFaults faults;
            faults.readFailsOnCall = failing;
            faults.readChunk = chunk;
            TestStream t(data, 8, faults);
            std::vector<uint8_t> got;
            // Counts the -1 results that come before all the data is in; the loop stops at the
            // second, so a stream stuck at the end fails the test instead of hanging it.
            int endsBeforeAll = 0;
            while (got.size() < data.size() && endsBeforeAll < 2) {
                const int b = t.fetch();
                ASSERT_TRUE(ws::WsStreamCheck(&t.s));
                if (b < 0) {
                    ++endsBeforeAll;
                } else {
                    got.push_back(static_cast<uint8_t>(b));
                }
            }
            // At most one, not exactly one: when each read fills the 8-byte buffer, five reads
            // bring all 40 bytes and a failing sixth read looks just like the real end.
            EXPECT_LE(endsBeforeAll, 1);
            EXPECT_EQ(t.fetch(), -1);
            EXPECT_EQ(got, data);
        }
    }
}

TEST(StreamFaults, FailingSeekDuringARefillGivesTheEndThenRetries) {
    const std::vector<uint8_t> data = pattern(30);
    FileFaults faults;
    faults.moveAfterRead = 3;  // every refill must seek back
    faults.seekFailsOnCall = 1;
    TestStream t(data, 10, faults);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(t.fetch(), data[i]);
    // The first read ends at 10 and the host then moves on to 13. The refill has to seek back to
    // 10, that seek fails, and the stream is left empty instead of reading from 13.
    EXPECT_EQ(t.fetch(), -1);
    EXPECT_EQ(t.s.left, 0);
    EXPECT_EQ(t.s.valid, 0u);
    EXPECT_EQ(t.fetch(), data[10]);
    // The refused seek counts too; the second is the retry that brings byte 10.
    EXPECT_EQ(t.file.calls().seeks64, 2);
}

// After a full 32-byte read, a move of -7 leaves the file at 25, and a refill from there would
// repeat bytes 25 to 31; a move of 1 would skip byte 32. Each refill therefore compares the file's
// position with its own offset first.
TEST(StreamFaults, PositionMovedBehindTheModulesBackIsSoughtBack) {
    const std::vector<uint8_t> data = pattern(500);
    for (int64_t move : {-7, 1, 13}) {
        for (uint32_t chunk : kChunks) {
            SCOPED_TRACE("move " + std::to_string(move) + ", chunk " + std::to_string(chunk));
            FileFaults faults;
            faults.moveAfterRead = move;
            faults.readChunk = chunk;
            TestStream t(data, 32, faults);
            for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(t.fetch(), data[i]) << i;
            EXPECT_EQ(t.fetch(), -1);
            EXPECT_GT(t.file.calls().seeks64, 0);
        }
    }
}

TEST(StreamFaults, MovingTheFileBetweenRefillsDoesNotChangeBufferedData) {
    const std::vector<uint8_t> data = pattern(64);
    TestStream t(data, 16);
    t.fetch();
    t.file.setPosition(40);
    // Bytes 1 to 15 come from the buffer, so the moved file goes unnoticed until the refill at 16
    // finds it at 40 and seeks.
    for (int i = 1; i < 16; ++i) ASSERT_EQ(t.fetch(), data[i]);
    EXPECT_EQ(t.file.calls().seeks64, 0);
    EXPECT_EQ(t.fetch(), data[16]);
    EXPECT_EQ(t.file.calls().seeks64, 1);
}

// With a Tell that writes nothing the position reads as 0, so only a refill at offset 0
// goes without a seek.
TEST(StreamFaults, TellWritingNothingReadsAsPositionZero) {
    const std::vector<uint8_t> data = pattern(40);
    FileFaults faults;
    faults.tellWritesNothing = true;
    TestStream t(data, 16, faults);
    EXPECT_EQ(t.fetch(), data[0]);
    EXPECT_EQ(t.file.calls().seeks64, 0);
    // Byte 16 opens the second refill. The file really stands at 16 but reads as 0, so the refill
    // makes a seek it could have spared, and the data still comes out right.
    for (int i = 1; i < 17; ++i) ASSERT_EQ(t.fetch(), data[i]);
    EXPECT_EQ(t.file.calls().seeks64, 1);
    for (int i = 17; i < 40; ++i) ASSERT_EQ(t.fetch(), data[i]);
    EXPECT_EQ(t.fetch(), -1);
}

// wide is the expected choice. no64 leaves out both 64-bit routines, while the two drop flags take
// away one each, to show that a lone one is not used.
struct WidthCase {
    const char* name;
    int32_t getInfoResult;
    bool no64;
    bool dropSeek64;
    bool dropTell64;
    bool wide;
};

TEST(StreamRefill, ChoosesThe64BitRoutinesOnlyWhenAllowedAndBothPresent) {
    const WidthCase cases[] = {
        {"allowed, both present", 0, false, false, false, true},
        {"GetInfo refuses", 5, false, false, false, false},
        {"GetInfo refuses with -1", -1, false, false, false, false},
        {"both absent", 0, true, false, false, false},
        {"Seek64 absent", 0, false, true, false, false},
        {"Tell64 absent", 0, false, false, true, false},
    };
    const std::vector<uint8_t> data = pattern(20);
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileFaults faults;
        faults.getInfoResult = c.getInfoResult;
        faults.no64BitRoutines = c.no64;
        faults.moveAfterRead = 2;  // makes each later refill seek
        TestStream t(data, 8, faults);
        // Cleared after the stream is set up and before the first fetch, since the choice is made
        // during a refill. Each case has its own file, so the change does not reach the next one.
        if (c.dropSeek64) t.s.file->Seek64 = nullptr;
        if (c.dropTell64) t.s.file->Tell64 = nullptr;
        for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(t.fetch(), data[i]);
        const FileCalls& calls = t.file.calls();
        // More than one call shows that the question is put again at later refills.
        EXPECT_GT(calls.getInfos, 1);
        // Checked in both directions, so a refill that mixes the two widths fails. No stream seek
        // is made here, so any 32-bit seek comes from a refill.
        EXPECT_EQ(calls.tells64 > 0, c.wide);
        EXPECT_EQ(calls.seeks64 > 0, c.wide);
        EXPECT_EQ(calls.tells > 0, !c.wide);
        EXPECT_EQ(calls.seeks > 0, !c.wide);
    }
}

// Reads, put-backs, tells and seeks in a fixed pseudo-random order, checked against a plain
// offset into the data, under every chunk and buffer size.
TEST(StreamModel, MixedOperationsMatchAPlainOffset) {
    const std::vector<uint8_t> data = pattern(700);
    for (uint32_t chunk : kChunks) {
        for (uint32_t bufSize : kBufSizes) {
            SCOPED_TRACE(where(chunk, bufSize));
            FileFaults faults;
            faults.readChunk = chunk;
            TestStream t(data, bufSize, faults);
            uint32_t seed = 12345u + chunk * 31u + bufSize;
            int64_t offset = 0;
            bool canPutBack = false;
            for (int step = 0; step < 3000; ++step) {
                seed = seed * 1103515245u + 12345u;
                // The low bits of such a generator repeat after a few steps, so the upper half is
                // used.
                const uint32_t r = seed >> 16;
                const uint32_t op = r % 16;
                if (op < 11) {
                    const int b = t.fetch();
                    const int expected = offset < 700 ? data[offset] : -1;
                    ASSERT_EQ(b, expected) << "step " << step << " offset " << offset;
                    // Only a byte just delivered may be put back. A tell in between leaves this as
                    // it is, while an end, a put-back or a seek clears it, so two put-backs never
                    // follow each other.
                    canPutBack = b >= 0;
                    if (b >= 0) ++offset;
                } else if (op < 13) {
                    if (canPutBack) {
                        ws::WsStreamPutBack(&t.s);
                        --offset;
                    }
                    canPutBack = false;
                } else if (op < 14) {
                    ASSERT_EQ(t.tell(), offset);
                } else {
                    // Uses other bits than op does. Targets run from 0 to 719, so some lie at or
                    // past the end at 700, where the model expects -1 and the offset stays put.
                    const int32_t target = static_cast<int32_t>((r >> 4) % 720);
                    ASSERT_EQ(t.seek(target), 0);
                    offset = target;
                    canPutBack = false;
                }
                ASSERT_TRUE(ws::WsStreamCheck(&t.s)) << "step " << step;
                ASSERT_EQ(t.position(), offset) << "step " << step;
            }
        }
    }
}

struct EmbedCase {
    int16_t before;
    int16_t after;
};

// Only a count above zero goes down; zero and negative counts stay as they are. The step from 300
// to 299 needs more than one byte. The count also drops when the fetch finds the end, so it does
// not depend on a byte being delivered.
TEST(StreamNextByte, CountsEmbeddedTextDownBeforeTheFetch) {
    const EmbedCase cases[] = {{-3, -3}, {0, 0}, {1, 0}, {2, 1}, {300, 299}};
    for (const EmbedCase& c : cases) {
        for (bool empty : {false, true}) {
            SCOPED_TRACE("embedLeft " + std::to_string(c.before) + (empty ? ", at the end" : ""));
            TestStream t(empty ? std::vector<uint8_t>{} : pattern(3), 4);
            WsProc proc{};
            proc.save.embedLeft = c.before;
            EXPECT_EQ(ws::WsStreamNextByte(&t.s, &proc), empty ? -1 : pattern(3)[0]);
            EXPECT_EQ(proc.save.embedLeft, c.after);
        }
    }
}

}  // namespace
