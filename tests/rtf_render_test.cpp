// The RTF renderer fed paragraph events directly: the font table, escaping, run groups,
// paragraph formatting in twips, tabs, breaks and embedded text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "render_escape.h"
#include "render_script.h"

namespace {

using wsread::RenderOptions;
using wsread::TabStop;
using wstest::Block;
using wstest::centred;
using wstest::doubleSpaced;
using wstest::exactSpacing;
using wstest::layout;
using wstest::para;
using wstest::withTabs;

// The head is what the renderer writes when no options are given: font 0 has no name and comes out
// as Times New Roman, the title is empty and the paper is 12240 twips wide, which at 1440 to the
// inch is 8.5 inches. Its first brace stays open and is closed by each test's expected ending.
const std::string kHead =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deftab720{\\fonttbl{\\f0\\froman\\fcharset0 Times "
    "New Roman;}}\n{\\info{\\title "
    "}}\n\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
// The opening of a paragraph with the default layout. The last space ends the control word
// \slmult1 and is not text, so an empty paragraph is this string followed directly by \par.
const std::string kPard = "\\pard\\plain\\li0\\ri0\\fi0\\sl240\\slmult1 ";

// Renders with default options and a default base style, so a size or font shows up in the output
// only where a run's flags set it.
std::string rtf(const std::vector<Block>& blocks) {
    return wstest::render(wsread::makeRtfRenderer, blocks);
}

// expected: what comes between the head and the closing brace.
using Case = wstest::RenderCase;

class RtfOutput : public testing::TestWithParam<Case> {};

// The added brace closes the group opened in kHead, so a case without blocks expects just the head
// and this ending.
TEST_P(RtfOutput, IsExactly) {
    EXPECT_EQ(rtf(GetParam().blocks), kHead + GetParam().expected + "}\n");
}

INSTANTIATE_TEST_SUITE_P(
    Text, RtfOutput,
    testing::Values(
        Case{"plain", {para({{"", "Hello"}})}, kPard + "{Hello}\\par\n"},
        Case{"control_characters_escaped",
             {para({{"", "a\\b{c}d"}})},
             kPard + "{a\\\\b\\{c\\}d}\\par\n"},
        Case{"latin_letter", {para({{"", "caf\xC3\xA9"}})}, kPard + "{caf\\u233\\'e9}\\par\n"},
        Case{"box_drawing", {para({{"", "\xE2\x94\x80"}})}, kPard + "{\\u9472\\'3f}\\par\n"},
        Case{"above_32767_is_negative",
             {para({{"", "\xEF\xBF\xBD"}})},
             kPard + "{\\u-3\\'3f}\\par\n"},
        Case{"outside_the_basic_plane_as_a_pair",
             {para({{"", "\xF0\x9F\x98\x80"}})},
             kPard + "{\\u-10179\\'3f\\u-8704\\'3f}\\par\n"},
        Case{"invalid_byte_replaced", {para({{"", "a\xFF"}})}, kPard + "{a\\u-3\\'3f}\\par\n"},
        Case{"control_bytes_dropped",
             {para({{"",
                     "a\x01\x7F"
                     "b"}})},
             kPard + "{ab}\\par\n"},
        Case{"tab_line_break_soft_hyphen",
             {para({{"", "a"}, {"T", ""}, {"", "b"}, {"N", ""}, {"", "c"}, {"H", ""}, {"", "d"}})},
             kPard + "{a\\tab b\\line c\\-d}\\par\n"},
        Case{"empty_paragraph", {para({})}, kPard + "\\par\n"}, Case{"nothing_at_all", {}, ""}),
    wstest::caseName<Case>);

// Neighbouring runs of equal style share one group, and a tab of that style stays inside it. In
// "\b  x" the first space ends the control word and the second is the text's own. Spaces at the
// start of a line leave the underlined group for a plain one, and this starts afresh after a line
// break, which is why " y" is split as well.
INSTANTIATE_TEST_SUITE_P(
    Runs, RtfOutput,
    testing::Values(
        Case{"each_attribute",
             {para({{"b", "b"}, {"i", "i"}, {"u", "u"}, {"^", "p"}, {"_", "s"}})},
             kPard + "{\\b b}{\\i i}{\\ul u}{\\super p}{\\sub s}\\par\n"},
        Case{"combined", {para({{"biu", "x"}})}, kPard + "{\\b\\i\\ul x}\\par\n"},
        Case{"same_style_one_group",
             {para({{"b", "a"}, {"b", "b"}, {"bT", ""}, {"b", "c"}})},
             kPard + "{\\b ab\\tab c}\\par\n"},
        Case{"space_after_a_control_word_is_text",
             {para({{"", "a"}, {"b", " x"}})},
             kPard + "{a}{\\b  x}\\par\n"},
        Case{"no_attributes_under_a_line_s_leading_spaces",
             {para({{"u", "  x"}, {"N", ""}, {"u", " y"}})},
             kPard + "{  }{\\ul x\\line }{ }{\\ul y}\\par\n"},
        Case{"size_in_half_points", {para({{"s21", "x"}})}, kPard + "{\\fs21 x}\\par\n"},
        Case{"unnamed_font_left_to_the_default", {para({{"f7", "x"}})}, kPard + "{x}\\par\n"}),
    wstest::caseName<Case>);

// The layout counts the first-line indent from the same edge as the left indent, while \fi is
// relative to \li, so the left indent is subtracted: 720 - 432 = 288, and 0 - 720 = -720 for a
// hanging line. Spacing with \slmult1 is a multiple of 240, so 480 is double; an exact height is
// written negative with \slmult0. \tqdec applies to the next \tx only. A footnote repeats its
// number inside and sets up its own paragraph.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, RtfOutput,
    testing::Values(
        Case{"indents_first_line_counted_from_the_left",
             {para({{"", "x"}}, layout(432, 1440, 720))},
             "\\pard\\plain\\li432\\ri1440\\fi288\\sl240\\slmult1 {x}\\par\n"},
        Case{"hanging_and_negative",
             {para({{"", "x"}}, layout(720, -288, 0))},
             "\\pard\\plain\\li720\\ri-288\\fi-720\\sl240\\slmult1 {x}\\par\n"},
        Case{"centred_double",
             {para({{"", "x"}}, centred(doubleSpaced()))},
             "\\pard\\plain\\li0\\ri0\\fi0\\sl480\\slmult1\\qc {x}\\par\n"},
        Case{"exact_spacing",
             {para({{"", "x"}}, exactSpacing(300))},
             "\\pard\\plain\\li0\\ri0\\fi0\\sl-300\\slmult0 {x}\\par\n"},
        Case{"tab_stops_left_and_decimal",
             {para({{"", "x"}},
                   withTabs({TabStop{720, false}, TabStop{1440, true}, TabStop{2160, false}}))},
             "\\pard\\plain\\li0\\ri0\\fi0\\sl240\\slmult1\\tx720\\tqdec\\tx1440\\tx2160 "
             "{x}\\par\n"},
        Case{"notes_are_footnotes_where_they_stand",
             {para({{"", "a"}, {"n", "e"}, {"", "b"}})},
             kPard + "{a}{\\super\\chftn}{\\footnote" + kPard +
                 "{\\super\\chftn} {e}\\par\n}{b}\\par\n"}),
    wstest::caseName<Case>);

TEST(RtfFontTable, TheFontsUsedWithTheirFamilies) {
    RenderOptions options;
    // Font numbers index this list. Univers, number 3, is not among the surveyed fonts and must
    // stay out of the table, and the braces in the third name must come out escaped.
    options.fontNames = {"Courier", "Helv", "Tms {Rmn}", "Univers"};
    options.survey.done = true;
    options.survey.fonts = {0, 1, 2};
    wsread::RunStyle base;
    // The base font becomes \deff2, so the run in font 2 needs no \f, while the other two name
    // theirs. The size is written in every group, the base size included.
    base.fontId = 2;
    base.fontSize = 24;
    const std::string out = wstest::render(
        wsread::makeRtfRenderer, {para({{"", "x"}, {"f0", "y"}, {"f1", "z"}})}, options, base);
    EXPECT_EQ(
        out,
        "{\\rtf1\\ansi\\ansicpg1252\\deff2\\uc1\\deftab720{\\fonttbl{\\f0\\fmodern\\fcharset0 "
        "Courier;}{\\f1\\fswiss\\fcharset0 Helv;}{\\f2\\froman\\fcharset0 Tms \\{Rmn\\};}}\n"
        "{\\info{\\title }}\n\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440"
        "\\margb1440\n" +
            kPard + "{\\fs24 x}{\\f0\\fs24 y}{\\f1\\fs24 z}\\par\n}\n");
}

// A document in its starting font alone is in the fixed-pitch face, on paper as wide as its
// widest paragraph; proportional keeps its font.
TEST(RtfFontTable, NoFontSelectedIsFixedPitchOnPaperOfItsWidth) {
    RenderOptions options;
    // The five empty names put Tms Rmn at index 5, the number used by both the survey and the base
    // style.
    options.fontNames = {"", "", "", "", "", "Tms Rmn"};
    options.title = "a{b}";
    options.survey.done = true;
    options.survey.fonts = {5};
    options.survey.widest = 85 * wsread::UNIT_COLUMN;
    wsread::RunStyle base;
    base.fontId = 5;
    options.survey.base = base;
    const std::string fixed =
        wstest::render(wsread::makeRtfRenderer, {para({{"", "x"}})}, options, base);
    // The fixed-pitch face is entered as font 0 and \deff follows it, although the document's font
    // is number 5. Of the 15120 twips of paper, two margins of 1440 as in kHead leave 12240 for 85
    // columns, 144 each.
    EXPECT_EQ(
        fixed.substr(0, fixed.find("\\margl")),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deftab720{\\fonttbl{\\f0\\fmodern\\fcharset0 "
        "Courier New;}}\n{\\info{\\title a\\{b\\}}}\n\\paperw15120\\paperh15840");
    options.font = wsread::FontChoice::proportional;
    const std::string own =
        wstest::render(wsread::makeRtfRenderer, {para({{"", "x"}})}, options, base);
    // With the proportional choice the table goes back to the document's own number and name.
    EXPECT_NE(own.find("{\\fonttbl{\\f5\\froman\\fcharset0 Tms Rmn;}}"), std::string::npos) << own;
}

// Groups and braces balance whatever the text holds.
TEST(RtfBraces, BalanceWithHostileText) {
    const std::string out = rtf({para({{"b", "}}}{\\par}"}, {"", "{{"}, {"T", ""}})});
    int depth = 0;
    bool escaped = false;
    for (char c : out) {
        // The character after a backslash is passed over, so \{ and \} from the text do not count.
        // For a control word this skips only its first letter, which changes nothing.
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\') escaped = true;
        if (c == '{') ++depth;
        if (c == '}') --depth;
        // Checked at every character, because a group closed too early could be made up for later
        // and still end at zero.
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

// A very long paragraph is written in parts; the text survives whole and in order.
TEST(RtfLongParagraph, WrittenInPartsWithNothingLost) {
    const std::string chunk(1000, 'w');
    // 300 runs of 1000 characters share one style, so all 300000 must end up in a single group
    // however often the output is written out on the way.
    std::vector<wstest::Run> runs(300, {"", chunk});
    std::string expected;
    for (size_t k = 0; k < runs.size(); ++k) expected += chunk;
    const std::string out = rtf({para(runs)});
    // Compared inside EXPECT_TRUE so that a failure reports the size and does not print both long
    // strings.
    EXPECT_TRUE(out == kHead + kPard + "{" + expected + "}\\par\n}\n")
        << "written " << out.size() << " bytes";
}

// Whole documents through the converter, against outputs a person has read.
TEST(RtfGolden, EveryDocumentAsReviewed) {
    wstest::checkGoldens("rtf", ".rtf");
}

// The text a reader of RTF sees: control words dropped (tabs, line and paragraph breaks as
// spaces), \uN? decoded with its fallback skipped, the font table left out; and the number of
// paragraphs. Unbalanced braces show as a fault.
struct ReadRtf {
    std::string text;
    size_t paragraphs = 0;
    bool balanced = true;
};

// One pass over the characters. skipUntil holds the depth of the hidden group being passed over,
// or -1 when text is visible; high keeps the first half of a surrogate pair until the second
// arrives.
ReadRtf readRtf(const std::string& rtf) {
    ReadRtf read;
    int depth = 0, skipUntil = -1;
    char32_t high = 0;
    for (size_t k = 0; k < rtf.size(); ++k) {
        const char c = rtf[k];
        if (c == '{') {
            ++depth;
            const bool hidden =
                rtf.compare(k + 1, 8, "\\fonttbl") == 0 || rtf.compare(k + 1, 5, "\\info") == 0;
            // Only the outermost hidden group is recorded, so the groups of single fonts inside
            // the table do not end the skipping early.
            if (hidden && skipUntil < 0) skipUntil = depth;
        } else if (c == '}') {
            // Tested before depth drops, since skipUntil was taken after the opening brace had
            // been counted.
            if (depth == skipUntil) skipUntil = -1;
            if (--depth < 0) read.balanced = false;
        } else if (c == '\n' || c == '\r') {
        } else if (c != '\\') {
            if (skipUntil < 0) read.text += c;
        } else if (k + 1 < rtf.size() && !std::isalpha(static_cast<unsigned char>(rtf[k + 1]))) {
            // A backslash before a non-letter is a one-character symbol: \\, \{ and \} stand for
            // that character, and \- is a soft hyphen, which adds nothing.
            const char symbol = rtf[++k];
            if (skipUntil < 0 && symbol != '-') read.text += symbol;
        } else {
            std::string word;
            while (k + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[k + 1])))
                word += rtf[++k];
            std::string number;
            while (k + 1 < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[k + 1])) ||
                                          (number.empty() && rtf[k + 1] == '-')))
                number += rtf[++k];
            // One space after a control word is its delimiter; a second one is text.
            if (k + 1 < rtf.size() && rtf[k + 1] == ' ') ++k;
            if (skipUntil >= 0) continue;
            // The whole word is compared, so \pard is not counted as a paragraph.
            if (word == "par") ++read.paragraphs;
            if (word == "par" || word == "tab" || word == "line") read.text += ' ';
            if (word == "u") {
                // The mask undoes the signed form: -3 becomes 0xFFFD.
                const auto unit = static_cast<char32_t>(std::stoi(number) & 0xFFFF);
                k += rtf.compare(k + 1, 2, "\\'") == 0 ? 4 : 1;  // the fallback character
                if (unit >= 0xD800 && unit < 0xDC00) {
                    high = unit;
                } else if (unit >= 0xDC00 && unit < 0xE000) {
                    // For D83D and DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    wsread::appendUtf8(read.text,
                                       0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                } else {
                    wsread::appendUtf8(read.text, unit);
                }
            }
        }
    }
    read.balanced = read.balanced && depth == 0;
    return read;
}

TEST(RtfRead, TextAndParagraphsBack) {
    const ReadRtf read = readRtf(rtf({para({{"b", "a\\{\xC3\xA9}\xF0\x9F\x98\x80"}, {"T", ""}}),
                                      para({{"", "co"}, {"H", ""}, {"", "op"}})}));
    EXPECT_TRUE(read.balanced);
    EXPECT_EQ(read.paragraphs, 2u);
    // The two spaces are the tab and the end of the first paragraph; the soft hyphen leaves "coop"
    // as one word.
    EXPECT_EQ(read.text, "a\\{\xC3\xA9}\xF0\x9F\x98\x80  coop ");
}

// Counts the paragraphs of the paragraph events.
class ParagraphCounter : public wsread::DocumentSink {
  public:
    size_t paragraphs = 0;
    void documentBegin(const wsread::RunStyle&) override {}
    // Paragraphs inside notes are counted too, matching the \par that the renderer writes within a
    // footnote.
    void paragraphBegin(const wsread::ParagraphLayout&) override { ++paragraphs; }
    void text(std::string_view, const wsread::RunStyle&) override {}
    void tab(const wsread::RunStyle&) override {}
    void lineBreak() override {}
    void softHyphen() override {}
    void paragraphEnd() override {}
    void noteBegin(int) override {}
    void noteEnd() override {}
    void documentEnd() override {}
};

// Plain text goes out in stretches taken eight bytes at a time: a character that is not
// plain is found at every place in a stretch, and the text around it is kept.
TEST(RtfEscape, ACharacterToEscapeAnywhereInALongStretch) {
    // An empty second string means the character is dropped. 0x1F and 0x7F lie just outside the
    // printable ASCII range at either end.
    const std::pair<std::string, std::string> cases[] = {
        {"\\", "\\\\"}, {"{", "\\{"}, {"}", "\\}"},           {"\x01", ""},
        {"\x7F", ""},     {"\x1F", ""},  {"\xC3\xA9", "\\u233\\'e9"}};
    for (const auto& [special, escaped] : cases) {
        // With 20 plain characters around it, the special one moves through the first, second and
        // third group of eight; at 7 the two bytes of the accented letter fall on either side of a
        // boundary.
        for (size_t at = 0; at <= 20; ++at) {
            SCOPED_TRACE(testing::Message() << escaped << " at " << at);
            const std::string before(at, 'a'), after(20 - at, 'z');
            std::string out;
            wsread::appendRtfEscaped(out, before + special + after);
            EXPECT_EQ(out, before + escaped + after);
        }
    }
}

// Every corpus document: braces balance, only ASCII is written, every paragraph is there and
// a reader sees the document's words.
TEST(RtfCorpus, BalancedAsciiWithEveryParagraphAndWord) {
    if (wstest::corpusFiles().empty()) GTEST_SKIP() << "no corpus";
    for (const std::string& path : wstest::corpusFiles()) {
        SCOPED_TRACE(path);
        // Embedded text is inlined here because playDocument does the same; otherwise the
        // paragraph counts and words of the two sides would not be comparable.
        const wstest::CliRun run = wstest::runWsread({"-t", "rtf", "--embedded", "inline", path});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("{\\rtf1\\ansi", 0), 0u);
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // pass the comparison.
        EXPECT_TRUE(std::all_of(run.out.begin(), run.out.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        const ReadRtf read = readRtf(run.out);
        EXPECT_TRUE(read.balanced);
        ParagraphCounter counter;
        wstest::playDocument(path, counter);
        EXPECT_EQ(read.paragraphs, counter.paragraphs);
        wstest::expectDocumentsWords(read.text, path);
    }
}

}  // namespace
