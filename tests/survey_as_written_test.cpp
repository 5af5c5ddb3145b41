// HTML and RTF rendered in one pass, the renderer finding fonts, shapes and the page width as
// it writes: byte for byte what a first pass and then the renderer make, for the parts of the
// body that wait for the end (right indents, a tab's font, shapes first seen in a note).
#include <gtest/gtest.h>

#include "render_script.h"

namespace {

using wsread::ParagraphLayout;
using wsread::RenderOptions;
using wstest::Block;
using wstest::layout;
using wstest::para;

using Factory = wstest::RendererFactory;

// A layout whose right edge lies right from the layout's margin: its extent on the page.
ParagraphLayout rightIndented(int32_t right) {
    return layout(0, right, 0);
}

// A row of columns set with spaces, kept on its line and reaching this far: it widens the page.
ParagraphLayout keptLine(int32_t width) {
    ParagraphLayout l;
    l.lineWidth = width;
    l.spaceAligned = true;
    return l;
}

struct Document {
    const char* name;
    std::vector<Block> blocks;
};

std::vector<Document> documents() {
    std::vector<Document> docs{
        {"tab_in_a_font_no_text_is_in", {para({{"f1T", ""}, {"", "x"}})}},
        {"tab_in_a_font_text_takes_later",
         {para({{"f1T", ""}, {"", "x"}}), para({{"f1", "y"}, {"f2T", ""}})}},
        {"font_selected_only_at_the_end",
         {para({{"", "x"}}), para({{"bf1", "late"}, {"f1T", ""}, {"f1", "z"}})}},
        {"page_widened_by_the_last_paragraph",
         {para({{"", "a"}}, rightIndented(720)), para({{"", "b"}}, rightIndented(720)),
          para({{"", "c"}}), para({{"", "wide"}}, keptLine(100 * wsread::UNIT_COLUMN))}},
        // Right indents beyond what a page takes come out the same once bounded: the second
        // paragraph's format is the first's.
        {"right_indents_bounded_alike",
         {para({{"", "a"}}, rightIndented(60000)), para({{"", "b"}}, rightIndented(70000)),
          para({{"", "c"}}, layout(0, -60000, 0)), para({{"", "d"}}, layout(0, -70000, 0))}},
        {"shape_first_seen_in_a_note",
         {para({{"", "a"}, {"n", "the note"}, {"", "b"}}, layout(720, 0, 720)),
          para({{"", "c"}}), para({{"n", "one\ntwo"}}, rightIndented(1440))}},
        {"footnote_restores_the_format_outside",
         {para({{"", "a"}, {"n", "e"}, {"", "b"}}, rightIndented(720)),
          para({{"", "c"}}, rightIndented(720))}},
    };
    // More shapes than are numbered, each paragraph of its own width, the page widened at the
    // end; long enough that the held body is read back in several chunks, with records cut
    // where a chunk ends.
    std::vector<Block> many;
    for (int i = 0; i < 6000; ++i) {
        const std::string font = "f" + std::to_string(i % 7) + (i % 3 == 0 ? "b" : "");
        many.push_back(para({{font, "paragraph " + std::to_string(i) + std::string(60, 'x')},
                             {"f" + std::to_string(i % 11) + "T", ""},
                             {"", "after"}},
                            rightIndented((i % 400) * 9 - 1800)));
    }
    many.push_back(para({{"", "wide"}}, keptLine(120 * wsread::UNIT_COLUMN)));
    docs.push_back({"thousands_of_paragraphs", std::move(many)});
    return docs;
}

std::string withFirstPass(Factory factory, const Document& doc, RenderOptions options,
                          const wsread::RunStyle& base) {
    wsread::Surveyor surveyor(options.survey);
    wstest::play(surveyor, doc.blocks, base);
    return wstest::render(factory, doc.blocks, options, base);
}

std::string inOnePass(Factory factory, const Document& doc, RenderOptions options,
                      const wsread::RunStyle& base) {
    options.surveyAsItWrites = true;
    return wstest::render(factory, doc.blocks, options, base);
}

TEST(SurveyAsWritten, HtmlAndRtfAreWhatAFirstPassGives) {
    const std::pair<const char*, Factory> formats[] = {{"html", wsread::makeHtmlRenderer},
                                                       {"rtf", wsread::makeRtfRenderer}};
    wsread::RunStyle base;
    base.fontSize = 24;
    for (const auto& [format, factory] : formats) {
        for (const Document& doc : documents()) {
            for (const wsread::FontChoice choice :
                 {wsread::FontChoice::automatic, wsread::FontChoice::proportional}) {
                SCOPED_TRACE(std::string(format) + " " + doc.name +
                             (choice == wsread::FontChoice::automatic ? "" : " proportional"));
                RenderOptions options;
                options.fontNames = {"Courier", "Helv", "Tms Rmn", "", "Univers"};
                options.font = choice;
                const std::string expected = withFirstPass(factory, doc, options, base);
                EXPECT_EQ(inOnePass(factory, doc, options, base), expected);
            }
        }
    }
}

// What waits for the end shows there: the last paragraph widens the page of the first, and a
// tab's font is named once text takes it.
TEST(SurveyAsWritten, RtfResolvesWhatWaitedForTheEnd) {
    RenderOptions options;
    options.fontNames = {"Courier", "Helv"};
    options.surveyAsItWrites = true;
    const std::string rtf = wstest::render(
        wsread::makeRtfRenderer,
        {para({{"f1T", ""}, {"", "x"}}, rightIndented(720)),
         para({{"f1", "y"}}, keptLine(100 * wsread::UNIT_COLUMN))},
        options);
    EXPECT_NE(rtf.find("\\paperw17280"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\li0\\ri5760\\fi0"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\f1 \\tab }{x}"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find('\x01'), std::string::npos);
}

}  // namespace
