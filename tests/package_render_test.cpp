// DOCX and ODT as office programs read them: every part well-formed XML, the features in their
// markup, the ODF package layout, the corpus read back by pandoc and LibreOffice with the
// words of the text output, hostile documents and long ones in bounded output and memory.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "cli_support.h"
#include "converted_output.h"
#include "render_script.h"

namespace {

using wstest::para;
using wstest::runWsread;
using wstest::TempDir;

// The count of local extra fields is kept for the ODT layout test, which needs to know what lies
// between an entry's name and its data.
struct Entry {
    std::string name;
    std::string data;
    bool stored = false;
    int localExtraFields = 0;
};

// The entries of a zip archive in their order; empty when it is no readable archive.
std::vector<Entry> readArchive(const std::string& bytes) {
    std::vector<Entry> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The source borrows bytes without copying. Once the archive opens it owns the source and
    // zip_close releases both; if opening fails the source still belongs to this function, hence
    // the separate zip_source_free. ZIP_CHECKCONS makes libzip compare the local headers with the
    // central directory, so an inconsistent archive comes back as an empty list.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (zip == nullptr) {
        if (source != nullptr) zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_index(zip, index, 0, &st);
        // ZIP_FL_LOCAL counts the fields in the header in front of the data, not those in the
        // central directory.
        Entry entry{st.name, std::string(st.size, '\0'), st.comp_method == ZIP_CM_STORE,
                    zip_file_extra_fields_count(zip, index, ZIP_FL_LOCAL)};
        zip_file_t* file = zip_fopen_index(zip, index, 0);
        if (file == nullptr ||
            zip_fread(file, entry.data.data(), st.size) != static_cast<zip_int64_t>(st.size))
            entry.data = "<unreadable/>";
        if (file != nullptr) zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    zip_close(zip);
    return entries;
}

// A missing part and an empty one both give "". A search in the result then finds nothing, so the
// tests that look for markup fail in either case.
std::string part(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& e : entries)
        if (e.name == name) return e.data;
    return "";
}

// Tests syntax only, with no schema. XML_PARSE_HUGE lifts the parser's built-in size limits so
// that a long part is not refused for its length, XML_PARSE_NONET keeps it off the network, and
// the last two flags keep its messages out of the test output. An empty string is not well-formed.
bool wellFormed(const std::string& xml) {
    xmlDocPtr doc =
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return false;
    xmlFreeDoc(doc);
    return true;
}

// An archive with the main part a reader needs, every XML part of it well-formed.
void expectSoundPackage(const std::string& bytes, const std::string& format) {
    const std::vector<Entry> entries = readArchive(bytes);
    // A failed ASSERT leaves only this helper, not the test that called it. It stops here because
    // the checks below mean nothing without entries.
    ASSERT_FALSE(entries.empty()) << "no readable zip archive";
    EXPECT_NE(part(entries, format == "docx" ? "word/document.xml" : "content.xml"), "");
    for (const Entry& e : entries) {
        // The mimetype entry is a bare line of text, not XML, and would fail the parse.
        if (e.name == "mimetype") continue;
        EXPECT_TRUE(wellFormed(e.data)) << e.name << " is not well-formed";
    }
}

// Any format other than "docx" is taken as ODT, here and in the helpers around it. An unreadable
// archive gives an empty string.
std::string mainPart(const std::string& bytes, const std::string& format) {
    return part(readArchive(bytes), format == "docx" ? "word/document.xml" : "content.xml");
}

std::string renderPackage(const std::string& format, const std::vector<wstest::Block>& blocks) {
    wsread::RenderOptions options;
    // The title has markup characters so that the tests can see it escaped in the metadata parts.
    options.title = "A <title> & more";
    return wstest::render(format == "docx" ? wsread::makeDocxRenderer : wsread::makeOdtRenderer,
                          blocks, options);
}

// What a scripted feature must look like in each format's main part.
struct FeatureCase {
    const char* name;
    std::vector<wstest::Block> blocks;
    // This and the ODT text are searched for literally, so attribute order and spacing count as
    // well as the values.
    std::string docx;
    std::string odt;
};

// The table is built on the first call and lives to the end of the program, so the reference stays
// valid. DOCX takes lengths in twentieths of a point and ODT in points: a line of 300 becomes
// 15.00pt. Font sizes are in half points, so s36 gives 18.00pt. ODT tab stops count from the left
// indent: with an indent of 720, the stop at 1440 is (1440 - 720) / 20 = 36.00pt and the one at
// 2880 is 108.00pt.
const std::vector<FeatureCase>& featureCases() {
    // ODT readers collapse runs of blanks, so two leading spaces become a text:s with a count of
    // 2, and a double space inside a line becomes one plain space and a text:s. In the underline
    // case the blanks and the tab that open a line lose the underline, while "  kept" in mid-line
    // retains it on its spaces. That splits the first run in two, and the expected markup shows
    // the split.
    static const std::vector<FeatureCase> cases = {
        {"bold_italic_underline",
         {para({{"biu", "styled"}})},
         "<w:rPr><w:b/><w:i/><w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">styled",
         "fo:font-weight=\"bold\" fo:font-style=\"italic\" style:text-underline-style=\"solid\""},
        {"superscript_and_subscript",
         {para({{"^", "up"}, {"_", "down"}})},
         "<w:vertAlign w:val=\"superscript\"/></w:rPr><w:t xml:space=\"preserve\">up",
         "style:text-position=\"sub 58%\""},
        {"font_size", {para({{"s36", "big"}})}, "<w:sz w:val=\"36\"/>", "fo:font-size=\"18.00pt\""},
        {"left_and_decimal_tab_stops",
         {para({{"", "a"}, {"T", ""}, {"", "1.5"}},
               wstest::withTabs({{1440, false}, {2880, true}}, 720))},
         "<w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/><w:tab w:val=\"decimal\" "
         "w:pos=\"2880\"/></w:tabs>",
         "<style:tab-stop style:position=\"36.00pt\"/><style:tab-stop "
         "style:position=\"108.00pt\" style:type=\"char\" style:char=\".\"/>"},
        {"hanging_indent",
         {para({{"", "x"}}, wstest::layout(1440, 720, 720))},
         "<w:ind w:left=\"1440\" w:right=\"720\" w:hanging=\"720\"/>",
         "fo:margin-left=\"72.00pt\" fo:margin-right=\"36.00pt\" fo:text-indent=\"-36.00pt\""},
        {"centred_double_spaced",
         {para({{"", "mid"}}, wstest::centred(wstest::doubleSpaced()))},
         "w:line=\"480\" w:lineRule=\"auto\"/><w:ind w:left=\"0\" w:right=\"0\" "
         "w:firstLine=\"0\"/><w:jc w:val=\"center\"/>",
         "fo:line-height=\"200%\" fo:text-align=\"center\""},
        {"exact_spacing",
         {para({{"", "e"}}, wstest::exactSpacing(300))},
         "w:line=\"300\" w:lineRule=\"exact\"",
         "fo:line-height=\"15.00pt\""},
        {"break_and_soft_hyphen",
         {para({{"", "one"}, {"N", ""}, {"", "hy"}, {"H", ""}, {"", "phen"}})},
         "<w:r><w:br/></w:r><w:r><w:t xml:space=\"preserve\">hy</w:t></w:r><w:r><w:softHyphen/>",
         "one<text:line-break/>hy\xC2\xADphen"},
        {"markup_characters_escaped",
         {para({{"", "a<b>&\"c'"}})},
         "a&lt;b&gt;&amp;&quot;c&apos;",
         "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"spaces_kept",
         {para({{"", "  two  spaces"}, {"T", ""}, {"", " after"}})},
         "<w:t xml:space=\"preserve\">  two  spaces</w:t>",
         "<text:s text:c=\"2\"/>two <text:s/>spaces<text:tab/><text:s/>after"},
        {"no_underline_under_a_line_start",
         {para({{"u", "  title"}, {"u", "  kept"}, {"N", ""}, {"uT", ""}, {"u", " next"}})},
         "<w:r><w:t xml:space=\"preserve\">  </w:t></w:r><w:r><w:rPr><w:u w:val=\"single\"/>"
         "</w:rPr><w:t xml:space=\"preserve\">title</w:t></w:r><w:r><w:rPr><w:u "
         "w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">  kept</w:t></w:r><w:r><w:br/>"
         "</w:r><w:r><w:tab/></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:rPr>"
         "<w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">next",
         "<text:s text:c=\"2\"/><text:span text:style-name=\"T1\">title</text:span>"
         "<text:span text:style-name=\"T1\"> <text:s/>kept</text:span><text:line-break/>"
         "<text:tab/><text:s/><text:span text:style-name=\"T1\">next"},
        {"note_where_it_stands",
         {para({{"", "before"}, {"n", "noted"}, {"", " after"}})},
         "before</w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr>"
         "<w:footnoteReference w:id=\"1\"/></w:r><w:r><w:t xml:space=\"preserve\"> after",
         "before<text:note text:id=\"ftn1\" text:note-class=\"footnote\"><text:note-citation>1"
         "</text:note-citation><text:note-body><text:p text:style-name=\"P2\">noted</text:p>"
         "</text:note-body></text:note> after</text:p>"},
    };
    return cases;
}

// Empty because it only carries the parameter; the rendering happens in the test body.
class PackageFeatures : public testing::TestWithParam<FeatureCase> {};

TEST_P(PackageFeatures, ReachTheMarkup) {
    // The loop variable is a std::string made from the literal, so the comparisons with "docx"
    // compare text and not pointers.
    for (const std::string format : {"docx", "odt"}) {
        SCOPED_TRACE(format);
        const std::string bytes = renderPackage(format, GetParam().blocks);
        // Soundness is checked before the fragment, since a string can be found in markup that no
        // reader would accept.
        expectSoundPackage(bytes, format);
        const std::string xml = mainPart(bytes, format);
        const std::string& wanted = format == "docx" ? GetParam().docx : GetParam().odt;
        EXPECT_NE(xml.find(wanted), std::string::npos) << xml;
    }
}

// The whole table is taken, so a row added to featureCases becomes a test of its own without a
// change here.
INSTANTIATE_TEST_SUITE_P(Scripted, PackageFeatures, testing::ValuesIn(featureCases()),
                         wstest::caseName<FeatureCase>);

TEST(PackageRender, NotesAndPropertiesGoToTheirParts) {
    const std::vector<wstest::Block> blocks = {para({{"", "text"}, {"n", "the note"}})};
    const std::vector<Entry> docx = readArchive(renderPackage("docx", blocks));
    // The note has the id 1, the same number the reference in word/document.xml uses; the two have
    // to agree for a reader to join them.
    EXPECT_NE(part(docx, "word/footnotes.xml")
                  .find("<w:footnote w:id=\"1\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/>"),
              std::string::npos);
    EXPECT_NE(part(docx, "word/footnotes.xml").find("the note"), std::string::npos);
    EXPECT_NE(part(docx, "docProps/core.xml").find("<dc:title>A &lt;title&gt; &amp; more"),
              std::string::npos);
    // Only the start of the value is matched, so what follows the name can change without breaking
    // the test.
    EXPECT_NE(part(docx, "docProps/app.xml").find("<Application>wsread "), std::string::npos);
    // 12240 by 15840 twentieths of a point is 8.5 by 11 inches. The ODT width checked at the end
    // is the same page: 12240 / 20 = 612.00pt.
    EXPECT_NE(part(docx, "word/document.xml").find("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"),
              std::string::npos);
    // ODT notes stand inside content.xml at their place in the text, so there is no separate notes
    // part to look at here.
    const std::vector<Entry> odt = readArchive(renderPackage("odt", blocks));
    EXPECT_NE(part(odt, "meta.xml").find("<meta:generator>wsread/"), std::string::npos);
    EXPECT_NE(part(odt, "meta.xml").find("<dc:title>A &lt;title&gt; &amp; more"),
              std::string::npos);
    EXPECT_NE(part(odt, "styles.xml").find("fo:page-width=\"612.00pt\""), std::string::npos);
}

TEST(PackageRender, OdtPackageLayout) {
    const std::vector<Entry> entries = readArchive(renderPackage("odt", {para({{"", "x"}})}));
    ASSERT_FALSE(entries.empty());
    // First, stored and without extra fields, the mimetype text starts at a fixed place: 30 bytes
    // of local header and 8 of name put it at byte 38. Programs that tell file types by their
    // leading bytes look for it there, so each of these conditions matters.
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_TRUE(entries[0].stored);
    EXPECT_EQ(entries[0].localExtraFields, 0);
    EXPECT_EQ(entries[0].data, "application/vnd.oasis.opendocument.text");
    // The manifest names every other entry, and nothing that is not there.
    const std::string manifest = part(entries, "META-INF/manifest.xml");
    // Comparing sets ignores the order of the manifest and shows a difference in either direction:
    // a part that is not listed, or a listed path that has no part.
    std::set<std::string> listed;
    const std::regex path("manifest:full-path=\"([^\"]+)\"");
    // The path "/" stands for the package as a whole and has no entry of its own, so it is left
    // out.
    for (std::sregex_iterator it(manifest.begin(), manifest.end(), path), end; it != end; ++it)
        if ((*it)[1] != "/") listed.insert((*it)[1]);
    std::set<std::string> present;
    // The mimetype and the manifest itself are not expected in the manifest, so they are left out
    // of this side too.
    for (const Entry& e : entries)
        if (e.name != "mimetype" && e.name != "META-INF/manifest.xml") present.insert(e.name);
    EXPECT_EQ(listed, present);
}

// Corpus documents without embedded text: the words a reader of the package sees are those
// of the text output (notes stand elsewhere in each format, so they are checked above).
std::vector<std::string> plainCorpusFiles() {
    std::vector<std::string> files;
    for (const std::string& file : wstest::corpusFiles()) {
        if (!wstest::hasEmbeddedText(file)) files.push_back(file);
    }
    return files;
}

// The index keeps files of the same name from different directories apart: a/LETTER.WS at index 3
// becomes 3_LETTER.WS. The extension stays on, so callers replace it or add another after it.
std::string stemOf(const std::string& path, size_t index) {
    return std::to_string(index) + "_" + std::filesystem::path(path).filename().string();
}

// A failure naming the first differing word unless shown has the words of meant.
void expectWords(const std::string& shownText, const std::vector<std::string>& meant) {
    const std::vector<std::string> shown = wstest::words(shownText);
    // Counts the leading words that agree. If one list is the start of the other, the count is the
    // shorter length and the missing word prints as empty: "a b" read against "a b c" reports word
    // 2, '' read, 'c' in the text.
    size_t same = 0;
    while (same < shown.size() && same < meant.size() && shown[same] == meant[same]) ++same;
    EXPECT_TRUE(shown == meant) << "word " << same << " differs: '"
                                << (same < shown.size() ? shown[same] : "") << "' read, '"
                                << (same < meant.size() ? meant[same] : "") << "' in the text";
}

// pandoc's HTML as text: block tags as spaces, inline tags dropped, the few entities it
// writes decoded.
std::string htmlText(std::string html) {
    // Block tags have to go first and leave a space, or "<p>one</p><p>two</p>" would become the
    // single word "onetwo". The inline tags removed next leave nothing behind, so a word that is
    // partly bold stays whole. The \b keeps a short name such as p from matching a longer tag.
    html = std::regex_replace(
        html,
        std::regex(
            "</?(p|br|div|section|h[1-6]|li|ol|ul|hr|blockquote|pre|table|tr|td|th)\\b[^>]*>"),
        " ");
    html = std::regex_replace(html, std::regex("<[^>]*>"), "");
    for (const auto& [entity, ch] : std::map<std::string, std::string>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        html = std::regex_replace(html, std::regex(entity), ch);
    return html;
}

TEST(PackageCorpus, EveryDocumentConvertsInBatchAndIsWellFormed) {
    // Takes the full corpus, embedded text included, because only the packages are checked here
    // and not their words.
    const std::vector<std::string> files = wstest::corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    TempDir dir;
    for (const std::string format : {"docx", "odt"}) {
        // Copying under numbered names keeps the outputs, which are named after their inputs, from
        // overwriting one another. The second format copies onto the same names, hence
        // overwrite_existing.
        for (size_t i = 0; i < files.size(); ++i)
            std::filesystem::copy_file(files[i], dir / stemOf(files[i], i),
                                       std::filesystem::copy_options::overwrite_existing);
        // One run converts the whole list into a directory named after the format, so a status
        // other than 0 ends the test before any output is read.
        std::vector<std::string> args = {"-q", "-t", format, "-d", (dir / format).string()};
        for (size_t i = 0; i < files.size(); ++i)
            args.push_back((dir / stemOf(files[i], i)).string());
        const wstest::CliRun run = runWsread(args);
        ASSERT_EQ(run.status, 0) << run.err;
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i] + " as " + format);
            std::filesystem::path out = dir / format / stemOf(files[i], i);
            // 3_LETTER.WS is looked for as 3_LETTER.docx: batch output replaces the extension and
            // does not add to it.
            out.replace_extension(format);
            expectSoundPackage(wstest::readFile(out), format);
        }
    }
}

TEST(PackageCorpus, PandocReadsTheWordsOfTheTextOutput) {
    if (!wstest::haveTool("pandoc")) GTEST_SKIP() << "no pandoc installed";
    const std::vector<std::string> files = plainCorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    TempDir dir;
    for (const std::string& file : files) {
        // Worked out once per document, since both formats are held to the same words.
        const std::vector<std::string> meant = wstest::textWords(file);
        for (const std::string format : {"docx", "odt"}) {
            SCOPED_TRACE(file + " as " + format);
            // The same two output files are used again for each document, and their extension is
            // what selects the format, as no -t is given.
            const std::string out = (dir / ("doc." + format)).string();
            ASSERT_EQ(runWsread({"-o", out, file}).status, 0);
            // pandoc's own messages are discarded, so if it fails this shows up as a difference in
            // the words.
            const std::string html =
                wstest::commandOutput("pandoc -f " + format + " -t html '" + out + "' 2>/dev/null");
            expectWords(htmlText(html), meant);
        }
    }
}

TEST(PackageCorpus, LibreOfficeReadsTheWordsOfTheTextOutput) {
    // The command below changes into the temporary directory so that the relative --outdir ends up
    // under it. A profile of its own keeps the run apart from the user's settings and from a
    // LibreOffice that is already open, and the timeout ends a conversion that hangs after 300
    // seconds.
    if (!wstest::haveTool("soffice")) GTEST_SKIP() << "no LibreOffice installed";
    const std::vector<std::string> files = plainCorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    TempDir dir;
    for (const std::string format : {"docx", "odt"}) {
        // One LibreOffice run reads all documents of a format: it takes seconds to start.
        std::string command = "cd '" + dir.path().string() +
                              "' && timeout 300 soffice --headless -env:UserInstallation=file://" +
                              (dir / "profile").string() +
                              " --convert-to 'txt:Text (encoded):UTF8' --outdir " + format;
        for (size_t i = 0; i < files.size(); ++i) {
            // The extension is added here, not replaced. LibreOffice swaps only the last one, so
            // 3_LETTER.WS.docx comes back as 3_LETTER.WS.txt, the name looked for below.
            const std::string out = (dir / (stemOf(files[i], i) + "." + format)).string();
            ASSERT_EQ(runWsread({"-o", out, files[i]}).status, 0);
            command += " '" + out + "'";
        }
        // The exit status is not looked at; a document that was not converted is noticed by its
        // missing text file.
        wstest::commandOutput(command + " >/dev/null 2>&1");
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i] + " as " + format);
            const std::filesystem::path text = dir / format / (stemOf(files[i], i) + ".txt");
            ASSERT_TRUE(std::filesystem::exists(text));
            std::string read = wstest::readFile(text);
            // The text export can begin with a UTF-8 byte order mark. Its three bytes would
            // otherwise stick to the first word and make it differ.
            if (read.starts_with("\xEF\xBB\xBF")) read.erase(0, 3);
            expectWords(read, wstest::textWords(files[i]));
        }
    }
}

TEST(PackageHostile, OddDocumentsGiveSoundBoundedPackages) {
    const std::vector<std::string> documents = wstest::oddDocuments();
    TempDir dir;
    for (size_t i = 0; i < documents.size(); ++i) {
        // The same input file is overwritten for each document; the trace gives the index that
        // tells which one failed.
        wstest::writeFile(dir / "in", documents[i]);
        for (const std::string format : {"docx", "odt"}) {
            SCOPED_TRACE("document " + std::to_string(i) + " as " + format);
            // Without -o the package arrives on standard output, so run.out holds the archive
            // itself.
            const wstest::CliRun run =
                runWsread({"-t", format, "-f", "ws4", (dir / "in").string()});
            ASSERT_EQ(run.status, 0) << run.err;
            expectSoundPackage(run.out, format);
            // The constant leaves room for the fixed parts that even an empty document needs, and
            // the factor for markup around the text. A document of 100 bytes may give at most 64 *
            // 100 + 8192 = 14592 bytes, less one.
            EXPECT_LT(run.out.size(), 64 * documents[i].size() + 8192);
        }
    }
}

TEST(PackageStreaming, MemoryStaysFlatAsTheDocumentGrows) {
#ifdef WSTEST_QUARANTINED_HEAP
    // The skip returns from the test, so the loop below is still compiled but does not run in such
    // a build.
    GTEST_SKIP() << "peak memory is not measured under AddressSanitizer";
#endif
    // The limit of 4096 KB is half of the 8 MiB document, so a renderer that held the whole text
    // before writing it would go over.
    for (const std::string format : {"docx", "odt"})
        EXPECT_LT(wstest::memoryGrowthKb(format, 8u << 20), 4 * 1024) << format << ", 8 MiB";
}

TEST(PackageCli, FormatFromTheOutputExtension) {
    TempDir dir;
    const std::string input = (dir / "in.ws").string();
    wstest::writeFile(input, "Hello\r\n");
    for (const std::string format : {"docx", "odt"}) {
        const std::string out = (dir / ("out." + format)).string();
        // No -t is given, so the output name alone decides; looking for the text in the format's
        // main part shows that the right kind of package was written.
        ASSERT_EQ(runWsread({"-o", out, input}).status, 0);
        EXPECT_NE(mainPart(wstest::readFile(out), format).find("Hello"), std::string::npos);
    }
    // -t wins over the extension.
    ASSERT_EQ(runWsread({"-t", "text", "-o", (dir / "plain.docx").string(), input}).status, 0);
    // The whole file is compared, so a package written because of the .docx name could not pass.
    // The CR LF of the input comes out as a single newline.
    EXPECT_EQ(wstest::readFile(dir / "plain.docx"), "Hello\n");
}

}  // namespace
