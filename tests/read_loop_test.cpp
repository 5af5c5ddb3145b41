// The read loop: the byte table, bit-7 stripping, where a dot command may begin, soft spaces,
// and the points at which VwStreamRead returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/reader/reader_fixtures.h"

namespace {

// The break routine's answer for the test below; the break is still recorded by the host.
thread_local int32_t breakAnswer = 0;

extern "C" int32_t answeringBreak(int32_t kind, int32_t x, uint64_t user1, uint64_t user2) {
    using BreakFn = int32_t (*)(int32_t, int32_t, uint64_t, uint64_t);
    reinterpret_cast<BreakFn>(wshost::recordingRoutine(RTN_BREAK_OUT))(kind, x, user1, user2);
    return breakAnswer;
}

using rt::attr;
using rt::byte;
using rt::Case;
using rt::chars;
using rt::docEnd;
using rt::expectCases;
using rt::indents;
using rt::para;
using rt::repeat;
using rt::special;
using rt::tab;

// Every byte the loop ignores, in one run.
std::string ignoredBytes() {
    std::string out;
    for (int b : {0x00, 0x01, 0x03, 0x04, 0x05, 0x08, 0x0A, 0x0B, 0x0C, 0x0E, 0x10, 0x11,
                  0x12, 0x15, 0x17, 0x18, 0x1C, 0x80, 0x81, 0x83, 0x84, 0x85, 0x88, 0x8A,
                  0x8B, 0x8C, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x95, 0x97, 0x98, 0x9A, 0x9C}) {
        out += byte(b);
    }
    return out;
}

TEST(ReadLoop, EmptyDocumentGivesTheOpeningThenTheDocumentEnd) {
    EXPECT_EQ(wstest::trace({}), wstest::documentStart() + docEnd());
}

TEST(ReadLoop, ByteTable) {
    expectCases({
        {"printable bytes go out with bit 7 cleared", "a\xE1\xFF\xA1\xC1~",
         chars("aa\x7F!A~") + docEnd()},
        {"0x20 and 0x7F are printable", " \x7F", chars(" \x7F") + docEnd()},
        {"bold toggles, both forms",
         "\x02"
         "a\x82",
         attr(ATTR_BOLD, 1) + chars("a") + attr(ATTR_BOLD, 0) + docEnd()},
        {"underline toggles", "\x13\x93",
         attr(ATTR_UNDERLINE, 1) + attr(ATTR_UNDERLINE, 0) + docEnd()},
        {"italic toggles", "\x19\x99", attr(ATTR_ITALIC, 1) + attr(ATTR_ITALIC, 0) + docEnd()},
        {"superscript toggles", "\x14\x94",
         attr(ATTR_SUPERSCRIPT, 1) + attr(ATTR_SUPERSCRIPT, 0) + docEnd()},
        {"subscript toggles", "\x16\x96",
         attr(ATTR_SUBSCRIPT, 1) + attr(ATTR_SUBSCRIPT, 0) + docEnd()},
        {"the toggles keep separate bits", "\x02\x13\x02\x13",
         attr(ATTR_BOLD, 1) + attr(ATTR_UNDERLINE, 1) + attr(ATTR_BOLD, 0) +
             attr(ATTR_UNDERLINE, 0) + docEnd()},
        {"tabs",
         "\x09"
         "a\x89",
         tab() + chars("a") + tab() + docEnd()},
        {"0x0F is a space",
         "a\x0F"
         "b",
         chars("a b") + docEnd()},
        {"the code-3 bytes", "\x1E\x1F\x9E\x9F", repeat(special(3), 4) + docEnd()},
        {"0x06, 0x07, 0x86, 0x87 send nothing",
         "\x06\x07\x86\x87"
         "a",
         chars("a") + docEnd()},
        {"ignored bytes send nothing", ignoredBytes() + "a" + ignoredBytes(),
         chars("a") + docEnd()},
        {"soft spaces are never sent",
         "\xA0"
         "a\xA0\xA0"
         "b\xA0",
         chars("a b") + docEnd()},
        {"0x1A ends the document",
         "ab\x1A"
         "cd\r\n",
         chars("ab") + docEnd()},
        {"0x9A is no document end",
         "a\x9A"
         "b",
         chars("ab") + docEnd()},
        {"an unfinished last line gets no line end", "ab", chars("ab") + docEnd()},
    });
}

TEST(ReadLoop, DotAtLineStart) {
    const std::string command = ".PA\r\n";  // an ignored command: a dot line sends nothing
    expectCases({
        {"first byte of the document", command + "x", chars("x") + docEnd()},
        {"first byte of a later line", "a\r\n" + command + "x",
         chars("a") + para() + chars("x") + docEnd()},
        {"after ignored bytes only", byte(0) + "\x01\x0B" + command + "x", chars("x") + docEnd()},
        {"0xAE is a dot as well", "\xAEPA\r\nx", chars("x") + docEnd()},
        {"after an attribute toggle it is text", "\x02\x02" + command,
         attr(ATTR_BOLD, 1) + attr(ATTR_BOLD, 0) + chars(".PA") + para() + docEnd()},
        {"after a space it is text", " " + command, chars(" .PA") + para() + docEnd()},
        {"after a tab it is text", "\t" + command, tab() + chars(".PA") + para() + docEnd()},
        {"after 0x0F it is text", "\x0F" + command, chars(" .PA") + para() + docEnd()},
        {"after 0x06 it is text", "\x06" + command, chars(".PA") + para() + docEnd()},
        {"after a code-3 byte it is text", "\x1E" + command,
         special(3) + chars(".PA") + para() + docEnd()},
        // The soft space is leading white space: it also moves the paragraph's indents.
        {"after a soft space it is text", "\xA0" + command,
         chars(".PA") + indents(144, 0, 144) + para() + docEnd()},
        {"in the middle of a line it is text", "a.PA\r\n", chars("a.PA") + para() + docEnd()},
        {"a second dot on a dot line is part of the line", "..PA\r\nx", chars("x") + docEnd()},
    });
}

TEST(ReadLoop, LeadingSoftSpacesMeasureTheIndentsLaterOnesOnlyAColumn) {
    expectCases({
        {"two leading soft spaces",
         "\xA0\xA0"
         "ab\r\n",
         chars("ab") + indents(288, 0, 288) + para() + docEnd()},
        {"soft spaces after text are no indent",
         "ab\xA0\xA0"
         "c\r\n",
         chars("ab c") + para() + docEnd()},
        {"a space ends the leading white space",
         " \xA0"
         "a\r\n",
         chars(" a") + para() + docEnd()},
        {"toggles keep the line at its start",
         "\xA0\x02\xA0"
         "a\r\n",
         attr(ATTR_BOLD, 1) + chars("a") + indents(288, 0, 288) + para() + docEnd()},
    });
}

// Justification pads typed spaces with soft spaces, but a soft space or a wrapped line may
// also be the only gap between two words; then one space goes out, and nothing else changes.
TEST(ReadLoop, WordsStayApartWhereOnlySoftSpacesOrAWrappedLineSeparateThem) {
    const std::string wrap = "\x8D\n";
    const std::string cases[][3] = {
        // what, document, the characters sent before the paragraph break
        {"a typed space", "ab cd", "ab cd"},
        {"a typed space padded with soft spaces",
         "ab \xA0\xA0"
         "cd",
         "ab cd"},
        {"a wrapped line ending in a typed space", "ab " + wrap + "cd", "ab cd"},
        {"soft spaces only",
         "a\xA0\xA0\xA0"
         "b",
         "a b"},
        {"soft spaces only, a letter with bit 7 after them", "a\xA0\xE2", "a b"},
        {"a wrapped line ending in a word", "ab" + wrap + "cd", "ab cd"},
        {"a soft space then a wrapped line give one space", "a\xA0" + wrap + "b", "a b"},
        {"lines of soft spaces between wrapped lines", "only\xA0" + wrap + "\xA0" + wrap + "in",
         "only in"},
        {"a hyphen before a wrapped line", "well-" + wrap + "known", "well-known"},
        {"a hyphen with bit 7 before a wrapped line", "well\xAD" + wrap + "known", "well-known"},
        {"a hyphen before a soft space",
         "a-\xA0"
         "b",
         "a-b"},
        {"0x0F after a soft space is the space",
         "a\xA0\x0F"
         "b",
         "a b"},
        {"an escape's character after a soft space",
         "a\xA0\x1B"
         "bx",
         "a b"},
        {"an escape's space after a soft space",
         "a\xA0\x1B x"
         "b",
         "a b"},
        {"an escape that sends nothing keeps the gap",
         "a\xA0\x1B\xFFx"
         "b",
         "a b"},
    };
    std::vector<Case> table;
    for (const auto& [what, document, text] : cases) {
        table.push_back({what.c_str(), document + "\r\n", chars(text) + para() + docEnd()});
    }
    table.push_back({"a soft space then an attribute toggle: the space comes inside it",
                     "a\xA0\x02"
                     "b\r\n",
                     chars("a") + attr(ATTR_BOLD, 1) + chars(" b") + para() + docEnd()});
    table.push_back({"a soft hyphen before a wrapped line", "well\x1F" + wrap + "known\r\n",
                     chars("well") + special(3) + chars("known") + para() + docEnd()});
    table.push_back({"a tab before a wrapped line", "ab\t" + wrap + "cd\r\n",
                     chars("ab") + tab() + chars("cd") + para() + docEnd()});
    table.push_back({"a tab after a soft space", "a\xA0\tb\r\n",
                     chars("a") + tab() + chars("b") + para() + docEnd()});
    table.push_back({"leading soft spaces only measure the indent",
                     "ab" + wrap +
                         "\xA0\xA0"
                         "cd\r\n",
                     chars("ab cd") + indents(288, 0, 0) + para() + docEnd()});
    table.push_back({"a hard line end after a soft space", "ab\xA0\r\ncd\r\n",
                     chars("ab") + para() + chars("cd") + para() + docEnd()});
    table.push_back(
        {"a dot-command line", ".PA\xA0x" + wrap + "cd\r\n", chars("cd") + para() + docEnd()});
    // The line that closes embedded text is soft, but the text inside owes nothing outside.
    // That line, the tail's, is 2 columns wide and sets the right edge.
    table.push_back({"the end of embedded text", rt::embedded("ab") + "cd\r\n",
                     rt::embedBegin(9) + para() + chars("ab") + rt::embedEnd() + chars("cd") +
                         indents(0, (65 - 2) * 144, 0) + para() + docEnd()});
    // Short reads end the buffer, and with it the fast run of text, inside the cases.
    for (uint32_t chunk : {0u, 1u, 3u}) {
        SCOPED_TRACE("reads of " + std::to_string(chunk));
        wshost::FileFaults faults;
        faults.readChunk = chunk;
        expectCases(table, {}, faults);
    }
}

// Attribute toggles and line ends between the words of a line: toggles take no column and
// leave the word gap as it was; a line end is taken with its line feed only when the pair
// says how the line ends, and the next line is text only when it starts with a letter.
TEST(ReadLoop, TogglesAndLineEndsAmongWordsKeepColumnsGapsAndBreaks) {
    const std::string wrap = "\x8D\n";
    const std::vector<Case> table = {
        // The first line of a paragraph but the document's first sets the right edge.
        {"toggles take no column of the line that sets the right edge",
         "x\r\nab\x02"
         "cd\x02"
         "ef" +
             wrap + "gh\r\n",
         chars("x") + para() + chars("ab") + attr(ATTR_BOLD, 1) + chars("cd") + attr(ATTR_BOLD, 0) +
             chars("ef gh") + indents(0, (65 - 6) * 144, 0) + para() + docEnd()},
        {"a toggle ending a wrapped line leaves its word owing the space",
         "ab\x13" + wrap + "cd\r\n",
         chars("ab") + attr(ATTR_UNDERLINE, 1) + chars(" cd") + para() + docEnd()},
        {"a soft space after a toggle after a word owes the space",
         "ab\x19\xA0"
         "cd\r\n",
         chars("ab") + attr(ATTR_ITALIC, 1) + chars(" cd") + para() + docEnd()},
        {"a blank line is a paragraph of its own", "ab\r\n\r\ncd\r\n",
         chars("ab") + para() + para() + chars("cd") + para() + docEnd()},
        {"a dot command after a wrapped line", "ab" + wrap + ".PA\r\ncd\r\n",
         chars("ab cd") + para() + docEnd()},
        {"a letter with bit 7 opens the next line", "ab" + wrap + "\xE3\xE4\r\n",
         chars("ab cd") + para() + docEnd()},
        {"a soft return before a letter closes the paragraph",
         "ab\x8D"
         "cd\r\n",
         chars("ab") + para() + chars("cd") + para() + docEnd()},
        {"soft returns before 0x8A and 0x8C wrap the line",
         "ab\x8D\x8A"
         "cd\x8D\x8C"
         "ef\r\n",
         chars("ab cd ef") + para() + docEnd()},
    };
    // Short reads put a line end's look-ahead byte into the next buffer.
    for (uint32_t chunk : {0u, 1u, 3u, 7u}) {
        SCOPED_TRACE("reads of " + std::to_string(chunk));
        wshost::FileFaults faults;
        faults.readChunk = chunk;
        expectCases(table, {}, faults);
    }
}

TEST(ReadLoop, StopAfterEachParagraphReturnsRightAfterTheBreak) {
    wshost::DriveOptions every;
    every.stop = wshost::StopMode::every;
    const std::string again = rt::readReturn() + wstest::openingTrace();
    for (uint32_t chunk : {0u, 1u, 3u}) {
        SCOPED_TRACE("reads of " + std::to_string(chunk));
        wshost::FileFaults faults;
        faults.readChunk = chunk;
        expectCases(
            {
                {"two paragraphs", "ab\r\ncd\r\n",
                 chars("ab") + para() + again + chars("cd") + para() + again + docEnd()},
                {"a blank line between them", "ab\r\n\r\ncd\r\n",
                 chars("ab") + para() + again + para() + again + chars("cd") + para() + again +
                     docEnd()},
                {"soft returns do not stop", "ab\x8D\ncd\r\n",
                 chars("ab cd") + para() + again + docEnd()},
                {"dot lines do not stop", ".PA\r\nab\r\n", chars("ab") + para() + again + docEnd()},
                {"the document end returns once", "ab", chars("ab") + docEnd()},
                // The stop comes before the next line start, where the centring of the paragraph
                // just closed ends; the opening in between always says left.
                {"centring ends after the stop", rt::gapSequence('!', 1) + "a\r\nb",
                 rt::alignTo(3) + chars("a") + para() + again + rt::alignTo(1) + chars("b") +
                     docEnd()},
            },
            every, faults);
    }
}

TEST(ReadLoop, TheOpeningOfALaterCallAnnouncesTheStateInForce) {
    wshost::DriveOptions every;
    every.stop = wshost::StopMode::every;
    // Double spacing, a ruler with one stop and its right edge, bold and underline on and
    // two leading soft spaces, all in the first paragraph; the second call announces them.
    const std::string document =
        ".LS 2\r\n.RR--!--R\r\n\x02\x13\xA0\xA0"
        "a\r\nb";
    const std::string layout = indents(288, (65 - 8) * 144, 288);
    const std::string second = attr(ATTR_BOLD, 1) + attr(ATTR_ITALIC, 0) + attr(ATTR_UNDERLINE, 1) +
                               attr(ATTR_SUPERSCRIPT, 0) + attr(ATTR_SUBSCRIPT, 0) +
                               rt::tabList({rt::leftStop(720)}) + layout + rt::alignTo(1) +
                               rt::spacing(3, 480) + rt::fontSelect(5) + rt::fontSize(24);
    const std::string expected = rt::spacing(3, 480) + rt::tabList({rt::leftStop(720)}) +
                                 attr(ATTR_BOLD, 1) + attr(ATTR_UNDERLINE, 1) + chars("a") +
                                 layout + para() + rt::readReturn() + second + chars("b") +
                                 docEnd();
    EXPECT_EQ(rt::body(document, every), expected);

    // Without a fixed line height the spacing goes out in lines of 240 twips.
    const std::string lines = ".LHa\r\n.LS 2\r\na\r\nb";
    std::string opening = wstest::openingTrace();
    const std::string fresh = rt::spacing(3, 240);
    opening.replace(opening.find(fresh), fresh.size(), rt::spacing(2, 480));
    EXPECT_EQ(rt::body(lines, every), rt::spacing(2, 240) + rt::spacing(2, 480) + chars("a") +
                                          para() + rt::readReturn() + opening + chars("b") +
                                          docEnd());
}

TEST(ReadLoop, OnlyTheLow16BitsOfTheBreakResultCount) {
    struct Row {
        int32_t answer;
        bool stops;
    };
    const Row rows[] = {{1, true},  {0x10001, true}, {-65535, true},  {0, false},
                        {2, false}, {-1, false},     {0x10000, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer);
        rt::DirectHost host("a\r\nb\r\n");
        ASSERT_TRUE(host.ready());
        wstest::module().api().VwSetSoRtn(
            RTN_BREAK_OUT, reinterpret_cast<SoRoutine>(answeringBreak), &host.proc());
        breakAnswer = r.answer;
        host.read();
        const std::string first = wstest::openingTrace() + chars("a") + para();
        EXPECT_EQ(host.trace(),
                  r.stops ? first + rt::readReturn() : first + chars("b") + para() + docEnd());
    }
}

}  // namespace
