// The benchmark documents: the generator is deterministic and holds what it claims, and the
// module reads each one to exactly the calls its content gives, whatever the buffer size and
// however the host file hands out its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "counting_host.h"
#include "doc_generator.h"
#include "host_files.h"
#include "host_options.h"
#include "test_support.h"

namespace {

using wsbench::DocKind;
using wsbench::generateDocument;

constexpr size_t kDocBytes = 200 * 1024;

bool contains(const std::vector<uint8_t>& bytes, std::string_view what) {
    const std::vector<uint8_t> wanted = wstest::bytes(what);
    return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
}

TEST(BenchDocuments, SameArgumentsGiveTheSameBytesAndAnotherSeedOthers) {
    for (DocKind kind : {DocKind::realistic, DocKind::plain}) {
        SCOPED_TRACE(wsbench::docKindName(kind));
        const wsbench::Document a = generateDocument(kind, kDocBytes, 7);
        EXPECT_EQ(a.bytes, generateDocument(kind, kDocBytes, 7).bytes);
        EXPECT_EQ(a.content, generateDocument(kind, kDocBytes, 7).content);
        EXPECT_NE(a.bytes, generateDocument(kind, kDocBytes, 8).bytes);
    }
}

TEST(BenchDocuments, FillTheSizeAskedForWithoutPassingIt) {
    for (DocKind kind : {DocKind::realistic, DocKind::plain}) {
        for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, kDocBytes}) {
            SCOPED_TRACE(std::string(wsbench::docKindName(kind)) + ", " + std::to_string(size));
            const std::vector<uint8_t> bytes = generateDocument(kind, size).bytes;
            EXPECT_LE(bytes.size(), size);
            // Whole paragraphs only: what is left over is less than one paragraph.
            if (size >= 4096) {
                EXPECT_GT(bytes.size(), size - 2048);
            }
        }
    }
}

TEST(BenchDocuments, PlainTextHoldsPrintableLinesOnly) {
    const std::vector<uint8_t> bytes = generateDocument(DocKind::plain, kDocBytes).bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[i];
        const bool lineEnd = (b == 0x0D && i + 1 < bytes.size() && bytes[i + 1] == 0x0A) ||
                             (b == 0x0A && i > 0 && bytes[i - 1] == 0x0D);
        ASSERT_TRUE(lineEnd || (b >= 0x20 && b < 0x7F)) << "byte " << int{b} << " at " << i;
    }
}

// Each construct a realistic document is said to hold, as bytes it must contain.
struct Construct {
    const char* what;
    std::string_view bytes;
};

TEST(BenchDocuments, RealisticTextHoldsEveryConstruct) {
    using namespace std::string_view_literals;
    const Construct constructs[] = {
        {"a soft return", "\x8d\x0a"sv},
        {"a hard return", "\r\n"sv},
        {"soft spaces", "\xa0\xa0"sv},
        {"a bold toggle", "\x02"sv},
        {"an underline toggle", "\x13"sv},
        {"an italic toggle", "\x19"sv},
        {"a tab", "\x09"sv},
        {"the level sequence of a version 7 document", "\x1d\x10\x00\x00\x60"sv},
        {"a font sequence", "\x1d\x0f\x00\x02"sv},
        {"a tab gap", "\x1d\x08\x00\x09\x00\x00\x00\x00\x09"sv},
        {"a soft-space indent gap", "\x1d\x08\x00\x09\x00\x00\x00\x00\xa0"sv},
        {"a ruler line", "\r\n.RR"sv},
        {"a line spacing command", "\r\n.LS 2\r\n"sv},
        {"a tab stop command", "\r\n.TB "sv},
        {"the end-of-document byte", "\x1a"sv},
    };
    const std::vector<uint8_t> bytes = generateDocument(DocKind::realistic, kDocBytes).bytes;
    for (const Construct& c : constructs) EXPECT_TRUE(contains(bytes, c.bytes)) << c.what;
    EXPECT_EQ(bytes.back(), 0x1A);
    const bool highBitLetter = std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) {
        return b >= 0xE1 && b <= 0xFA;  // a lower-case letter with bit 7 set
    });
    EXPECT_TRUE(highBitLetter);
}

// The module's calls on a generated document are exactly what the generator put into it.
TEST(BenchDocuments, ModuleCallsMatchTheContentForEverySeed) {
    const wsbench::CountingHost host(wstest::module());
    for (DocKind kind : {DocKind::realistic, DocKind::plain}) {
        for (uint64_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(wsbench::docKindName(kind)) + ", seed " +
                         std::to_string(seed));
            wsbench::Document doc = generateDocument(kind, kDocBytes, seed);
            const wsbench::DocContent content = doc.content;
            wshost::MemoryFile file(std::move(doc.bytes));
            EXPECT_EQ(wsbench::contentMismatch(host.read(file.hostFile()), content), "");
        }
    }
}

// The buffer's end falls at other places in the text for every buffer size and read size;
// none of them may change a single call.
TEST(BenchDocuments, TraceIsTheSameForEveryBufferAndReadSize) {
    const std::vector<uint8_t> doc = generateDocument(DocKind::realistic, 48 * 1024).bytes;
    const std::string reference = wstest::trace(doc);
    ASSERT_NE(reference.find("SOCharOut"), std::string::npos);
    struct Reading {
        uint32_t bufferKb;  // 0: the default
        uint32_t readChunk;
    };
    for (const Reading r :
         {Reading{1, 0}, Reading{64, 0}, Reading{0, 1}, Reading{0, 7}, Reading{1, 3}}) {
        SCOPED_TRACE("buffer " + std::to_string(r.bufferKb) + " KB, reads of " +
                     std::to_string(r.readChunk));
        if (r.bufferKb != 0) HostOptionsSetU32(OPT_BUFFER_KB, r.bufferKb);
        wshost::FileFaults faults;
        faults.readChunk = r.readChunk;
        const std::string got = wstest::trace(doc, {}, faults);
        HostOptionsClear(OPT_BUFFER_KB);
        EXPECT_TRUE(got == reference) << "the traces differ";
    }
}

}  // namespace
