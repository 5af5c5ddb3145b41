// Batch conversion: many files at once give the outputs they give one at a time; a failed
// file is reported and the others are still converted; and the progress line's format.
#include "batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "cli_support.h"
#include "progress.h"
#include "test_support.h"

namespace {

using wstest::CliRun;
using wstest::runWsread;
using wstest::TempDir;

// Inputs for a batch: the corpus when present, otherwise documents made here.
std::vector<std::string> batchInputs(const TempDir& dir) {
    std::vector<std::string> files = wstest::corpusFiles();
    if (!files.empty()) return files;
    for (int i = 0; i < 24; ++i) {
        std::string doc;
        for (int p = 0; p <= i; ++p)
            doc += "Paragraph " + std::to_string(p) +
                   " of \x02"
                   "doc\x02\r\n";
        const std::string path = (dir / ("doc" + std::to_string(i) + ".ws")).string();
        wstest::writeFile(path, doc);
        files.push_back(path);
    }
    return files;
}

class BatchFormats : public ::testing::TestWithParam<std::string> {};

TEST_P(BatchFormats, ParallelOutputsEqualSingleRuns) {
    TempDir dir;
    std::vector<std::string> inputs = batchInputs(dir);
    // Output names must not collide: keep the first file of each name.
    std::set<std::string> stems;
    std::erase_if(inputs, [&](const std::string& in) {
        return !stems.insert(wsread::batchOutputPath("", in, wsread::Format::text)).second;
    });
    std::vector<std::string> args{"-t", GetParam(), "-j", "4", "-d", (dir / "out")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const CliRun batch = runWsread(args);
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, "") << "no progress line when stderr is no terminal";
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in);
        const CliRun single = runWsread({"-t", GetParam(), in});
        const wsread::Format format =
            wsread::parseCommandLine({"-t", GetParam(), "x"}).options.format;
        EXPECT_EQ(wstest::readFile(wsread::batchOutputPath((dir / "out").string(), in, format)),
                  single.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BatchFormats,
                         ::testing::Values("trace", "text", "markdown", "html", "rtf"));

TEST(Batch, AFailedFileIsReportedAndTheOthersGoOn) {
    TempDir dir;
    wstest::writeFile(dir / "a.ws", "first\r\n");
    wstest::writeFile(dir / "c.ws", "third\r\n");
    std::filesystem::create_directory(dir / "b.ws");
    const CliRun run = runWsread({"-j", "2", "-d", (dir / "out"), (dir / "a.ws"), (dir / "b.ws"),
                                  (dir / "missing.ws"), (dir / "c.ws")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(wstest::readFile(dir / "out" / "a.txt"), "first\n");
    EXPECT_EQ(wstest::readFile(dir / "out" / "c.txt"), "third\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "b.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "missing.txt"));
    // Two lines, one per failure, in whatever order the workers finished.
    const std::string b = "wsread: " + (dir / "b.ws").string() + ": is a directory\n";
    const std::string m =
        "wsread: " + (dir / "missing.ws").string() + ": No such file or directory\n";
    EXPECT_TRUE(run.err == b + m || run.err == m + b) << run.err;
}

TEST(Batch, TwoInputsOfOneNameDoNotOverwriteEachOther) {
    TempDir dir;
    std::filesystem::create_directories(dir / "x");
    std::filesystem::create_directories(dir / "y");
    wstest::writeFile(dir / "x" / "same.ws", "from x\r\n");
    wstest::writeFile(dir / "y" / "same.ws", "from y\r\n");
    const CliRun run = runWsread(
        {"-j", "1", "-d", (dir / "out"), (dir / "x" / "same.ws"), (dir / "y" / "same.ws")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(wstest::readFile(dir / "out" / "same.txt"), "from x\n");
    EXPECT_EQ(run.err, "wsread: " + (dir / "y" / "same.ws").string() + ": output " +
                           (dir / "out" / "same.txt").string() +
                           " is also written for an earlier input\n");
}

TEST(Batch, AnOutputThatWouldReplaceItsInputIsRefused) {
    TempDir dir;
    wstest::writeFile(dir / "notes.txt", "keep me\r\n");
    const CliRun run = runWsread({"-d", dir.path(), (dir / "notes.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(wstest::readFile(dir / "notes.txt"), "keep me\r\n");
    EXPECT_EQ(run.err, "wsread: " + (dir / "notes.txt").string() + ": the output " +
                           (dir / "notes.txt").string() + " would replace the input\n");
}

// What a batch writes to a terminal on its standard error.
std::string terminalOutput(const std::vector<std::string>& args, int& status) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no terminal";
    status = runWsread(args, "/dev/null", "", slave).status;
    close(slave);
    std::string out;
    char buf[4096];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(master);
    return out;
}

TEST(Batch, ProgressShowsOnATerminalUnlessQuiet) {
    TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"a.ws", "b.ws", "c.ws"}) {
        wstest::writeFile(dir / name, "Some text\r\n");
        inputs.push_back(dir / name);
    }
    std::vector<std::string> args{"-j", "1", "-d", (dir / "out")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    int status = -1;
    const std::string shown = terminalOutput(args, status);
    EXPECT_EQ(status, 0);
    // A line redrawn after each file, cleared at the end.
    for (const char* step : {"] 1/3 files", "] 2/3 files", "] 3/3 files"})
        EXPECT_NE(shown.find(step), std::string::npos) << step << " in " << shown;
    EXPECT_NE(shown.find("33 B/33 B"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;

    args.insert(args.begin(), "-q");
    EXPECT_EQ(terminalOutput(args, status), "");
    EXPECT_EQ(status, 0);
}

TEST(Batch, OutputNamesReplaceTheExtension) {
    const struct {
        const char* dir;
        const char* input;
        wsread::Format format;
        const char* path;
    } cases[] = {
        {"out", "docs/letter.ws", wsread::Format::text, "out/letter.txt"},
        {"out/", "letter.doc", wsread::Format::html, "out/letter.html"},
        {"o", "a.b.ws", wsread::Format::markdown, "o/a.b.md"},
        {"o", "README", wsread::Format::rtf, "o/README.rtf"},
        {"o", "dir/.hidden", wsread::Format::trace, "o/.hidden.trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(wsread::batchOutputPath(c.dir, c.input, c.format), c.path);
    }
}

TEST(Progress, LineShowsFilesBytesRateAndTimeLeft) {
    const struct {
        wsread::ProgressState state;
        const char* line;
    } cases[] = {
        {{0, 4, 0, 4096, 0}, "[....................] 0/4 files  0 B/4.0 KiB"},
        {{2, 4, 2048, 4096, 1.0},
         "[##########..........] 2/4 files  2.0 KiB/4.0 KiB  2.0 KiB/s  ETA 0:01"},
        {{4, 4, 3u << 20, 3u << 20, 2.0},
         "[####################] 4/4 files  3.0 MiB/3.0 MiB  1.5 MiB/s  ETA 0:00"},
        {{1, 2, 1000, 361000, 10.0},
         "[....................] 1/2 files  1000 B/352.5 KiB  100 B/s  ETA 1:00:00"},
        {{1, 2, 0, 0, 1.0}, "[##########..........] 1/2 files  0 B/0 B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(wsread::progressLine(c.state, 200), c.line);
    }
    EXPECT_EQ(wsread::progressLine(cases[1].state, 10), "[#########");
}

}  // namespace
