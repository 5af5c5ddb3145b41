// The Markdown renderer: escaping, emphasis placement, nesting, breaks and embedded text, fed
// paragraph events directly; and what a CommonMark parser makes of the output, where one is
// installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "render_escape.h"
#include "render_script.h"
#include "test_support.h"

namespace {

using wstest::Block;
using wstest::para;

// The exact, long-line and parser tests get their Markdown here, by handing the renderer's factory
// to the shared render helper; the golden and corpus tests go through whole documents instead.
std::string markdown(const std::vector<Block>& blocks) {
    return wstest::render(wsread::makeMarkdownRenderer, blocks);
}

using Case = wstest::RenderCase;

// The fixture holds no state; it only ties the parameter type to the test. Several groups
// instantiate it, so each needs its own prefix, which gtest puts in front of the test's name.
class MarkdownOutput : public testing::TestWithParam<Case> {};

// The comparison is byte for byte, the final newline included, so a change of delimiter style
// fails here even when a parser would read both the same way.
TEST_P(MarkdownOutput, IsExactly) {
    EXPECT_EQ(markdown(GetParam().blocks), GetParam().expected);
}

// The first string of a run is its kind or style: empty for plain text, T for a tab, H for a soft
// hyphen. A tab inside a line comes out as an em space, E2 80 83 in UTF-8. That expected literal
// is split before the b because a hex escape takes in every hex digit that follows it. Dropped
// paragraphs leave no extra blank lines: four paragraphs with two blank ones between give the same
// output as two.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, MarkdownOutput,
    testing::Values(
        Case{"one", {para({{"", "Hello world"}})}, "Hello world\n"},
        Case{"two_separated_by_a_blank_line",
             {para({{"", "One"}}), para({{"", "Two"}})},
             "One\n\nTwo\n"},
        Case{"empty_and_blank_paragraphs_dropped",
             {para({{"", "One"}}), para({}), para({{"", "  \t "}}), para({{"", "Two"}})},
             "One\n\nTwo\n"},
        Case{"leading_space_would_be_code", {para({{"", "      indented"}})}, "indented\n"},
        Case{"trailing_space_dropped", {para({{"", "end   "}})}, "end\n"},
        Case{"tab_inside_a_line",
             {para({{"", "a"}, {"T", ""}, {"", "b"}})},
             "a\xE2\x80\x83"
             "b\n"},
        Case{
            "soft_hyphen", {para({{"", "co"}, {"H", ""}, {"", "operate"}})}, "co\xC2\xADoperate\n"},
        Case{"nothing_at_all", {}, ""}),
    wstest::caseName<Case>);

// N is a line break, written as a backslash before the newline; a second one in a row gives a line
// holding just the backslash. Text after a break counts as the start of a line again, so "2. c"
// needs its escape there. Emphasis is closed before the break and opened anew after it, and spaces
// on both sides of the break go.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, MarkdownOutput,
    testing::Values(Case{"hard_break", {para({{"", "a"}, {"N", ""}, {"", "b"}})}, "a\\\nb\n"},
                    Case{"two_breaks_keep_an_empty_line",
                         {para({{"", "a"}, {"N", ""}, {"N", ""}, {"", "b"}})},
                         "a\\\n\\\nb\n"},
                    Case{"breaks_before_any_text_dropped", {para({{"N", ""}, {"", "a"}})}, "a\n"},
                    Case{"line_after_a_break_is_escaped_as_a_line_start",
                         {para({{"", "a"}, {"N", ""}, {"", "# b"}, {"N", ""}, {"", "2. c"}})},
                         "a\\\n\\# b\\\n2\\. c\n"},
                    Case{"space_around_a_break_dropped",
                         {para({{"", "a  "}, {"N", ""}, {"", "    b"}})},
                         "a\\\nb\n"},
                    Case{"emphasis_closed_at_a_break",
                         {para({{"b", "a"}, {"N", ""}, {"b", "b"}})},
                         "**a**\\\n**b**\n"}),
    wstest::caseName<Case>);

// Two kinds of escape are covered. Inline punctuation is escaped wherever it stands; list, heading
// and rule marks only where a line starts. For "1986. A year" the backslash goes before the point,
// since Markdown does not treat a backslash before a digit as an escape. In "---" and "==="
// escaping the first character is enough to spoil the mark. A control byte or invalid UTF-8 byte
// becomes U+FFFD, EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Escaping, MarkdownOutput,
    testing::Values(
        Case{"inline_punctuation",
             {para({{"", "a*b_c`d[e]f\\g~h|i"}})},
             "a\\*b\\_c\\`d\\[e\\]f\\\\g\\~h\\|i\n"},
        Case{"html_characters", {para({{"", "x<b>&amp;\"'"}})}, "x&lt;b&gt;&amp;amp;\"'\n"},
        Case{"heading", {para({{"", "# Title"}})}, "\\# Title\n"},
        Case{"bullet_minus", {para({{"", "- item"}})}, "\\- item\n"},
        Case{"bullet_plus", {para({{"", "+ item"}})}, "\\+ item\n"},
        Case{"bullet_star", {para({{"", "* item"}})}, "\\* item\n"},
        Case{"ordered_dot", {para({{"", "1986. A year"}})}, "1986\\. A year\n"},
        Case{"ordered_paren", {para({{"", "12) x"}})}, "12\\) x\n"},
        Case{"quote", {para({{"", "> q"}})}, "&gt; q\n"},
        Case{"setext_underline", {para({{"", "one"}, {"N", ""}, {"", "==="}})}, "one\\\n\\===\n"},
        Case{"rule", {para({{"", "---"}})}, "\\---\n"},
        Case{"fence", {para({{"", "```"}})}, "\\`\\`\\`\n"},
        Case{"digits_then_letter_not_a_list", {para({{"", "1a. x"}})}, "1a. x\n"},
        Case{"line_start_marks_mid_line_kept",
             {para({{"", "a # b - c + d 1. e ="}})},
             "a # b - c + d 1. e =\n"},
        Case{"line_start_after_leading_space", {para({{"", "   # x"}})}, "\\# x\n"},
        Case{"control_and_invalid_bytes_replaced",
             {para({{"",
                     "a\x01"
                     "b\xff"}})},
             "a\xEF\xBF\xBD"
             "b\xEF\xBF\xBD\n"}),
    wstest::caseName<Case>);

// CommonMark lets stars open emphasis only when no space follows them, and before punctuation only
// if a space or punctuation precedes them. So the spaces of " bold " move outside the stars, and a
// bold "q" in quotation marks right after the letter a gets strong tags, while after a space it
// keeps its stars. A backslash escape counts as punctuation too, which is why an italic star after
// a letter also needs tags. Bold words with a plain space between them merge into one stretch.
INSTANTIATE_TEST_SUITE_P(
    Emphasis, MarkdownOutput,
    testing::Values(
        Case{"bold", {para({{"", "a "}, {"b", "bold"}, {"", " z"}})}, "a **bold** z\n"},
        Case{"soft_hyphen_stays_inside",
             {para({{"b", "co"}, {"H", ""}, {"b", "op"}})},
             "**co\xC2\xADop**\n"},
        Case{"italic", {para({{"", "a "}, {"i", "it"}, {"", " z"}})}, "a *it* z\n"},
        Case{"space_moved_outside",
             {para({{"", "a"}, {"b", " bold "}, {"", "z"}})},
             "a **bold** z\n"},
        Case{"space_between_bold_words_joins_them",
             {para({{"b", "a"}, {"", " "}, {"b", "b"}})},
             "**a b**\n"},
        Case{"bold_italic_together", {para({{"bi", "x"}})}, "***x***\n"},
        Case{
            "italic_inside_bold", {para({{"b", "a "}, {"bi", "b"}, {"b", " c"}})}, "**a *b* c**\n"},
        Case{"italic_ends_with_bold", {para({{"b", "a "}, {"bi", "b"}})}, "**a *b***\n"},
        Case{
            "intraword", {para({{"", "un"}, {"b", "believ"}, {"", "able"}})}, "un**believ**able\n"},
        Case{"punctuation_inside_after_a_letter_uses_tags",
             {para({{"", "a"}, {"b", "\"q\""}, {"", "c"}})},
             "a<strong>\"q\"</strong>c\n"},
        Case{"escaped_character_inside_after_a_letter_uses_tags",
             {para({{"", "a"}, {"i", "*"}, {"", "c"}})},
             "a<em>\\*</em>c\n"},
        Case{"punctuation_inside_after_a_space_keeps_delimiters",
             {para({{"", "a "}, {"b", "\"q\""}, {"", " c"}})},
             "a **\"q\"** c\n"},
        Case{"bold_to_italic_inside_a_word", {para({{"b", "a"}, {"i", "b"}})}, "**a***b*\n"},
        Case{"only_space_in_bold_has_no_delimiters",
             {para({{"", "a"}, {"b", "   "}, {"", "b"}})},
             "a   b\n"},
        Case{"non_ascii_letter_before_opener_is_unsure",
             {para({{"", "\xC3\xA9"}, {"b", "x"}})},
             "\xC3\xA9<strong>x</strong>\n"},
        Case{"non_breaking_space_counts_as_space",
             {para({{"", "a\xC2\xA0"},
                    {"b", "x"},
                    {"",
                     "\xC2\xA0"
                     "b"}})},
             "a\xC2\xA0**x**\xC2\xA0"
             "b\n"}),
    wstest::caseName<Case>);

// Markdown has no syntax for these styles, so they are written as tags. The style that lasts
// longer goes outside: bold "a " followed by bold underlined "b" puts the u tag within the stars,
// and underlined "a " followed by both puts the stars within the tag. Underlined spaces stay
// inside their tag, unlike bold ones.
INSTANTIATE_TEST_SUITE_P(
    HtmlElements, MarkdownOutput,
    testing::Values(
        Case{"underline", {para({{"", "a "}, {"u", "under"}})}, "a <u>under</u>\n"},
        Case{"superscript", {para({{"", "x"}, {"^", "2"}})}, "x<sup>2</sup>\n"},
        Case{"subscript", {para({{"", "H"}, {"_", "2"}, {"", "O"}})}, "H<sub>2</sub>O\n"},
        Case{"underline_inside_bold", {para({{"b", "a "}, {"bu", "b"}})}, "**a <u>b</u>**\n"},
        Case{"underline_then_bold_inside_it",
             {para({{"u", "a "}, {"ub", "b"}})},
             "<u>a **b**</u>\n"},
        Case{"underlined_space_kept",
             {para({{"", "a"}, {"u", "   "}, {"", "b"}})},
             "a<u>   </u>b\n"},
        Case{"all_attributes_nest", {para({{"biu^", "x"}})}, "***<u><sup>x</sup></u>***\n"}),
    wstest::caseName<Case>);

// An n run carries the text of a note. The reference stands where the run stood, and the
// definitions follow the last paragraph in the order of their numbers. A newline in the note
// becomes a hard break, with the next line indented by four spaces to keep it in the footnote and
// still escaped as a line start.
INSTANTIATE_TEST_SUITE_P(Notes, MarkdownOutput,
                         testing::Values(Case{"footnotes_after_the_document",
                                              {para({{"", "x"}, {"n", "e*1"}, {"", " y"}}),
                                               para({{"n", "e2"}})},
                                              "x[^1] y\n\n[^2]\n\n[^1]: e\\*1\n\n[^2]: e2\n"},
                                         Case{"a_note_s_later_lines_are_indented",
                                              {para({{"", "x"}, {"n", "e1\n- e2"}})},
                                              "x[^1]\n\n[^1]: e1\\\n    \\- e2\n"}),
                         wstest::caseName<Case>);

// A very long line is written in parts; the text survives whole and in order.
TEST(MarkdownLongLine, WrittenInPartsWithNothingLost) {
    // Two hundred runs of 1001 characters make a single line of about 200,000 bytes.
    std::string word(1000, 'w');
    std::vector<wstest::Run> runs;
    std::string expected;
    for (int k = 0; k < 200; ++k) {
        runs.push_back({"", word + " "});
        expected += word + " ";
    }
    // The renderer drops a space at the end of a paragraph, so the last run's space is not
    // expected.
    expected.pop_back();
    const std::string written = markdown({para(runs)});
    // Compared without printing: a failure would print a megabyte.
    EXPECT_TRUE(written == expected + "\n") << "written " << written.size() << " bytes";
}

// The flag speaks only for the start of the string passed in: with it the leading # is escaped,
// but the "1." and "-" further on stay as they are in both calls.
TEST(MarkdownEscape, LineStartOnlyWhenAsked) {
    std::string at, inside;
    wsread::appendMarkdownEscaped(at, "# 1. -", true);
    wsread::appendMarkdownEscaped(inside, "# 1. -", false);
    EXPECT_EQ(at, "\\# 1. -");
    EXPECT_EQ(inside, "# 1. -");
}

// What a CommonMark parser makes of the output: the emphasis and elements meant, the text
// literal. Runs only where the reference parser is installed.
struct ParsedCase {
    // Becomes part of the test's name, where gtest takes only letters, digits and underscores and
    // wants no duplicates within a group.
    const char* name;
    std::vector<Block> blocks;
    // The parser's complete output, with its own spelling of breaks and entities and the newline
    // after each block.
    std::string html;
};

// Separate from MarkdownOutput because a gtest fixture has one parameter type.
class MarkdownParsed : public testing::TestWithParam<ParsedCase> {};

// The shell's "command -v" exits with 0 when it finds the program; both output streams are
// discarded so that the test log stays readable. Callers skip their test when this is false.
bool haveParser() {
    return std::system("command -v cmark-gfm >/dev/null 2>&1") == 0;
}

// The HTML a CommonMark parser with the GitHub extensions (tables, footnotes) makes of md.
std::string parseCommonMark(const std::string& md) {
    // mkstemp needs the name to end in six X characters and overwrites them in place, hence a
    // string that can be modified.
    std::string path = (std::filesystem::temp_directory_path() / "wsread-md-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    // The message is returned in place of HTML, so it turns up in the caller's failed comparison.
    if (fd < 0) return "cannot create a temporary file";
    ::close(fd);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream(path, std::ios::binary) << md;
    // Without --unsafe the parser would leave out raw HTML, and with it the u, sup, sub and strong
    // tags that the renderer writes. The quotes keep a path with spaces together in the shell.
    const std::string command = "cmark-gfm --unsafe -e table -e footnotes '" + path + "'";
    std::string html;
    // If the parser cannot be started, html stays empty and the function still goes on to remove
    // the file.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) html.append(buffer, n);
        ::pclose(pipe);
    }
    // pclose has waited for the parser to exit, so the file is no longer being read.
    std::filesystem::remove(path);
    return html;
}

// Emphasis over a line written in parts still reads as emphasis throughout, never as stars.
TEST(MarkdownLongLine, EmphasisAcrossPartsParsesAsEmphasis) {
    if (!haveParser()) GTEST_SKIP() << "no cmark-gfm installed";
    std::vector<wstest::Run> runs{{"", "start "}};
    // Every seventh word, from the first on, is italic as well, so italic opens and closes again
    // and again within one long bold stretch of 15,000 characters.
    for (int k = 0; k < 3000; ++k) runs.push_back({k % 7 == 0 ? "bi" : "b", "word "});
    runs.push_back({"", "end"});
    const std::string html = parseCommonMark(markdown({para(runs)}));
    // None of the words contains a star, so one in the HTML can only be a delimiter that the
    // parser took as text.
    EXPECT_EQ(html.find('*'), std::string::npos);
    // Every word inside strong emphasis, the first and the last outside.
    size_t inside = 0, outside = 0;
    // How many strong elements are open at the current match; zero means outside.
    int strong = 0;
    // The group captures the slash, so it is empty for an opening tag and one character long for a
    // closing one. Tags for em are not matched and do not affect the count.
    static const std::regex piece("<(/?)strong>|word|start|end");
    for (auto m = std::sregex_iterator(html.begin(), html.end(), piece);
         m != std::sregex_iterator(); ++m) {
        if (m->str()[0] == '<')
            strong += (*m)[1].length() ? -1 : 1;
        else
            ++(strong > 0 ? inside : outside);
    }
    // It does not matter whether the bold is one element or several, as long as each word lies in
    // one.
    EXPECT_EQ(inside, 3000u);
    EXPECT_EQ(outside, 2u);
}

// MarkdownOutput fixes the bytes written; this fixes what they mean. The renderer may change from
// stars to tags, or back, without failing here if the parser's HTML stays the same.
TEST_P(MarkdownParsed, ReadsAsMeant) {
    if (!haveParser()) GTEST_SKIP() << "no cmark-gfm installed";
    EXPECT_EQ(parseCommonMark(markdown(GetParam().blocks)), GetParam().html);
}

// Most of these sit where delimiters meet: three stars in a row, a change of style inside a word,
// escaped stars beside real ones. In the first case both spaces before the bold word survive, one
// from each run, outside the element. In the markup case the typed characters &lt; come back as
// &amp;lt; in the HTML, so a page shows them as typed and not as a less-than sign.
INSTANTIATE_TEST_SUITE_P(
    CommonMark, MarkdownParsed,
    testing::Values(
        ParsedCase{"bold",
                   {para({{"", "a "}, {"b", " bold "}, {"", "z"}})},
                   "<p>a  <strong>bold</strong> z</p>\n"},
        ParsedCase{
            "bold_italic_together", {para({{"bi", "x"}})}, "<p><em><strong>x</strong></em></p>\n"},
        ParsedCase{"italic_inside_bold",
                   {para({{"b", "a "}, {"bi", "b"}, {"b", " c"}})},
                   "<p><strong>a <em>b</em> c</strong></p>\n"},
        ParsedCase{"italic_ends_with_bold",
                   {para({{"b", "a "}, {"bi", "b"}})},
                   "<p><strong>a <em>b</em></strong></p>\n"},
        ParsedCase{"bold_inside_italic_ends_first",
                   {para({{"bi", "a"}, {"i", " b"}})},
                   "<p><em><strong>a</strong> b</em></p>\n"},
        ParsedCase{"intraword",
                   {para({{"", "un"}, {"b", "believ"}, {"", "able"}})},
                   "<p>un<strong>believ</strong>able</p>\n"},
        ParsedCase{"punctuation_inside",
                   {para({{"", "a"}, {"b", "\"q\""}, {"", "c"}})},
                   "<p>a<strong>&quot;q&quot;</strong>c</p>\n"},
        ParsedCase{"punctuation_outside",
                   {para({{"b", "q"}, {"", "\"c"}})},
                   "<p><strong>q</strong>&quot;c</p>\n"},
        ParsedCase{"bold_to_italic_in_a_word",
                   {para({{"b", "a"}, {"i", "b"}, {"b", "c"}})},
                   "<p><strong>a</strong><em>b</em><strong>c</strong></p>\n"},
        ParsedCase{"bold_italic_to_italic_in_a_word",
                   {para({{"bi", "a"}, {"i", "b"}})},
                   "<p><em><strong>a</strong>b</em></p>\n"},
        ParsedCase{"escaped_stars_next_to_delimiters",
                   {para({{"b", "*"}, {"i", "*"}})},
                   "<p><strong>*</strong><em>*</em></p>\n"},
        ParsedCase{"underline_inside_bold_at_a_word_start",
                   {para({{"", "a"}, {"bu", "b"}, {"", "c"}})},
                   "<p>a<strong><u>b</u></strong>c</p>\n"},
        ParsedCase{"line_starts",
                   {para({{"", "# h"},
                          {"N", ""},
                          {"", "- l"},
                          {"N", ""},
                          {"", "1. o"},
                          {"N", ""},
                          {"", "> q"},
                          {"N", ""},
                          {"", "==="}})},
                   "<p># h<br />\n- l<br />\n1. o<br />\n&gt; q<br />\n===</p>\n"},
        ParsedCase{"hostile_markup",
                   {para({{"",
                           "<script>alert(1)</script> [x](javascript:alert(1)) "
                           "<img src=x onerror=alert(1)> &lt; `code`"}})},
                   "<p>&lt;script&gt;alert(1)&lt;/script&gt; [x](javascript:alert(1)) &lt;img "
                   "src=x onerror=alert(1)&gt; &amp;lt; `code`</p>\n"},
        ParsedCase{"soft_hyphen_is_no_markup",
                   {para({{"", "co"}, {"H", ""}, {"", "op"}})},
                   "<p>co\xC2\xADop</p>\n"}),
    wstest::caseName<ParsedCase>);

// A paragraph the listener measured as one line of the document, with its tabs after text.
wsread::ParagraphLayout oneLine(int tabs = 0, int32_t firstIndent = 0) {
    wsread::ParagraphLayout l = wstest::layout(0, 0, firstIndent);
    // Twenty columns, a width such as the listener reports for a paragraph it has held whole; it
    // reports -1 for one passed on in parts.
    l.lineWidth = 20 * wsread::UNIT_COLUMN;
    // Must agree with the T runs in the paragraph, since here nothing counts them: one tab means
    // two cells.
    l.tabCount = tabs;
    return l;
}

// U+00A0 in UTF-8. Ordinary spaces at the start of a line would be stripped by Markdown, so
// indentation has to be expected in this form.
const std::string kNbsp = "\xC2\xA0";

// Neighbouring paragraphs with the oneLine layout become lines of one block, and an empty
// paragraph ends it. Two typed spaces and a first-line indent of two columns give the same two
// no-break spaces. Two rows in a row with one tab each form a table whose first row is the header;
// a row with one tab next to a row with two does not, and its tabs turn into em spaces.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownParsed,
    testing::Values(
        ParsedCase{"single_lines_are_one_block_with_their_leading_spaces",
                   {para({{"", "Roses"}}, oneLine()), para({{"", "  are red,"}}, oneLine()),
                    para({{"b", "violets"}}, oneLine(0, 2 * wsread::UNIT_COLUMN)), para({}),
                    para({{"", "- after a gap"}}, oneLine())},
                   "<p>Roses<br />\n" + kNbsp + kNbsp + "are red,<br />\n" + kNbsp + kNbsp +
                       "<strong>violets</strong></p>\n<p>- after a gap</p>\n"},
        ParsedCase{"a_reflowed_paragraph_is_no_line",
                   {para({{"", "a line"}}, oneLine()), para({{"", "prose"}})},
                   "<p>a line</p>\n<p>prose</p>\n"},
        ParsedCase{"rows_of_as_many_tabs_are_a_table",
                   {para({{"", "Item"}, {"T", ""}, {"", "a|b"}}, oneLine(1)),
                    para({{"", "1."}, {"T", ""}, {"b", "x"}}, oneLine(1)),
                    para({{"", "after"}}, oneLine())},
                   "<table>\n<thead>\n<tr>\n<th>Item</th>\n<th>a|b</th>\n</tr>\n</thead>\n"
                   "<tbody>\n<tr>\n<td>1.</td>\n<td><strong>x</strong></td>\n</tr>\n</tbody>\n"
                   "</table>\n<p>after</p>\n"},
        ParsedCase{"a_row_alone_is_a_line_with_a_wide_space",
                   {para({{"", "1."}, {"T", ""}, {"", "x"}}, oneLine(1)),
                    para({{"", "a"}, {"T", ""}, {"", "b"}, {"T", ""}, {"", "c"}}, oneLine(2))},
                   "<p>1.\xE2\x80\x83x<br />\na\xE2\x80\x83"
                   "b\xE2\x80\x83"
                   "c</p>\n"},
        ParsedCase{"notes_are_footnotes",
                   {para({{"", "text"}, {"n", "the *note*"}, {"", " goes on"}})},
                   "<p>text<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" "
                   "data-footnote-ref>1</a></sup> goes on</p>\n<section class=\"footnotes\" "
                   "data-footnotes>\n<ol>\n<li id=\"fn-1\">\n<p>the *note* <a href=\"#fnref-1\" "
                   "class=\"footnote-backref\" data-footnote-backref aria-label=\"Back to "
                   "content\">\xE2\x86\xA9</a></p>\n</li>\n</ol>\n</section>\n"}),
    wstest::caseName<ParsedCase>);

// Whole documents through the converter, against outputs a person has read.
TEST(MarkdownGolden, EveryDocumentAsReviewed) {
    wstest::checkGoldens("markdown", ".md");
}

// The text a page shows: tags dropped (a block's as a space), character references decoded.
std::string shownText(const std::string& html) {
    // These tags separate words, so they become spaces; otherwise the texts of two adjacent cells
    // could run together. The word boundary keeps p from matching the start of a longer tag name.
    static const std::regex blockTag("</?(p|br|div|blockquote|table|tr|th|td)\\b[^>]*>");
    // Removed without a space, so that a word with emphasis in its middle stays one word. It would
    // match block tags as well, so it has to be applied after them.
    static const std::regex inlineTag("<[^>]*>");
    // Decimal numbers and lower-case names; the hexadecimal form is not matched and would stay as
    // it is.
    static const std::regex reference("&(#[0-9]+|[a-z]+);");
    // Tags go before references are decoded. The other way round, text such as &lt;b&gt; would
    // turn into a tag and be lost.
    const std::string text =
        std::regex_replace(std::regex_replace(html, blockTag, " "), inlineTag, "");
    // A name not listed here is decoded as a question mark and so does not vanish unnoticed.
    static const std::map<std::string, char32_t> named{
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"shy", 0xAD}};
    std::string decoded;
    // The end of the last reference handled; the text from here to the next one is copied
    // unchanged.
    size_t last = 0;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), reference);
         m != std::sregex_iterator(); ++m) {
        // Decoded text goes to a separate string and is not searched again, so &amp;lt; gives the
        // four characters &lt; and not a less-than sign.
        decoded += text.substr(last, static_cast<size_t>(m->position()) - last);
        const std::string name = (*m)[1];
        // For a number the # is cut off first: &#173; gives 173, the soft hyphen.
        const char32_t cp = name[0] == '#'      ? static_cast<char32_t>(std::stoul(name.substr(1)))
                            : named.count(name) ? named.at(name)
                                                : U'?';
        wsread::appendUtf8(decoded, cp);
        last = static_cast<size_t>(m->position() + m->length());
    }
    // Adds what follows the last reference, or the whole text if there was none.
    return decoded + text.substr(last);
}

// Every corpus document: what a CommonMark parser shows of the Markdown is, word for word,
// the document's text, so nothing was misread as markup or lost to escaping.
TEST(MarkdownCorpus, ShowsTheDocumentsWords) {
    if (wstest::corpusFiles().empty()) GTEST_SKIP() << "no corpus";
    if (!haveParser()) GTEST_SKIP() << "no cmark-gfm installed";
    for (const std::string& path : wstest::corpusFiles()) {
        SCOPED_TRACE(path);
        // Embedded text is asked for inline so that its words stand where they do in the document;
        // as footnotes they would move to the end and bring reference numbers with them.
        const wstest::CliRun md =
            wstest::runWsread({"-t", "markdown", "--embedded", "inline", path});
        // A failed conversion ends the test at that document, with the program's error output as
        // the message.
        ASSERT_EQ(md.status, 0) << md.err;
        wstest::expectDocumentsWords(shownText(parseCommonMark(md.out)), path);
    }
}

}  // namespace
