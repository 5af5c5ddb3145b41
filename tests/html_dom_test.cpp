// The HTML output as a browser builds it: headless Chromium loads the page and hands back the
// DOM. Paragraphs and attributes arrive as elements, a hostile document adds no element,
// attribute or script of its own, and tab stops line up where the layout puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "cli_support.h"
#include "render_escape.h"
#include "render_script.h"

namespace {

using wsread::RenderOptions;
using wstest::para;
using wstest::TempDir;

// An empty string means that neither of the two paths exists. SetUp turns that into a skipped
// test, so dumpDom is reached only when there is a browser to put in its command.
std::string browserPath() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (std::filesystem::exists(path)) return path;
    return "";
}

// The DOM of the page at path after loading, as Chromium serializes it.
std::string dumpDom(const TempDir& dir, const std::string& page) {
    // The page and the browser's profile both live under dir. A test that calls this twice
    // overwrites its page, so the first dump has to be read before the next call.
    const std::filesystem::path path = dir / "page.html";
    wstest::writeFile(path, page);
    // The shell runs this line, hence the single quotes around each path. timeout ends a browser
    // that hangs, the profile under dir keeps the run away from the user's own settings, and the
    // virtual time budget gives scripts on the page time to run before the DOM is written.
    // Messages on stderr are dropped, because only the DOM on stdout is wanted.
    const std::string command = "timeout 120 '" + browserPath() +
                                "' --headless --no-sandbox --disable-gpu --no-first-run "
                                "--user-data-dir='" +
                                (dir / "profile").string() +
                                "' --virtual-time-budget=2000 --dump-dom 'file://" + path.string() +
                                "' 2>/dev/null";
    std::string dom;
    // The exit status is not looked at. A browser that fails to start or is ended by the timeout
    // shows up as an empty or cut-off DOM, and the callers have to test for that.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // The length is passed to append because the buffer has no terminating zero and the last
        // block is usually shorter than 4096 bytes.
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) dom.append(buffer, n);
        ::pclose(pipe);
    }
    return dom;
}

// Element names, attribute names and the title text of a serialized DOM.
struct DomSummary {
    // A multiset, so that count("p") gives the number of paragraphs. For attributes it only
    // matters whether a name occurs at all.
    std::multiset<std::string> elements;
    std::set<std::string> attributes;
    // Kept as the browser serialized it, with < and > still written as references.
    std::string title;
};

DomSummary summarize(const std::string& dom) {
    DomSummary summary;
    // A letter must follow the < directly, so end tags and the doctype do not match, and neither
    // does text whose < is written as &lt;.
    static const std::regex tag("<([a-zA-Z][a-zA-Z0-9-]*)([^>]*)>");
    // The quoted value is matched along with the name, so that words inside it are not taken for
    // attributes: content="width=device-width, initial-scale=1" yields content alone, not
    // initial-scale as well.
    static const std::regex attribute("\\s([^\\s=/>\"']+)(=\"[^\"]*\")?");
    for (auto t = std::sregex_iterator(dom.begin(), dom.end(), tag); t != std::sregex_iterator();
         ++t) {
        summary.elements.insert((*t)[1]);
        const std::string rest = (*t)[2];
        for (auto a = std::sregex_iterator(rest.begin(), rest.end(), attribute);
             a != std::sregex_iterator(); ++a)
            summary.attributes.insert((*a)[1]);
    }
    const size_t open = dom.find("<title>"), close = dom.find("</title>");
    // The 7 is the length of the opening title tag. With either tag absent the title stays empty.
    if (open != std::string::npos && close != std::string::npos)
        summary.title = dom.substr(open + 7, close - open - 7);
    return summary;
}

class HtmlDom : public testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test needs its own check
        // for the browser.
        if (browserPath().empty()) GTEST_SKIP() << "no chromium installed";
    }
    TempDir dir_;
};

// The check below would see a script that ran: a page whose script changes the title and
// adds an element comes back changed.
TEST_F(HtmlDom, ScriptThatRunsShowsInTheDump) {
    const DomSummary dom =
        summarize(dumpDom(dir_,
                          "<!DOCTYPE html><html><head><title>before</title></head><body><script>"
                          "document.title='after';document.body.appendChild(document.createElement("
                          "'article'))</script></body></html>"));
    EXPECT_EQ(dom.title, "after");
    // No renderer output has an article element, and the hostile strings below try to add the same
    // one, so this proves that summarize would notice it.
    EXPECT_EQ(dom.elements.count("article"), 1u);
}

// Each string tries another way out of text: a script element, an event handler, the end of an
// attribute value, a script link, stray quotes, end tags for the elements around it, and a style
// sheet with a base address. The last one already looks like character references and must be
// shown as typed, not decoded.
const std::string kHostile[] = {
    "<script>document.title='pwned';document.body.appendChild(document.createElement('article'))"
    "</script>",
    "<img src=x onerror=\"document.title='pwned'\">",
    "\"><svg onload=document.title='pwned'>",
    "<a href=\"javascript:document.title='pwned'\">link</a>",
    "' onmouseover='x' \" onfocus=\"x",
    "</p></div></body><iframe srcdoc=\"<script>parent.document.title='pwned'</script>\">",
    "<style>body{display:none}</style><base href=\"http://example.invalid/\">",
    "&lt;script&gt; &#60;b&#62; &amp;",
};

TEST_F(HtmlDom, HostileDocumentAddsNothingAndRunsNothing) {
    std::vector<wstest::Block> blocks;
    for (const std::string& text : kHostile) {
        blocks.push_back(para({{"", text}}));
        // The second paragraph puts the same string into a bold run before a tab and an underlined
        // italic run after it, so it also passes through a tab box and nested elements.
        blocks.push_back(para({{"b", text}, {"T", ""}, {"iu", text}}));
    }
    blocks.push_back(para({{"", "x"}, {"n", kHostile[0]}}));
    RenderOptions options;
    // The title and the font names are strings too, but they are meant for the head and the CSS,
    // where other characters end the context than in body text.
    options.title = "</title><script>document.title='pwned'</script>";
    options.fontNames = {"x'</style><script>document.title='pwned'</script>", "a\"b"};
    wsread::RunStyle base;
    base.fontSize = 24;
    const std::string html = wstest::render(wsread::makeHtmlRenderer, blocks, options, base);
    const std::string dom = dumpDom(dir_, html);
    // An empty dump has no elements and no attributes, so the two loops below would pass without
    // having checked anything.
    ASSERT_FALSE(dom.empty());
    const DomSummary summary = summarize(dom);

    // These are the elements the renderer writes itself, plus those every page has. The a, li,
    // section and ol belong to the notes. Strings that spell an element from this list, such as
    // the link, are covered by the search for their escaped text at the end.
    const std::set<std::string> allowedElements{
        "html", "head", "meta", "title", "style", "body", "div", "p",       "b", "i",
        "u",    "sup",  "sub",  "span",  "br",    "a",    "li",  "section", "ol"};
    for (const std::string& element : summary.elements)
        EXPECT_TRUE(allowedElements.count(element)) << "element from text: " << element;
    // Handlers such as onerror, onload and onfocus are not in the list, nor are src and srcdoc, so
    // one of them on a real tag fails the test.
    const std::set<std::string> allowedAttributes{
        "charset", "http-equiv", "content", "name", "class", "style", "id", "href", "aria-label"};
    for (const std::string& attribute : summary.attributes)
        EXPECT_TRUE(allowedAttributes.count(attribute)) << "attribute from text: " << attribute;
    // The title comes back as one piece of text. The serializer writes < and > as references but
    // leaves the apostrophes as they are.
    EXPECT_EQ(summary.title, "&lt;/title&gt;&lt;script&gt;document.title='pwned'&lt;/script&gt;");
    // Eight strings with two paragraphs each and the one with the note make 17 blocks, so 18 p
    // elements are expected. More or fewer would mean that a string had opened or closed a
    // paragraph.
    EXPECT_EQ(summary.elements.count("p"), blocks.size() + 1);  // and the note's
    // Every hostile string is still there, as text.
    for (const std::string& text : kHostile) {
        std::string escaped;
        wsread::appendHtmlEscaped(escaped, text);
        // The browser writes quotes in text back unescaped.
        escaped = std::regex_replace(escaped, std::regex("&quot;"), "\"");
        // Only references the renderer made for quotes are changed here. An ampersand in the
        // document's own text has already become &amp;, so a typed &#39; would read &amp;#39; and
        // not match.
        escaped = std::regex_replace(escaped, std::regex("&#39;"), "'");
        EXPECT_NE(dom.find(escaped), std::string::npos) << text;
    }
}

TEST_F(HtmlDom, ParagraphsAndAttributesBecomeElements) {
    const std::vector<wstest::Block> blocks{
        para({{"", "Plain "},
              {"b", "bold "},
              {"bi", "both"},
              {"b", " more"},
              {"", " "},
              {"u", "under"},
              {"", " x"},
              {"^", "2"},
              {"", " H"},
              {"_", "2"},
              {"", "O"}}),
        para({}),
        para({{"", "Second"}, {"N", ""}, {"", "line"}}),
    };
    const std::string dom = dumpDom(dir_, wstest::render(wsread::makeHtmlRenderer, blocks));
    const DomSummary summary = summarize(dom);
    EXPECT_EQ(summary.elements.count("p"), 3u);
    // Three runs in a row are bold, and the middle one is italic as well. They share a single b
    // element instead of opening one each.
    EXPECT_EQ(summary.elements.count("b"), 1u);
    EXPECT_EQ(summary.elements.count("br"), 2u);  // the empty paragraph's and the line break
    // The counts say nothing about order or nesting, so each piece is looked up as the exact
    // markup the browser built.
    for (const char* piece : {"<b>bold <i>both</i> more</b>", "<u>under</u>", "x<sup>2</sup>",
                              "H<sub>2</sub>O", "Second<br>line"})
        EXPECT_NE(dom.find(piece), std::string::npos) << piece;
}

// Where the browser puts each text node of a page: its text, left and right edge in pixels.
struct Placed {
    // Read back with >>, so it has to be a single word. A text node with a space in it would shift
    // its second word into the number for left.
    std::string text;
    double left, right;
};

// Builds its own page around a fragment, with no policy that would forbid the script. The script
// measures each text node of each p with a Range and writes one line per paragraph, its cells
// split by bars. Body margin and document padding are set to zero, so that pixel 0 is the left
// edge of the text area.
std::vector<std::vector<Placed>> placeTextNodes(const TempDir& dir, const std::string& fragment) {
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0}</style></head>"
        "<body>" +
        fragment + "<style>.document{padding:0 !important}</style>" +
        "<pre id=\"placed\"></pre><script>"
        "const lines = [];"
        "for (const p of document.querySelectorAll('p')) {"
        "  const w = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);"
        "  const row = [];"
        "  for (let n = w.nextNode(); n; n = w.nextNode()) {"
        "    const r = document.createRange(); r.selectNodeContents(n);"
        "    const b = r.getBoundingClientRect();"
        "    row.push(n.data + ' ' + b.left.toFixed(2) + ' ' + b.right.toFixed(2));"
        "  }"
        "  lines.push(row.join('|'));"
        "}"
        "document.getElementById('placed').textContent = lines.join('\\n');"
        "</script></body></html>";
    const std::string dom = dumpDom(dir, page);
    const size_t begin = dom.find("<pre id=\"placed\">"), end = dom.find("</pre>");
    std::vector<std::vector<Placed>> rows;
    // Without the result element no rows come back, and the caller's comparison of row counts
    // fails. The 17 below is the length of the opening pre tag.
    if (begin == std::string::npos || end == std::string::npos) return rows;
    std::istringstream lines(dom.substr(begin + 17, end - begin - 17));
    for (std::string line; std::getline(lines, line);) {
        std::vector<Placed> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '|');) {
            Placed placed;
            std::istringstream fields(cell);
            fields >> placed.text >> placed.left >> placed.right;
            row.push_back(placed);
        }
        rows.push_back(row);
    }
    return rows;
}

// A CSS inch has 96 pixels and an inch has 1440 twips, so the stop at 1440 lies at pixel 96 and
// the one at 2880 at pixel 192.
constexpr double kPixelsPerTwip = 96.0 / 1440.0;

TEST_F(HtmlDom, TabStopsLineUpInTheBrowser) {
    wsread::ParagraphLayout layout;
    // The flag marks a decimal stop: the second column starts at its stop, while the third has its
    // decimal point there.
    layout.tabs = {{1440, false}, {2880, true}};
    // The last column covers the cases of a decimal stop: digits on both sides of the point, no
    // point at all, and nothing before the point.
    const std::vector<std::vector<std::string>> table{
        {"Item", "Qty", "Price"}, {"Pens", "12", "3.50"}, {"Ink", "2", "19.90"},
        {"Paper", "500", "120"},  {"A", "B", ".5"},
    };
    std::vector<wstest::Block> blocks;
    for (const auto& row : table)
        blocks.push_back(
            para({{"", row[0]}, {"T", ""}, {"", row[1]}, {"T", ""}, {"", row[2]}}, layout));
    RenderOptions options;
    // placeTextNodes supplies the page around it, so only the fragment is rendered.
    options.fragment = true;
    const std::vector<std::vector<Placed>> rows =
        placeTextNodes(dir_, wstest::render(wsread::makeHtmlRenderer, blocks, options));
    ASSERT_EQ(rows.size(), table.size());
    const double leftStop = 1440 * kPixelsPerTwip, decimalStop = 2880 * kPixelsPerTwip;
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(table[r][0]);
        // Keyed by the text, which works because no two text nodes in a row are alike. The
        // renderer splits a number at its point, so 3.50 arrives as the two nodes 3 and .50.
        std::map<std::string, Placed> at;
        for (const Placed& p : rows[r]) at[p.text] = p;
        // Checked before the lookups, because operator[] would add a missing word as an entry at
        // position 0 and the first comparison would then pass.
        ASSERT_TRUE(at.count(table[r][0]) && at.count(table[r][1]));
        EXPECT_NEAR(at[table[r][0]].left, 0, 1);
        EXPECT_NEAR(at[table[r][1]].left, leftStop, 1);
        const std::string& number = table[r][2];
        const size_t point = number.find('.');
        if (point == std::string::npos) {
            ASSERT_TRUE(at.count(number));
            EXPECT_NEAR(at[number].right, decimalStop, 1);  // no point: it ends at the stop
            continue;
        }
        // The fraction keeps its point, so its left edge is where the point stands, and the whole
        // part has to end at that same place.
        const std::string whole = number.substr(0, point), fraction = number.substr(point);
        ASSERT_TRUE(at.count(fraction));
        EXPECT_NEAR(at[fraction].left, decimalStop, 1);
        // For .5 there are no digits before the point and so no text node to look for.
        if (!whole.empty()) {
            ASSERT_TRUE(at.count(whole));
            EXPECT_NEAR(at[whole].right, decimalStop, 1);
        }
    }
}

// What a script run after loading the page writes into <pre id="result">, one line per
// finding; the page's own style sheet applies, its policy (which forbids scripts) does not.
std::vector<std::string> scriptResult(const TempDir& dir, const std::string& html,
                                      const std::string& script) {
    // With the policy left in, the browser would refuse the added script and the result would stay
    // empty.
    const std::string page = std::regex_replace(
        html, std::regex("<meta http-equiv=\"Content-Security-Policy\"[^>]*>"), "");
    // html has to be a whole page, not a fragment: without an end tag for the body, the last
    // substr below throws.
    const size_t bodyEnd = page.rfind("</body>");
    const std::string withScript = page.substr(0, bodyEnd) +
                                   "<pre id=\"result\"></pre><script>const out = [];" + script +
                                   "document.getElementById('result').textContent = "
                                   "out.join('\\n');</script>" +
                                   page.substr(bodyEnd);
    const std::string dom = dumpDom(dir, withScript);
    const size_t begin = dom.find("<pre id=\"result\">"), end = dom.rfind("</pre>");
    std::vector<std::string> lines;
    // Returns no lines when the result element is not in the dump, so callers check the number of
    // lines before they index them.
    if (begin == std::string::npos || end == std::string::npos || end < begin) return lines;
    std::istringstream in(dom.substr(begin + 17, end - begin - 17));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A document in the layout's default font alone: fixed pitch, single lines that keep their
// line even past the text area, notes whose links lead both ways.
TEST_F(HtmlDom, FixedPitchLinesAndNotesInTheBrowser) {
    wsread::ParagraphLayout wide;
    wide.lineWidth = 85 * wsread::UNIT_COLUMN;
    wide.spaceAligned = true;
    wsread::ParagraphLayout prose = wstest::layout(720, 0, 720);
    // The row is 68 characters long, three more than the 65 columns of 144 twips that fit into the
    // text area of 9360 twips.
    const std::string row = "F380 -   FF 00 00 00 04 FF 00 00 00 00 00 00 00 00 00 00 |.........|";
    const std::vector<wstest::Block> blocks{
        para({{"", row}}, wide),
        para({{"", std::string(40, 'w') + " " + std::string(40, 'v')}}, prose),
        para({{"", "text"}, {"n", "the note"}, {"", " goes on"}}, prose),
    };
    wsread::RunStyle base;
    base.fontId = 5;
    base.fontSize = 24;
    // As the converter does: a first pass over the document, whose paragraph shapes become
    // the style sheet's classes.
    RenderOptions options;
    // The survey writes into options, so the blocks are played to it before options goes to the
    // renderer.
    wsread::Surveyor surveyor(options.survey);
    wstest::play(surveyor, blocks, base);
    const std::string page = wstest::render(wsread::makeHtmlRenderer, blocks, options, base);
    // The selector takes only direct children of the document, which leaves out the note's own
    // paragraph in its section. Height divided by line height, rounded, gives the number of lines
    // a paragraph takes. The note is reached by following the reference's href, and its back link
    // is compared with the id of that reference.
    const std::vector<std::string> found = scriptResult(
        dir_, page,
        "const ps = document.querySelectorAll('.document > p');"
        "out.push(getComputedStyle(ps[0]).fontFamily);"
        "out.push(getComputedStyle(ps[1]).marginLeft);"
        "for (const p of ps) out.push(String(Math.round(p.getBoundingClientRect().height /"
        "  parseFloat(getComputedStyle(p).lineHeight))));"
        "const ref = document.querySelector('sup.noteref a');"
        "const note = document.getElementById(ref.getAttribute('href').slice(1));"
        "out.push(note.textContent.replace(/\\s+/g, ' ').trim());"
        "out.push(note.querySelector('a.back').getAttribute('href') === '#' + ref.id ? 'back' : "
        "'no way back');");
    ASSERT_EQ(found.size(), 7u) << ::testing::PrintToString(found);
    EXPECT_NE(found[0].find("monospace"), std::string::npos) << found[0];
    EXPECT_EQ(found[1], "48px");  // the left indent of half an inch
    EXPECT_EQ(found[2], "1");     // the wide row keeps its line
    EXPECT_EQ(found[3], "2");     // prose wraps at the text area
    EXPECT_EQ(found[4], "1");
    // Only the first eight characters are compared, because the note's text content also includes
    // the arrow of its back link.
    EXPECT_EQ(found[5].substr(0, 8), "the note");
    EXPECT_EQ(found[6], "back");
}

}  // namespace
