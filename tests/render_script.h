// Paragraph events written as short scripts for the renderer tests: runs with their formatting
// as letters, played into a renderer as a listener would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "driver.h"
#include "identify.h"
#include "listener.h"
#include "renderer.h"
#include "test_support.h"

namespace wstest {

// One event inside a paragraph. flags: b bold, i italic, u underline, ^ superscript,
// _ subscript, f<digit> font number, s<digits> size in half-points (ends at a non-digit);
// T makes it a tab, N a line break, H a soft hyphen, n a note whose one paragraph holds text
// (with its line breaks where text holds '\n'); otherwise it is text.
struct Run {
    std::string flags;
    std::string text;
};

struct Block {
    wsread::ParagraphLayout layout;
    std::vector<Run> runs;
};

inline Block para(std::vector<Run> runs, wsread::ParagraphLayout layout = {}) {
    return Block{std::move(layout), std::move(runs)};
}

inline wsread::RunStyle styleOf(const std::string& flags, wsread::RunStyle style) {
    for (size_t k = 0; k < flags.size(); ++k) {
        const auto number = [&] {
            uint16_t n = 0;
            while (k + 1 < flags.size() && flags[k + 1] >= '0' && flags[k + 1] <= '9')
                n = static_cast<uint16_t>(n * 10 + (flags[++k] - '0'));
            return n;
        };
        switch (flags[k]) {
            case 'b':
                style.bold = true;
                break;
            case 'i':
                style.italic = true;
                break;
            case 'u':
                style.underline = true;
                break;
            case '^':
                style.superscript = true;
                break;
            case '_':
                style.subscript = true;
                break;
            case 'f':
                style.fontId = number();
                break;
            case 's':
                style.fontSize = number();
                break;
            default:
                break;
        }
    }
    return style;
}

inline bool has(const std::string& flags, char c) {
    return flags.find(c) != std::string::npos;
}

// Plays blocks into sink between documentBegin(base) and documentEnd.
inline void play(wsread::DocumentSink& sink, const std::vector<Block>& blocks,
                 const wsread::RunStyle& base = {}) {
    sink.documentBegin(base);
    int notes = 0;
    for (const Block& block : blocks) {
        sink.paragraphBegin(block.layout);
        for (const Run& run : block.runs) {
            const wsread::RunStyle style = styleOf(run.flags, base);
            if (has(run.flags, 'n')) {
                sink.noteBegin(++notes);
                sink.paragraphBegin({});
                std::istringstream lines(run.text);
                std::string line;
                for (bool first = true; std::getline(lines, line); first = false) {
                    if (!first) sink.lineBreak();
                    sink.text(line, base);
                }
                sink.paragraphEnd();
                sink.noteEnd();
            } else if (has(run.flags, 'T'))
                sink.tab(style);
            else if (has(run.flags, 'N'))
                sink.lineBreak();
            else if (has(run.flags, 'H'))
                sink.softHyphen();
            else
                sink.text(run.text, style);
        }
        sink.paragraphEnd();
    }
    sink.documentEnd();
}

using RendererFactory = std::unique_ptr<wsread::DocumentSink> (*)(std::ostream&,
                                                                  const wsread::RenderOptions&);

inline std::string render(RendererFactory factory, const std::vector<Block>& blocks,
                          const wsread::RenderOptions& options = {},
                          const wsread::RunStyle& base = {}) {
    std::ostringstream out;
    const std::unique_ptr<wsread::DocumentSink> sink = factory(out, options);
    play(*sink, blocks, base);
    return out.str();
}

// One scripted document and what a renderer must make of it; name names the test.
struct RenderCase {
    const char* name;
    std::vector<Block> blocks;
    std::string expected;
};

// A parameterised case's test name, from its name field.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Paragraph layouts for the scripts: indents in twips, then what is set on top of them.
inline wsread::ParagraphLayout layout(int32_t left, int32_t right, int32_t first) {
    wsread::ParagraphLayout l;
    l.leftIndent = left;
    l.rightIndent = right;
    l.firstIndent = first;
    return l;
}
inline wsread::ParagraphLayout centred(wsread::ParagraphLayout l = {}) {
    l.centred = true;
    return l;
}
inline wsread::ParagraphLayout doubleSpaced(wsread::ParagraphLayout l = {}) {
    l.spacingValue = 480;
    return l;
}
inline wsread::ParagraphLayout exactSpacing(int32_t twips) {
    wsread::ParagraphLayout l;
    l.spacing = wsread::Spacing::exact;
    l.spacingValue = twips;
    return l;
}
inline wsread::ParagraphLayout withTabs(std::vector<wsread::TabStop> tabs, int32_t left = 0,
                                        int32_t first = 0) {
    wsread::ParagraphLayout l = layout(left, 0, first);
    l.tabs = std::move(tabs);
    return l;
}

// The documents behind the golden outputs of a format, tests/golden/<format>/*.ws, sorted.
inline std::vector<std::filesystem::path> goldenInputs(const std::string& format) {
    std::vector<std::filesystem::path> inputs;
    const std::filesystem::path dir =
        std::filesystem::path(WSREAD_SOURCE_DIR) / "tests" / "golden" / format;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".ws") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// Converts every golden document of a format with the built wsread, reading standard input so
// that the output names no path, and compares the result byte for byte with the golden beside
// it (same stem, the given extension). With WSREAD_UPDATE_GOLDEN set the goldens are written
// instead, to be read by a person before they are committed.
inline void checkGoldens(const std::string& format, const std::string& extension) {
    const std::vector<std::filesystem::path> inputs = goldenInputs(format);
    ASSERT_FALSE(inputs.empty());
    const bool update = std::getenv("WSREAD_UPDATE_GOLDEN") != nullptr;
    for (const std::filesystem::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const CliRun run = runWsread({"-t", format, "-"}, input.string());
        ASSERT_EQ(run.status, 0) << run.err;
        std::filesystem::path golden = input;
        golden.replace_extension(extension);
        if (update) writeFile(golden, run.out);
        ASSERT_TRUE(std::filesystem::exists(golden));
        EXPECT_EQ(run.out, readFile(golden));
    }
}

// The words of a text: no-break and em spaces count as spaces, soft hyphens as nothing.
inline std::vector<std::string> words(std::string text) {
    text = std::regex_replace(text, std::regex("\xC2\xA0|\xE2\x80\x83"), " ");
    text = std::regex_replace(text, std::regex("\xC2\xAD"), "");
    std::vector<std::string> list;
    std::istringstream in(text);
    for (std::string word; in >> word;) list.push_back(word);
    return list;
}

// Collects the text of the paragraph events, every tab, break and block edge as a space; the
// text of notes, where the renderers put it, after the document, each note's number as a word
// of its own where the note stands and before its text.
class TextCollector : public wsread::DocumentSink {
  public:
    std::string all;
    void documentBegin(const wsread::RunStyle&) override {}
    void paragraphBegin(const wsread::ParagraphLayout&) override { add(" "); }
    void text(std::string_view utf8, const wsread::RunStyle&) override { add(utf8); }
    void tab(const wsread::RunStyle&) override { add(" "); }
    void lineBreak() override { add(" "); }
    void softHyphen() override {}
    void paragraphEnd() override { add(" "); }
    void noteBegin(int number) override {
        all += " " + std::to_string(number) + " ";
        notes_ += " " + std::to_string(number) + " ";
        inNote_ = true;
    }
    void noteEnd() override { inNote_ = false; }
    void documentEnd() override { all += notes_; }

  private:
    void add(std::string_view s) { (inNote_ ? notes_ : all) += s; }
    std::string notes_;
    bool inNote_ = false;
};

// Plays a document file through the module and the listener into sink, embedded text in
// brackets where it stands.
inline void playDocument(const std::string& path, wsread::DocumentSink& sink) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    wsread::ListenerOptions listening;
    listening.embedded = wsread::EmbeddedMode::inlined;
    wsread::Listener listener(sink, listening);
    wshost::DriveOptions options;
    options.fileType = wsread::detectFileType(bytes);
    wshost::MemoryFile file(bytes);
    wshost::drive(module(), file.hostFile(), listener, options);
    listener.finish();
}

// The document's text as the module reads it, through the listener.
inline std::string documentText(const std::string& path) {
    TextCollector collector;
    playDocument(path, collector);
    return collector.all;
}

// A failure naming the first differing word unless shown, the words a reader sees of a
// rendering, are the words of the document at path.
inline void expectDocumentsWords(const std::string& shownText, const std::string& path) {
    const std::vector<std::string> shown = words(shownText);
    const std::vector<std::string> meant = words(documentText(path));
    size_t same = 0;
    while (same < shown.size() && same < meant.size() && shown[same] == meant[same]) ++same;
    EXPECT_TRUE(shown == meant) << "word " << same << " differs: '"
                                << (same < shown.size() ? shown[same] : "") << "' shown, '"
                                << (same < meant.size() ? meant[same] : "") << "' in the document";
}

}  // namespace wstest
