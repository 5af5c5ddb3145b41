// The wsread program from outside: trace output against the in-process driver, stop modes,
// input from stdin, output files, and every error message with its exit status.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <thread>

#include "cli_support.h"
#include "convert.h"
#include "formats.h"
#include "identify.h"
#include "listener.h"
#include "renderer.h"
#include "test_support.h"
#include "trace_writer.h"

namespace {

using wstest::CliRun;
using wstest::runWsread;
using wstest::TempDir;

// What the converter must print for a document: the driver's trace, with the type the
// converter detects for it.
std::string expectedTrace(const std::string& data, wshost::StopMode stop,
                          std::optional<uint32_t> type = std::nullopt) {
    const std::vector<uint8_t> doc(data.begin(), data.end());
    wshost::DriveOptions options;
    options.stop = stop;
    // A given type plays the part of --type; without one, the type is detected from the document's
    // bytes.
    options.fileType = type.value_or(wsread::detectFileType(doc));
    return wstest::trace(doc, options);
}

// Small documents written for these tests: paragraphs, attributes, a ruler, an escape.
const std::vector<std::pair<std::string, std::string>>& fixtures() {
    // Other tests pick documents by position, [0] for "paragraphs" and [3] for "ws7_level", so new
    // ones belong at the end. Some literals are split after a hex escape because a following
    // letter such as the b of "bold" would be read as another hex digit. ws7_level gives its
    // length of 8 because it holds NUL bytes, at which a plain literal would end.
    static const std::vector<std::pair<std::string, std::string>> docs{
        {"paragraphs",
         "First line\r\n\r\nSecond \x02"
         "bold\x02 paragraph\r\nThird\r\n\x1a"},
        {"soft_wrapped",
         "one two thr\xe5\x8d\x0a"
         "four five\r\n"},
        {"ruler", ".RR---!----!---#---R\r\nA\tB\tC\r\n"},
        {"ws7_level", std::string("\x1d\x05\x00\x00\x70\x00\x00\x00", 8) + "Seven\r\n"},
        {"padding_only", "\x1a\x1a\x1a"},
    };
    return docs;
}

// The parameter is the stop mode, so each TEST_P of this suite runs once for each mode listed in
// INSTANTIATE_TEST_SUITE_P.
class CliTrace : public ::testing::TestWithParam<wshost::StopMode> {};

// The name comes from the program's own table, so it serves both as the value for --stop and as
// the suffix of the test's name.
std::string stopName(wshost::StopMode stop) {
    return std::string(wsread::nameOf(wsread::stopModes(), stop));
}

TEST_P(CliTrace, FixturesGiveTheDriversTraceByteForByte) {
    TempDir dir;
    for (const auto& [name, data] : fixtures()) {
        SCOPED_TRACE(name);
        wstest::writeFile(dir / name, data);
        const CliRun run = runWsread({"-t", "trace", "--stop", stopName(GetParam()), (dir / name)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, expectedTrace(data, GetParam()));
    }
}

TEST_P(CliTrace, CorpusGivesTheDriversTraceByteForByte) {
    const std::vector<std::string> files = wstest::corpusFiles();
    // The corpus is optional: without its files the test is skipped, not failed.
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const CliRun run = runWsread({"-t", "trace", "--stop", stopName(GetParam()), path});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expectedTrace(wstest::readFile(path), GetParam()));
    }
}

// GoogleTest needs a unique suffix of letters, digits and underscores for each parameter, so the
// names of the stop modes must keep to those.
INSTANTIATE_TEST_SUITE_P(StopModes, CliTrace,
                         ::testing::Values(wshost::StopMode::never, wshost::StopMode::every,
                                           wshost::StopMode::resume),
                         [](const auto& info) { return stopName(info.param); });

// Counts lines equal to the given one as a whole; a longer line that merely contains it does not
// count. A last line without a newline is included.
size_t countLines(const std::string& text, const std::string& line) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
}

TEST(CliStop, EveryAndResumeReturnAfterEachParagraph) {
    TempDir dir;
    wstest::writeFile(dir / "doc", "a\r\nb\r\nc\r\n");
    const CliRun never = runWsread({"-t", "trace", (dir / "doc")});
    const CliRun every = runWsread({"-t", "trace", "--stop", "every", (dir / "doc")});
    const CliRun resume = runWsread({"-t", "trace", "--stop", "resume", (dir / "doc")});
    // The three paragraphs give three breaks. Reading without stops takes a single VwStreamRead,
    // while a stop after each paragraph takes one call per break and a last one that reaches the
    // end: 3 + 1 = 4. The count of breaks is asserted first because the later numbers are derived
    // from it.
    const size_t breaks = countLines(never.out, "SOBreakOut 1 0");
    ASSERT_EQ(breaks, 3u);
    EXPECT_EQ(countLines(never.out, "VwStreamRead 0"), 1u);
    EXPECT_EQ(countLines(every.out, "VwStreamRead 0"), breaks + 1);
    EXPECT_EQ(countLines(resume.out, "VwStreamRead 0"), breaks + 1);
}

TEST(CliInput, StandardInputReadsLikeTheFile) {
    TempDir dir;
    for (const auto& [name, data] : fixtures()) {
        SCOPED_TRACE(name);
        wstest::writeFile(dir / name, data);
        for (const char* format : {"trace", "text"}) {
            const CliRun fromFile = runWsread({"-t", format, (dir / name)});
            // Here standard input is the regular file itself, opened by the spawn. Input through a
            // pipe has its own test below.
            const CliRun fromStdin = runWsread({"-t", format, "-"}, dir / name);
            EXPECT_EQ(fromStdin.status, 0);
            EXPECT_EQ(fromStdin.out, fromFile.out);
        }
    }
}

TEST(CliInput, TypeOptionOverridesDetection) {
    TempDir dir;
    const std::string& ws7 = fixtures()[3].second;
    wstest::writeFile(dir / "doc", ws7);
    // The document stays the same while the type changes, so the expected trace is made with the
    // given type and not with the detected one.
    for (uint32_t type : {FT_WS4, FT_WS5, FT_WS6, FT_WS7}) {
        SCOPED_TRACE(type);
        const CliRun run =
            runWsread({"-t", "trace", "--type", std::to_string(type), (dir / "doc")});
        EXPECT_EQ(run.out, expectedTrace(ws7, wshost::StopMode::never, type));
        // -f takes the same numbers as --type, and --identify then prints the module's name for
        // the given type.
        const CliRun named = runWsread({"--identify", "-f", std::to_string(type), (dir / "doc")});
        EXPECT_EQ(named.out, (dir / "doc").string() + ": " +
                                 wshost::fileTypeName(wstest::module(), type) + "\n");
    }
}

// All sizes are measured against the same in-process trace, which is made without setting a buffer
// size.
TEST(CliInput, BufferSizeDoesNotChangeTheOutput) {
    TempDir dir;
    const std::string& doc = fixtures()[0].second;
    wstest::writeFile(dir / "doc", doc);
    for (const char* kb : {"1", "2", "64"}) {
        const CliRun run = runWsread({"-t", "trace", "--buffer-kb", kb, (dir / "doc")});
        EXPECT_EQ(run.status, 0) << kb;
        EXPECT_EQ(run.out, expectedTrace(doc, wshost::StopMode::never)) << kb;
    }
}

// Each format as the converter writes it, against its renderer driven here directly.
TEST(CliOutput, EachFormatComesFromItsRenderer) {
    using Factory =
        std::unique_ptr<wsread::DocumentSink> (*)(std::ostream&, const wsread::RenderOptions&);
    // Pairs the name given to -t with the function that makes the renderer for the expected
    // output.
    const std::pair<const char*, Factory> formats[] = {{"text", wsread::makeTextRenderer},
                                                       {"markdown", wsread::makeMarkdownRenderer},
                                                       {"html", wsread::makeHtmlRenderer},
                                                       {"rtf", wsread::makeRtfRenderer}};
    TempDir dir;
    for (const auto& [name, data] : fixtures()) {
        wstest::writeFile(dir / name, data);
        for (const auto& [format, factory] : formats) {
            SCOPED_TRACE(std::string(name) + " as " + format);
            // These options must match what the converter sets for itself, since a difference
            // would show up in the output: the title is the file's name without its directory, the
            // font names come from the module, and the generation is the module's name for the
            // detected type.
            wsread::RenderOptions options;
            options.title = name;
            options.fontNames = wsread::moduleFontNames(wstest::module());
            wshost::MemoryFile file(wstest::bytes(data));
            wshost::DriveOptions drive;
            drive.fileType = wsread::detectFileType(wstest::bytes(data));
            options.generation = wshost::fileTypeName(wstest::module(), drive.fileType);
            // HTML and RTF see a first pass over the document.
            if (std::string(format) == "html" || std::string(format) == "rtf") {
                // The survey is collected in options.survey, so this pass must be finished before
                // the factory receives the options. A renderer made earlier would start without
                // what the first pass found.
                wsread::Surveyor surveyor(options.survey);
                wsread::Listener survey(surveyor);
                wshost::drive(wstest::module(), file.hostFile(), survey, drive);
                survey.finish();
            }
            std::ostringstream expected;
            auto sink = factory(expected, options);
            // The second pass reads the same memory file with the same drive options. finish()
            // ends the document, and only after it is the expected text compared.
            wsread::Listener listener(*sink);
            wshost::drive(wstest::module(), file.hostFile(), listener, drive);
            listener.finish();
            const CliRun run = runWsread({"-t", format, (dir / name)});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, expected.str());
        }
    }
}

TEST(CliOutput, TextIsTheDefaultFormat) {
    TempDir dir;
    wstest::writeFile(dir / "doc", fixtures()[0].second);
    const CliRun plain = runWsread({(dir / "doc")});
    const CliRun text = runWsread({"-t", "text", (dir / "doc")});
    EXPECT_EQ(plain.status, 0);
    // Spelled out in full, this shows the rules of text output: the attribute bytes around "bold"
    // vanish, the empty line stays, and the closing 0x1A leaves no trace.
    EXPECT_EQ(plain.out, "First line\n\nSecond bold paragraph\nThird\n");
    EXPECT_EQ(text.out, plain.out);
}

TEST(CliOutput, OutputFileIsWrittenAndAFailureLeavesTheOldOneInPlace) {
    TempDir dir;
    wstest::writeFile(dir / "doc", fixtures()[0].second);
    const CliRun ok = runWsread({"-o", (dir / "out.txt"), (dir / "doc")});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(wstest::readFile(dir / "out.txt"), runWsread({(dir / "doc")}).out);

    // The marker text differs from a real conversion, so any write to the file would show. The
    // input "missing" is never created, which makes the run fail.
    wstest::writeFile(dir / "out.txt", "the good output");
    const CliRun failed = runWsread({"-o", (dir / "out.txt"), (dir / "missing")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(wstest::readFile(dir / "out.txt"), "the good output");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // The two entries are doc and out.txt; a temporary file beside the output would be a third.
    EXPECT_EQ(entries, 2u) << "a temporary file was left behind";
}

TEST(CliOutput, AFullDiskIsReported) {
    TempDir dir;
    wstest::writeFile(dir / "doc", fixtures()[0].second);
    // On Linux each write to /dev/full fails with "No space left on device". The message names
    // standard output in the first run and the path given to -o in the second.
    const CliRun toStdout = runWsread({(dir / "doc")}, "/dev/null", "/dev/full");
    EXPECT_EQ(toStdout.status, 1);
    EXPECT_EQ(toStdout.err, "wsread: standard output: No space left on device\n");
    const CliRun toFile = runWsread({"-o", "/dev/full", (dir / "doc")});
    EXPECT_EQ(toFile.status, 1);
    EXPECT_EQ(toFile.err, "wsread: /dev/full: No space left on device\n");
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@DIR" stands for a scratch directory
    int status;
    const char* message;  // the whole of standard error's first line
};

TEST(CliErrors, EachFailureHasOneLineAndItsExitStatus) {
    // Status 1 is for files that cannot be read or written as asked, and status 2 is for a command
    // line that makes no sense. Usage cases name inputs such as "x" that need not exist, because
    // the command line is refused before a file is opened. In "-qx" the q is accepted as a flag,
    // so the message names only the x.
    const ErrorCase cases[] = {
        {"missing file", {"@DIR/missing"}, 1, "wsread: @DIR/missing: No such file or directory"},
        {"directory", {"@DIR"}, 1, "wsread: @DIR: is a directory"},
        {"a file taken for a directory",
         {"@DIR/plain/x"},
         1,
         "wsread: @DIR/plain/x: Not a directory"},
        {"empty path", {""}, 1, "wsread: : empty file name"},
        {"a device that never ends",
         {"/dev/zero"},
         1,
         "wsread: /dev/zero: a device, not a document file"},
        {"unknown option", {"--frobnicate", "x"}, 2, "wsread: unknown option '--frobnicate'"},
        {"unknown short option", {"-qx", "x"}, 2, "wsread: unknown option '-x'"},
        {"ambiguous prefix",
         {"--fr", "ws5", "x"},
         2,
         "wsread: ambiguous option '--fr' (--from, --fragment)"},
        {"unknown format",
         {"-t", "wpd", "x"},
         2,
         "wsread: unknown format 'wpd' (text, markdown, html, rtf, docx, odt, pdf or trace)"},
        {"unknown stop mode",
         {"--stop", "often", "x"},
         2,
         "wsread: unknown stop mode 'often' (never, every or resume)"},
        {"unknown type",
         {"--type", "1004", "x"},
         2,
         "wsread: unknown file type '1004' (ws3, ws4, ws5, ws6 or ws7)"},
        {"unknown output extension",
         {"-o", "@DIR/out.doc", "@DIR/plain"},
         2,
         "wsread: no format known for '@DIR/out.doc' (.txt .md .markdown .html .htm .rtf "
         ".docx .odt .pdf .trace); choose one with -t"},
        {"jobs without a batch", {"-j", "2", "x"}, 2, "wsread: -j works only with -d OUTDIR"},
        {"recursive without a batch", {"-r", "x"}, 2, "wsread: -r works only with -d OUTDIR"},
        {"bad columns",
         {"--columns", "0", "x"},
         2,
         "wsread: invalid column count '0' (a number from 1 to 100000)"},
        {"bad wrap", {"--wrap", "some", "x"}, 2, "wsread: unknown wrap mode 'some' (auto or none)"},
        {"a font name without a number",
         {"--font-name", "Symbol", "x"},
         2,
         "wsread: invalid font name 'Symbol' (NUMBER=NAME, a font number from 0 to 255 and a "
         "name without control characters)"},
        {"a font number out of range",
         {"--font-name", "256=Symbol", "x"},
         2,
         "wsread: invalid font name '256=Symbol' (NUMBER=NAME, a font number from 0 to 255 and "
         "a name without control characters)"},
        {"a font number without a name",
         {"--font-name=82=", "x"},
         2,
         "wsread: invalid font name '82=' (NUMBER=NAME, a font number from 0 to 255 and a name "
         "without control characters)"},
        {"a font name with a control character",
         {"--font-name", "82=Zapf\tDingbats", "x"},
         2,
         "wsread: invalid font name '82=Zapf\\tDingbats' (NUMBER=NAME, a font number from 0 to "
         "255 and a name without control characters)"},
        {"bad jobs",
         {"-j", "x4", "-d", "@DIR", "x"},
         2,
         "wsread: invalid job count 'x4' (a number from 1 to 1024)"},
        {"missing value", {"-o"}, 2, "wsread: option --output needs a value"},
        {"value on a flag", {"--fragment=yes", "x"}, 2, "wsread: option --fragment takes no value"},
        {"no input in a batch", {"-d", "@DIR"}, 2, "wsread: no input file"},
        {"two inputs", {"a", "b"}, 2, "wsread: several input files need -d OUTDIR"},
        {"-o with -d", {"-o", "f", "-d", "@DIR", "a"}, 2, "wsread: -o and -d exclude each other"},
        {"output over the input",
         {"-o", "@DIR/plain", "@DIR/plain"},
         1,
         "wsread: @DIR/plain: the output would replace the input"},
        {"stdin in a batch",
         {"-d", "@DIR", "-"},
         2,
         "wsread: standard input cannot be converted with -d"},
    };
    TempDir dir;
    // This file serves three cases: as a path component that is no directory, as a readable input,
    // and as the input its own output would replace.
    wstest::writeFile(dir / "plain", "text\r\n");
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        // Works on a copy because the table is const. In arguments "@DIR" counts only at the
        // start: "@DIR/missing" becomes the scratch path followed by "/missing".
        for (std::string a : c.args) {
            if (a.starts_with("@DIR")) a = dir.path().string() + a.substr(4);
            args.push_back(a);
        }
        std::string message = c.message;
        // A message may name the directory anywhere and more than once, so replacing goes on until
        // none is left. This ends only because the scratch path does not itself contain "@DIR".
        for (size_t at; (at = message.find("@DIR")) != std::string::npos;)
            message.replace(at, 4, dir.path().string());
        const CliRun run = runWsread(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // The first line is compared by itself so that a wrong message shows clearly. The
        // comparison of the whole text then proves that nothing follows it but the hint, which
        // only usage errors carry.
        const std::string firstLine = run.err.substr(0, run.err.find('\n'));
        EXPECT_EQ(firstLine, message);
        if (c.status == 2) {
            EXPECT_EQ(run.err, message + "\nTry 'wsread --help' for more information.\n");
        } else {
            EXPECT_EQ(run.err, message + "\n");
        }
    }
}

TEST(CliErrors, AnUnreadableFileGivesTheSystemsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    wstest::writeFile(dir / "locked", "text\r\n");
    // With mode 0 even the owner cannot open the file. TempDir can still remove it, as that needs
    // rights on the directory only.
    chmod((dir / "locked").c_str(), 0);
    const CliRun run = runWsread({(dir / "locked")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "wsread: " + (dir / "locked").string() + ": Permission denied\n");
}

TEST(CliInfo, HelpAndVersionGoToStandardOutput) {
    const CliRun help = runWsread({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: wsread")) << help.out;
    for (const char* option : {"--to",
                               "--output",
                               "-o -",
                               "--outdir",
                               "--recursive",
                               "--jobs",
                               "--type",
                               "--from",
                               "--identify",
                               "--stop",
                               "--buffer-kb",
                               "--columns",
                               "--wrap",
                               "--font",
                               "--font-name",
                               "--embedded",
                               "--fragment",
                               "--quiet",
                               "--list-output-formats",
                               "--list-input-formats",
                               "--version",
                               "WSREAD_MODULE"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // The names come from the program's table, so a format added there must also appear in the
    // help.
    for (const wsread::InputFormat& f : wsread::inputFormats())
        EXPECT_NE(help.out.find(f.name), std::string::npos) << f.name;
    EXPECT_TRUE(help.out.ends_with("man wsread\n")) << help.out;
    EXPECT_EQ(help.err, "");
    const CliRun version = runWsread({"--version"});
    EXPECT_EQ(version.status, 0);
    // regex_match must cover the whole text, so the version is a single line with nothing around
    // it.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("wsread [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
}

// Every listed name is one the options take, and means what its table row says.
TEST(CliInfo, ListedFormatsAreAccepted) {
    const CliRun outputs = runWsread({"--list-output-formats"});
    EXPECT_EQ(outputs.status, 0);
    // A format this build cannot write says why after its name.
    std::string listed;
    // The order of this list is part of the check, as the outputs are compared as one text.
    // Whether a format is available depends on the build, so the reason is taken from the table
    // instead of being written out here.
    for (const char* name : {"text", "markdown", "html", "rtf", "docx", "odt", "pdf", "trace"}) {
        const std::string_view missing = wsread::findOutputFormat(name)->missing;
        listed +=
            name + (missing.empty() ? "" : " (not available: " + std::string(missing) + ")") + "\n";
    }
    EXPECT_EQ(outputs.out, listed);
    std::istringstream lines(outputs.out);
    for (std::string line; std::getline(lines, line);) {
        // Cuts off the note about a missing format; a line without a space is taken whole. Parsing
        // must accept each listed name, even one this build cannot write.
        const std::string name = line.substr(0, line.find(' '));
        const wsread::ParsedCommandLine parsed = wsread::parseCommandLine({"-t", name, "x"});
        EXPECT_EQ(parsed.error, "") << name;
        EXPECT_EQ(wsread::outputFormat(parsed.options.format).name, name);
    }
    const CliRun inputs = runWsread({"--list-input-formats"});
    EXPECT_EQ(inputs.out, "ws3\nws4\nws5\nws6\nws7\n");
}

// The fields after args are the expected result. No fileType means that no type was given, and an
// empty output means standard output, which is also what "-o -" gives.
struct ParseCase {
    std::vector<std::string> args;
    wsread::Format format;
    std::optional<uint32_t> fileType;
    std::string output;
    std::vector<std::string> inputs;
};

// The spellings people know from other converters and GNU tools, read as what they mean.
TEST(CliParse, SpellingsOfOptionsFormatsAndTypes) {
    using wsread::Format;
    // The rows fix these rules: short options may be joined, with a value attached or following; a
    // long option may be cut to an unambiguous prefix; names of types and file extensions match in
    // any case; ws3 is read as FT_WS4. The extension of -o chooses the format, but -t wins over
    // it, and a dot in a directory name, as in "dir.d/out", is no extension. After "--" even "-t"
    // is an input file.
    const ParseCase cases[] = {
        {{"-qt", "html", "a"}, Format::html, {}, "", {"a"}},
        {{"-thtml", "a"}, Format::html, {}, "", {"a"}},
        {{"--to=htm", "a"}, Format::html, {}, "", {"a"}},
        {{"--to", "txt", "a"}, Format::text, {}, "", {"a"}},
        {{"-t", "plain", "a"}, Format::text, {}, "", {"a"}},
        {{"-t", "commonmark", "a"}, Format::markdown, {}, "", {"a"}},
        {{"-t", "md", "a"}, Format::markdown, {}, "", {"a"}},
        {{"--outp=x.rtf", "a"}, Format::rtf, {}, "x.rtf", {"a"}},
        {{"a", "--ty", "ws5"}, Format::text, FT_WS5, "", {"a"}},
        {{"--from=ws3", "a"}, Format::text, FT_WS4, "", {"a"}},
        {{"-f", "WS7", "a"}, Format::text, FT_WS7, "", {"a"}},
        {{"-f1050", "a"}, Format::text, FT_WS6, "", {"a"}},
        {{"-o", "out.HTM", "a"}, Format::html, {}, "out.HTM", {"a"}},
        {{"-o", "out.md", "a"}, Format::markdown, {}, "out.md", {"a"}},
        {{"-o", "out.trace", "a"}, Format::trace, {}, "out.trace", {"a"}},
        {{"-t", "rtf", "-o", "out.txt", "a"}, Format::rtf, {}, "out.txt", {"a"}},
        {{"-o", "dir.d/out", "a"}, Format::text, {}, "dir.d/out", {"a"}},
        {{"-o", "-", "-t", "html", "-"}, Format::html, {}, "", {"-"}},
        {{"--", "-t"}, Format::text, {}, "", {"-t"}},
    };
    for (const ParseCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const wsread::ParsedCommandLine parsed = wsread::parseCommandLine(c.args);
        // Asserted, because after an error the parsed options have no meaning worth comparing.
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.format, c.format);
        EXPECT_EQ(parsed.options.fileType, c.fileType);
        EXPECT_EQ(parsed.options.output, c.output);
        EXPECT_EQ(parsed.options.inputs, c.inputs);
        EXPECT_TRUE(parsed.warnings.empty());
    }
}

// An option the chosen mode ignores is said to do nothing; the conversion still happens.
TEST(CliParse, OptionsThatDoNothingAreReported) {
    // Each row must give exactly the one warning shown and no error. The format may come from the
    // extension, as with a.md, or be the default, as in the first row.
    const struct {
        std::vector<std::string> args;
        const char* warning;
    } cases[] = {
        {{"--fragment", "a"}, "--fragment does nothing with text output"},
        {{"--columns", "40", "-t", "html", "a"}, "--columns does nothing with html output"},
        {{"--wrap=none", "-o", "a.md", "a"}, "--wrap does nothing with markdown output"},
        {{"--identify", "-t", "rtf", "a"}, "--to does nothing with --identify"},
        {{"-t", "trace", "--font-name", "82=Symbol", "a"},
         "--font-name does nothing with trace output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        const wsread::ParsedCommandLine parsed = wsread::parseCommandLine(c.args);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.warnings, std::vector<std::string>{c.warning});
    }
    TempDir dir;
    wstest::writeFile(dir / "doc", fixtures()[0].second);
    // The same rule seen from outside: the warning goes to standard error with the program's
    // prefix, the status stays 0, and the output equals that of a run without the option.
    const CliRun run = runWsread({"--fragment", (dir / "doc")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "wsread: warning: --fragment does nothing with text output\n");
    EXPECT_EQ(run.out, runWsread({(dir / "doc")}).out);
}

// A document that selects fonts by numbers the module's table leaves unnamed or names
// otherwise (as psprint.tst does: 192, and 82 "Classic") shows Symbol and Dingbats text as
// what those fonts draw once the numbers are named, and as the letters typed until then.
TEST(CliFontName, ANamedFontNumberIsDrawnAsThatFont) {
    TempDir dir;
    // The selected fonts split the text: "abg" is in font 192, "3" in font 82, and " end" in font
    // 3, which no case renames.
    const std::string doc = "Signs: " + wstest::fontSelection(192) + "abg" +
                            wstest::fontSelection(82) + "3" + wstest::fontSelection(3) + " end\r\n";
    wstest::writeFile(dir / "fonts", doc);
    // UTF-8 for the Greek letters alpha, beta and gamma and for a check mark, the signs that a, b,
    // g in Symbol and 3 in Zapf Dingbats stand for.
    const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3", check = "\xE2\x9C\x93";
    // The third row names only 192, so the 3 stays a digit; it also shows that the name matches in
    // any case and that the value after the first "=" may hold another. In the last row the later
    // name for 192 replaces the earlier one, and as Times is an ordinary text font the letters
    // stay.
    const struct {
        std::vector<std::string> names;
        std::string text;
    } cases[] = {
        {{}, "Signs: abg3 end"},
        {{"--font-name", "192=Symbol", "--font-name", "82=ZapfDingbats"},
         "Signs: " + greek + check + " end"},
        {{"--font-name=192=symbol"}, "Signs: " + greek + "3 end"},
        {{"--font-name", "192=Symbol", "--font-name", "192=Times"}, "Signs: abg3 end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (const char* format : {"text", "markdown", "html"}) {
            SCOPED_TRACE(format);
            std::vector<std::string> args{"-t", format, (dir / "fonts")};
            // The options follow the file name here, so this also relies on options being accepted
            // after an input.
            args.insert(args.end(), c.names.begin(), c.names.end());
            const CliRun run = runWsread(args);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            // HTML's text without its markup.
            const std::string shown = std::regex_replace(run.out, std::regex("<[^>]*>"), "");
            EXPECT_NE(shown.find(c.text), std::string::npos) << run.out;
        }
    }
    // The name also chooses the family the text is shown in.
    const CliRun html = runWsread({"-t", "html", "--font-name", "192=Helvetica", (dir / "fonts")});
    // &#39; is the escaped apostrophe that closes the quoted family name, and the generic
    // sans-serif follows as the fallback.
    EXPECT_NE(html.out.find("Helvetica&#39;,sans-serif"), std::string::npos) << html.out;
}

// Without a file, standard input is the document unless it is a terminal (nobody would type
// a WordStar file).
TEST(CliInput, NoFileReadsStandardInputUnlessATerminal) {
    TempDir dir;
    const std::string& doc = fixtures()[0].second;
    wstest::writeFile(dir / "doc", doc);
    // No input is named; the document arrives only through the second argument, which becomes
    // standard input.
    const CliRun piped = runWsread({"-t", "trace"}, dir / "doc");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, expectedTrace(doc, wshost::StopMode::never));

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The program opens the terminal by its path as standard input. Both ends stay open until the
    // run is over, because the slave cannot be used once its master is closed. Nobody types into
    // it, so a program that tried to read would wait without end; it must instead stop with the
    // usage error.
    const CliRun typed = runWsread({"-t", "trace"}, ttyname(slave));
    close(slave);
    close(master);
    EXPECT_EQ(typed.status, 2);
    EXPECT_EQ(typed.err, "wsread: no input file\nTry 'wsread --help' for more information.\n");
}

// A named pipe (as a shell's <(...) gives) and /dev/stdin over a pipe are read to their end
// like standard input.
TEST(CliInput, PipesNamedAsFilesAreRead) {
    TempDir dir;
    const std::string& doc = fixtures()[0].second;
    const std::string expected = expectedTrace(doc, wshost::StopMode::never);
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* input : {"@FIFO", "/dev/stdin"}) {
        SCOPED_TRACE(input);
        // Opening a FIFO for writing waits until someone opens it for reading. The writer
        // therefore needs its own thread, or the test would block before the program is started.
        // The data is consumed by each run, so each pass has a new writer.
        std::thread writer([&] { wstest::writeFile(fifo, doc); });
        // For "@FIFO" the pipe's path is the input argument and standard input is /dev/null. For
        // "/dev/stdin" the pipe is standard input, and the argument is a file name that leads to
        // it.
        const bool named = std::string(input) == "@FIFO";
        const CliRun run =
            runWsread({"-t", "trace", named ? fifo : input}, named ? "/dev/null" : fifo);
        // The join comes first so that the writer is done with the FIFO before the next pass opens
        // it again.
        writer.join();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

}  // namespace
