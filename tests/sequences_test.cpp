// Extended sequences, character escapes and embedded text: decoding by type, skipping by the
// count, the embedded-text bracket and its tail, and sequences cut short by the file's end.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/reader/reader_fixtures.h"

namespace {

using rt::alignTo;
using rt::attr;
using rt::byte;
using rt::Case;
using rt::chars;
using rt::docEnd;
using rt::embedBegin;
using rt::embedded;
using rt::embedEnd;
using rt::expectCases;
using rt::fontSelect;
using rt::fontSize;
using rt::gapSequence;
using rt::indents;
using rt::para;
using rt::sequence;
using rt::sequenceWithCount;
using rt::tab;

// Text of n letters that holds no byte a short count's tail could be taken for.
std::string letters(int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += static_cast<char>('c' + k % 20);
    return out;
}

TEST(EmbeddedText, FourCharactersAtTheStartOfALine) {
    // The text starts at byte 9 of the sequence; reading goes on after its byte 15.
    const std::string sequence13 = embedded("abcd");
    ASSERT_EQ(sequence13.size(), 16u);
    ASSERT_EQ(sequence13[1], 13);
    for (int type : {3, 4, 5, 6}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(rt::body(embedded("abcd", type) + "Z"),
                  embedBegin(9) + para() + chars("abcd") + embedEnd() + chars("Z") + docEnd());
    }
}

TEST(EmbeddedText, Cases) {
    const std::string text24 = "ab!" + byte(0) + letters(20);  // count 33: tail low byte '!'
    const std::string badTail = sequenceWithCount(33, 3, "hides" + text24 + "!XY");
    // An inner opening of 12 bytes whose body would show as text if it were read.
    const std::string inner = sequence(3, "XXXXXXXX");
    expectCases({
        {"after text on the line", "xy" + embedded("abcd") + "Z",
         chars("xy") + embedBegin(11) + para() + chars("abcd") + embedEnd() + chars("Z") +
             docEnd()},
        {"the tail's low byte early in the text is ordinary", embedded(text24) + "Z",
         embedBegin(9) + para() + chars("ab!") + chars(letters(20)) + embedEnd() + chars("Z") +
             docEnd()},
        {"the tail's low byte at its place without the high byte is ordinary",
         badTail + "!" + byte(0) + "tZ",
         embedBegin(9) + para() + chars("ab!") + chars(letters(20)) + chars("!XY") + embedEnd() +
             chars("Z") + docEnd()},
        // Past its count the text goes on until the tail's two bytes: a low byte before
        // anything else is ordinary, and text between such bytes is text.
        {"text past the count runs to the tail", badTail + "more text!!Qrest!" + byte(0) + "tZ",
         embedBegin(9) + para() + chars("ab!") + chars(letters(20)) + chars("!XY") +
             chars("more text!!Qrest") + embedEnd() + chars("Z") + docEnd()},
        // Count 257: both tail bytes are 0x01, so a look-ahead made one byte early would take
        // the tail's first byte for its second and show the tail's last byte as text.
        {"the tail's low byte as the last byte of the text is ordinary",
         embedded(letters(247) + byte(1)) + "Z",
         embedBegin(9) + para() + chars(letters(247)) + embedEnd() + chars("Z") + docEnd()},
        {"bold across embedded text",
         "\x02" +
             embedded("\x02"
                      "bc\x02") +
             "\x02Z",
         attr(ATTR_BOLD, 1) + embedBegin(10) + para() + attr(ATTR_BOLD, 1) + chars("bc") +
             attr(ATTR_BOLD, 0) + embedEnd() + attr(ATTR_BOLD, 0) + chars("Z") + docEnd()},
        {"a nested opening is skipped whole", embedded("a" + inner + "b") + "Z",
         embedBegin(9) + para() + chars("ab") + embedEnd() + chars("Z") + docEnd()},
        {"a nested opening of another type is skipped whole",
         embedded("a" + sequence(5, "XXXXXXXX") + "b") + "Z",
         embedBegin(9) + para() + chars("ab") + embedEnd() + chars("Z") + docEnd()},
        {"centring inside ends with its paragraph there", embedded(gapSequence('!', 1) + "a\r\nb"),
         embedBegin(9) + para() + alignTo(3) + chars("a") + para() + alignTo(1) + chars("b") +
             embedEnd() + docEnd()},
        // The dot line's layout is not announced: the leading soft spaces of the line before
        // would otherwise be undone.
        {"opened inside a dot-command line", "\xA0\xA0x\r\n.PA" + embedded("ab") + "z",
         chars("x") + indents(288, 0, 288) + para() + embedBegin(17) + para() + chars("ab") +
             embedEnd() + chars("z") + docEnd()},
        // Three look-aheads after 0x0D are each counted back; missing one of them would
        // take the count's two bytes inside the text (0x13 0x00) for the tail.
        {"look-aheads after 0x0D inside the text are counted back",
         embedded("a\rb\rc\rd" + byte(19) + byte(0) + "X") + "Z",
         embedBegin(9) + para() + chars("a") + para() + chars("b") + para() + chars("c") + para() +
             chars("d") + attr(ATTR_UNDERLINE, 1) + chars("X") + embedEnd() + chars("Z") +
             docEnd()},
        // Count 0xFF21: the end of the data where the tail's high byte 0xFF is due does not
        // close the text.
        {"the end of the data is no tail byte",
         sequenceWithCount(0xFF21, 3, "hides" + letters(0xFF21 - 9) + "!"),
         embedBegin(9) + para() + chars(letters(0xFF21 - 9)) + chars("!") + docEnd()},
        {"the document ends inside the text", embedded("abcd").substr(0, 11),
         embedBegin(9) + para() + chars("ab") + docEnd()},
    });
}

TEST(EmbeddedText, StopRequestsInsideAreIgnored) {
    wshost::DriveOptions every;
    every.stop = wshost::StopMode::every;
    EXPECT_EQ(rt::body(embedded("abcd") + "Z", every),
              embedBegin(9) + para() + chars("abcd") + embedEnd() + chars("Z") + docEnd());
}

TEST(EmbeddedText, LookAheadLeavesTheCountAsIfNotMade) {
    // The tail's low byte is the last byte of the file: the look-ahead meets the end, and the
    // count is back where the byte left it (2), then the end-of-data read takes one more.
    const std::string text24 = letters(24);
    rt::DirectHost host(sequenceWithCount(33, 3, "hides" + text24 + "!"));
    ASSERT_TRUE(host.ready());
    host.read();
    EXPECT_EQ(host.trace(), wstest::openingTrace() + embedBegin(9) + para() + chars(text24) +
                                chars("!") + docEnd());
    const WsSave s = host.savedState();
    EXPECT_EQ(s.inEmbed, 1);
    EXPECT_EQ(s.embedLeft, 1);
    EXPECT_EQ(s.embedTailLo, 33);
    EXPECT_EQ(s.embedTailHi, 0);
}

TEST(Sequence, SkipsOutsideEmbeddedTextLeaveTheCountAlone) {
    rt::DirectHost host(sequence(7, "ABCDEFGHI") + rt::gapSequence(0x09, 2) + "Z");
    ASSERT_TRUE(host.ready());
    host.read();
    EXPECT_EQ(host.trace(), wstest::openingTrace() + tab() + chars("Z") + docEnd());
    EXPECT_EQ(host.savedState().embedLeft, 0);
}

TEST(EmbeddedText, AttributesAndAlignmentComeBackSilently) {
    rt::DirectHost host("\x02\x13" + gapSequence('!', 1) +
                        embedded("\x19"
                                 "a") +
                        "b");
    ASSERT_TRUE(host.ready());
    host.read();
    EXPECT_EQ(host.trace(), wstest::openingTrace() + attr(ATTR_BOLD, 1) + attr(ATTR_UNDERLINE, 1) +
                                alignTo(3) + embedBegin(2 + 10 + 9) + para() +
                                attr(ATTR_ITALIC, 1) + chars("a") + embedEnd() + chars("b") +
                                docEnd());
    const WsSave s = host.savedState();
    EXPECT_EQ(s.inEmbed, 0);
    EXPECT_EQ(s.attrs, 0x03);  // bold and underline, without the italic set inside
    EXPECT_EQ(s.align, 3);
    EXPECT_EQ(s.embedLeft, 0);
}

TEST(Gap, KindsAndWidths) {
    expectCases({
        {"soft-space gap at line start is leading white space", gapSequence(0xA0, 4) + "ab\r\n",
         chars("ab") + indents(576, 0, 576) + para() + docEnd()},
        {"soft-space gap after text is a tab", "a" + gapSequence(0xA0, 4) + "b",
         chars("a") + tab() + chars("b") + docEnd()},
        {"other gap at line start is a tab", gapSequence(0x09, 3) + "a",
         tab() + chars("a") + docEnd()},
        {"underline is lifted around a tab at line start", "\x13" + gapSequence(0x09, 3) + "a",
         attr(ATTR_UNDERLINE, 1) + attr(ATTR_UNDERLINE, 0) + tab() + attr(ATTR_UNDERLINE, 1) +
             chars("a") + docEnd()},
        {"but not after text",
         "\x13"
         "a" +
             gapSequence(0x09, 3),
         attr(ATTR_UNDERLINE, 1) + chars("a") + tab() + docEnd()},
        {"a soft-space gap after underline changes nothing",
         "\x13" + gapSequence(0xA0, 2) + "a\r\n",
         attr(ATTR_UNDERLINE, 1) + chars("a") + indents(288, 0, 288) + para() + docEnd()},
        {"a tab gap after a leading soft-space gap",
         gapSequence(0xA0, 2) + gapSequence(0x09, 1) + "a\r\n",
         tab() + chars("a") + indents(288, 0, 288) + para() + docEnd()},
        {"width 0 counts as 1", gapSequence(0xA0, 0) + "ab\r\n",
         chars("ab") + indents(144, 0, 144) + para() + docEnd()},
        {"on a later line of a paragraph the gap is no first-line indent",
         "a\x8D\n" + gapSequence(0xA0, 3) + "b\r\n",
         chars("a b") + indents(432, 0, 0) + para() + docEnd()},
        {"widths add to soft spaces", "\xA0" + gapSequence(0xA0, 2) + "a\r\n",
         chars("a") + indents(432, 0, 432) + para() + docEnd()},
        {"width 255", gapSequence(0xA0, 255) + "a\r\n",
         chars("a") + indents(255 * 144, 0, 255 * 144) + para() + docEnd()},
        {"centring, and a later gap on the line centres again",
         gapSequence('!', 1) + "ab" + gapSequence(0x09, 1) + "\r\nc",
         alignTo(3) + chars("ab") + alignTo(3) + para() + alignTo(1) + chars("c") + docEnd()},
        {"centring lasts to the end of the paragraph", gapSequence('!', 1) + "a\x8D\nb\r\nc",
         alignTo(3) + chars("a b") + para() + alignTo(1) + chars("c") + docEnd()},
        {"no tab on a dot-command line", ".PA" + gapSequence(0x09, 3) + "\r\nx",
         chars("x") + docEnd()},
        {"a gap ends the dot's chance", gapSequence(0xA0, 1) + ".PA\r\n",
         chars(".PA") + indents(144, 0, 144) + para() + docEnd()},
    });
}

TEST(FontSequence, SizesFromEitherValue) {
    struct Font {
        int16_t a, b;
        int number, flags;
        int halfPoints;
    };
    const Font fonts[] = {
        {180, 0, 3, 0x00, 24},     {0, 240, 3, 0x80, 24},     {7, 0, 3, 0x00, 0},
        {0, 25, 3, 0x80, 2},       {180, 240, 255, 0x7F, 24}, {-150, 0, 1, 0x00, 65516},
        {0, -240, 1, 0x80, 65512}, {32767, 0, 0, 0x00, 4368},
    };
    for (const Font& f : fonts) {
        SCOPED_TRACE(std::to_string(f.a) + "/" + std::to_string(f.b) + " flags " +
                     std::to_string(f.flags));
        EXPECT_EQ(rt::body(rt::fontSequence(f.a, f.b, f.number, f.flags) + "Z"),
                  fontSelect(f.number) + fontSize(f.halfPoints) + chars("Z") + docEnd());
    }
}

TEST(Sequence, LevelSkipAndShortCounts) {
    const std::string tb = ".TB 2c\r\n";  // 2 centimetres only where unit letters count
    const std::string cm = rt::tabList({rt::leftStop(1152)});
    const std::string column2 = rt::tabList({rt::leftStop(144)});
    const std::string font6 = "\xB4" + byte(0) + byte(0) + byte(0) + byte(3) + byte(0);
    expectCases({
        {"level 96 admits unit letters", rt::levelSequence(96) + tb, cm + docEnd()},
        {"level 85 does not", rt::levelSequence(85) + tb, column2 + docEnd()},
        {"nor any other code", rt::levelSequence(0) + tb, column2 + docEnd()},
        {"nor a document without a level", tb, column2 + docEnd()},
        {"a level turns numbered rulers on", rt::levelSequence(0) + ".RR1\r\n",
         rt::tabList({rt::leftStop(1440), rt::leftStop(2160), rt::leftStop(2880),
                      rt::leftStop(3600), rt::leftStop(4320), rt::leftStop(5040),
                      rt::leftStop(5760), rt::leftStop(6480), rt::leftStop(7200),
                      rt::leftStop(7920)}) +
             docEnd()},
        {"the rest of a level sequence is skipped",
         sequenceWithCount(5, 0,
                           "\x60"
                           "ABC") +
             "Z",
         chars("Z") + docEnd()},
        {"a level gives the dot its chance back", "\x02" + rt::levelSequence(0) + ".PA\r\nx",
         attr(ATTR_BOLD, 1) + chars("x") + docEnd()},
        {"a level with a count of 1 still sets the level", sequenceWithCount(1, 0, "\x60") + tb,
         cm + docEnd()},
        {"after a skipped type a dot is text", sequence(1, "") + ".PA\r\n",
         chars(".PA") + para() + docEnd()},
        {"type 7 with count 10 skips 9 bytes", sequence(7, "ABCDEFGHI") + "Z",
         chars("Z") + docEnd()},
        {"type 200 with count 10 skips 9 bytes", sequence(200, "ABCDEFGHI") + "Z",
         chars("Z") + docEnd()},
        {"types 1, 8, 10 and 255 are skipped",
         sequence(1, "AB") + sequence(8, "CD") + sequence(10, "EF") + sequence(255, "GH") + "Z",
         chars("Z") + docEnd()},
        {"the high count byte counts", sequenceWithCount(256 + 3, 7, "AB" + letters(256)) + "Z",
         chars("Z") + docEnd()},
        {"a font sequence with a longer count", sequenceWithCount(12, 2, font6 + "PQRST") + "Z",
         fontSelect(3) + fontSize(24) + chars("Z") + docEnd()},
        {"a font sequence with a count too small", sequenceWithCount(3, 2, font6) + "Z",
         fontSelect(3) + fontSize(24) + chars("Z") + docEnd()},
        // Kind 'X' is a tab; the six bytes read are partly read again as text.
        {"a gap with count 3", sequenceWithCount(3, 9, "PQRSXY") + "Z",
         tab() + chars("RSXYZ") + docEnd()},
        {"a gap with count 6", sequenceWithCount(6, 9, "PQRSXY") + "Z",
         tab() + chars("YZ") + docEnd()},
        {"a gap with count 1", sequenceWithCount(1, 9, "PQRSXY") + "Z",
         tab() + chars("Z") + docEnd()},
        {"a gap with count 0", sequenceWithCount(0, 9, "PQRSXY") + "Z",
         tab() + chars("Z") + docEnd()},
    });
}

TEST(Sequence, CutByTheEndOfTheFile) {
    expectCases({
        {"an escape without its code sends nothing", "\x1B", docEnd()},
        {"an escape without its last byte",
         "\x1B"
         "A",
         chars("A") + docEnd()},
        {"a count cut after its low byte runs past the end", "a\x1D\x05", chars("a") + docEnd()},
        {"an introducer alone", "a\x1D", chars("a") + docEnd()},
        {"a font sequence cut after A selects font 255",
         byte(0x1D) + byte(7) + byte(0) + byte(2) + "\xB4" + byte(0),
         fontSelect(255) + fontSize(0) + docEnd()},
        {"a gap cut inside its body is a tab", byte(0x1D) + byte(7) + byte(0) + byte(9) + "wx",
         tab() + docEnd()},
        // The text would start after the end of the file: its offset is the file's size.
        {"embedded text cut in its hidden bytes", byte(0x1D) + byte(20) + byte(0) + byte(3) + "hi",
         embedBegin(6) + para() + docEnd()},
        {"a count far past the end", "a" + sequenceWithCount(60000, 7, "AB"),
         chars("a") + docEnd()},
    });
}

TEST(Sequence, FailingSeekDuringASkipAbortsTheCall) {
    // A count past the buffered data makes the skip ask the host to seek.
    const std::string document = "a\r\n" + sequenceWithCount(5000, 7, "AB") + "Z";
    wshost::FileFaults failing;
    failing.seekFailsOnCall = 1;
    expectCases(
        {{"the seek fails", document, chars("a") + para() + rt::abortCall() + rt::readReturn()}},
        {}, failing);
    expectCases({{"the seek succeeds", document, chars("a") + para() + docEnd()}});
    wshost::DriveOptions every;
    every.stop = wshost::StopMode::every;
    expectCases({{"the seek fails in a later call", document,
                  chars("a") + para() + rt::readReturn() + wstest::openingTrace() +
                      rt::abortCall() + rt::readReturn()}},
                every, failing);
}

TEST(CharEscape, Codes) {
    const std::string hard1 = "h\r\n";
    expectCases({
        {"the code goes out with its high bit", "\x1B\xE9x", chars("\xE9") + docEnd()},
        {"0x9B as well",
         "\x9B"
         "Ax",
         chars("A") + docEnd()},
        {"control codes too", "\x1B\x02x", chars("\x02") + docEnd()},
        {"255 sends nothing", "\x1B\xFFx", docEnd()},
        {"nothing on a dot-command line", ".PA\x1B\xE9x\r\nz", chars("z") + docEnd()},
        {"an escape ends the dot's chance", "\x1B\xFFx.PA\r\n", chars(".PA") + para() + docEnd()},
        // A soft line of 40 letters and an escape: 41 columns, or 40 when it sent nothing.
        {"an escape counts one column", hard1 + rt::repeat("s", 40) + "\x1B\xE9x\x8D\n" + hard1,
         chars("h") + para() + chars(rt::repeat("s", 40)) + chars("\xE9 h") +
             indents(0, 24 * 144, 0) + para() + docEnd()},
        {"an escape that sends nothing counts none",
         hard1 + rt::repeat("s", 40) + "\x1B\xFFx\x8D\n" + hard1,
         chars("h") + para() + chars(rt::repeat("s", 40) + " h") + indents(0, 25 * 144, 0) +
             para() + docEnd()},
    });
}

}  // namespace
