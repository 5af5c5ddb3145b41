// Dot-command lines: the command letters and table, line height and spacing, the ruler test,
// the held attributes, and the look-ahead that captures an argument.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "fixtures/reader/reader_fixtures.h"

namespace {

using rt::attr;
using rt::byte;
using rt::Case;
using rt::chars;
using rt::docEnd;
using rt::expectCases;
using rt::leftStop;
using rt::para;
using rt::repeat;
using rt::spacing;
using rt::tabList;

TEST(DotCommand, LineSpacingAndHeight) {
    expectCases({
        {".LS 2 with the standard height", ".LS 2\r\nab", spacing(3, 480) + chars("ab") + docEnd()},
        {".LS without argument", ".LS\r\n", spacing(3, 0) + docEnd()},
        {".LS keeps the low 16 bits", ".LS 70000\r\n",
         spacing(3, (70000 & 0xFFFF) * 240) + docEnd()},
        {".LS reads the digits after spaces", ".LS   3x\r\n", spacing(3, 720) + docEnd()},
        {".LS without digits", ".LSx3\r\n", spacing(3, 0) + docEnd()},
        {"letters fold to capitals", ".ls 2\r\n", spacing(3, 480) + docEnd()},
        {"0xAE begins the line", "\xAELS 2\r\n", spacing(3, 480) + docEnd()},
        // 0xCC 0xD3 keep bit 7: code 20611, no command, and " 2" is no ruler.
        {"letters with bit 7 are not folded", ".\xCC\xD3 2\r\n", docEnd()},
        {".LHa: no fixed height", ".LHa\r\n", spacing(2, 240) + docEnd()},
        {".LH a reads as 0", ".LH a\r\n", spacing(2, 240) + docEnd()},
        {".lh 60", ".lh 60\r\n", spacing(3, 1800) + docEnd()},
        {".LH in inches", ".LH 1.5\"\r\n", spacing(3, 2250) + docEnd()},
        {"a negative height means none", ".LH 6-10\r\n", spacing(2, 240) + docEnd()},
        {"points only with unit letters", ".LH 12p\r\n", spacing(3, 360) + docEnd()},
        {"points at level 3", rt::levelSequence(96) + ".LH 12p\r\n", spacing(3, 240) + docEnd()},
        {".LS after .LH", ".LH 60\r\n.LS 2\r\n", spacing(3, 1800) + spacing(3, 3600) + docEnd()},
        {".LS after .LHa", ".LHa\r\n.LS 3\r\n", spacing(2, 240) + spacing(2, 720) + docEnd()},
        {"the last line without a line end", "ab\r\n.LS 2",
         chars("ab") + para() + spacing(3, 480) + docEnd()},
        {"text before the dot: sent as text", " .LS 2\r\n", chars(" .LS 2") + para() + docEnd()},
        {"font changes on a dot line still go out",
         ".PA x" + rt::fontSequence(180, 0, 7, 0) + "y\r\nz",
         rt::fontSelect(7) + rt::fontSize(24) + chars("z") + docEnd()},
    });
}

// The 65 commands that do nothing, as their two letters.
const char* const kIgnored[] = {
    "AV", "AW", "BN", "BP", "CB", "CC", "CO", "CP", "CV", "CW", "DF", "DM", "E#",
    "EI", "EL", "F#", "F1", "F2", "F3", "FI", "FM", "GO", "H1", "H2", "H3", "HE",
    "HM", "IF", "IX", "KR", "L#", "LM", "LQ", "MA", "MB", "MT", "OC", "OJ", "OP",
    "P#", "PA", "PC", "PE", "PF", "PG", "PL", "PM", "PN", "PO", "PR", "PS", "RM",
    "RP", "RV", "SR", "SV", "TC", "UJ", "UL", "XE", "XL", "XQ", "XR", "XW", "XX",
};
// The loop over this list would pass just as well with an entry lost, so the count is fixed at
// compile time.
static_assert(std::size(kIgnored) == 65);

std::string lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so a char goes through
    // unsigned char first. The # and the digits in some commands come back unchanged.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(DotCommand, IgnoredCodesSendNothingOtherCodesTakeTheRulerTest) {
    // The argument passes the ruler test, so a code that reached it would send a stop list.
    const std::string ruler = "--!--R\r\nab";
    // A stop's position is its column in the whole dot line times 144: the dot and the two letters
    // take columns 0 to 2, so the ! at index 2 of the argument stands in column 5, and 5 * 144 =
    // 720.
    const std::string applied = tabList({leftStop(720)}) + chars("ab") + docEnd();
    for (const char* letters : kIgnored) {
        SCOPED_TRACE(letters);
        EXPECT_EQ(rt::body("." + std::string(letters) + ruler), chars("ab") + docEnd());
        EXPECT_EQ(rt::body("." + lower(letters) + ruler), chars("ab") + docEnd());
    }
    // The command code is the first byte times 100 plus the second, so unlike pairs can meet: A
    // and V give 65 * 100 + 86 = 6586, and so do 64 and 186. In the last row the second dot and
    // the first dash serve as the two letters.
    expectCases({
        {"AU is no command", ".AU" + ruler, applied},
        {"XY is no command", ".XY" + ruler, applied},
        {"PB is no command", ".PB" + ruler, applied},
        {"64 then 186 is 6586, AV", ".@\xBA" + ruler, chars("ab") + docEnd()},
        {"64 then 188 is 6588, no command", ".@\xBC" + ruler, applied},
        {"a dot and a dot", "..---!---R\r\nab", applied},
    });
}

// The line end does not count as a command letter. If it did, the ruler on the next line would be
// captured as an argument instead of being sent as text.
TEST(DotCommand, LinesWithoutACommand) {
    expectCases({
        {"a dot alone", ".\r\n---!---R\r\n", chars("---!---R") + para() + docEnd()},
        {"a dot and one letter", ".X\r\n---!---R\r\n", chars("---!---R") + para() + docEnd()},
        {"a dot at the end of the file", "ab\r\n.", chars("ab") + para() + docEnd()},
    });
}

// An argument must pass as a whole: one R of either case, no second L and no foreign character.
// What follows the R still counts, so a ! there adds a stop and a second R spoils the ruler.
TEST(DotCommand, RulerTest) {
    struct Row {
        const char* argument;
        std::vector<rt::Stop> stops;  // announced when the argument is a ruler
        bool ruler;
    };
    const Row rows[] = {
        {"---!---R", {leftStop(864)}, true},
        {"L--!--R", {leftStop(864)}, true},
        {"-#-r", {rt::decimalStop(576)}, true},
        {" -R", {}, true},
        {"-P-pR!", {leftStop(1152)}, true},
        {"l-!-R", {leftStop(720)}, true},
        {"\xAD\xA1R", {leftStop(576)}, true},  // bit 7 cleared: a dash and a stop
        {"--!--R--R", {}, false},
        {"L-L-R", {}, false},
        {"--r--R", {}, false},
        {"l--L-R", {}, false},
        {"!!R", {}, false},
        {"-!-", {}, false},
        {"--X--R", {}, false},
        {"--!--R.", {}, false},
        {"", {}, false},
        {"-\t-R", {}, false},
        {"-\xA0-R", {}, false},  // the soft space is kept whole, and is no space
    };
    // A ruler without stops still announces an empty tab list, whereas an argument that fails
    // announces nothing. The ruler flag keeps the two apart, which an empty list of stops could
    // not.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.argument);
        const std::string announced = r.ruler ? tabList(r.stops) : "";
        EXPECT_EQ(rt::body(".XY" + std::string(r.argument) + "\r\nab"),
                  announced + chars("ab") + docEnd());
    }
}

// A command sets the attributes aside without a call, and the line's end puts them back without
// one. In the first row the dot line starts with bold off, its two toggles send 1 and 0, and the
// toggle after it sends 0 because bold is in force again.
TEST(DotCommand, HeldAttributesComeBackSilently) {
    expectCases({
        {"bold in force across a dot line with toggles",
         "\x02"
         "a\r\n.XY\x02Z\x02\r\n\x02"
         "b",
         attr(ATTR_BOLD, 1) + chars("a") + para() + attr(ATTR_BOLD, 1) + attr(ATTR_BOLD, 0) +
             attr(ATTR_BOLD, 0) + chars("b") + docEnd()},
        {"an ignored command holds them too", ".PA\x02\r\n\x02",
         attr(ATTR_BOLD, 1) + attr(ATTR_BOLD, 1) + docEnd()},
        {"a toggle as the second letter acts before the hold", ".X\x02Y\r\n\x02",
         attr(ATTR_BOLD, 1) + attr(ATTR_BOLD, 0) + docEnd()},
        {"a line without a command holds nothing", ".X\r\n\x02\x02",
         attr(ATTR_BOLD, 1) + attr(ATTR_BOLD, 0) + docEnd()},
    });
}

// The look-ahead and the line reader end at different bytes. With a lone 0x0D the capture runs on
// and joins the digits into 510, a stop at (510 - 1) * 144 = 73296, while the line itself has
// ended, so 10 is read again as text.
TEST(CaptureArgument, LineEndsOfItsOwn) {
    expectCases({
        {"a lone 0x0D ends the line but not the capture", ".TB 5\r10\r\n",
         tabList({leftStop(73296)}) + chars("10") + para() + docEnd()},
        {"a lone 0x8A ends the capture but not the line",
         ".TB 5\x8A"
         "10\r\n",
         tabList({leftStop(576)}) + docEnd()},
        {"0x8C ends the capture",
         ".TB 5\x8C"
         "10\r\n",
         tabList({leftStop(576)}) + docEnd()},
        {"0x1A ends the capture and the document",
         ".TB 5\x1A"
         "10\r\n",
         tabList({leftStop(576)}) + docEnd()},
        {"0x8D ends the capture",
         ".TB 5\x8D"
         "10\r\n",
         tabList({leftStop(576)}) + chars("10") + para() + docEnd()},
    });
}

TEST(CaptureArgument, LengthBound) {
    expectCases({
        {"an R as the 1024th character is captured", ".XY" + repeat("-", 1023) + "R\r\nab",
         tabList({}) + chars("ab") + docEnd()},
        {"an R as the 1025th character is not", ".XY" + repeat("-", 1024) + "R\r\nab",
         chars("ab") + docEnd()},
        {"a much longer line is read to its end", ".XY" + repeat("-", 3000) + "R\r\nab",
         chars("ab") + docEnd()},
    });
}

TEST(CaptureArgument, ExtendedSequencesInside) {
    // Its body holds bytes that would end a capture of ordinary bytes.
    const std::string seq = rt::sequence(7,
                                         "AB\x8D"
                                         "CD\x1A"
                                         "EFG");
    // The bounds below count on this size: 1010 dashes and 13 bytes make 1023, which is accepted,
    // and one dash more makes 1024, which aborts.
    ASSERT_EQ(seq.size(), 13u);
    const std::string after = "R\r\nab";
    expectCases({
        {"a sequence is captured whole", ".TB 5" + seq + " 10\r\nab",
         tabList({leftStop(576), leftStop(1296)}) + chars("ab") + docEnd()},
        {"a sequence that just fits", ".XY" + repeat("-", 1010) + seq + after,
         chars("ab") + docEnd()},
        {"a sequence one too long: abort, and reading goes on",
         ".XY" + repeat("-", 1011) + seq + after, rt::abortCall() + chars("ab") + docEnd()},
        {"a sequence starting at 1020 does not fit", ".XY" + repeat("-", 1020) + seq + after,
         rt::abortCall() + chars("ab") + docEnd()},
        {"a sequence starting after 1020 is dropped", ".XY" + repeat("-", 1021) + seq + after,
         chars("ab") + docEnd()},
        {"a negative count captures no body",
         ".XY-R" + byte(0x1D) + byte(0) + byte(0x80) + byte(7) + "ab", docEnd()},
    });
}

}  // namespace
