// Numbers a document controls reach CSS and RTF only inside sane bounds, and positions do not
// wrap on lines of millions of characters; driven through the listener as the module would.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <sstream>

#include "listener.h"
#include "renderer.h"
#include "wsread/ids.h"

namespace {

using Factory = std::unique_ptr<wsread::DocumentSink> (*)(std::ostream&,
                                                          const wsread::RenderOptions&);

// One paragraph with every number set by the calls, then its text.
template <typename Calls>
std::string render(Factory factory, Calls calls, const wsread::RenderOptions& options = {}) {
    std::ostringstream out;
    std::unique_ptr<wsread::DocumentSink> sink = factory(out, options);
    wsread::Listener listener(*sink);
    calls(listener);
    listener.breakOut(BREAK_PARAGRAPH, 0);
    listener.breakOut(BREAK_DOCUMENT, 0);
    listener.finish();
    return out.str();
}

// Characters as the module sends them: a tab as its special code.
void text(wsread::Listener& l, std::string_view s) {
    for (char c : s) {
        if (c == '\t')
            l.specialOut(SPECIAL_TAB);
        else
            l.charOut(static_cast<unsigned char>(c));
    }
}

void tabStop(wsread::Listener& l, int32_t pos) {
    l.propertySet(PROP_TABS_BEGIN, 0, 0, 0);
    l.tabStopAdd(SoTabStop{STOP_LEFT, 0, 0, pos});
    l.propertySet(PROP_TABS_END, 0, 0, 0);
}

// Every number written with the unit (or after the control word) in out.
std::vector<double> numbers(const std::string& out, const std::string& pattern) {
    std::vector<double> found;
    const std::regex re(pattern);
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
        found.push_back(std::stod((*it)[1]));
    return found;
}

struct Extreme {
    const char* name;
    int32_t left, right, first;
    uint16_t halfPoints;
    int32_t spacingMode, spacing;
    int32_t stop;
};

const Extreme kExtremes[] = {
    {"far to the left and tiny", -4700304, 0, -4700304, 1, SPACING_TWIPS, 1, -5},
    {"far to the right and huge", INT32_MAX, INT32_MIN, INT32_MAX, 65535, SPACING_TWIPS, INT32_MAX,
     INT32_MAX},
    {"margins crossed, lines apart", 9000, 9000, 100, 3276, SPACING_LINES, 1000000, 1 << 30},
};

void setExtremes(wsread::Listener& l, const Extreme& e) {
    l.fontSizeSet(e.halfPoints);
    l.lineSpacingSet(e.spacingMode, e.spacing, 0, 0);
    tabStop(l, e.stop);
    text(l, "Visible text\tafter a tab");
    l.propertySet(PROP_INDENTS, e.left, e.right, e.first);
}

// The text area is 6.5 inches; no page is wider than 20.
constexpr double kPagePoints = 20 * 72;

TEST(HostileLayout, HtmlShowsTheTextOnThePageInReadableType) {
    for (const Extreme& e : kExtremes) {
        SCOPED_TRACE(e.name);
        const std::string html =
            render(wsread::makeHtmlRenderer, [&](wsread::Listener& l) { setExtremes(l, e); });
        EXPECT_NE(html.find("Visible text"), std::string::npos);
        for (double size : numbers(html, R"(font-size:(-?[0-9.]+)pt)")) {
            EXPECT_GE(size, 4);
            EXPECT_LE(size, 144);
        }
        for (const char* property : {"margin-left", "text-indent", "max-width", "width"}) {
            for (double at : numbers(html, std::string(property) + R"(:(-?[0-9.]+)pt)")) {
                EXPECT_GE(at, property == std::string("text-indent") ? -kPagePoints : 0)
                    << property;
                EXPECT_LE(at, kPagePoints) << property;
            }
        }
        // In lines of 12-point type: 144 points at most.
        for (double height : numbers(html, R"(line-height:(-?[0-9.]+)[;"}])"))
            EXPECT_LE(height, 12);
    }
}

TEST(HostileLayout, RtfShowsTheTextOnThePageInReadableType) {
    constexpr double kPageTwips = kPagePoints * 20;
    for (const Extreme& e : kExtremes) {
        SCOPED_TRACE(e.name);
        const std::string rtf =
            render(wsread::makeRtfRenderer, [&](wsread::Listener& l) { setExtremes(l, e); });
        EXPECT_NE(rtf.find("Visible text"), std::string::npos);
        for (double size : numbers(rtf, R"(\\fs(-?[0-9]+))")) {
            EXPECT_GE(size, 8);
            EXPECT_LE(size, 288);
        }
        for (const char* word : {"li", "fi", "tx"}) {
            for (double at : numbers(rtf, std::string(R"(\\)") + word + "(-?[0-9]+)")) {
                EXPECT_GE(at, word == std::string("fi") ? -kPageTwips : 0) << word;
                EXPECT_LE(at, kPageTwips) << word;
            }
        }
        for (double at : numbers(rtf, R"(\\ri(-?[0-9]+))")) EXPECT_GE(at, 9360 - kPageTwips);
        for (double height : numbers(rtf, R"(\\sl-?([0-9]+))")) {
            EXPECT_GE(height, 80);
            EXPECT_LE(height, 2880);
        }
    }
}

// 2^31 twips are 14.9 million columns: a tab after that many characters must not go back.
TEST(HostileLayout, ALineOfMillionsOfCharactersDoesNotWrapItsPositions) {
    const std::string html = render(wsread::makeHtmlRenderer, [](wsread::Listener& l) {
        for (int i = 0; i < 15'000'000; ++i) l.charOut('x');
        l.specialOut(SPECIAL_TAB);
        text(l, "end");
    });
    EXPECT_NE(html.find("end"), std::string::npos);
    for (double width : numbers(html, R"([^-]width:(-?[0-9.]+)pt)")) EXPECT_GE(width, 0);
}

// Each wrapped line repeats the indent: a deep one must not multiply the document's size.
TEST(HostileLayout, TextIndentsStayWithinTheWrapWidth) {
    std::string words;
    for (int i = 0; i < 5000; ++i) words += "ab ";
    wsread::RenderOptions options;
    options.columns = 10;
    for (int32_t indent : {20 * 144, 1 << 20, INT32_MAX}) {
        SCOPED_TRACE(indent);
        const std::string out = render(
            wsread::makeTextRenderer,
            [&](wsread::Listener& l) {
                text(l, words);
                l.propertySet(PROP_INDENTS, indent, 0, indent);
            },
            options);
        EXPECT_LT(out.size(), 3 * words.size());
        EXPECT_NE(out.find("ab ab"), std::string::npos);
    }
}

// A long tab list is written once, not again for every paragraph that keeps it.
TEST(HostileLayout, RtfWritesTabStopsOnlyWhenTheyChange) {
    const std::string rtf = render(wsread::makeRtfRenderer, [](wsread::Listener& l) {
        l.propertySet(PROP_TABS_BEGIN, 0, 0, 0);
        for (int i = 1; i <= 150; ++i) l.tabStopAdd(SoTabStop{STOP_LEFT, 0, 0, i * 60});
        l.propertySet(PROP_TABS_END, 0, 0, 0);
        for (int i = 0; i < 1000; ++i) {
            text(l, "a\tb");
            l.breakOut(BREAK_PARAGRAPH, 0);
        }
        tabStop(l, 720);
        text(l, "c\td");
    });
    EXPECT_EQ(numbers(rtf, R"(\\tx([0-9]+))").size(), 151u);
    size_t paragraphs = 0;
    for (size_t at = 0; (at = rtf.find("a\\tab b}\\par", at)) != std::string::npos; ++at)
        ++paragraphs;
    EXPECT_EQ(paragraphs, 1000u);
    EXPECT_NE(rtf.find("\\tx720 {"), std::string::npos) << "the changed list is written";
}

}  // namespace
