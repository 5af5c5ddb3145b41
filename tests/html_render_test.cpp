// The HTML renderer fed paragraph events directly: escaping, nesting, fonts, paragraph layout
// as CSS, tab boxes ending at their stops, embedded blocks, the standalone head.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "converted_output.h"
#include "fixtures/reader/reader_fixtures.h"
#include "render_escape.h"
#include "render_script.h"

namespace {

using wsread::ParagraphLayout;
using wsread::RenderOptions;
using wsread::RunStyle;
using wsread::TabStop;
using wstest::Block;
using wstest::centred;
using wstest::doubleSpaced;
using wstest::exactSpacing;
using wstest::layout;
using wstest::para;
using wstest::withTabs;

constexpr const char* kOpen = "<div class=\"document\">\n";
constexpr const char* kClose = "</div>\n";
// The style of a paragraph without indents: 9360 twips of text area are 468 points.
constexpr const char* kPlainP = "<p style=\"margin-left:0pt;max-width:468pt\">";

// What follows the style sheet.
std::string afterStyle(const std::string& html) {
    // The 9 covers the end tag and its newline. Output without a style sheet is returned whole.
    const size_t end = html.find("</style>\n");
    return end == std::string::npos ? html : html.substr(end + 9);
}

std::string fragment(const std::vector<Block>& blocks) {
    RenderOptions options;
    // A fragment has no head but still brings its style sheet, which afterStyle cuts off so that
    // the cases compare the markup alone.
    options.fragment = true;
    return afterStyle(wstest::render(wsread::makeHtmlRenderer, blocks, options));
}

// The body of one plain paragraph, as the document would hold it.
std::string plainParagraph(const std::string& body) {
    return std::string(kOpen) + kPlainP + body + "</p>\n" + kClose;
}

struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::string expected;  // the fragment, or the body of one plain paragraph with inner
    // True suits text in a paragraph of default layout, where only the inside is of interest. A
    // case with indents, tabs or notes sets it to false and spells out the whole fragment, since
    // its markup differs outside the paragraph body too.
    bool inner = true;
};

class HtmlOutput : public testing::TestWithParam<Case> {};

TEST_P(HtmlOutput, IsExactly) {
    const Case& c = GetParam();
    // Compared in full and not searched, so a stray element or space anywhere in the output fails
    // the case.
    EXPECT_EQ(fragment(c.blocks), c.inner ? plainParagraph(c.expected) : c.expected);
}

// A control byte and a lone UTF-8 lead byte each become U+FFFD, while complete sequences pass
// through unchanged. The literals are split after the hex escapes because the letter b is a hex
// digit and would be read as part of the number. An empty paragraph gets a br, since an empty p
// would have no height.
INSTANTIATE_TEST_SUITE_P(
    Text, HtmlOutput,
    testing::Values(
        Case{"plain", {para({{"", "Hello"}})}, "Hello"},
        Case{"markup_escaped",
             {para({{"", "<script>alert(1)</script>&\"'"}})},
             "&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;&#39;"},
        Case{"invalid_and_control_bytes_replaced",
             {para({{"",
                     "a\x01"
                     "b\xC3"}})},
             "a\xEF\xBF\xBD"
             "b\xEF\xBF\xBD"},
        Case{"non_ascii_kept", {para({{"", "\xC3\xA9\xE2\x94\x80"}})}, "\xC3\xA9\xE2\x94\x80"},
        Case{"line_break", {para({{"", "a"}, {"N", ""}, {"", "b"}})}, "a<br>b"},
        Case{"soft_hyphen", {para({{"", "co"}, {"H", ""}, {"", "op"}})}, "co&shy;op"},
        Case{"empty_paragraph_keeps_a_line", {para({})}, "<br>"}),
    wstest::caseName<Case>);

// When several attributes start together, the one that lasts longest goes outside: bold and
// underline followed by underline alone gives u around b. Where two overlap, elements can only
// close in order. In b, bi, i the bold ends first but is the outer one, so the i is closed with it
// and opened again for the last run.
INSTANTIATE_TEST_SUITE_P(
    Nesting, HtmlOutput,
    testing::Values(
        Case{"each_attribute",
             {para({{"b", "b"}, {"i", "i"}, {"u", "u"}, {"^", "p"}, {"_", "s"}})},
             "<b>b</b><i>i</i><u>u</u><sup>p</sup><sub>s</sub>"},
        Case{"inner_closes_first",
             {para({{"b", "a"}, {"bi", "b"}, {"b", "c"}})},
             "<b>a<i>b</i>c</b>"},
        Case{"longer_lasting_outside",
             {para({{"i", "a"}, {"bi", "b"}, {"i", "c"}})},
             "<i>a<b>b</b>c</i>"},
        Case{"overlap_closed_and_reopened",
             {para({{"b", "a"}, {"bi", "b"}, {"i", "c"}})},
             "<b>a<i>b</i></b><i>c</i>"},
        Case{"together_then_apart", {para({{"bu", "a"}, {"u", "b"}})}, "<u><b>a</b>b</u>"},
        Case{"soft_hyphen_inside_a_run",
             {para({{"b", "co"}, {"H", ""}, {"b", "op"}})},
             "<b>co&shy;op</b>"},
        Case{"closed_at_paragraph_end", {para({{"bi^", "x"}})}, "<b><i><sup>x</sup></i></b>"}),
    wstest::caseName<Case>);

// For paragraphs whose style differs from the plain one. The caller gives the declarations in the
// exact order the renderer writes them.
std::string paragraph(const std::string& style, const std::string& body) {
    return std::string(kOpen) + "<p style=\"" + style + "\">" + body + "</p>\n" + kClose;
}

// A tab box and a decimal box both get a minimum width, not a fixed one, so text that the browser
// sets wider than the layout counted stretches the box instead of running over what follows.
const std::string kBox = "min-width:";
const std::string kBoxEnd = "\">";
const std::string kDecimal = "min-width:";
const std::string kDecimalEnd = "\">";

// Twips become points by dividing by 20. For layout(1440, 720, 2160) the margin is 72, the width
// (9360 - 1440 - 720) / 20 = 360, and the first line's indent (2160 - 1440) / 20 = 36, because CSS
// counts it from the margin and the layout from the text area's edge. A first line left of the
// margin therefore comes out negative. A negative right indent widens the paragraph: (9360 - 1 +
// 144) / 20 = 475.15.
INSTANTIATE_TEST_SUITE_P(
    Layout, HtmlOutput,
    testing::Values(Case{"indents_alignment_spacing",
                         {para({{"", "x"}}, centred(doubleSpaced(layout(1440, 720, 2160))))},
                         paragraph("margin-left:72pt;max-width:360pt;text-indent:36pt;"
                                   "text-align:center;line-height:2",
                                   "x"),
                         false},
                    Case{"hanging_first_line",
                         {para({{"", "x"}}, layout(720, 0, 0))},
                         paragraph("margin-left:36pt;max-width:432pt;text-indent:-36pt", "x"),
                         false},
                    Case{"negative_right_indent_and_odd_twips",
                         {para({{"", "x"}}, layout(1, -144, 1))},
                         paragraph("margin-left:0.05pt;max-width:475.15pt", "x"),
                         false},
                    Case{"exact_spacing",
                         {para({{"", "x"}}, exactSpacing(300))},
                         paragraph("margin-left:0pt;max-width:468pt;line-height:1.25", "x"),
                         false},
                    Case{"one_and_a_half_lines",
                         {para({{"", "x"}},
                               [] {
                                   ParagraphLayout l;
                                   // Only the value is changed and the spacing mode stays at its
                                   // default. A line of 240 is single spacing, so 360 / 240 gives
                                   // 1.5, just as the exact spacing of 300 above gives 1.25.
                                   l.spacingValue = 360;
                                   return l;
                               }())},
                         paragraph("margin-left:0pt;max-width:468pt;line-height:1.5", "x"),
                         false}),
    wstest::caseName<Case>);

// Tab stops do not show in the paragraph's style: they only decide the widths of the boxes. The
// layout counts each character as 144 twips, or 7.2 points, and a box reaches from where its text
// starts to the stop.
const std::string kTabP = "margin-left:0pt;max-width:468pt";

// Eleven letters end at 1584, past the stop at 1440, so the tab goes on to 2160 and the box is 108
// points wide. With no stops set, abc ends at 432 and the grid point 720 gives 36 points. A
// decimal box holds the text before the tab and the digits before the point, and the rest follows
// outside it. Seventy letters end at 10080, beyond the text area, and sixty end at 8640, beyond a
// right edge at 7920, so those tabs stay characters. Bold is closed before a box ends and opened
// again after it.
INSTANTIATE_TEST_SUITE_P(
    Tabs, HtmlOutput,
    testing::Values(
        Case{"box_reaches_the_stop",
             {para({{"", "ab"}, {"T", ""}, {"", "x"}}, withTabs({{1440, false}}))},
             paragraph(kTabP,
                       "<span class=\"tab\" style=\"" + kBox + "72pt" + kBoxEnd + "ab</span>x"),
             false},
        Case{"stop_already_passed_goes_to_the_next",
             {para({{"", "abcdefghijk"}, {"T", ""}, {"", "x"}},
                   withTabs({{1440, false}, {2160, false}}))},
             paragraph(kTabP, "<span class=\"tab\" style=\"" + kBox + "108pt" + kBoxEnd +
                                  "abcdefghijk</span>x"),
             false},
        Case{"default_grid_beyond_the_stops",
             {para({{"", "abc"}, {"T", ""}, {"", "d"}}, withTabs({}))},
             paragraph(kTabP,
                       "<span class=\"tab\" style=\"" + kBox + "36pt" + kBoxEnd + "abc</span>d"),
             false},
        Case{"consecutive_tabs_leave_an_empty_box",
             {para({{"T", ""}, {"T", ""}, {"", "x"}}, withTabs({{720, false}, {1440, false}}))},
             paragraph(kTabP, "<span class=\"tab\" style=\"" + kBox + "36pt" + kBoxEnd +
                                  "</span><span class=\"tab\" style=\"" + kBox + "36pt" + kBoxEnd +
                                  "</span>x"),
             false},
        Case{"decimal_aligns_the_point",
             {para({{"", "ab"}, {"T", ""}, {"", "x"}, {"T", ""}, {"", "12.5"}},
                   withTabs({{1440, false}, {2880, true}}))},
             paragraph(kTabP, "<span class=\"tab\" style=\"" + kBox + "72pt" + kBoxEnd +
                                  "ab</span><span class=\"dec\" style=\"" + kDecimal + "72pt" +
                                  kDecimalEnd + "<span>x</span><span>12</span></span>.5"),
             false},
        Case{
            "decimal_without_a_point_ends_at_the_stop",
            {para({{"T", ""}, {"", "42"}, {"T", ""}, {"", "z"}},
                  withTabs({{1440, true}, {2160, false}}))},
            // After the number the position is the decimal stop itself.
            paragraph(kTabP, "<span class=\"dec\" style=\"" + kDecimal + "72pt" + kDecimalEnd +
                                 "<span></span><span>42</span></span><span class=\"tab\" style=\"" +
                                 kBox + "36pt" + kBoxEnd + "</span>z"),
            false},
        Case{"decimal_point_in_a_later_run_keeps_formatting",
             {para({{"T", ""}, {"b", "7"}, {"", "3.25"}}, withTabs({{720, true}}))},
             paragraph(kTabP, "<span class=\"dec\" style=\"" + kDecimal + "36pt" + kDecimalEnd +
                                  "<span></span><span><b>7</b>3</span></span>.25"),
             false},
        Case{"first_line_starts_at_its_indent",
             {para({{"", "a"}, {"T", ""}, {"", "b"}}, withTabs({{1440, false}}, 0, 720))},
             paragraph(kTabP + ";text-indent:36pt",
                       "<span class=\"tab\" style=\"" + kBox + "36pt" + kBoxEnd + "a</span>b"),
             false},
        Case{
            "later_line_starts_at_the_left_indent",
            {para({{"", "a"}, {"N", ""}, {"T", ""}, {"", "b"}}, withTabs({{1440, false}}, 288, 0))},
            paragraph("margin-left:14.4pt;max-width:453.6pt;text-indent:-14.4pt",
                      "a<br><span class=\"tab\" style=\"" + kBox + "57.6pt" + kBoxEnd + "</span>b"),
            false},
        Case{"tab_past_the_right_edge_stays_in_the_text",
             {para({{"", std::string(70, 'a')}, {"T", ""}, {"", "b"}, {"T", ""}, {"", "c"}},
                   withTabs({{1440, false}}))},
             paragraph(kTabP, std::string(70, 'a') + "\tb\tc"),
             false},
        Case{"tab_past_a_right_indent_stays_in_the_text",
             {para({{"", std::string(60, 'a')}, {"T", ""}, {"", "b"}}, layout(0, 1440, 0))},
             paragraph("margin-left:0pt;max-width:396pt", std::string(60, 'a') + "\tb"),
             false},
        Case{"formatting_closed_at_a_box_end",
             {para({{"b", "a"}, {"bT", ""}, {"b", "b"}}, withTabs({{720, false}}))},
             paragraph(kTabP, "<span class=\"tab\" style=\"" + kBox + "36pt" + kBoxEnd +
                                  "<b>a</b></span><b>b</b>"),
             false}),
    wstest::caseName<Case>);

// The number in the text and the entry in the list carry matching ids, ref-1 and note-1, and each
// links to the other. The section comes after the last paragraph but still inside the document's
// div. A document without blocks gives the bare div, with no section for notes.
INSTANTIATE_TEST_SUITE_P(
    Blocks, HtmlOutput,
    testing::Values(Case{"notes_in_a_section_with_links_both_ways",
                         {para({{"", "x"}, {"n", "e"}})},
                         std::string(kOpen) + kPlainP +
                             "x<sup class=\"noteref\"><a id=\"ref-1\" href=\"#note-1\">1</a>"
                             "</sup></p>\n<section class=\"notes\">\n<ol>\n<li id=\"note-1\">\n" +
                             kPlainP +
                             "e</p>\n<a class=\"back\" href=\"#ref-1\" aria-label=\"back to the "
                             "text\">\u21A9</a></li>\n</ol>\n</section>\n" +
                             kClose,
                         false},
                    Case{"nothing_at_all", {}, std::string(kOpen) + kClose, false}),
    wstest::caseName<Case>);

// A font id is an index into this list. Ids 1, 2 and 4 have empty names and count as unnamed, 3 is
// a fixed-pitch face, 5 is the base font of these tests, and 6 holds characters that both CSS and
// HTML treat specially.
RenderOptions namedFonts() {
    RenderOptions options;
    options.fragment = true;
    options.fontNames = {"Zero", "", "", "Courier", "", "Tms Rmn", "O'Brien <x>"};
    return options;
}

// Sizes are in half points, so 24 is the 12pt that the style sheet is expected to show.
RunStyle timesTwelve() {
    RunStyle base;
    base.fontId = 5;
    base.fontSize = 24;
    return base;
}

// A monospaced face, then the fixed-pitch faces a browser surely has.
const std::string kCourier =
    "&#39;Courier&#39;,&#39;Courier New&#39;,&#39;Liberation Mono&#39;,monospace";

struct FontCase {
    const char* name;
    // In these codes f is followed by a font id and s by a size in half points, so f3s20 is font 3
    // at 10 points.
    std::vector<wstest::Run> runs;
    std::string body;
};

class HtmlFonts : public testing::TestWithParam<FontCase> {};

TEST_P(HtmlFonts, SpansOnlyWhereTheyDiffer) {
    const std::string html = wstest::render(wsread::makeHtmlRenderer, {para(GetParam().runs)},
                                            namedFonts(), timesTwelve());
    // Text in the base font needs no span, because the style sheet sets that font once for the
    // whole document. That is why the rule is looked for in the full output, while the body is
    // compared with the style sheet cut off.
    EXPECT_EQ(afterStyle(html), std::string(kOpen) + kPlainP + GetParam().body + "</p>\n" + kClose);
    // The base font is the document's, in a stack ending in its generic family.
    EXPECT_NE(html.find(".document{max-width:468pt;padding:1em 2em;font-family:'Tms Rmn',serif;"
                        "font-size:12pt}"),
              std::string::npos);
}

// Font 150 lies past the end of the list and is treated like an empty name: the family stays and
// no span is written. In the quoted name each special character becomes a CSS hex escape followed
// by a space. The space ends the number: without it the B of Brien, a hex digit, would be read as
// part of \27. In the last case bold lasts longer than the font change, so the span goes inside
// the b.
INSTANTIATE_TEST_SUITE_P(
    Fonts, HtmlFonts,
    testing::Values(
        FontCase{"base_needs_none", {{"", "x"}}, "x"},
        FontCase{"family", {{"f3", "x"}}, "<span style=\"font-family:" + kCourier + "\">x</span>"},
        FontCase{"size_in_points", {{"s21", "x"}}, "<span style=\"font-size:10.5pt\">x</span>"},
        FontCase{"both",
                 {{"f3s20", "x"}},
                 "<span style=\"font-family:" + kCourier + ";font-size:10pt\">x</span>"},
        FontCase{"unnamed_font_keeps_the_family", {{"f1", "x"}, {"f150", "y"}}, "xy"},
        FontCase{"font_zero_is_a_name_too",
                 {{"f0", "x"}},
                 "<span style=\"font-family:&#39;Zero&#39;,serif\">x</span>"},
        FontCase{"name_quoted_for_css_and_html",
                 {{"f6", "x"}},
                 "<span style=\"font-family:&#39;O\\27 Brien \\3C x\\3E &#39;,serif\">x</span>"},
        FontCase{"font_outside_attributes",
                 {{"b", "a"}, {"bf3", "b"}, {"b", "c"}},
                 "<b>a<span style=\"font-family:" + kCourier + "\">b</span>c</b>"}),
    wstest::caseName<FontCase>);

TEST(HtmlStandalone, HeadWithPolicyEscapedTitleAndWhatMadeIt) {
    RenderOptions options;
    // The name holds each character that needs escaping in the title and in the source attribute,
    // where a bare quote would end the value.
    options.title = "a<b>&\"c\".ws";
    options.generation = "WordStar 5";
    const std::string html = wstest::render(wsread::makeHtmlRenderer, {para({{"", "x"}})}, options);
    // A pattern and not a plain string, because the version number changes and the style sheet is
    // not spelled out here. It is matched as any text without a <, so no tag can hide between the
    // style tags. The policy blocks scripts and outside resources but has to allow inline styles,
    // since the paragraphs carry style attributes.
    const std::regex head(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"wsread [0-9]+\\.[0-9]+\\.[0-9]+\">\n"
        "<meta name=\"source\" content=\"a&lt;b&gt;&amp;&quot;c&quot;\\.ws\">\n"
        "<meta name=\"wordstar-generation\" content=\"WordStar 5\">\n"
        "<title>a&lt;b&gt;&amp;&quot;c&quot;\\.ws</title>\n<style>\n[^<]*</style>\n</head>\n"
        "<body>\n");
    std::smatch m;
    // match_continuous ties the match to the first character, so nothing may come before the
    // doctype.
    ASSERT_TRUE(std::regex_search(html, m, head, std::regex_constants::match_continuous)) << html;
    // The match ends right after the body tag, and from there the rest of the page is compared
    // exactly.
    EXPECT_EQ(html.substr(static_cast<size_t>(m.length())),
              plainParagraph("x") + "</body>\n</html>\n");
}

TEST(HtmlStandalone, UntitledDocumentStillHasATitle) {
    // With neither blocks nor options the head is still complete and the title falls back to a
    // fixed text.
    const std::string html = wstest::render(wsread::makeHtmlRenderer, {});
    EXPECT_NE(html.find("<title>WordStar document</title>"), std::string::npos);
}

// A very long line is written in parts; the text survives whole and in order.
TEST(HtmlLongLine, WrittenInPartsWithNothingLost) {
    const std::string chunk(1000, 'w');
    // 300 runs of 1000 letters make one line of 300,000 characters. The runs have no attributes,
    // so the parts must join without any markup between them.
    std::vector<wstest::Run> runs(300, {"", chunk});
    std::string expected;
    for (size_t k = 0; k < runs.size(); ++k) expected += chunk;
    const std::string html = fragment({para(runs)});
    // Compared without printing: a failure would print hundreds of kilobytes.
    EXPECT_TRUE(html == plainParagraph(expected)) << "written " << html.size() << " bytes";
}

// So is a line of nothing but tabs: those within the text area reach their stops (the grid
// points 720 to 9360), the rest stay tab characters.
TEST(HtmlLongLine, TabsWrittenInParts) {
    // The tabs have no text between them, so each box is empty and as wide as one step of the
    // grid: 720 twips, or 36 points. Counting that one width therefore finds them all.
    std::vector<wstest::Run> runs(70000, {"T", ""});
    runs.push_back({"", "x"});
    const std::string html = fragment({para(runs, withTabs({}))});
    size_t boxes = 0;
    for (size_t at = html.find("min-width:36pt"); at != std::string::npos;
         at = html.find("min-width:36pt", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 14u);
    // Each tab is either a box or a tab character, so the two counts together have to account for
    // all 70000: a tab lost or written twice where two parts meet would show here.
    EXPECT_EQ(std::count(html.begin(), html.end(), '\t'), 70000 - 14);
    // The x was added after the last tab and has to be the last thing in the paragraph, which
    // shows that the final part was written out too.
    const std::string end = "\tx</p>\n</div>\n";
    EXPECT_EQ(html.substr(html.size() - end.size()), end);
}

TEST(HtmlEscape, EveryMarkupCharacter) {
    std::string out;
    wsread::appendHtmlEscaped(out, "<>&\"'x");
    EXPECT_EQ(out, "&lt;&gt;&amp;&quot;&#39;x");
}

// Plain text goes out in stretches taken eight bytes at a time: a character that is not
// plain is found at every place in a stretch, and the text around it is kept.
TEST(HtmlEscape, ACharacterToEscapeAnywhereInALongStretch) {
    // The list has the five markup characters, control bytes including both ends of the plain
    // range (0x1F just below the space and 0x7F just above the tilde), and a valid two-byte
    // character, which leaves the fast path but comes out unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"<", "&lt;"},     {">", "&gt;"},      {"&", "&amp;"},          {"\"", "&quot;"},
        {"'", "&#39;"},    {"\x01", "\xEF\xBF\xBD"}, {"\x7F", "\xEF\xBF\xBD"}, {"\xC3\xA9", "\xC3\xA9"},
        {"\x1F", "\xEF\xBF\xBD"}};
    for (const auto& [special, escaped] : cases) {
        // With 20 plain letters around it, the special character visits each place in the first
        // and second stretch of eight and also the remainder after them, where fewer than eight
        // bytes are left.
        for (size_t at = 0; at <= 20; ++at) {
            SCOPED_TRACE(testing::Message() << escaped << " at " << at);
            const std::string before(at, 'a'), after(20 - at, 'z');
            std::string out;
            wsread::appendHtmlEscaped(out, before + special + after);
            EXPECT_EQ(out, before + escaped + after);
        }
    }
}

// The notes section is written at the end: the notes wait in a temporary file, not in memory.
TEST(HtmlStreaming, MemoryStaysFlatAsTheNotesGrow) {
#ifdef WSTEST_QUARANTINED_HEAP
    // The sanitizer holds on to freed memory, so the peak would reflect its quarantine and not
    // what the renderer keeps.
    GTEST_SKIP() << "peak memory is not measured under AddressSanitizer";
#endif
    std::string note;
    while (note.size() < 2000) note += "words of a long note ";
    const std::string paragraph = "Text before " + rt::embedded(note) + " and after.\r\n";
    // The growth is counted in kilobytes, so the limit is 4 MB.
    EXPECT_LT(wstest::memoryGrowthKb("html", 8u << 20, paragraph), 4 * 1024);
}

// Whole documents through the converter, against outputs a person has read.
TEST(HtmlGolden, EveryDocumentAsReviewed) {
    wstest::checkGoldens("html", ".html");
}

// Walks the tags of an HTML output: checks that every element is one the renderer writes and
// is closed in order, and collects the text a reader sees, with a space where a block, a line
// break, a tab box or the gap of a decimal box separates it.
struct Walked {
    // Left empty when the markup is well formed. The walk goes on after a fault, so one mistake
    // can add several entries.
    std::vector<std::string> faults;
    std::string text;
};

// Keeps a stack of the elements that are open: a start tag pushes, and an end tag must match the
// top. Text between tags is collected as it stands, with references still encoded, and
// decodeReferences resolves them afterwards.
Walked walkHtml(const std::string& html) {
    static const std::set<std::string> known{
        "html", "head", "meta", "title", "style", "body",    "div", "p",  "b", "i",
        "u",    "sup",  "sub",  "span",  "br",    "section", "ol",  "li", "a"};
    static const std::set<std::string> empty{"meta", "br"};
    struct Open {
        std::string name;
        // box is set for both kinds of tab box and flex only for the decimal kind, whose first
        // child is the text left of the gap.
        bool box, flex;
        // Counts the direct child elements opened so far, which tells the first span of a decimal
        // box from the second.
        int children;
    };
    Walked walked;
    std::vector<Open> open;
    // Text runs are cut out by hand: a regular expression over a long one recurses too deep.
    static const std::regex tag("<(/?)([a-z]+)([^>]*)>|<![^>]*>");
    bool inHead = false;  // the title and the style sheet are no text of the page
    for (size_t at = 0; at < html.size();) {
        if (html[at] != '<') {
            // At the end of the input find gives npos, and min turns that into the length, so the
            // last stretch of text is kept and the loop ends.
            const size_t end = std::min(html.find('<', at), html.size());
            if (!inHead) walked.text += html.substr(at, end - at);
            at = end;
            continue;
        }
        // A < without a > takes in everything up to the end. That piece does not match the
        // pattern, so it is reported as a fault and the walk stops there.
        const size_t close = std::min(html.find('>', at), html.size() - 1);
        const std::string piece = html.substr(at, close + 1 - at);
        at = close + 1;
        std::smatch m;
        if (!std::regex_match(piece, m, tag)) {
            walked.faults.push_back("not a tag: " + piece);
            continue;
        }
        // The doctype matches the second half of the pattern, which has no name, and takes no part
        // in the nesting.
        if (m[2].length() == 0) continue;
        const std::string name = m[2], attributes = m[3];
        const bool closing = m[1].length() > 0;
        if (!known.count(name)) walked.faults.push_back("unknown element " + name);
        if (name == "title" || name == "style") inHead = !closing;
        // Added at the start tag and again at the end tag, so words of neighbouring paragraphs do
        // not run together.
        if (name == "p" || name == "div" || name == "br") walked.text += ' ';
        // These have no end tag. Pushed onto the stack, they would make the next end tag look like
        // a mismatch.
        if (empty.count(name)) continue;
        if (!closing) {
            // The child is counted on its parent before it is pushed, because afterwards the top
            // of the stack is the child itself.
            if (!open.empty()) ++open.back().children;
            const bool flex = attributes.find("class=\"dec\"") != std::string::npos;
            open.push_back(
                {name, flex || attributes.find("class=\"tab\"") != std::string::npos, flex, 0});
            continue;
        }
        // The stack is left alone on a mismatch. In <b><i></b></i> the first end tag is reported,
        // the second closes the i, and the b is still open for whatever follows.
        if (open.empty() || open.back().name != name) {
            walked.faults.push_back("</" + name + "> closes " +
                                    (open.empty() ? std::string("nothing") : open.back().name));
            continue;
        }
        // A copy, since pop_back destroys the element and box is still needed below.
        const Open closed = open.back();
        open.pop_back();
        // After the pop the top is the parent. If that is a decimal box with one child so far, its
        // left part has just ended: for x and 12 in one box the text reads x 12 and not x12.
        const bool leftOfPoint = !open.empty() && open.back().flex && open.back().children == 1;
        if (closed.box || leftOfPoint) walked.text += ' ';
    }
    // Only the innermost open element is named, which is enough to make the list of faults
    // non-empty.
    if (!open.empty()) walked.faults.push_back("<" + open.back().name + "> never closed");
    return walked;
}

std::string decodeReferences(const std::string& text) {
    static const std::regex reference("&(#[0-9]+|[a-z]+);");
    // The named references expected in the text. Any other name becomes a question mark, which
    // shows up as a wrong word instead of an exception from at().
    static const std::map<std::string, char32_t> named{
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"shy", 0xAD}};
    std::string decoded;
    size_t last = 0;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), reference);
         m != std::sregex_iterator(); ++m) {
        // Copies the plain text between the last reference and this one. What follows the final
        // reference is added at the return, so text without references comes back unchanged.
        decoded += text.substr(last, static_cast<size_t>(m->position()) - last);
        const std::string name = (*m)[1];
        wsread::appendUtf8(decoded, name[0] == '#'
                                        ? static_cast<char32_t>(std::stoul(name.substr(1)))
                                    : named.count(name) ? named.at(name)
                                                        : U'?');
        last = static_cast<size_t>(m->position() + m->length());
    }
    return decoded + text.substr(last);
}

// The walker is tried on small samples first: good nesting, two crossed elements, one left open,
// and one the renderer does not write. Without this, a walker that found nothing would let each
// corpus document pass.
TEST(HtmlWalk, FindsBadNesting) {
    EXPECT_TRUE(walkHtml("<p><b>a<i>b</i></b></p>").faults.empty());
    EXPECT_FALSE(walkHtml("<p><b>a<i>b</b></i></p>").faults.empty());
    EXPECT_FALSE(walkHtml("<p><b>a</p>").faults.empty());
    EXPECT_FALSE(walkHtml("<p><script>x</script></p>").faults.empty());
}

// Every corpus document: the elements nest, none comes from the text, and a reader sees the
// document's words.
TEST(HtmlCorpus, NestsAndShowsTheDocumentsWords) {
    if (wstest::corpusFiles().empty()) GTEST_SKIP() << "no corpus";
    for (const std::string& path : wstest::corpusFiles()) {
        SCOPED_TRACE(path);
        const wstest::CliRun run = wstest::runWsread({"-t", "html", "--embedded", "inline", path});
        // An assertion, because the output of a failed run would only add misleading faults about
        // markup. It ends the whole test at the first such document.
        ASSERT_EQ(run.status, 0) << run.err;
        const Walked walked = walkHtml(run.out);
        // front() is evaluated only when the check fails, and then the list has at least one
        // entry.
        EXPECT_TRUE(walked.faults.empty()) << walked.faults.front();
        // Decoded only after the walk: decoded earlier, a < from the document's text would be
        // taken for a tag.
        wstest::expectDocumentsWords(decodeReferences(walked.text), path);
    }
}

}  // namespace
