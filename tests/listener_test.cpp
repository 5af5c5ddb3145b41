// The listener: host calls in, paragraph events out. Layout that arrives before a break
// belongs to that paragraph; attributes make runs; tab lists are sorted; embedded text is
// bracketed; an oversized paragraph is passed on in chunks.
#include "listener.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cp437.h"
#include "host_files.h"
#include "lean_routines.h"
#include "test_support.h"
#include "wsread/ids.h"

namespace {

using wsread::Listener;
using wsread::ParagraphLayout;
using wsread::RunStyle;

// Writes each event as a short line, with the style of text runs as flags.
class EventLog : public wsread::DocumentSink {
  public:
    std::ostringstream log;
    size_t largestText = 0;

    void documentBegin(const RunStyle& s) override { log << "begin size=" << s.fontSize << "\n"; }
    void paragraphBegin(const ParagraphLayout& l) override {
        log << "para left=" << l.leftIndent << " right=" << l.rightIndent
            << " first=" << l.firstIndent << (l.centred ? " centred" : "") << " tabs=";
        for (const auto& t : l.tabs) log << t.pos << (t.decimal ? "d" : "") << ",";
        log << "\n";
    }
    void text(std::string_view utf8, const RunStyle& s) override {
        largestText = std::max(largestText, utf8.size());
        log << "text '" << utf8 << "'" << flags(s) << "\n";
    }
    void tab(const RunStyle&) override { log << "tab\n"; }
    void lineBreak() override { log << "line\n"; }
    void softHyphen() override { log << "hyphen\n"; }
    void paragraphEnd() override { log << "end\n"; }
    void noteBegin(int n) override { log << "note " << n << "\n"; }
    void noteEnd() override { log << "/note\n"; }
    void documentEnd() override { log << "done\n"; }

  private:
    static std::string flags(const RunStyle& s) {
        std::string f;
        if (s.bold) f += " b";
        if (s.italic) f += " i";
        if (s.underline) f += " u";
        if (s.superscript) f += " sup";
        if (s.subscript) f += " sub";
        if (s.fontId != 0) f += " font=" + std::to_string(s.fontId);
        return f;
    }
};

void chars(Listener& l, std::string_view s) {
    for (char c : s) l.charOut(static_cast<unsigned char>(c));
}

void opening(Listener& l) {
    l.fontSelect(5);
    l.fontSizeSet(24);
}

struct ListenerCase {
    const char* name;
    void (*calls)(Listener&);
    const char* expected;
};

TEST(Listener, TurnsHostCallsIntoParagraphs) {
    const ListenerCase cases[] = {
        {"text and a break",
         [](Listener& l) {
             opening(l);
             chars(l, "ab");
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.breakOut(BREAK_DOCUMENT, 0);
         },
         "begin size=24\npara left=0 right=0 first=0 tabs=\ntext 'ab' font=5\nend\ndone\n"},
        {"indents just before the break belong to the paragraph",
         [](Listener& l) {
             opening(l);
             chars(l, "x");
             l.propertySet(PROP_INDENTS, 720, 144, 288);
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.finish();
         },
         "begin size=24\npara left=720 right=144 first=288 tabs=\ntext 'x' font=5\nend\ndone\n"},
        {"attributes split runs",
         [](Listener& l) {
             chars(l, "a");
             l.propertySet(PROP_CHAR_ATTR, ATTR_BOLD, 1, 0);
             chars(l, "b");
             l.propertySet(PROP_CHAR_ATTR, ATTR_ITALIC, 1, 0);
             chars(l, "c");
             l.propertySet(PROP_CHAR_ATTR, ATTR_BOLD, 0, 0);
             l.propertySet(PROP_CHAR_ATTR, ATTR_SUPERSCRIPT, 1, 0);
             chars(l, "d");
             l.breakOut(BREAK_DOCUMENT, 0);
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'a'\ntext 'b' b\ntext 'c' b i\n"
         "text 'd' i sup\nend\ndone\n"},
        {"tab list sorted, decimal stops marked",
         [](Listener& l) {
             l.propertySet(PROP_TABS_BEGIN, 0, 0, 0);
             l.tabStopAdd(SoTabStop{STOP_LEFT, 0, 0, 1440});
             l.tabStopAdd(SoTabStop{STOP_DECIMAL, 46, 0, 720});
             l.propertySet(PROP_TABS_END, 0, 0, 0);
             l.specialOut(SPECIAL_TAB);
             chars(l, "z");
             l.breakOut(BREAK_DOCUMENT, 0);
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=720d,1440,\ntab\ntext 'z'\nend\ndone\n"},
        {"special codes: tab, soft hyphen, line break",
         [](Listener& l) {
             chars(l, "a");
             l.specialOut(SPECIAL_CODE_3);
             chars(l, "b");
             l.specialOut(SPECIAL_CODE_4);
             chars(l, "c");
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.finish();
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'a'\nhyphen\ntext 'b'\nline\n"
         "text 'c'\nend\ndone\n"},
        {"centring lasts for its paragraph's announcement",
         [](Listener& l) {
             l.propertySet(PROP_ALIGN, ALIGN_CENTRE, 0, 0);
             chars(l, "t");
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.propertySet(PROP_ALIGN, ALIGN_LEFT, 0, 0);
             chars(l, "u");
             l.breakOut(BREAK_DOCUMENT, 0);
         },
         "begin size=0\npara left=0 right=0 first=0 centred tabs=\ntext 't'\nend\n"
         "para left=0 right=0 first=0 tabs=\ntext 'u'\nend\ndone\n"},
        {"embedded text: a note where it stands, plain, the paragraph goes on",
         [](Listener& l) {
             l.propertySet(PROP_CHAR_ATTR, ATTR_BOLD, 1, 0);
             chars(l, "out");
             l.embedBegin(EMBED_TAG, 10, 0);
             l.breakOut(BREAK_PARAGRAPH, 0);
             chars(l, "in");
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.breakOut(BREAK_PARAGRAPH, 0);
             chars(l, "two");
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.embedEnd(EMBED_TAG, EMBED_END_VALUE);
             chars(l, "after");
             l.breakOut(BREAK_DOCUMENT, 0);
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'out' b\nnote 1\n"
         "para left=0 right=0 first=0 tabs=\ntext 'in'\nend\npara left=0 right=0 first=0 tabs=\n"
         "end\npara left=0 right=0 first=0 tabs=\ntext 'two'\nend\n/note\ntext 'after' b\nend\n"
         "done\n"},
        {"empty embedded text is no note",
         [](Listener& l) {
             chars(l, "a");
             l.embedBegin(EMBED_TAG, 10, 0);
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.embedEnd(EMBED_TAG, EMBED_END_VALUE);
             chars(l, "b");
             l.finish();
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'ab'\nend\ndone\n"},
        {"the document ends inside embedded text",
         [](Listener& l) {
             chars(l, "a");
             l.embedBegin(EMBED_TAG, 10, 0);
             l.breakOut(BREAK_PARAGRAPH, 0);
             chars(l, "in");
             l.breakOut(BREAK_DOCUMENT, 0);
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'a'\nnote 1\n"
         "para left=0 right=0 first=0 tabs=\ntext 'in'\nend\n/note\nend\ndone\n"},
        {"nothing after the document's end",
         [](Listener& l) {
             chars(l, "a");
             l.breakOut(BREAK_DOCUMENT, 0);
             chars(l, "late");
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.finish();
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'a'\nend\ndone\n"},
        {"a trailing line break shows nothing",
         [](Listener& l) {
             chars(l, "a");
             l.specialOut(SPECIAL_CODE_4);
             l.breakOut(BREAK_PARAGRAPH, 0);
             l.finish();
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'a'\nend\ndone\n"},
        {"control codes are not text",
         [](Listener& l) {
             l.charOut(7);
             l.charOut(0x7F);
             chars(l, "k");
             l.finish();
         },
         "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'k'\nend\ndone\n"},
    };
    for (const ListenerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog sink;
        Listener listener(sink);
        c.calls(listener);
        listener.finish();
        EXPECT_EQ(sink.log.str(), c.expected);
    }
}

// Embedded text in brackets where it stands, or left out.
TEST(Listener, EmbeddedTextInlineOrOmitted) {
    const auto run = [](wsread::EmbeddedMode mode) {
        EventLog sink;
        wsread::ListenerOptions options;
        options.embedded = mode;
        Listener l(sink, options);
        chars(l, "a");
        l.embedBegin(EMBED_TAG, 10, 0);
        l.breakOut(BREAK_PARAGRAPH, 0);
        chars(l, "x");
        l.breakOut(BREAK_PARAGRAPH, 0);
        chars(l, "y");
        l.specialOut(SPECIAL_CODE_4);
        chars(l, "z");
        l.embedEnd(EMBED_TAG, EMBED_END_VALUE);
        chars(l, "b");
        l.finish();
        return sink.log.str();
    };
    EXPECT_EQ(run(wsread::EmbeddedMode::inlined),
              "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'a'\ntext '['\ntext 'x'\n"
              "text ' '\ntext 'y'\ntext ' '\ntext 'z'\ntext ']b'\nend\ndone\n");
    EXPECT_EQ(run(wsread::EmbeddedMode::omit),
              "begin size=0\npara left=0 right=0 first=0 tabs=\ntext 'ab'\nend\ndone\n");
}

// What the listener measures of a paragraph it holds whole: its widest line laid out unbroken,
// its tabs after text, runs of spaces that set columns.
TEST(Listener, MeasuresTheParagraphsLines) {
    struct Measured : EventLog {
        std::vector<ParagraphLayout> layouts;
        void paragraphBegin(const ParagraphLayout& l) override { layouts.push_back(l); }
    };
    Measured sink;
    Listener l(sink, {}, 16);
    l.propertySet(PROP_INDENTS, 288, 0, 720);
    chars(l, "ab");                // 720 + 2 columns
    l.specialOut(SPECIAL_TAB);     // to the grid: 1440
    chars(l, "cd   e");            // 6 more
    l.specialOut(SPECIAL_CODE_4);  // the next line starts at the left indent
    chars(l, "x");
    l.breakOut(BREAK_PARAGRAPH, 0);
    l.specialOut(SPECIAL_TAB);  // a leading tab only indents
    chars(l, "one two");
    l.breakOut(BREAK_PARAGRAPH, 0);
    chars(l, std::string(20, 'z'));  // past the chunk limit: passed on in parts
    l.breakOut(BREAK_PARAGRAPH, 0);
    l.finish();
    ASSERT_EQ(sink.layouts.size(), 3u);
    EXPECT_EQ(sink.layouts[0].lineWidth, 1440 + 6 * 144);
    EXPECT_EQ(sink.layouts[0].tabCount, 1);
    EXPECT_TRUE(sink.layouts[0].spaceAligned);
    EXPECT_EQ(sink.layouts[1].lineWidth, 1440 + 7 * 144);
    EXPECT_EQ(sink.layouts[1].tabCount, 0);
    EXPECT_FALSE(sink.layouts[1].spaceAligned);
    EXPECT_EQ(sink.layouts[2].lineWidth, -1);
}

// A run of spaces counts whole when a change of style splits it: pieces separated by "|" are
// sent with bold toggled between them.
TEST(Listener, SpacesSplitByAStyleChangeCountAsOneRun) {
    struct Measured : EventLog {
        std::vector<ParagraphLayout> layouts;
        void paragraphBegin(const ParagraphLayout& l) override { layouts.push_back(l); }
    };
    const struct {
        const char* pieces;
        bool spaceAligned;
    } cases[] = {
        {"ab |  c", true},     // three spaces after text
        {"ab | c", false},     // two
        {"x | y  z", true},    // two pairs that no sentence's end explains
        {"x. | y  z", false},  // one of them after a sentence's end
        {"x | y", false},      // one pair
        {" |       x", true},  // a line indented by eight spaces
        {" |      x", false},  // by seven
        {"x |  | y", true},    // three spaces in three pieces
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pieces);
        Measured sink;
        Listener l(sink);
        bool bold = false;
        std::string_view rest = c.pieces;
        for (size_t bar; (bar = rest.find('|')) != std::string_view::npos;) {
            chars(l, rest.substr(0, bar));
            bold = !bold;
            l.propertySet(PROP_CHAR_ATTR, ATTR_BOLD, bold ? 1 : 0, 0);
            rest.remove_prefix(bar + 1);
        }
        chars(l, rest);
        l.breakOut(BREAK_PARAGRAPH, 0);
        l.finish();
        ASSERT_EQ(sink.layouts.size(), 1u);
        EXPECT_EQ(sink.layouts[0].spaceAligned, c.spaceAligned);
    }
}

// Runs of spaces are found, and characters counted, wherever they fall in a long stretch of
// text with characters of several bytes: three spaces after text set columns, two do not.
TEST(Listener, RunsOfSpacesCountWhereverTheyFallInALongStretch) {
    struct Measured : EventLog {
        std::vector<ParagraphLayout> layouts;
        void paragraphBegin(const ParagraphLayout& l) override { layouts.push_back(l); }
    };
    std::string words;
    for (int k = 0; k < 40; ++k) words += k % 3 == 0 ? '\x82' : k % 7 == 6 ? ' ' : 'x';
    for (size_t at = 1; at < 30; ++at) {
        for (const size_t spaces : {2u, 3u}) {
            SCOPED_TRACE(testing::Message() << spaces << " spaces at " << at);
            std::string line = words;
            line.replace(at, spaces, std::string(spaces, ' '));
            if (line[at - 1] == ' ' || line[at + spaces] == ' ') continue;  // a longer run
            Measured sink;
            Listener l(sink);
            chars(l, line);
            l.breakOut(BREAK_PARAGRAPH, 0);
            l.finish();
            ASSERT_EQ(sink.layouts.size(), 1u);
            EXPECT_EQ(sink.layouts[0].spaceAligned, spaces == 3);
            EXPECT_EQ(sink.layouts[0].lineWidth, 40 * 144);
        }
    }
}

// A wide line right below a wide row set by hand, and no wider, continues that table.
// Texts of every length up to three eights: each character is one column whatever its UTF-8
// length, and three spaces after text set columns wherever they end, two do not.
TEST(Listener, MeasuresTextOfEveryLength) {
    struct Measured : EventLog {
        std::vector<ParagraphLayout> layouts;
        void paragraphBegin(const ParagraphLayout& l) override { layouts.push_back(l); }
    };
    const auto measure = [](const std::string& codes) {
        Measured sink;
        Listener l(sink);
        chars(l, codes);
        l.breakOut(BREAK_PARAGRAPH, 0);
        l.finish();
        return sink.layouts.at(0);
    };
    // Characters of one, two and three bytes.
    const std::string pattern = "ab\x82\xc4x\x82y\xc4\xc4zz\x82";
    for (size_t n = 1; n <= 24; ++n) {
        SCOPED_TRACE(testing::Message() << n << " characters");
        std::string codes;
        for (size_t k = 0; k < n; ++k) codes += pattern[k % pattern.size()];
        EXPECT_EQ(measure(codes).lineWidth, static_cast<int32_t>(n) * 144);
        if (n < 5) continue;
        for (const size_t spaces : {2u, 3u}) {
            std::string spaced = codes;
            spaced.replace(n - spaces - 1, spaces, std::string(spaces, ' '));
            EXPECT_EQ(measure(spaced).spaceAligned, spaces == 3) << spaces << " spaces";
        }
    }
}

TEST(Listener, AWideLineBelowAWideRowContinuesItsTable) {
    struct Measured : EventLog {
        std::vector<ParagraphLayout> layouts;
        void paragraphBegin(const ParagraphLayout& l) override { layouts.push_back(l); }
    };
    Measured sink;
    Listener l(sink);
    const std::string row = "F380 -   " + std::string(70, 'x');  // 79 columns, spaces set
    const std::string plain = "F390 - " + std::string(72, 'y');  // as wide, single spaces
    for (const std::string& line : {row, plain, std::string(), plain, row + "zz", plain}) {
        chars(l, line);
        l.breakOut(BREAK_PARAGRAPH, 0);
    }
    l.finish();
    ASSERT_EQ(sink.layouts.size(), 6u);
    const bool kept[] = {true, true, true, false, true, true};  // the empty one fits
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(wsread::keepsItsLines(sink.layouts[k]), kept[k]) << k;
}

// Text in the Symbol font is the Greek letters and signs it draws.
TEST(Listener, SymbolFontTextIsWhatTheFontDraws) {
    EventLog sink;
    wsread::ListenerOptions options;
    options.fontNames = {"Tms Rmn", "Symbol", "ZapfDingbats"};
    Listener l(sink, options);
    l.fontSelect(1);
    chars(l, "abp");
    l.fontSelect(2);
    chars(l, "4");
    l.fontSelect(0);
    chars(l, "ab");
    l.finish();
    EXPECT_NE(
        sink.log.str().find("text '\xCE\xB1\xCE\xB2\xCF\x80' font=1\ntext '\xE2\x9C\x94' font=2\n"
                            "text 'ab'\n"),
        std::string::npos)
        << sink.log.str();
}

// The upper halves: Dingbats' brackets, suits, circled numbers and arrows, Symbol's brace
// pieces; a code a font leaves empty is the code page's character.
TEST(Listener, UpperHalvesOfTheSymbolFontsAreWhatTheyDraw) {
    const struct {
        const char* font;
        int code;
        const char* utf8;
    } cases[] = {
        {"ZapfDingbats", 0x80, "\xE2\x9D\xA8"},  // ❨
        {"ZapfDingbats", 0x8D, "\xE2\x9D\xB5"},  // ❵
        {"ZapfDingbats", 0x8E, "\xC3\x84"},      // nothing: Ä
        {"ZapfDingbats", 0xA1, "\xE2\x9D\xA1"},  // ❡
        {"ZapfDingbats", 0xAB, "\xE2\x99\xA0"},  // ♠
        {"ZapfDingbats", 0xAC, "\xE2\x91\xA0"},  // ①
        {"ZapfDingbats", 0xD3, "\xE2\x9E\x93"},  // ➓
        {"ZapfDingbats", 0xD5, "\xE2\x86\x92"},  // →
        {"ZapfDingbats", 0xD8, "\xE2\x9E\x98"},  // ➘
        {"ZapfDingbats", 0xF0, "\xE2\x89\xA1"},  // nothing: ≡
        {"ZapfDingbats", 0xFE, "\xE2\x9E\xBE"},  // ➾
        {"Symbol", 0xF2, "\xE2\x88\xAB"},        // ∫
        {"Symbol", 0xF3, "\xE2\x8C\xA0"},        // ⌠
        {"Symbol", 0xFE, "\xE2\x8E\xAD"},        // ⎭
        {"Symbol", 0xFF, "\xC2\xA0"},            // nothing: the code page's no-break space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.font << " " << c.code);
        EventLog sink;
        wsread::ListenerOptions options;
        options.fontNames = {"Tms Rmn", c.font};
        Listener l(sink, options);
        l.fontSelect(1);
        l.charOut(c.code);
        l.finish();
        EXPECT_NE(sink.log.str().find("text '" + std::string(c.utf8) + "' font=1\n"),
                  std::string::npos)
            << sink.log.str();
    }
}

TEST(Listener, AnOversizedParagraphIsPassedOnInChunks) {
    EventLog sink;
    const size_t limit = 100;
    Listener listener(sink, {}, limit);
    std::string all;
    for (int i = 0; i < 1000; ++i) all += static_cast<char>('a' + i % 26);
    chars(listener, all);
    listener.propertySet(PROP_INDENTS, 288, 0, 288);
    listener.breakOut(BREAK_PARAGRAPH, 0);
    listener.finish();
    EXPECT_LE(sink.largestText, limit);
    // All of the text, in order, in one paragraph.
    std::string joined;
    std::istringstream in(sink.log.str());
    size_t paragraphs = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("text '")) joined += line.substr(6, line.size() - 7);
        paragraphs += line.starts_with("para ");
    }
    EXPECT_EQ(joined, all);
    EXPECT_EQ(paragraphs, 1u);
}

// Codes handed over as a stretch (as blocks of calls are played) give the events that the
// same codes give one by one: printable ASCII is taken several at a time, and every other code,
// a font that draws other characters and the end of a chunk stop that wherever they fall.
TEST(Listener, AStretchOfCodesGivesWhatItsCodesGiveOneByOne) {
    std::vector<uint8_t> codes;
    for (int i = 0; i < 40; ++i) codes.push_back(static_cast<uint8_t>('a' + i % 26));
    for (uint8_t c : {0x01, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xE9, 0xFF, 0x00, 0x41})
        codes.push_back(c);
    for (int i = 0; i < 19; ++i) codes.push_back(static_cast<uint8_t>(i % 3 == 0 ? ' ' : 'Z'));
    wsread::ListenerOptions symbols;
    symbols.fontNames = {"Courier", "Symbol"};
    for (uint16_t font : {0, 1}) {
        for (size_t limit : {size_t{7}, size_t{8}, size_t{13}, size_t{64 * 1024}}) {
            for (size_t from = 0; from < 9; ++from) {
                SCOPED_TRACE("font " + std::to_string(font) + ", chunks of " +
                             std::to_string(limit) + ", from code " + std::to_string(from));
                EventLog oneByOne, stretches;
                Listener single(oneByOne, symbols, limit), several(stretches, symbols, limit);
                single.fontSelect(font);
                several.fontSelect(font);
                for (size_t i = from; i < codes.size(); ++i) single.charOut(codes[i]);
                // In two stretches, split where the first ends short of a multiple of eight.
                const size_t split = from + (codes.size() - from) / 2 + 3;
                several.appendCodes(codes.data() + from, split - from);
                several.appendCodes(codes.data() + split, codes.size() - split);
                single.finish();
                several.finish();
                EXPECT_EQ(stretches.log.str(), oneByOne.log.str());
            }
        }
    }
}

TEST(Cp437, UpperHalfComesFromTheCodePage) {
    const struct {
        int code;
        const char* utf8;
    } cases[] = {
        {'A', "A"},
        {' ', " "},
        {0x80, "\xc3\x87"},      // Ç
        {0x82, "\xc3\xa9"},      // é
        {0x9C, "\xc2\xa3"},      // £
        {0xB3, "\xe2\x94\x82"},  // │
        {0xC4, "\xe2\x94\x80"},  // ─
        {0xE1, "\xc3\x9f"},      // ß
        {0xE3, "\xcf\x80"},      // π
        {0xFE, "\xe2\x96\xa0"},  // ■
        {0xFF, "\xc2\xa0"},      // no-break space
        {0x07, ""},
        {0x7F, ""},
        {-1, ""},
        {256, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(wsread::cp437ToUtf8(c.code), c.utf8);
    }
}

// What a listener logs of a whole document read with the checking routines or the lean ones,
// the reads, and whether an abort ended it.
struct Converted {
    std::string log;
    int reads = 0;
    bool endedByAbort = false;
};

enum class Routines { checking, leanInline, leanPipeline };

Converted convertWith(Routines routines, const std::vector<uint8_t>& doc, wshost::StopMode stop,
                      const wshost::FileFaults& faults) {
    EventLog events;
    Listener listener(events);
    wshost::MemoryFile file(doc, faults);
    wshost::DriveOptions options;
    options.stop = stop;
    wshost::DriveResult result;
    if (routines == Routines::checking) {
        result = wshost::drive(wstest::module(), file.hostFile(), listener, options);
    } else {
        // Blocks of a few codes, so that calls fall at block ends and the queue fills up.
        wsread::InlineBlocks inlineBlocks(listener, 7);
        wsread::BlockPipeline pipeline(listener, 2, 5);
        wsread::BlockSink& sink = routines == Routines::leanInline
                                      ? static_cast<wsread::BlockSink&>(inlineBlocks)
                                      : static_cast<wsread::BlockSink&>(pipeline);
        wsread::LeanRoutines lean(sink, stop);
        result = wshost::drive(wstest::module(), file.hostFile(), lean, options);
        lean.finish();
    }
    listener.finish();
    return Converted{events.log.str(), result.reads, result.endedByAbort};
}

// The converter's lean routines, with their blocks played on the same thread or on a second
// one, give the listener what the checking routines give it, and end the document at the same
// read, in every stop mode and at each way a document ends.
TEST(LeanRoutines, DeliverWhatTheCheckingRoutinesDeliver) {
    // Longer than the stream buffer, so that skipping it takes a seek.
    const std::string skipped = "ab\x1d\x89\x13\x07" + std::string(5000, 'z') + "cd";
    const struct {
        const char* what;
        std::string doc;
        int seekFailsOnCall;
    } cases[] = {
        {"paragraphs, soft returns, attributes and code page 437",
         "one \x02two\x02\x8d\nthree\r\n\x13\x82t\xe9\x13 \x09tab\r\n\r\nlast", 0},
        {"the end byte",
         "x\r\n\x1a"
         "after",
         0},
        {"embedded text", std::string("a\x1d\x0d\x00\x03hidesnote\x0d\x00tb\r\n", 20), 0},
        {"nothing at all", "", 0},
        {"a skip whose seek fails", skipped, 1},
    };
    for (const auto& c : cases) {
        for (wshost::StopMode stop :
             {wshost::StopMode::never, wshost::StopMode::every, wshost::StopMode::resume}) {
            SCOPED_TRACE(std::string(c.what) + ", stop mode " +
                         std::to_string(static_cast<int>(stop)));
            wshost::FileFaults faults;
            faults.seekFailsOnCall = c.seekFailsOnCall;
            const std::vector<uint8_t> doc = wstest::bytes(c.doc);
            const Converted checked = convertWith(Routines::checking, doc, stop, faults);
            for (Routines lean : {Routines::leanInline, Routines::leanPipeline}) {
                const Converted got = convertWith(lean, doc, stop, faults);
                EXPECT_EQ(got.log, checked.log);
                EXPECT_EQ(got.reads, checked.reads);
                EXPECT_EQ(got.endedByAbort, checked.endedByAbort);
            }
            if (!c.doc.empty()) {
                EXPECT_NE(checked.log.find("text '"), std::string::npos);
            }
        }
    }
}

}  // namespace
