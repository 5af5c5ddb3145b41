// The read loop: the byte table, bit-7 stripping, where a dot command may begin, soft spaces,
// and the points at which VwStreamRead returns.
#include <gtest/gtest.h>

#include <string>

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
         chars("ab") + docEnd()},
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
         chars("abc") + para() + docEnd()},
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

TEST(ReadLoop, StopAfterEachParagraphReturnsRightAfterTheBreak) {
    wshost::DriveOptions every;
    every.stop = wshost::StopMode::every;
    const std::string again = rt::readReturn() + wstest::openingTrace();
    expectCases(
        {
            {"two paragraphs", "ab\r\ncd\r\n",
             chars("ab") + para() + again + chars("cd") + para() + again + docEnd()},
            {"soft returns do not stop", "ab\x8D\ncd\r\n",
             chars("abcd") + para() + again + docEnd()},
            {"dot lines do not stop", ".PA\r\nab\r\n", chars("ab") + para() + again + docEnd()},
            {"the document end returns once", "ab", chars("ab") + docEnd()},
            // The stop comes before the next line start, where the centring of the paragraph
            // just closed ends; the opening in between always says left.
            {"centring ends after the stop", rt::gapSequence('!', 1) + "a\r\nb",
             rt::alignTo(3) + chars("a") + para() + again + rt::alignTo(1) + chars("b") + docEnd()},
        },
        every);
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
