// The text renderer on paragraph events: wrapping, indents, tabs, centring, line breaks; and
// whole documents through the module, with escapes above 127 as UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "identify.h"
#include "listener.h"
#include "render_script.h"
#include "renderer.h"
#include "test_support.h"

namespace {

using wsread::ParagraphLayout;
using wsread::RenderOptions;
using wstest::Block;
using wstest::centred;
using wstest::layout;
using wstest::readFile;
using wstest::withTabs;

// Layouts measure in the document's units and the expected text in characters; multiplying by this
// keeps the cases readable in columns.
constexpr int32_t kCol = wsread::UNIT_COLUMN;

std::string render(const std::vector<Block>& blocks, const RenderOptions& options) {
    return wstest::render(wsread::makeTextRenderer, blocks, options);
}

// One paragraph of plain text pieces; "\t" is a tab, "\n" a line break inside the paragraph
// and "-" a soft hyphen.
Block paragraph(const ParagraphLayout& layout, const std::vector<std::string>& pieces) {
    // Only a piece that is exactly one of these strings becomes a special run. A tab or hyphen
    // inside a longer piece stays ordinary text, so the cases pass them as pieces of their own.
    std::vector<wstest::Run> runs;
    for (const std::string& p : pieces) {
        if (p == "\t")
            runs.push_back({"T", ""});
        else if (p == "\n")
            runs.push_back({"N", ""});
        else if (p == "-")
            runs.push_back({"H", ""});
        else
            runs.push_back({"", p});
    }
    return wstest::para(std::move(runs), layout);
}

RenderOptions columns(int n, wsread::Wrap wrap = wsread::Wrap::automatic) {
    RenderOptions o;
    o.columns = n;
    o.wrap = wrap;
    return o;
}

// One row of a table test: the blocks are rendered with the options and the whole output must
// equal expected, trailing newline included.
struct RenderCase {
    const char* name;
    std::vector<Block> blocks;
    RenderOptions options;
    std::string expected;
};

// The widths work out in characters. A right indent of 5 in 11 columns leaves 6, too few for "aaa
// bbb", so each word has its own line. Centring "abc" in 11 columns puts (11 - 3) / 2 = 4 spaces
// before it. An indent of 20 in 10 columns is cut to 5, and the wrap still uses all 10. A tab at
// column 5, itself a stop of the default grid, goes on to 10.
TEST(TextRenderer, LaysOutParagraphs) {
    // With a decimal stop at column 10 the point stands at 10: "4.25" starts at 9 and "119.9" at
    // 7. Text without a point ends there, so "7" starts at 9 and "12" at 8, and the next tab goes
    // to the grid at 15. With the stop at 3, "123.5" would have to start at 0, where "ab" already
    // stands, so it follows after one space.
    const RenderCase cases[] = {
        {"wraps at the column width",
         {paragraph({}, {"aaa bbb ccc ddd"})},
         columns(7),
         "aaa bbb\nccc ddd\n"},
        {"a word that just fits stays", {paragraph({}, {"aaaa bb"})}, columns(7), "aaaa bb\n"},
        {"pieces join into words", {paragraph({}, {"aa", "a b", "bb"})}, columns(5), "aaa\nbbb\n"},
        {"no wrapping: one line",
         {paragraph({}, {"aaa bbb ccc ddd"})},
         columns(7, wsread::Wrap::none),
         "aaa bbb ccc ddd\n"},
        {"first-line and left indent",
         {paragraph(layout(5 * kCol, 0, 2 * kCol), {"aaa bbb ccc"})},
         columns(10),
         "  aaa bbb\n     ccc\n"},
        {"right indent narrows the lines",
         {paragraph(layout(0, 5 * kCol, 0), {"aaa bbb ccc"})},
         columns(11),
         "aaa\nbbb\nccc\n"},
        {"an impossible indent keeps the full width and is capped at half of it",
         {paragraph(layout(20 * kCol, 0, 20 * kCol), {"aa bb cc dd"})},
         columns(10),
         "     aa bb\n     cc dd\n"},
        {"centred in the wrap width", {paragraph(centred(), {"abc"})}, columns(11), "    abc\n"},
        {"centring ignores leading spaces",
         {paragraph(centred(), {"   abc"})},
         columns(11),
         "    abc\n"},
        {"every wrapped line is centred",
         {paragraph(centred(), {"aaa bbbbb"})},
         columns(7),
         "  aaa\n bbbbb\n"},
        {"a line wider than the page is not centred",
         {paragraph(centred(), {"abcdefgh"})},
         columns(4, wsread::Wrap::none),
         "abcdefgh\n"},
        {"tab to the default grid", {paragraph({}, {"a", "\t", "b"})}, columns(72), "a    b\n"},
        {"tab on a stop",
         {paragraph(withTabs({{10 * kCol, false}}), {"a", "\t", "b"})},
         columns(72),
         "a         b\n"},
        {"tab past the last stop uses the grid",
         {paragraph(withTabs({{2 * kCol, false}}), {"abc", "\t", "d"})},
         columns(72),
         "abc  d\n"},
        {"a tab at a stop moves on",
         {paragraph({}, {"abcde", "\t", "f"})},
         columns(72),
         "abcde     f\n"},
        {"a decimal stop lines up the point",
         {paragraph(withTabs({{10 * kCol, true}}), {"a", "\t", "4.25"}),
          paragraph(withTabs({{10 * kCol, true}}), {"b", "\t", "119.9"}),
          paragraph(withTabs({{10 * kCol, true}}), {"c", "\t", "7"}),
          paragraph(withTabs({{10 * kCol, true}}), {"d", "\t", "12", "\t", "x"})},
         columns(72),
         "a        4.25\nb      119.9\nc        7\nd       12     x\n"},
        {"a decimal stop too close pushes the text on",
         {paragraph(withTabs({{3 * kCol, true}}), {"ab", "\t", "123.5"})},
         columns(72),
         "ab 123.5\n"},
        {"line break inside a paragraph",
         {paragraph(layout(2 * kCol, 0, 0), {"ab", "\n", "cd"})},
         columns(72),
         "ab\n  cd\n"},
        {"an empty paragraph after text is an empty line",
         {paragraph({}, {"x"}), paragraph({}, {}), paragraph({}, {"y"})},
         columns(72),
         "x\n\ny\n"},
        {"no blank lines before the first text",
         {paragraph({}, {}), paragraph({}, {"  "}), paragraph({}, {"x"})},
         columns(72),
         "x\n"},
        {"trailing spaces are dropped", {paragraph({}, {"ab   "})}, columns(72), "ab\n"},
        {"leading spaces are the document's own", {paragraph({}, {"  ab"})}, columns(72), "  ab\n"},
        {"a soft hyphen shows nothing",
         {paragraph({}, {"co", "-", "operate"})},
         columns(72),
         "cooperate\n"},
        {"a word longer than a line is cut",
         {paragraph({}, {"abcdefghij"})},
         columns(4),
         "abcd\nefgh\nij\n"},
        {"characters, not bytes, fill a line",
         {paragraph({}, {"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9"})},
         columns(5),
         "\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\n"},
        {"two paragraphs",
         {paragraph({}, {"one"}), paragraph(layout(kCol, 0, kCol), {"two"})},
         columns(72),
         "one\n two\n"},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(c.blocks, c.options), c.expected);
    }
}

// Text is placed a stretch of whole words at a time, up to where a line ends; the lines are
// those that placing each word on its own gives.
TEST(TextRenderer, PlacesStretchesOfWordsAsWordsOneByOne) {
    std::string longLine;
    // The line comes to 14000 * 5 + 3 = 70003 characters. The last case cuts it at 40001, one
    // letter into a word, so the two pieces must join without a space or a break.
    for (int i = 0; i < 14000; ++i) longLine += "abcd ";
    longLine += "end";
    // The cases sit right at the limit. In 6 columns "efgh ij" would take 7, so "ij" wraps, while
    // "aa bb cc" fills 8 columns exactly and stays. The accented letters take two bytes each:
    // "\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9" is 9 bytes but 5 characters and fits in 5 columns.
    const RenderCase cases[] = {
        {"many lines from one piece",
         {paragraph({}, {"aa bb cc dd ee ff gg hh ii"})},
         columns(8),
         "aa bb cc\ndd ee ff\ngg hh ii\n"},
        {"spaces where a line ends are dropped, wherever the limit falls in them",
         {paragraph({}, {"aaa   bbb    ccc  "})},
         columns(7),
         "aaa\nbbb\nccc\n"},
        {"a word one past the limit wraps, one at it stays",
         {paragraph({}, {"ab cd efgh ij"})},
         columns(6),
         "ab cd\nefgh\nij\n"},
        {"characters past the limit counted as characters",
         {paragraph({}, {"\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9 "
                         "\xc3\xa9\xc3\xa9"})},
         columns(5),
         "\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9 "
         "\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9\n"},
        {"a character above ASCII just past the limit",
         {paragraph({}, {"ab cd \xc3\xa9 fg"})},
         columns(5),
         "ab cd\n\xc3\xa9 fg\n"},
        {"a word split between pieces in the middle of a line",
         {paragraph({}, {"aa bb c", "c dd ee ff"})},
         columns(8),
         "aa bb cc\ndd ee ff\n"},
        {"a word too long for any line after a stretch",
         {paragraph({}, {"ab cd efghijklm no"})},
         columns(5),
         "ab cd\nefghi\njklm\nno\n"},
        {"indented lines",
         {paragraph(layout(3 * kCol, 0, 3 * kCol), {"aa bb cc dd ee"})},
         columns(9),
         "   aa bb\n   cc dd\n   ee\n"},
        {"an unwrapped line longer than is held at once, indented once",
         {paragraph(layout(2 * kCol, 0, 2 * kCol), {longLine})},
         columns(72, wsread::Wrap::none),
         "  " + longLine + "\n"},
        {"an unwrapped line in many pieces",
         {paragraph({}, {longLine.substr(0, 40001), longLine.substr(40001)})},
         columns(72, wsread::Wrap::none),
         longLine + "\n"},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(c.blocks, c.options), c.expected);
    }
}

// A conversion that fails part of the way still shows the lines it finished, and only those.
TEST(TextRenderer, AnUnfinishedDocumentShowsItsFinishedLines) {
    // Declared outside the block so that it outlives the renderer and can be read after the
    // renderer is gone.
    std::ostringstream out;
    {
        const std::unique_ptr<wsread::DocumentSink> r = wsread::makeTextRenderer(out, columns(7));
        r->documentBegin({});
        r->paragraphBegin({});
        r->text("aaa bbb ccc", {});
        r->paragraphEnd();
        r->paragraphBegin({});
        // Neither this paragraph nor the document is ended. "ddd eee" is finished once "fff" no
        // longer fits in 7 columns; "fff ggg" fits on the next line, which is still open when the
        // renderer is destroyed, so it must not appear.
        r->text("ddd eee fff ggg", {});
    }
    EXPECT_EQ(out.str(), "aaa bbb\nccc\nddd eee\n");
}

// A paragraph with the measurements that decide whether it keeps its line: the width it reached in
// the document, its number of tabs, and whether its columns were set with spaces.
ParagraphLayout measuredLine(int32_t rightIndent, int32_t lineWidth, int tabs = 0,
                             bool spaceAligned = false) {
    ParagraphLayout l = layout(0, rightIndent, 0);
    l.lineWidth = lineWidth;
    l.tabCount = tabs;
    l.spaceAligned = spaceAligned;
    return l;
}

// Without a column count each paragraph wraps at its own right edge, and a paragraph that was
// one line in the document (or a table set wider than the margin) keeps it.
TEST(TextRenderer, WrapsAtTheDocumentsOwnWidth) {
    // Thirteen words of four letters, 64 characters with their spaces. This fits the default right
    // edge, but " nnnn" makes it 69, which does not; a right indent of -5 columns lets the same 69
    // fit. An indent of 35 leaves room for six words, 29 characters, but not for a seventh.
    const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm";
    // 72 characters, the line width its cases give. It keeps its row only while no column count is
    // set; at 40 columns the line breaks inside the spaces, which are dropped there, leaving "x"
    // and "y" on lines of their own.
    const std::string wide = "x" + std::string(70, ' ') + "y";
    // In the tab case the 55 letters are followed by a jump to column 60 and six digits, so the
    // line reaches 66, the measured width it is given, and stays whole although 66 columns lie
    // past the plain right edge.
    const RenderCase cases[] = {
        {"the right edge, not 72 columns",
         {paragraph({}, {words + " nnnn"})},
         {},
         words + "\nnnnn\n"},
        {"an edge past the text area",
         {paragraph(layout(0, -5 * kCol, 0), {words + " nnnn"})},
         {},
         words + " nnnn\n"},
        {"a right indent narrows it",
         {paragraph(layout(0, 35 * kCol, 0), {words})},
         {},
         "aaaa bbbb cccc dddd eeee ffff\ngggg hhhh iiii jjjj kkkk llll\nmmmm\n"},
        {"a tab whose text ends in the margin stays on its line",
         {paragraph(measuredLine(0, 66 * kCol, 1), {std::string(55, 'a'), "\t", "123456"})},
         {},
         std::string(55, 'a') + "     123456\n"},
        {"a line set in columns wider than the margin keeps its row",
         {paragraph(measuredLine(0, 72 * kCol, 0, true), {wide})},
         {},
         wide + "\n"},
        {"columns asked for still rule",
         {paragraph(measuredLine(0, 72 * kCol, 0, true), {wide})},
         columns(40),
         "x\ny\n"},
        {"notes as numbers and a list at the end",
         {wstest::para({{"", "See"}, {"n", "first note"}, {"", " here"}}),
          wstest::para({{"", "and"}, {"n", "second\nline"}})},
         {},
         "See[1] here\nand[2]\n\n[1] first note\n[2] second\nline\n"},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(c.blocks, c.options), c.expected);
    }
}

TEST(TextRenderer, AnEndlessUnwrappedLineIsWrittenAsItComes) {
    // 300 KiB in one line: the output must hold all of it, in order, on one line.
    std::string text;
    // The changing digit makes pieces written in the wrong order show up in the comparison.
    for (int i = 0; i < 30000; ++i) text += "word" + std::to_string(i % 10) + " ";
    // Trailing spaces are dropped from a line, so the expected text must not end in one.
    text.pop_back();
    const std::string out = render({paragraph({}, {text})}, columns(72, wsread::Wrap::none));
    EXPECT_EQ(out, text + "\n");
}

// Whole documents through the module and the listener into the text renderer.
std::string documentText(const std::string& doc, const RenderOptions& options = {}) {
    wshost::MemoryFile file(wstest::bytes(doc));
    std::ostringstream out;
    auto sink = wsread::makeTextRenderer(out, options);
    wsread::Listener listener(*sink);
    wshost::DriveOptions drive;
    drive.fileType = wsread::detectFileType(wstest::bytes(doc));
    wshost::drive(wstest::module(), file.hostFile(), listener, drive);
    // Must come before the text is taken: the renderer still exists at that point, so nothing is
    // left to its destruction to bring out.
    listener.finish();
    return out.str();
}

// Some literals are split because a hex escape takes every hex digit that follows: "\x02bold"
// would read the b as part of the number. The text with escapes holds NUL bytes, so it is built
// with its length, 16, or it would stop at the first NUL.
TEST(TextRenderer, RendersDocuments) {
    const struct {
        const char* name;
        std::string doc;
        std::string expected;
    } cases[] = {
        {"hard returns end paragraphs", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"soft returns join lines", "one two \x8d\x0athree\r\n", "one two three\n"},
        {"attributes are dropped",
         "a \x02"
         "bold\x02 b\r\n",
         "a bold b\n"},
        {"escapes above 127 are code page 437",
         std::string("caf\x1b\x82\x00 \x1b\xe1\x00 \x1b\xc4\x00\r\n", 16),
         "caf\xc3\xa9 \xc3\x9f \xe2\x94\x80\n"},
        {"a tab", "a\tb\r\n", "a    b\n"},
        {"dot commands show nothing", ".pa\r\ntext\r\n", "text\n"},
        // The module joins a wrapped line and the empty hard line after it into one paragraph.
        {"a wrapped line ending in spaces, then an empty line", "x\r\nab cd  \x8d\x0a\r\nnext\r\n",
         "x\nab cd\n\nnext\n"},
        {"a line wrapped after a word, then an empty line", "x\r\nab cd\x8d\x0a\r\nnext\r\n",
         "x\nab cd\n\nnext\n"},
        {"a line wrapped after a hyphen, then an empty line", "x\r\nab-\x8d\x0a\r\nnext\r\n",
         "x\nab-\n\nnext\n"},
        {"a wrapped line ending in a soft space, then an empty line",
         "x\r\nab\xa0\x8d\x0a\r\nnext\r\n", "x\nab\n\nnext\n"},
        {"spaces typed before a hard return are no empty line", "x\r\nab cd  \r\nnext\r\n",
         "x\nab cd\nnext\n"},
        {"nor on the hard line that ends a wrapped paragraph",
         "x\r\nab cd \x8d\x0a"
         "ef  \r\nnext\r\n",
         "x\nab cd\nef\nnext\n"},
        {"nor on a hard line as wide as the wrapped line above",
         "x\r\nab cd \x8d\x0a\r\nabcde \r\nnext\r\n", "x\nab cd\n\nabcde\nnext\n"},
        // Justified lines joined into one paragraph look like columns set with spaces; the dot
        // line before them leaves the right edge the module measures at the full width.
        {"justified lines with a soft hyphen, wider than the margin, wrap again",
         ".pa\r\nThe margins  can  change  for a section of text or  for  your  whole  docu\x1f"
         "\x8d\x0a"
         "ment, as you like.\r\n",
         "The margins  can  change  for a section of text or  for  your\nwhole  document, as you "
         "like.\n"},
        {"a row set with spaces wider than the margin keeps its line",
         "0000  E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5  eeeeeeeeeeeeeeee\r\n",
         "0000  E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5  eeeeeeeeeeeeeeee\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Default options set no column count, so these documents wrap at their own right edge.
        EXPECT_EQ(documentText(c.doc), c.expected);
    }
}

// Whole documents against goldens that a person has read; WSREAD_UPDATE_GOLDEN=1 rewrites
// them instead of comparing.
TEST(TextRenderer, MatchesTheGoldenOutputs) {
    // A missing directory makes the iterator below throw, so the test fails and does not pass with
    // nothing compared.
    const std::filesystem::path dir =
        std::filesystem::path(WSREAD_SOURCE_DIR) / "tests/golden/text";
    const char* update = std::getenv("WSREAD_UPDATE_GOLDEN");
    size_t compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // The expected .txt files lie beside the documents and are passed over here, including
        // those an update writes during the loop.
        if (entry.path().extension() != ".ws") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = documentText(readFile(entry.path()));
        std::filesystem::path golden = entry.path();
        golden.replace_extension(".txt");
        // Only the value 1 turns the update on; with anything else set, the outputs are compared
        // as usual.
        if (update != nullptr && std::string(update) == "1") {
            // The temporary stream closes at the end of the statement, which puts the file on
            // disk. Binary mode keeps line ends as rendered, so they match byte for byte when read
            // back.
            std::ofstream(golden, std::ios::binary) << text;
        } else {
            EXPECT_EQ(text, readFile(golden));
        }
        ++compared;
    }
    // Without this, a directory that holds no documents would pass. Rewritten goldens count too,
    // so an update run passes without comparing anything.
    EXPECT_GT(compared, 0u);
}

}  // namespace
