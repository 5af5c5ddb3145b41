// PDF as a reader gets it: every corpus document gives a PDF whose extracted text has the words
// of the text output, metadata and page size, numbered pages, notes after the text, and
// hostile and long documents give sound PDFs in bounded size and memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include "batch.h"
#include "cli_support.h"
#include "converted_output.h"
#include "render_script.h"

namespace {

using wstest::para;
using wstest::runWsread;
using wstest::TempDir;

bool havePoppler() {
    return wstest::haveTool("pdftotext") && wstest::haveTool("pdfinfo");
}

// The text of each page in drawing order, without the page number at its foot.
std::vector<std::string> pageTexts(const std::string& pdf) {
    const std::string text = wstest::commandOutput("pdftotext -raw '" + pdf + "' - 2>/dev/null");
    std::vector<std::string> pages;
    size_t start = 0;
    for (size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
        std::string page = text.substr(start, end - start);
        const std::string number = std::to_string(pages.size() + 1);
        const size_t last = page.find_last_not_of("\n ");
        if (last != std::string::npos && last + 1 >= number.size() &&
            page.compare(last + 1 - number.size(), number.size(), number) == 0)
            page.resize(last + 1 - number.size());
        pages.push_back(page);
    }
    return pages;
}

std::string allText(const std::string& pdf) {
    std::string all;
    for (const std::string& page : pageTexts(pdf)) all += page + "\n";
    return all;
}

std::string pdfInfo(const std::string& pdf) {
    return wstest::commandOutput("pdfinfo '" + pdf + "' 2>&1");
}

// The words of the PDF are those of the text output, where a word the page wrapped (after a
// hyphen, a slash, or anywhere in a word longer than the line) is read as its two halves, and
// two words a tab barely separates (a proportional font ending just short of a stop) as one.
// Where the words of parts from index from on make up whole: the index after them, else from.
size_t joins(const std::vector<std::string>& parts, size_t from, const std::string& whole) {
    std::string joined = parts[from];
    size_t k = from + 1;
    while (k < parts.size() && joined.size() < whole.size() && whole.starts_with(joined))
        joined += parts[k++];
    return joined == whole ? k : from;
}

void expectWrappedWords(const std::string& pdfText, const std::vector<std::string>& meant) {
    // A soft hyphen drawn at the end of a line is no part of the word.
    const std::vector<std::string> shown =
        wstest::words(std::regex_replace(pdfText, std::regex("\xC2\xAD\n"), "\n"));
    size_t i = 0, j = 0;
    while (i < shown.size() && j < meant.size()) {
        if (shown[i] == meant[j]) {
            ++i, ++j;
            continue;
        }
        if (const size_t k = joins(shown, i, meant[j]); k != i) {
            i = k, ++j;
        } else if (const size_t k = joins(meant, j, shown[i]); k != j) {
            j = k, ++i;
        } else {
            break;
        }
    }
    EXPECT_TRUE(i == shown.size() && j == meant.size())
        << "word " << j << " differs: '" << (i < shown.size() ? shown[i] : "") << "' read, '"
        << (j < meant.size() ? meant[j] : "") << "' in the text";
}

TEST(PdfCorpus, EveryDocumentGivesThePdfOfItsWords) {
    const std::vector<std::string> files = wstest::corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    if (!havePoppler()) GTEST_SKIP() << "no poppler-utils installed";
    TempDir dir;
    std::vector<std::string> args = {"-q", "-t", "pdf", "-d", (dir / "pdf").string()};
    std::vector<std::filesystem::path> outputs;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name =
            std::to_string(i) + "_" + std::filesystem::path(files[i]).filename().string();
        std::filesystem::copy_file(files[i], dir / name);
        args.push_back((dir / name).string());
        outputs.push_back(std::filesystem::path(wsread::batchOutputPath(
            (dir / "pdf").string(), (dir / name).string(), wsread::Format::pdf)));
    }
    const wstest::CliRun run = runWsread(args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::string info = pdfInfo(outputs[i].string());
        // Letter paper, wider for a document wider than its margins.
        std::smatch size;
        ASSERT_TRUE(std::regex_search(info, size, std::regex("Page size: +([0-9.]+) x 792 pts")))
            << info;
        EXPECT_GE(std::stod(size[1]), 612);
        // Notes stand at the end, away from their place in the text output.
        if (!wstest::hasEmbeddedText(files[i]))
            expectWrappedWords(allText(outputs[i].string()), wstest::textWords(files[i]));
    }
}

std::string renderPdf(const std::vector<wstest::Block>& blocks, const TempDir& dir) {
    wsread::RenderOptions options;
    options.title = "Title <&> here";
    const std::string path = (dir / "doc.pdf").string();
    wstest::writeFile(path, wstest::render(wsread::makePdfRenderer, blocks, options));
    return path;
}

TEST(PdfRender, MetadataPagesAndNumbers) {
    if (!havePoppler()) GTEST_SKIP() << "no poppler-utils installed";
    TempDir dir;
    std::vector<wstest::Block> blocks;
    for (int i = 0; i < 120; ++i) blocks.push_back(para({{"", "line " + std::to_string(i)}}));
    const std::string pdf = renderPdf(blocks, dir);
    const std::string info = pdfInfo(pdf);
    EXPECT_NE(info.find("Title:           Title <&> here"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         wsread "), std::string::npos) << info;
    // Each page ends with its number, and the lines go on from page to page.
    const std::string raw = wstest::commandOutput("pdftotext -raw '" + pdf + "' - 2>/dev/null");
    std::vector<std::string> pages;
    for (size_t start = 0, end; (end = raw.find('\f', start)) != std::string::npos; start = end + 1)
        pages.push_back(raw.substr(start, end - start));
    ASSERT_GE(pages.size(), 2u);
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages.size())), std::string::npos);
    std::string lines;
    for (size_t p = 0; p < pages.size(); ++p) {
        std::vector<std::string> words = wstest::words(pages[p]);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.back(), std::to_string(p + 1));
        words.pop_back();
        for (const std::string& w : words) lines += w + " ";
    }
    std::string meant;
    for (int i = 0; i < 120; ++i) meant += "line " + std::to_string(i) + " ";
    EXPECT_EQ(lines, meant);
}

TEST(PdfRender, NotesAreNumberedInPlaceAndPrintedAtTheEnd) {
    if (!havePoppler()) GTEST_SKIP() << "no poppler-utils installed";
    TempDir dir;
    const std::string pdf =
        renderPdf({para({{"", "Before"}, {"n", "first note\nmore of it"}, {"", " between"}}),
                   para({{"", "after"}, {"n", "second"}})},
                  dir);
    EXPECT_EQ(wstest::words(allText(pdf)),
              (std::vector<std::string>{"Before1", "between", "after2", "Notes", "1.", "first",
                                        "note", "more", "of", "it", "2.", "second"}));
}

TEST(PdfRender, LayoutKeepsTheTextWhole) {
    if (!havePoppler()) GTEST_SKIP() << "no poppler-utils installed";
    TempDir dir;
    // Centred, indented, tabbed to a decimal stop, super- and subscript, a line break, and a
    // paragraph far longer than one part of the layout.
    std::string longText;
    for (int i = 0; i < 6000; ++i) longText += "w" + std::to_string(i) + " ";
    const std::string pdf =
        renderPdf({para({{"b", "Centred"}}, wstest::centred()),
                   para({{"", "a"}, {"T", ""}, {"", "12.5"}, {"N", ""}, {"^", "up"}, {"_", "down"}},
                        wstest::withTabs({{2880, true}}, 720, 1440)),
                   para({{"", longText}}, wstest::layout(100000, 100000, -5000))},
                  dir);
    std::vector<std::string> meant = {"Centred", "a", "12.5", "updown"};
    for (const std::string& w : wstest::words(longText)) meant.push_back(w);
    expectWrappedWords(allText(pdf), meant);
}

// The first page in grey at one pixel per point: its width, then its rows.
std::vector<std::string> pageImage(const std::string& pdf, size_t& width) {
    const std::string pgm = wstest::commandOutput("pdftoppm -gray -r 72 -f 1 -l 1 '" + pdf + "'");
    size_t w = 0, h = 0, max = 0;
    int used = 0;
    if (std::sscanf(pgm.c_str(), "P5 %zu %zu %zu%n", &w, &h, &max, &used) != 3) return {};
    const size_t start = static_cast<size_t>(used) + 1;
    if (max > 255 || pgm.size() < start + w * h) return {};
    width = w;
    std::vector<std::string> rows;
    for (size_t y = 0; y < h; ++y) rows.push_back(pgm.substr(start + y * w, w));
    return rows;
}

bool inkBetween(const std::string& row, size_t from, size_t to) {
    for (size_t x = from; x < to && x < row.size(); ++x)
        if (static_cast<unsigned char>(row[x]) < 128) return true;
    return false;
}

// Whether the first page has ink between 84 and 104 points from its left edge, under the
// white space that follows where the text area starts (72 points in).
bool inkUnderTheLead(const std::string& pdf) {
    size_t width = 0;
    const std::vector<std::string> rows = pageImage(pdf, width);
    EXPECT_FALSE(rows.empty());
    for (const std::string& row : rows)
        if (inkBetween(row, 84, 104)) return true;
    return false;
}

TEST(PdfRender, NoUnderlineUnderTheSpacesThatStartALine) {
    if (!havePoppler()) GTEST_SKIP() << "no poppler-utils installed";
    TempDir dir;
    // Twenty spaces are wider than 32 points in any face; a tab moves 36 points on.
    const std::string spaces(20, ' ');
    EXPECT_FALSE(inkUnderTheLead(
        renderPdf({para({{"u", spaces + "X"}, {"N", ""}, {"uT", ""}, {"u", "Y"}})}, dir)));
    // After text on the line, spaces keep their underline.
    EXPECT_TRUE(inkUnderTheLead(renderPdf({para({{"", "Z"}, {"u", spaces + "W"}})}, dir)));
}

TEST(PdfRender, FixedPitchKeepsTheDocumentsColumns) {
    if (!havePoppler()) GTEST_SKIP() << "no poppler-utils installed";
    TempDir dir;
    // A document that selects no font is set ten characters to the inch; a line as wide as
    // the text area stays one line.
    wsread::RenderOptions options;
    options.survey.done = true;
    const std::string pdf = (dir / "doc.pdf").string();
    wstest::writeFile(pdf,
                      wstest::render(wsread::makePdfRenderer,
                                     {para({{"", "a" + std::string(63, ' ') + "b"}})}, options));
    const std::string boxes =
        wstest::commandOutput("pdftotext -bbox -f 1 -l 1 '" + pdf + "' - 2>/dev/null");
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([ab])</word>");
    std::map<std::string, std::pair<double, double>> at;
    for (std::sregex_iterator it(boxes.begin(), boxes.end(), word), end; it != end; ++it)
        at[(*it)[3]] = {std::stod((*it)[1]), std::stod((*it)[2])};
    ASSERT_EQ(at.size(), 2u) << boxes;
    EXPECT_NEAR(at["a"].first, 72, 0.5);
    EXPECT_NEAR(at["b"].first, 72 + 64 * 7.2, 0.5);
    EXPECT_EQ(at["a"].second, at["b"].second);
}

TEST(PdfHostile, OddDocumentsGiveSoundBoundedPdfs) {
    if (!havePoppler()) GTEST_SKIP() << "no poppler-utils installed";
    const std::vector<std::string> documents = wstest::oddDocuments();
    TempDir dir;
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE("document " + std::to_string(i));
        wstest::writeFile(dir / "in", documents[i]);
        const std::string out = (dir / "out.pdf").string();
        const wstest::CliRun run = runWsread({"-o", out, "-f", "ws4", (dir / "in").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(pdfInfo(out).find("Pages:"), std::string::npos) << pdfInfo(out);
        EXPECT_LT(std::filesystem::file_size(out), 200 * documents[i].size() + 65536);
    }
}

TEST(PdfStreaming, MemoryStaysFlatAsTheDocumentGrows) {
#ifdef WSTEST_QUARANTINED_HEAP
    GTEST_SKIP() << "peak memory is not measured under AddressSanitizer";
#endif
    EXPECT_LT(wstest::memoryGrowthKb("pdf", 4u << 20), 4 * 1024) << "4 MiB";
}

}  // namespace
