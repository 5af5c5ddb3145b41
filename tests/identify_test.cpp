// Type detection from a document's first bytes, checked on made-up heads and against the
// generation recorded for each corpus file; and --identify's output.
#include "identify.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "cli_support.h"
#include "test_support.h"

namespace {

std::vector<uint8_t> head(std::initializer_list<int> b) {
    std::vector<uint8_t> v;
    for (int x : b) v.push_back(static_cast<uint8_t>(x));
    return v;
}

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
    for (size_t at = 0, next; at != std::string::npos;
         at = next == std::string::npos ? next : next + 1) {
        next = line.find('\t', at);
        header.push_back(line.substr(at, next - at));
    }
    const auto column = std::find(header.begin(), header.end(), "generation") - header.begin();
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        for (size_t at = 0, next; at != std::string::npos;
             at = next == std::string::npos ? next : next + 1) {
            next = line.find('\t', at);
            fields.push_back(line.substr(at, next - at));
        }
        if (static_cast<size_t>(column) < fields.size()) generations[fields[0]] = fields[column];
    }
    return generations;
}

TEST(Identify, AgreesWithTheCorpusManifest) {
    if (wstest::corpusDir().empty()) GTEST_SKIP() << "no corpus";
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
    EXPECT_GT(checked, 0u);
}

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
        {"four.ws", "Text\r\n", FT_WS4},
    };
    std::vector<std::string> args{"--identify"};
    std::string expected;
    for (const auto& f : files) {
        wstest::writeFile(dir / f.name, f.data);
        args.push_back(dir / f.name);
        expected +=
            (dir / f.name).string() + ": " + wshost::fileTypeName(wstest::module(), f.type) + "\n";
    }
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

}  // namespace
