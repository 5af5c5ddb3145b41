// Documents nobody checked: truncated, random bytes, empty, one endless line, and a file
// too large for the reader's 32-bit positions. No crash, bounded memory, clear errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "cli_support.h"
#include "converted_output.h"
#include "test_support.h"

namespace {

using wstest::CliRun;
using wstest::garbage;
using wstest::runWsread;
using wstest::TempDir;

// A document with every construct the reader decodes, to cut short at each length.
std::string richDocument() {
    // The explicit lengths 8, 13 and 3 keep the zero bytes inside each sequence; a plain literal
    // converted to a string would stop at its first zero. "Title \x02" and "bold" are separate
    // literals because a hex escape takes every hex digit after it, so \x02b would be read as one
    // character.
    return std::string("\x1d\x05\x00\x00\x70\x00\x00\x00", 8) + ".RR---!----!---#---R\r\n" +
           "Title \x02"
           "bold\x02 \x13under\x13\r\n" +
           std::string("\x1d\x0a\x00\x02\x18\x00\x18\x00\x03\x00\x00\x00\x00", 13) +
           "font\tab\r\n" + std::string("\x1b\x82\x00", 3) + "\x8d\x0a" + ".lh 12p\r\nend\r\n\x1a";
}

// Only whole chunks are written, so the file can run past size by less than one chunk. With "word
// " the chunk is 13108 pieces, 65540 bytes, and 128 of them make 8389120 bytes for a request of
// 8388608. piece must not be empty, or the chunk never grows and the first loop never ends.
void writeRepeated(const std::filesystem::path& path, const std::string& piece, size_t size) {
    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += piece;
    std::ofstream out(path, std::ios::binary);
    for (size_t written = 0; written < size; written += chunk.size())
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

// Anything on the error stream fails the run, even with status 0. These are EXPECT checks, so a
// caller's loop goes on to its other inputs, and the caller's SCOPED_TRACE tells which one failed.
void expectCleanRun(const CliRun& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST(HostileInput, TruncatedDocumentsReadToTheirEnd) {
    TempDir dir;
    const std::string doc = richDocument();
    // From one byte: an empty file is no document (below).
    for (size_t length = 1; length <= doc.size(); ++length) {
        SCOPED_TRACE(length);
        wstest::writeFile(dir / "cut", doc.substr(0, length));
        for (const char* format : {"trace", "text"})
            expectCleanRun(runWsread({"-t", format, (dir / "cut")}));
    }
}

TEST(HostileInput, TruncatedCorpusFilesReadToTheirEnd) {
    const std::vector<std::string> files = wstest::corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    TempDir dir;
    for (size_t i = 0; i < files.size(); i += 8) {
        const std::string data = wstest::readFile(files[i]);
        for (size_t length :
             {size_t{1}, size_t{4}, data.size() / 3, data.size() / 2, data.size() - 1}) {
            // For an empty file data.size() - 1 wraps round to the largest size_t, and this test
            // drops it. It also drops the fixed length 4 for files of four bytes or fewer.
            if (length >= data.size()) continue;
            SCOPED_TRACE(files[i] + " cut at " + std::to_string(length));
            wstest::writeFile(dir / "cut", data.substr(0, length));
            expectCleanRun(runWsread({"-t", "text", (dir / "cut")}));
        }
    }
}

TEST(HostileInput, RandomBytesReadWithoutCrashing) {
    TempDir dir;
    // The seed also sets the size, from 4096 bytes up to 49152.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        wstest::writeFile(dir / "noise", garbage(4096 * seed, seed));
        for (const char* type : {"1003", "1067"})
            expectCleanRun(runWsread({"-t", "text", "--type", type, (dir / "noise")}));
    }
}

TEST(HostileInput, AnEmptyFileIsNoDocumentUnlessItsTypeIsGiven) {
    TempDir dir;
    wstest::writeFile(dir / "empty", "");
    const CliRun text = runWsread({(dir / "empty")});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "wsread: " + (dir / "empty").string() + ": not a WordStar document\n");
    const CliRun trace = runWsread({"-t", "trace", "--type", "1003", (dir / "empty")});
    expectCleanRun(trace);
    // The expected text comes from tracing no bytes in the test itself, so the program and the
    // library calls must agree on an empty document.
    EXPECT_EQ(trace.out, wstest::trace({}, {.fileType = FT_WS4}));
}

TEST(HostileInput, AnEndlessLineNeedsLittleMemory) {
    TempDir dir;
    wstest::writeFile(dir / "small", "a short line\r\n");
    // Peak memory for a tiny document stands for the program's fixed cost, which is subtracted
    // below so that only growth with the input is judged.
    const long baseline = runWsread({(dir / "small")}, "/dev/null", "/dev/null").maxRssKb;
    constexpr size_t kLineBytes = 8u << 20;
    // Written piece by piece: the program's peak memory counts from its parent's at the
    // spawn, so the test must stay small too.
    writeRepeated(dir / "spaced", "word ", kLineBytes);
    writeRepeated(dir / "solid", "x", kLineBytes);
    // 8 MiB is 8192 KiB, so the limit is 4096 KiB above the baseline. Holding the whole line in
    // memory would exceed it.
    const long allowedKb = static_cast<long>(kLineBytes / 1024 / 2);  // half the input
    // One line offers a space after every word, the other no place to break at all, so a wrapper
    // that waits for a space is tested too.
    for (const char* name : {"spaced", "solid"}) {
        for (const char* wrap : {"auto", "none"}) {
            SCOPED_TRACE(std::string(name) + " wrap " + wrap);
            const CliRun run = runWsread({"--wrap", wrap, (dir / name)}, "/dev/null", "/dev/null");
            expectCleanRun(run);
            EXPECT_LT(run.maxRssKb - baseline, allowedKb);
        }
    }
}

// The size is 2147483649 bytes, just past the 2147483647 that a signed 32-bit position can hold.
// The shift is done in off_t because 1 << 31 does not fit in an int.
TEST(HostileInput, AFileBeyondTwoGibibytesIsRefused) {
    TempDir dir;
    const std::string path = (dir / "huge").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: the size is there, the blocks are not.
    ASSERT_EQ(ftruncate(fd, (off_t{1} << 31) + 1), 0);
    close(fd);
    for (const char* format : {"text", "trace"}) {
        const CliRun run = runWsread({"-t", format, path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "wsread: " + path + ": larger than 2 GiB, which the reader cannot address\n");
    }
    // Identifying a file must refuse the size as well, though only the status is checked here.
    const CliRun identify = runWsread({"--identify", path});
    EXPECT_EQ(identify.status, 1);
}

}  // namespace
