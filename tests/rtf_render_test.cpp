// The RTF renderer fed paragraph events directly: the font table, escaping, run groups,
// paragraph formatting in twips, tabs, breaks and embedded text.
#include <gtest/gtest.h>

#include "render_escape.h"
#include "render_script.h"

namespace {

using wsread::ParagraphLayout;
using wsread::RenderOptions;
using wsread::TabStop;
using wstest::Block;
using wstest::embedBegin;
using wstest::embedEnd;
using wstest::para;

const std::string kHead =
    "{\\rtf1\\ansi\\deff0\\uc1\\deftab720{\\fonttbl{\\f0\\fnil;}}\n"
    "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
const std::string kPard = "\\pard\\plain\\li0\\ri0\\fi0\\sl240\\slmult1 ";

std::string rtf(const std::vector<Block>& blocks) {
    return wstest::render(wsread::makeRtfRenderer, blocks);
}

struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::string body;  // what comes between the head and the closing brace
};

class RtfOutput : public testing::TestWithParam<Case> {};

TEST_P(RtfOutput, IsExactly) {
    EXPECT_EQ(rtf(GetParam().blocks), kHead + GetParam().body + "}\n");
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Text, RtfOutput,
    testing::Values(
        Case{"plain", {para({{"", "Hello"}})}, kPard + "{Hello}\\par\n"},
        Case{"control_characters_escaped",
             {para({{"", "a\\b{c}d"}})},
             kPard + "{a\\\\b\\{c\\}d}\\par\n"},
        Case{"latin_letter", {para({{"", "caf\xC3\xA9"}})}, kPard + "{caf\\u233?}\\par\n"},
        Case{"box_drawing", {para({{"", "\xE2\x94\x80"}})}, kPard + "{\\u9472?}\\par\n"},
        Case{"above_32767_is_negative", {para({{"", "\xEF\xBF\xBD"}})}, kPard + "{\\u-3?}\\par\n"},
        Case{"outside_the_basic_plane_as_a_pair",
             {para({{"", "\xF0\x9F\x98\x80"}})},
             kPard + "{\\u-10179?\\u-8704?}\\par\n"},
        Case{"invalid_byte_replaced", {para({{"", "a\xFF"}})}, kPard + "{a\\u-3?}\\par\n"},
        Case{"control_bytes_dropped",
             {para({{"",
                     "a\x01\x7F"
                     "b"}})},
             kPard + "{ab}\\par\n"},
        Case{"tab_line_break_soft_hyphen",
             {para({{"", "a"}, {"T", ""}, {"", "b"}, {"N", ""}, {"", "c"}, {"H", ""}, {"", "d"}})},
             kPard + "{a\\tab b\\line c\\-d}\\par\n"},
        Case{"empty_paragraph", {para({})}, kPard + "\\par\n"}, Case{"nothing_at_all", {}, ""}),
    caseName);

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
        Case{
            "space_after_a_control_word_is_text", {para({{"b", " x"}})}, kPard + "{\\b  x}\\par\n"},
        Case{"size_in_half_points", {para({{"s21", "x"}})}, kPard + "{\\fs21 x}\\par\n"},
        Case{"unnamed_font_left_to_the_default", {para({{"f7", "x"}})}, kPard + "{x}\\par\n"}),
    caseName);

ParagraphLayout layout(int32_t left, int32_t right, int32_t first) {
    ParagraphLayout l;
    l.leftIndent = left;
    l.rightIndent = right;
    l.firstIndent = first;
    return l;
}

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
             {para({{"", "x"}},
                   [] {
                       ParagraphLayout l;
                       l.centred = true;
                       l.spacingValue = 480;
                       return l;
                   }())},
             "\\pard\\plain\\li0\\ri0\\fi0\\sl480\\slmult1\\qc {x}\\par\n"},
        Case{"exact_spacing",
             {para({{"", "x"}},
                   [] {
                       ParagraphLayout l;
                       l.spacing = wsread::Spacing::exact;
                       l.spacingValue = 300;
                       return l;
                   }())},
             "\\pard\\plain\\li0\\ri0\\fi0\\sl-300\\slmult0 {x}\\par\n"},
        Case{"tab_stops_left_and_decimal",
             {para({{"", "x"}},
                   [] {
                       ParagraphLayout l;
                       l.tabs = {TabStop{720, false}, TabStop{1440, true}, TabStop{2160, false}};
                       return l;
                   }())},
             "\\pard\\plain\\li0\\ri0\\fi0\\sl240\\slmult1\\tx720\\tqdec\\tx1440\\tx2160 "
             "{x}\\par\n"},
        Case{"embedded_paragraphs_boxed",
             {para({{"", "a"}}), embedBegin(), para({{"", "e"}}), embedEnd(), para({{"", "b"}})},
             kPard + "{a}\\par\n" +
                 "\\pard\\plain\\li0\\ri0\\fi0\\sl240\\slmult1\\box\\brdrs\\brdrw10\\brsp80 "
                 "{e}\\par\n" +
                 kPard + "{b}\\par\n"}),
    caseName);

TEST(RtfFontTable, NamedFontsUnderTheirNumbers) {
    RenderOptions options;
    options.fontNames = {"Courier", "", "Tms {Rmn}"};
    wsread::RunStyle base;
    base.fontId = 2;
    base.fontSize = 24;
    const std::string out =
        wstest::render(wsread::makeRtfRenderer, {para({{"", "x"}, {"f0", "y"}})}, options, base);
    EXPECT_EQ(
        out,
        "{\\rtf1\\ansi\\deff0\\uc1\\deftab720{\\fonttbl{\\f0\\fnil Courier;}{\\f2\\fnil Tms "
        "\\{Rmn\\};}}\n\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n" +
            kPard + "{\\f2\\fs24 x}{\\f0\\fs24 y}\\par\n}\n");
}

TEST(RtfFontTable, FontZeroWithoutAName) {
    RenderOptions options;
    options.fontNames = {"", "Pica"};
    const std::string out = wstest::render(wsread::makeRtfRenderer, {}, options);
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "{\\rtf1\\ansi\\deff0\\uc1\\deftab720{\\fonttbl{\\f0\\fnil;}{\\f1\\fnil Pica;}}");
}

// Groups and braces balance whatever the text holds.
TEST(RtfBraces, BalanceWithHostileText) {
    const std::string out = rtf({para({{"b", "}}}{\\par}"}, {"", "{{"}, {"T", ""}})});
    int depth = 0;
    bool escaped = false;
    for (char c : out) {
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\') escaped = true;
        if (c == '{') ++depth;
        if (c == '}') --depth;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

// A very long paragraph is written in parts; the text survives whole and in order.
TEST(RtfLongParagraph, WrittenInPartsWithNothingLost) {
    const std::string chunk(1000, 'w');
    std::vector<wstest::Run> runs(300, {"", chunk});
    std::string expected;
    for (size_t k = 0; k < runs.size(); ++k) expected += chunk;
    const std::string out = rtf({para(runs)});
    EXPECT_TRUE(out == kHead + kPard + "{" + expected + "}\\par\n}\n")
        << "written " << out.size() << " bytes";
}

// Whole documents through the converter, against outputs a person has read.
TEST(RtfGolden, EveryDocumentAsReviewed) {
    wstest::checkGoldens("rtf", ".rtf");
}

}  // namespace
