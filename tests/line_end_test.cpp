// Line ends and paragraph layout: 0x0D and 0x8D with every kind of following byte, the
// measured right edge, the indents from leading soft spaces, and when they are announced.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/reader/reader_fixtures.h"

namespace {

using rt::Case;
using rt::chars;
using rt::docEnd;
using rt::expectCases;
using rt::indents;
using rt::para;
using rt::repeat;

// Feeds small documents to the reader and compares the full trace of what it sends: characters,
// codes, indents, paragraph ends and the document end. The first tests cover each line-end byte
// with the byte after it, on text lines, empty lines and dot command lines. The layout tests then
// build lines of known width and check the indents worked out from them. Those are sent after a
// paragraph's text and just before its end, because the layout is known only once the closing line
// has been read, and only when they differ from the last ones sent.
const std::string kCode4 = rt::special(SPECIAL_CODE_4);

// The result depends on the next byte and on whether the line holds text. 0x0A, 0x8A and 0x8C are
// taken together with the 0x0D; another byte is left to start the next line. On an empty line only
// 0x0A still ends a paragraph. Soft spaces and toggles do not count as text, though a toggle's
// attribute is still sent.
TEST(LineEnd, CarriageReturnAndTheByteAfterIt) {
    // Literals are split after a hex escape when the next letter is a hex digit: "\x8A" directly
    // followed by "cd" would be read as a single escape.
    expectCases({
        {"0x0D 0x0A ends a paragraph", "ab\r\ncd", chars("ab") + para() + chars("cd") + docEnd()},
        {"0x0D 0x0A on an empty line ends an empty paragraph", "\r\ncd",
         para() + chars("cd") + docEnd()},
        {"0x0D 0x8A after text: code 4, then the break",
         "ab\r\x8A"
         "cd",
         chars("ab") + kCode4 + para() + chars("cd") + docEnd()},
        {"0x0D 0x8A on an empty line: code 4 only",
         "\r\x8A"
         "cd",
         kCode4 + chars("cd") + docEnd()},
        {"0x0D 0x8C after text is taken and ends the paragraph",
         "ab\r\x8C"
         "cd",
         chars("ab") + para() + chars("cd") + docEnd()},
        {"0x0D 0x8C on an empty line sends nothing",
         "\r\x8C"
         "cd",
         chars("cd") + docEnd()},
        {"0x0D then a printable byte: the byte starts the next line", "ab\rcd",
         chars("ab") + para() + chars("cd") + docEnd()},
        {"0x0D then a printable byte on an empty line", "\rcd", chars("cd") + docEnd()},
        {"0x0D then 0x0D: the second one ends its own line", "ab\r\r\ncd",
         chars("ab") + para() + para() + chars("cd") + docEnd()},
        {"0x0D then a dot: the dot begins the next line", "ab\r.PA\r\ncd",
         chars("ab") + para() + chars("cd") + docEnd()},
        {"0x0D then 0x1A",
         "ab\r\x1A"
         "cd",
         chars("ab") + para() + docEnd()},
        {"0x0D as the last byte after text", "abc\r", chars("abc") + para() + docEnd()},
        {"0x0D as the last byte of an empty line", "\r", docEnd()},
        {"soft spaces only: a left indent, the first-line indent kept", "\xA0\xA0\r\n",
         indents(288, 0, 0) + para() + docEnd()},
        {"soft spaces only are no text for 0x0D 0x8A",
         "\xA0\xA0\r\x8A"
         "a",
         kCode4 + chars("a") + docEnd()},
        {"a line of toggles only holds no text",
         "\x02\r\x8C"
         "a",
         rt::attr(ATTR_BOLD, 1) + chars("a") + docEnd()},
    });
}

// Before 0x0A, 0x8A or 0x8C the soft return joins two lines, and a space appears between their
// words. Before another byte, or at the end of the data, it ends the paragraph. Unlike a lone 0x0D
// it does so on an empty line too, and a following 0x0D 0x0A then ends a second, empty paragraph.
TEST(LineEnd, SoftReturnAndTheByteAfterIt) {
    expectCases({
        {"0x8D 0x0A joins the lines", "ab\x8D\ncd\r\n", chars("ab cd") + para() + docEnd()},
        {"0x8D 0x8A joins the lines",
         "ab\x8D\x8A"
         "cd\r\n",
         chars("ab cd") + para() + docEnd()},
        {"0x8D 0x8C joins the lines",
         "ab\x8D\x8C"
         "cd\r\n",
         chars("ab cd") + para() + docEnd()},
        {"0x8D then a printable byte ends the paragraph",
         "ab\x8D"
         "cd",
         chars("ab") + para() + chars("cd") + docEnd()},
        {"0x8D then 0x0D ends the paragraph", "ab\x8D\r\ncd",
         chars("ab") + para() + para() + chars("cd") + docEnd()},
        {"0x8D as the last byte", "abc\x8D", chars("abc") + para() + docEnd()},
        {"0x8D on an empty line then text",
         "\x8D"
         "cd",
         para() + chars("cd") + docEnd()},
    });
}

// A command line sends no paragraph end whichever way it closes, but the code 4 of 0x8A is still
// sent. With 0x0D or 0x8D before a printable byte, that byte starts a normal text line.
TEST(LineEnd, DotCommandLinesNeverEndAParagraph) {
    expectCases({
        {"0x0D 0x0A", ".PA\r\nab", chars("ab") + docEnd()},
        {"0x0D 0x8A keeps its code 4",
         ".PA\r\x8A"
         "ab",
         kCode4 + chars("ab") + docEnd()},
        {"0x0D 0x8C",
         ".PA\r\x8C"
         "ab",
         chars("ab") + docEnd()},
        {"0x0D then a printable byte", ".PA\rab\r\n", chars("ab") + para() + docEnd()},
        {"0x8D then a printable byte",
         ".PA\x8D"
         "ab",
         chars("ab") + docEnd()},
        {"0x8D 0x0A", ".PA\x8D\nab", chars("ab") + docEnd()},
        {"no line end at all", "ab\r\n.PA", chars("ab") + para() + docEnd()},
    });
}

// A line of n columns of text closed by a soft or a hard return.
std::string softLine(int n) {
    // With n = 0 this is a bare soft return, which sends nothing at all.
    return repeat("s", n) + "\x8D\n";
}
std::string hardLine(int n) {
    return repeat("h", n) + "\r\n";
}
// The characters those lines send; a wrapped line's last word is kept apart from the next.
std::string softChars(int n) {
    // The added space is the one the reader sends at the join. It does not count towards the
    // line's measured width.
    return chars(repeat("s", n) + " ");
}
std::string hardChars(int n) {
    // No space here: a hard return is followed by the paragraph end, which callers add themselves
    // because indents may come in between.
    return chars(repeat("h", n));
}

TEST(ParagraphLayout, RightEdgeFromTheWrappedLines) {
    // The document's first paragraph cannot move the right edge; after a blank line a
    // paragraph of soft lines of 50 and 55 columns sets it to 55; the next paragraph's
    // longer lines are capped there.
    const std::string document = softLine(60) + softLine(62) + softLine(58) + hardLine(20) +
                                 "\r\n" + softLine(50) + softLine(55) + hardLine(10) +
                                 softLine(60) + softLine(64) + hardLine(10);
    // Only the third paragraph changes the layout: (65 - 55) * 144 = 1440. Nothing is sent for the
    // last one, since its edge stays at 55.
    const std::string expected = softChars(60) + softChars(62) + softChars(58) + hardChars(20) +
                                 para() + para() + softChars(50) + softChars(55) + hardChars(10) +
                                 indents(0, 1440, 0) + para() + softChars(60) + softChars(64) +
                                 hardChars(10) + para() + docEnd();
    EXPECT_EQ(rt::body(document), expected);
}

// The arguments of indents() are left, right and first line, at 144 units a column. The first
// line's soft spaces set the first-line indent and the later lines' set the left one, so 5 and 3
// spaces give 720 and 432. The right indent is counted from column 65: an edge of 50 gives 15 *
// 144 = 2160, and an edge of 65 gives 0.
TEST(ParagraphLayout, IndentsAndRightEdgeCases) {
    const std::string soft5 = repeat("\xA0", 5);
    const std::string soft3 = repeat("\xA0", 3);
    // Most right-edge rows open with hardLine(1) because the first paragraph cannot move the edge.
    // Closing hard lines are not measured when soft lines came before them, so hardLine(10) leaves
    // an edge of 50 alone. In the restart row 40 replaces 50 and the narrower 30 does not lower
    // it, giving 25 * 144 = 3600. In the tab row 40 + 8 = 48 columns give 17 * 144 = 2448.
    expectCases({
        {"first line 5 soft spaces, the others 3",
         soft5 + "abc\x8D\n" + soft3 + "def\x8D\n" + soft3 + "g\r\n",
         chars("abc def g") + indents(432, 0, 720) + para() + docEnd()},
        {"a blank line keeps the old first-line indent",
         soft5 + "abc\x8D\n" + soft3 + "g\r\n" + "\r\n",
         chars("abc g") + indents(432, 0, 720) + para() + indents(0, 0, 720) + para() + docEnd()},
        {"a one-line paragraph changes only the first-line indent",
         soft5 + "abc\x8D\n" + soft3 + "g\r\n" + soft3 + "x\r\n",
         chars("abc g") + indents(432, 0, 720) + para() + chars("x") + indents(432, 0, 432) +
             para() + docEnd()},
        {"a blank line with the same margins keeps the first-line indent",
         soft5 + "abc\x8D\n" + "g\r\n" + "\r\n",
         chars("abc g") + indents(0, 0, 720) + para() + para() + docEnd()},
        {"the same layout again sends nothing", soft3 + "a\r\n" + soft3 + "b\r\n",
         chars("a") + indents(432, 0, 432) + para() + chars("b") + para() + docEnd()},
        {"a first line of 70 columns closed hard is capped", hardLine(70) + hardLine(10),
         hardChars(70) + para() + hardChars(10) + para() + docEnd()},
        {"a first line of 70 columns closed soft does not measure", softLine(70) + hardLine(10),
         softChars(70) + hardChars(10) + para() + docEnd()},
        // Right edge 50 after the second paragraph; a lone 70-column line leaves it, a lone
        // 65-column line resets it to 65.
        {"a later one-line paragraph of 70 columns leaves the edge",
         hardLine(1) + softLine(50) + hardLine(10) + hardLine(70),
         hardChars(1) + para() + softChars(50) + hardChars(10) + indents(0, 2160, 0) + para() +
             hardChars(70) + para() + docEnd()},
        {"a later one-line paragraph of 65 columns resets the edge",
         hardLine(1) + softLine(50) + hardLine(10) + hardLine(65),
         hardChars(1) + para() + softChars(50) + hardChars(10) + indents(0, 2160, 0) + para() +
             hardChars(65) + indents(0, 0, 0) + para() + docEnd()},
        {"an empty soft line does not restart the edge",
         hardLine(1) + softLine(50) + hardLine(10) + softLine(0) + softLine(40) + hardLine(1),
         hardChars(1) + para() + softChars(50) + hardChars(10) + indents(0, 2160, 0) + para() +
             softChars(40) + hardChars(1) + para() + docEnd()},
        {"the first soft line of a paragraph restarts the edge",
         hardLine(1) + softLine(50) + hardLine(10) + softLine(40) + softLine(30) + hardLine(1),
         hardChars(1) + para() + softChars(50) + hardChars(10) + indents(0, 2160, 0) + para() +
             softChars(40) + softChars(30) + hardChars(1) + indents(0, 3600, 0) + para() +
             docEnd()},
        {"a tab counts eight columns", hardLine(1) + repeat("s", 40) + "\t\x8D\n" + hardLine(1),
         hardChars(1) + para() + chars(repeat("s", 40)) + rt::tab() + hardChars(1) +
             indents(0, 2448, 0) + para() + docEnd()},
    });
}

// The short first paragraph is needed so that the long line can move the edge at all.
TEST(ParagraphLayout, ColumnCountsWrapLikeSixteenBitValues) {
    // 8192 tabs are 65536 columns: the soft line counts as 50 columns wide.
    const std::string document =
        "h\r\n" + repeat("\t", 8192) + repeat("s", 50) + "\x8D\n" + hardLine(1);
    // The right indent shows the wrap: 65536 + 50 is kept as 50, which gives (65 - 50) * 144 =
    // 2160. The tabs themselves are all still sent.
    const std::string expected = chars("h") + para() + repeat(rt::tab(), 8192) + softChars(50) +
                                 hardChars(1) + indents(0, 15 * 144, 0) + para() + docEnd();
    EXPECT_EQ(rt::body(document), expected);
}

TEST(ParagraphLayout, RightIndentIsNegativeBeyondColumn65) {
    // A restored layout with its right edge at column 100; a paragraph measured at 80.
    rt::DirectHost host("h\r\n" + softLine(80) + hardLine(1));
    // Stops here if the host did not start, since the saved state below depends on it.
    ASSERT_TRUE(host.ready());
    WsSave s = host.savedState();
    // Both fields are raised together so that the layout and the measured text agree on column
    // 100.
    s.rightMargin = 100;
    s.textRight = 100;
    // Must come before read(), because the opening trace is expected to carry the restored layout.
    host.restoreState(s);
    host.read();
    // The opening has (65 - 100) * 144 = -5040. The one-letter first paragraph leaves that alone,
    // and the 80-column line then changes it to (65 - 80) * 144 = -2160.
    const std::string expected = rt::openingWithIndents(0, (65 - 100) * 144, 0) + chars("h") +
                                 para() + softChars(80) + hardChars(1) +
                                 indents(0, (65 - 80) * 144, 0) + para() + docEnd();
    EXPECT_EQ(host.trace(), expected);
}

// The stop mode makes the host answer each break with a request to stop. Within embedded text the
// reader carries on regardless; outside it, it returns and the next read begins with the opening
// trace again.
TEST(ParagraphLayout, BreakResultOneStopsOnlyOutsideEmbeddedText) {
    wshost::DriveOptions every;
    every.stop = wshost::StopMode::every;
    // This form, with the plain opening, fits only while the indents are zero.
    const std::string again = rt::readReturn() + wstest::openingTrace();
    // Inside the bracket the breaks are not followed by a return; after it they are.
    const std::string text = "ab\r\ncd";
    const std::string document = rt::embedded(text) + "\r\nz\r\n";
    const int count = static_cast<int>(text.size()) + 9;
    // The line holding the tail is soft and 2 columns wide, so the blank line that closes
    // the paragraph sets the right edge to column 2.
    const int rightIndent = (65 - 2) * 144;
    // The first return falls while the right indent is 63 * 144 = 9072, so the opening after it
    // repeats that value. The one-line paragraph "z" then sets the indent back to 0, which is why
    // the second return can be followed by the plain opening.
    const std::string expected = rt::embedBegin(9) + para() + chars("ab") + para() + chars("cd") +
                                 rt::embedEnd() + indents(0, rightIndent, 0) + para() +
                                 rt::readReturn() + rt::openingWithIndents(0, rightIndent, 0) +
                                 chars("z") + indents(0, 0, 0) + para() + again + docEnd();
    ASSERT_EQ(count, 15);
    EXPECT_EQ(rt::body(document, every), expected);
}

}  // namespace
