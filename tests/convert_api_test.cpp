// The conversion library's C interface: every way in gives the converter's output, every
// failure gives -1 or null with its reason, and documents convert side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "wsread/convert.h"

namespace {

using wstest::runWsread;
using wstest::TempDir;

// The literal is split after \x02 because a hex escape takes in every hex digit that follows, and
// the b of "bold" is one. The text ends in 0x1a, the DOS end-of-file character.
const std::string kDocument =
    "First line\r\n\r\nSecond \x02"
    "bold\x02 paragraph\r\nThird\r\n\x1a";

// The context must point to a std::string. Output may come in several pieces, so each is appended,
// and the 0 returned accepts it; the refusing callback further down returns 1 instead.
int collect(void* context, const char* data, size_t size) {
    static_cast<std::string*>(context)->append(data, size);
    return 0;
}

// Takes over the document and closes it, so callers can pass the result of an open call directly.
// A null document records a test failure and gives an empty string.
std::string converted(wsread_document* doc, const char* format) {
    std::string out;
    EXPECT_NE(doc, nullptr) << wsread_last_error();
    if (doc == nullptr) return out;
    EXPECT_EQ(wsread_convert(doc, format, collect, &out), 0) << wsread_last_error();
    wsread_close(doc);
    return out;
}

TEST(ConvertApi, PathDescriptorAndMemoryGiveTheConvertersOutput) {
    TempDir dir;
    const std::string path = (dir / "doc.ws").string();
    wstest::writeFile(path, kDocument);
    for (const char* format : {"text", "md", "html", "rtf", "trace"}) {
        SCOPED_TRACE(format);
        const std::string expected = runWsread({"-t", format, path}).out;
        // A failed conversion can also give an empty string, so an empty expectation would let the
        // comparisons below pass without proving anything.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(converted(wsread_open_path(path.c_str()), format), expected);
        const int fd = open(path.c_str(), O_RDONLY);
        EXPECT_EQ(converted(wsread_open_fd(fd, "doc.ws"), format), expected);
        // The descriptor is still the test's own to close, after converted() has closed the
        // document that used it.
        close(fd);
        EXPECT_EQ(
            converted(wsread_open_memory(kDocument.data(), kDocument.size(), "doc.ws"), format),
            expected);
    }
    wsread_document* doc = wsread_open_path(path.c_str());
    EXPECT_STREQ(wsread_generation(doc), "ws4");
    EXPECT_EQ(wsread_size(doc), kDocument.size());
    // Setting "from" replaces the generation reported before, ws4, and the type name compared
    // below must then match what the command line prints with the same override.
    EXPECT_EQ(wsread_set_option(doc, "from", "ws7"), 0);
    EXPECT_STREQ(wsread_generation(doc), "ws7");
    const std::string identified = runWsread({"--identify", "--from", "ws7", path}).out;
    EXPECT_EQ(path + ": " + wsread_type_name(doc) + "\n", identified);
    wsread_close(doc);
}

TEST(ConvertApi, FailuresSayWhy) {
    TempDir dir;
    const std::string missing = (dir / "missing").string();
    EXPECT_EQ(wsread_open_path(missing.c_str()), nullptr);
    // The right side is a std::string, so EXPECT_EQ compares the text; where both sides are C
    // strings, EXPECT_STREQ is needed to avoid comparing pointers.
    EXPECT_EQ(wsread_last_error(), missing + ": No such file or directory");
    EXPECT_EQ(wsread_open_path(dir.path().c_str()), nullptr);
    EXPECT_EQ(wsread_last_error(), dir.path().string() + ": is a directory");
    // Reading /dev/zero never reaches an end, so the open itself has to fail.
    EXPECT_EQ(wsread_open_path("/dev/zero"), nullptr);
    EXPECT_STREQ(wsread_last_error(), "/dev/zero: a device, not a document file");
    // A null pointer with a nonzero size is refused, and with no name given the message says
    // "memory" in its place.
    EXPECT_EQ(wsread_open_memory(nullptr, 3, nullptr), nullptr);
    EXPECT_STREQ(wsread_last_error(), "memory: no data given");

    wsread_document* doc = wsread_open_memory(kDocument.data(), kDocument.size(), nullptr);
    ASSERT_NE(doc, nullptr);
    // The rows with a known option name report the bad value; only the last, with an unknown name,
    // gets the other message.
    const struct {
        const char* name;
        const char* value;
        const char* error;
    } options[] = {
        {"columns", "100001", "invalid value '100001' for option columns"},
        {"font", "serif", "invalid value 'serif' for option font"},
        {"embedded", "drop", "invalid value 'drop' for option embedded"},
        {"font-name", "256=Symbol", "invalid value '256=Symbol' for option font-name"},
        {"font-name", "Symbol", "invalid value 'Symbol' for option font-name"},
        {"columns", "12x", "invalid value '12x' for option columns"},
        {"wrap", "some", "invalid value 'some' for option wrap"},
        {"fragment", "yes", "invalid value 'yes' for option fragment"},
        {"from", "ws8", "invalid value 'ws8' for option from"},
        {"stop", "often", "invalid value 'often' for option stop"},
        {"threads", "4", "invalid value '4' for option threads"},
        {"colour", "red", "unknown option 'colour'"},
    };
    for (const auto& o : options) {
        EXPECT_EQ(wsread_set_option(doc, o.name, o.value), -1) << o.name;
        EXPECT_STREQ(wsread_last_error(), o.error);
    }
    std::string out;
    // A document converts only once, but a call refused for its format or for a null callback does
    // not use it up: the text conversion after these two still succeeds, and the one after that
    // fails.
    EXPECT_EQ(wsread_convert(doc, "wpd", collect, &out), -1);
    EXPECT_STREQ(wsread_last_error(),
                 "unknown format 'wpd' (text, markdown, html, rtf, docx, odt, pdf or trace)");
    EXPECT_EQ(wsread_convert(doc, "text", nullptr, nullptr), -1);
    EXPECT_EQ(wsread_convert(doc, "text", collect, &out), 0);
    EXPECT_EQ(wsread_convert(doc, "text", collect, &out), -1);
    EXPECT_STREQ(wsread_last_error(), "the document was converted already; open it again");
    wsread_close(doc);
    wsread_close(nullptr);
}

// A font number named through the library is named as on the command line.
TEST(ConvertApi, AFontNameGivesTheConvertersOutput) {
    TempDir dir;
    const std::string path = (dir / "doc.ws").string();
    // Font 192, which the module's table leaves unnamed.
    const std::string doc = "x " + wstest::fontSelection(192) + "abg\r\n";
    wstest::writeFile(path, doc);
    for (const char* format : {"text", "html"}) {
        SCOPED_TRACE(format);
        const std::string expected =
            runWsread({"-t", format, "--font-name", "192=Symbol", path}).out;
        // These bytes are alpha, beta and gamma in UTF-8, which is how "abg" reads in Symbol.
        // Without this check both sides could ignore the font name and still agree.
        EXPECT_NE(expected.find("\xCE\xB1\xCE\xB2\xCE\xB3"), std::string::npos) << expected;
        wsread_document* named = wsread_open_path(path.c_str());
        EXPECT_EQ(wsread_set_option(named, "font-name", "192=Symbol"), 0);
        EXPECT_EQ(converted(named, format), expected);
    }
}

// A callback that refuses is not called again, and the conversion fails.
TEST(ConvertApi, ARefusedWriteEndsTheOutput) {
    std::string big;
    // 20000 lines of 35 bytes make 700,000 bytes. A short document might come out in a single
    // write, and a count of one call would then prove nothing.
    for (int i = 0; i < 20000; ++i) big += "A line of text to fill the buffer\r\n";
    wsread_document* doc = wsread_open_memory(big.data(), big.size(), nullptr);
    int calls = 0;
    // The lambda captures nothing, so it converts to a plain function pointer, and the counter has
    // to travel through the context.
    auto refuse = [](void* context, const char*, size_t) {
        ++*static_cast<int*>(context);
        return 1;
    };
    EXPECT_EQ(wsread_convert(doc, "trace", refuse, &calls), -1);
    EXPECT_STREQ(wsread_last_error(), "the output was refused");
    EXPECT_EQ(calls, 1);
    wsread_close(doc);
    EXPECT_EQ(wsread_convert_fd(nullptr, "text", 1), -1);
}

TEST(ConvertApi, DocumentsConvertOnSeveralThreadsAtOnce) {
    const std::string expected =
        converted(wsread_open_memory(kDocument.data(), kDocument.size(), nullptr), "html");
    // Sized before any thread starts, so the references the threads hold stay valid, and each
    // thread writes only its own string.
    std::vector<std::string> outputs(8);
    std::vector<std::thread> threads;
    for (std::string& out : outputs)
        threads.emplace_back([&out] {
            for (int i = 0; i < 20; ++i) {
                wsread_document* doc =
                    wsread_open_memory(kDocument.data(), kDocument.size(), nullptr);
                // collect appends, so without this the output of all 20 rounds would pile up in
                // one string.
                out.clear();
                wsread_convert(doc, "html", collect, &out);
                wsread_close(doc);
            }
        });
    // The strings may be read only after every thread has been joined.
    for (std::thread& t : threads) t.join();
    for (const std::string& out : outputs) EXPECT_EQ(out, expected);
}

}  // namespace
