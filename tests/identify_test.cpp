// Type detection from a document's first bytes, checked on made-up heads and against the
// generation recorded for each corpus file; and --identify's output.
#include "identify.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "cli_support.h"
#include "test_support.h"

namespace {

// Checks two decisions taken from a file's bytes: which WordStar generation a head belongs to, and
// whether the content is a document, plain text or something else. Hand-made heads and foreign
// samples go straight to the detection functions. Where a corpus is present, its manifest supplies
// the expected generation for each file. The command tests then write samples into a temporary
// directory and compare the program's output, error text and exit status. One table of foreign
// files serves both the classification test and the refusal test, so the two judge the same bytes.
std::vector<uint8_t> head(std::initializer_list<int> b) {
    std::vector<uint8_t> v;
    for (int x : b) v.push_back(static_cast<uint8_t>(x));
    return v;
}

// The cases fix both ends of each range: 0x6F is still version 6 and 0x70 already version 7. The
// count is two bytes, low byte first: 00 01 means 256 and is accepted, while 01 00 means 1 and is
// too small to hold a level. A head that fails a check falls back to FT_WS4 rather than to an
// error, and so does an empty one.
TEST(Identify, LevelCodeOfTheOpeningSequenceTellsTheVersion) {
    const struct {
        const char* name;
        std::vector<uint8_t> head;
        uint32_t type;
    } cases[] = {
        {"level 0x70", head({0x1D, 0x7D, 0x00, 0x00, 0x70}), FT_WS7},
        {"level above 0x70", head({0x1D, 0x7D, 0x00, 0x00, 0x7F}), FT_WS7},
        {"level 0x60", head({0x1D, 0x7D, 0x00, 0x00, 0x60}), FT_WS6},
        {"level 0x6F", head({0x1D, 0x7D, 0x00, 0x00, 0x6F}), FT_WS6},
        {"level 85", head({0x1D, 0x7D, 0x00, 0x00, 85}), FT_WS5},
        {"level 0", head({0x1D, 0x02, 0x00, 0x00, 0x00}), FT_WS5},
        {"high-bit introducer", head({0x9D, 0x7D, 0x00, 0x00, 0x70}), FT_WS7},
        {"count with a high byte", head({0x1D, 0x00, 0x01, 0x00, 0x60}), FT_WS6},
        {"not type 0", head({0x1D, 0x7D, 0x00, 0x02, 0x70}), FT_WS4},
        {"count too small for a level", head({0x1D, 0x01, 0x00, 0x00, 0x70}), FT_WS4},
        {"a sequence later in the file", head({0x0D, 0x0A, 0x1D, 0x0A, 0x00}), FT_WS4},
        {"plain text", head({'H', 'e', 'l', 'l', 'o'}), FT_WS4},
        {"a dot command", head({'.', 'p', 'a', 0x0D, 0x0A}), FT_WS4},
        {"too short for a sequence", head({0x1D, 0x7D, 0x00, 0x00}), FT_WS4},
        {"empty", head({}), FT_WS4},
    };
    for (const auto& c : cases) {
        // Names the failing row, since a loop of EXPECT_EQ would otherwise report the same source
        // line for each case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wsread::detectFileType(c.head), c.type);
    }
}

// The generation column of MANIFEST.tsv, by file name.
std::map<std::string, std::string> corpusGenerations() {
    std::map<std::string, std::string> generations;
    std::ifstream manifest(wstest::corpusDir() + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    std::vector<std::string> header;
    // Splits at tabs and keeps empty fields. When no tab is left, next is npos, substr takes the
    // rest of the line and the step ends the loop, so the last field is kept too.
    for (size_t at = 0, next; at != std::string::npos;
         at = next == std::string::npos ? next : next + 1) {
        next = line.find('\t', at);
        header.push_back(line.substr(at, next - at));
    }
    // The column is found by its title, so the manifest's columns may be reordered, apart from the
    // file name, which is read from field 0. Without that title the index equals header.size().
    const auto column = std::find(header.begin(), header.end(), "generation") - header.begin();
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        for (size_t at = 0, next; at != std::string::npos;
             at = next == std::string::npos ? next : next + 1) {
            next = line.find('\t', at);
            fields.push_back(line.substr(at, next - at));
        }
        // The bounds check skips short rows, and also rows no wider than the header when the title
        // was not found. A repeated file name keeps its last generation.
        if (static_cast<size_t>(column) < fields.size()) generations[fields[0]] = fields[column];
    }
    return generations;
}

TEST(Identify, AgreesWithTheCorpusManifest) {
    if (wstest::corpusDir().empty()) GTEST_SKIP() << "no corpus";
    // The manifest has one label for versions 3 and 4, and both are expected as FT_WS4.
    const std::map<std::string, uint32_t> expected{
        {"ws3-4", FT_WS4}, {"ws5", FT_WS5}, {"ws6", FT_WS6}, {"ws7", FT_WS7}};
    size_t checked = 0;
    for (const auto& [file, generation] : corpusGenerations()) {
        auto it = expected.find(generation);
        if (it == expected.end()) continue;  // "unknown": nothing to check against
        SCOPED_TRACE(file);
        const std::string data = wstest::readFile(wstest::corpusDir() + "/" + file);
        EXPECT_EQ(wsread::detectFileType(wstest::bytes(data)), it->second) << generation;
        ++checked;
    }
    // An unreadable manifest or a missing column yields an empty map, and the loop would then pass
    // without comparing anything.
    EXPECT_GT(checked, 0u);
}

// Two generations have their names spelled out at the end, because the expected output is built
// with the same fileTypeName lookup and would not show a wrong name by itself. The header samples
// pass an explicit length of 14 (8 header bytes, 4 letters, CR and LF), as a plain literal would
// stop at its first NUL.
TEST(Identify, CommandPrintsTheModulesTypeNames) {
    wstest::TempDir dir;
    const struct {
        const char* name;
        std::string data;
        uint32_t type;
    } files[] = {
        {"seven.ws", std::string("\x1d\x05\x00\x00\x70\x00\x00\x00Text\r\n", 14), FT_WS7},
        {"six.ws", std::string("\x1d\x05\x00\x00\x60\x00\x00\x00Text\r\n", 14), FT_WS6},
        {"five.ws", std::string("\x1d\x05\x00\x00\x55\x00\x00\x00Text\r\n", 14), FT_WS5},
        {"four.ws", "\x02Text\x02\r\n", FT_WS4},
    };
    std::vector<std::string> args{"--identify"};
    std::string expected;
    for (const auto& f : files) {
        wstest::writeFile(dir / f.name, f.data);
        args.push_back(dir / f.name);
        // Expected lines are added in the same order as the arguments, because the whole output is
        // compared as one string.
        expected +=
            (dir / f.name).string() + ": " + wshost::fileTypeName(wstest::module(), f.type) + "\n";
    }
    wstest::writeFile(dir / "plain.ws", "Text\r\n");
    args.push_back(dir / "plain.ws");
    expected += (dir / "plain.ws").string() + ": plain text\n";
    // This file is not created. Its failure must show on standard error and in the exit status
    // without disturbing the five lines already expected on standard output.
    args.push_back(dir / "missing.ws");
    const wstest::CliRun run = wstest::runWsread(args);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err,
              "wsread: " + (dir / "missing.ws").string() + ": No such file or directory\n");
    EXPECT_EQ(run.status, 1);
    // The names come from the module, and differ by type.
    EXPECT_EQ(wshost::fileTypeName(wstest::module(), FT_WS7), "WordStar 7");
    EXPECT_EQ(wshost::fileTypeName(wstest::module(), FT_WS4), "WordStar 4 and Below");
}

// Files of every kind a careless user hands over, by their content.
const std::vector<std::pair<const char*, std::string>>& foreignFiles() {
    // Built once and returned by reference. Literals are split where a hex escape would swallow
    // the next letter: "\x7f" followed directly by E would read as one longer escape.
    static const std::vector<std::pair<const char*, std::string>> files{
        {"ELF binary", std::string("\x7f"
                                   "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                   16) +
                           std::string(200, '\0')},
        {"empty file", ""},
        {"UTF-8 TSV", "name\tcity\nJos\xc3\xa9\tK\xc3\xb6ln\nZo\xc3\xab\tMalm\xc3\xb6\n"},
        {"UTF-8 text",
         "Gr\xc3\xbc\xc3\x9f Gott, sch\xc3\xb6ne Gr\xc3\xbc\xc3\x9f"
         "e\r\n"},
        {"ZIP archive",
         std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + "word/document.xml"},
        {"PDF", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"},
        {"binary noise",
         [] {
             std::string s;
             // A fixed seed and 32-bit wraparound give the same 4096 bytes on each run. The top
             // byte is used because the low bits of such a generator repeat quickly. The first
             // step gives 7 * 1664525 + 1013904223 = 1025555898, whose top byte is 61.
             uint32_t seed = 7;
             for (int i = 0; i < 4096; ++i) {
                 seed = seed * 1664525u + 1013904223u;
                 s += static_cast<char>(seed >> 24);
             }
             return s;
         }()},
    };
    return files;
}

TEST(Identify, ContentTellsADocumentFromOtherFiles) {
    for (const auto& [name, data] : foreignFiles()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(wsread::classifyContent(wstest::bytes(data)), wsread::ContentKind::other);
    }
    // Several rows pair with a foreign file to mark the border: a 7-bit TSV is plain text but a
    // UTF-8 one is not, and padding alone counts as WordStar while an empty file is refused. A
    // header cut after three bytes is still recognised.
    const struct {
        const char* name;
        std::string data;
        wsread::ContentKind kind;
    } documents[] = {
        {"7-bit text", "Dear Sir,\r\n\tthank you.\r\n", wsread::ContentKind::plainText},
        {"7-bit text padded with ^Z", "Text\r\n\x1a\x1a", wsread::ContentKind::plainText},
        {"7-bit TSV", "a\tb\n1\t2\n", wsread::ContentKind::plainText},
        {"print controls",
         "Some \x02"
         "bold\x02 text\r\n",
         wsread::ContentKind::wordstar},
        {"high-bit word ends and soft returns", "Thi\xf3 i\xf3 wrappe\xe4\x8d\x0a\xa0text\r\n",
         wsread::ContentKind::wordstar},
        {"version 7 header", std::string("\x1d\x05\x00\x00\x70\x00\x00\x00Seven\r\n", 15),
         wsread::ContentKind::wordstar},
        {"a header cut short", std::string("\x1d\x05\x00", 3), wsread::ContentKind::wordstar},
        // Later versions' sequences hold NUL bytes, and old systems pad with NUL.
        {"sequences without a header",
         std::string(".oc on\r\n\x1d\x0a\x00\x09\xda\x16\xda\x16\x21\x20\x0a\x00\x1d", 21) +
             "THEATRE\r\n" + std::string(40, '\0'),
         wsread::ContentKind::wordstar},
        {"character escapes", "\x1b\xda\x1c\x1b\xc4\x1c\x1b\xc4\x1c\r\n",
         wsread::ContentKind::wordstar},
        {"only ^Z padding", "\x1a\x1a\x1a", wsread::ContentKind::wordstar},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(wsread::classifyContent(wstest::bytes(d.data)), d.kind);
    }
}

// The name never decides: a ZIP named .ws is refused, a document named .pdf converts.
TEST(Identify, AFileThatIsNoDocumentIsRefusedUnlessItsTypeIsGiven) {
    wstest::TempDir dir;
    for (const auto& [name, data] : foreignFiles()) {
        SCOPED_TRACE(name);
        // The same path is overwritten for each sample, so only the content changes between
        // rounds.
        const std::string path = (dir / "doc.ws").string();
        wstest::writeFile(path, data);
        const std::string refusal = "wsread: " + path + ": not a WordStar document\n";
        // Identifying, converting by default and converting to a named format must all refuse in
        // the same words, with nothing written to standard output.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--identify", path}, {path}, {"-t", "html", path}}) {
            const wstest::CliRun run = wstest::runWsread(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, refusal);
        }
        // The sample arrives on standard input here, so the message names "-" instead of the path.
        const wstest::CliRun fromStdin = wstest::runWsread({"-"}, path);
        EXPECT_EQ(fromStdin.err, "wsread: -: not a WordStar document\n");
        // An explicit type skips the refusal, and the run must then succeed even for the empty
        // file and the noise.
        const wstest::CliRun forced = wstest::runWsread({"-t", "trace", "--from", "1003", path});
        EXPECT_EQ(forced.status, 0) << forced.err;
    }
    wstest::writeFile(dir / "letter.pdf", "Dear Sir,\r\nthank you.\r\n");
    const wstest::CliRun plain = wstest::runWsread({(dir / "letter.pdf")});
    EXPECT_EQ(plain.status, 0);
    // Plain text is accepted as a document, and its CR LF line ends come out as LF.
    EXPECT_EQ(plain.out, "Dear Sir,\nthank you.\n");
}

}  // namespace
