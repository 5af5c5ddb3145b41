// Batch conversion: many files at once give the outputs they give one at a time; a failed
// file is reported and the others are still converted; and the progress line's format.
#include "batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>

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
        // Document i gets i + 1 paragraphs, so the inputs run from 1 to 24 paragraphs and differ
        // in length. The literal is split after \x02 because the d of "doc" is a hex digit and
        // would otherwise be read as part of the escape.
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
    // insert reports false in second for a name already in the set, and such an input is dropped.
    // Leaving it in would make the batch end with status 1, as
    // TwoInputsOfOneNameDoNotOverwriteEachOther shows, and the status check below would fail.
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
        // The program's own parser turns the -t name into the Format, so the expected extension
        // follows the same rule as the batch run. The "x" only fills the place of an input.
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
    // A directory with an input's name exists but can't be converted, which gives a different
    // failure from the missing file. Both stand before c.ws in the arguments, so c.ws shows that
    // the work goes on after them.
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
    // Only the file name counts for the output, so x/same.ws and y/same.ws both lead to
    // out/same.txt. The earlier argument keeps the name; the later one is reported and makes the
    // status 1.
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
    // With no -t the output is text with the extension .txt, so notes.txt written to its own
    // directory would land on itself. The input must come through with its \r\n intact.
    const CliRun run = runWsread({"-d", dir.path(), (dir / "notes.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(wstest::readFile(dir / "notes.txt"), "keep me\r\n");
    EXPECT_EQ(run.err, "wsread: " + (dir / "notes.txt").string() + ": the output " +
                           (dir / "notes.txt").string() + " would replace the input\n");
}

// What a batch writes to a terminal of the given width on its standard error.
std::string terminalOutput(const std::vector<std::string>& args, int& status,
                           unsigned short columns = 80) {
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = 24;
    // status is left as the caller set it, and the text returned matches none of the callers'
    // expectations, so a missing terminal fails the test instead of passing unnoticed.
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return "no terminal";
    status = runWsread(args, "/dev/null", "", slave).status;
    close(slave);
    std::string out;
    char buf[4096];
    // The run is over by now, so all its output is waiting. Without O_NONBLOCK a read on a drained
    // terminal could wait for more; with it the read fails and the loop ends.
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(master);
    return out;
}

// Sets an environment variable for one test, as wsread inherits it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied, since the setenv that follows may invalidate the pointer from
        // getenv. An empty old_ means the variable was not set, and the destructor then removes it
        // rather than leaving it empty.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Writes the given number of files with the same text and returns a one-worker command line for
// them, with outputs below dir/out. Callers may still add options in front or inputs at the end.
std::vector<std::string> batchArgs(const TempDir& dir, int files, const std::string& text) {
    std::vector<std::string> args{"-j", "1", "-d", (dir / "out")};
    for (int i = 0; i < files; ++i) {
        const std::string name = "in" + std::to_string(i) + ".ws";
        wstest::writeFile(dir / name, text);
        args.push_back(dir / name);
    }
    return args;
}

TEST(Batch, ProgressShowsOnATerminalUnlessQuiet) {
    ScopedEnv term("TERM", "xterm");
    TempDir dir;
    std::vector<std::string> args = batchArgs(dir, 3, "Some text\r\n");
    int status = -1;
    const std::string shown = terminalOutput(args, status);
    EXPECT_EQ(status, 0);
    // The first file is drawn at once; then the line is cleared for the summary.
    EXPECT_NE(shown.find("] 1/3 files"), std::string::npos) << shown;
    // "Some text\r\n" is 11 bytes, so three files make 33 B. The optional \r before the last
    // newline is there because a terminal by default sends \n out as \r\n.
    const std::regex summary("\r\033\\[Kwsread: 3 files, 33 B, [0-9]+\\.[0-9] s, 0 failed\r?\n$");
    EXPECT_TRUE(std::regex_search(shown, summary)) << shown;

    // The same inputs are converted again over the outputs of the first run, so this also needs
    // existing outputs to be replaced without a message.
    args.insert(args.begin(), "-q");
    EXPECT_EQ(terminalOutput(args, status), "");
    EXPECT_EQ(status, 0);
}

// Enough files that the line is redrawn: never more than ten times a second, never wider than
// the terminal, and with TERM=dumb cleared with spaces rather than escape codes.
TEST(Batch, ProgressFitsTheTerminal) {
    TempDir dir;
    std::vector<std::string> args = batchArgs(dir, 400, std::string(2000, 'x') + "\r\n");
    // The 401st input fails, which brings an error message in among the redraws and accounts for
    // status 1 and ", 1 failed" below.
    args.push_back(dir / "missing.ws");
    for (const char* term : {"xterm", "dumb"}) {
        SCOPED_TRACE(term);
        ScopedEnv env("TERM", term);
        int status = -1;
        const auto start = std::chrono::steady_clock::now();
        const std::string shown = terminalOutput(args, status, 40);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(status, 1);
        size_t draws = 0;
        std::string cleaned = shown;
        // Each redraw starts with \r, so once the newlines are gone, splitting at \r yields one
        // part per draw.
        std::erase(cleaned, '\n');
        std::istringstream parts(cleaned);
        for (std::string part; std::getline(parts, part, '\r');) {
            // Under xterm the three-byte clear code can stand before the bar. What does not start
            // with "[" after that is a message, the summary or clearing, and is not counted as a
            // draw.
            if (part.starts_with("\033[K")) part.erase(0, 3);
            if (!part.starts_with("[")) continue;
            // The terminal is 40 columns wide, so a draw must leave the last column free.
            EXPECT_LE(part.size(), 39u) << part;
            ++draws;
        }
        EXPECT_GE(draws, 1u);
        // The time covers the whole run, start-up included, so the limit is generous: a run of 0.5
        // s may draw 2 + 5 = 7 times.
        EXPECT_LE(draws, 2 + static_cast<size_t>(seconds * 10)) << shown;
        EXPECT_NE(shown.find("missing.ws: No such file or directory"), std::string::npos);
        EXPECT_NE(shown.find("wsread: 401 files"), std::string::npos) << shown;
        EXPECT_NE(shown.find(", 1 failed"), std::string::npos) << shown;
        // Both sides are truth values: an escape character must be absent with TERM=dumb and
        // present with xterm.
        EXPECT_EQ(shown.find('\033') == std::string::npos, std::string(term) == "dumb") << shown;
    }
}

// Outputs keep the input's name and take the format's extension; inputs whose names differ
// only in the extension keep theirs, so that none is lost.
TEST(Batch, OutputNamesStayApartWhenOnlyTheExtensionDiffers) {
    TempDir dir;
    // Each file holds its own name, so an output shows which input it came from. The z3news pair
    // and the txt2 pair share a stem and keep their extensions; other.ws shares its stem with no
    // one and becomes other.txt.
    for (const char* name : {"z3news.309", "z3news.310", "txt2.doc", "txt2.ws", "other.ws"})
        wstest::writeFile(dir / name, std::string(name) + "\r\n");
    const CliRun run = runWsread({"-d", (dir / "out"), (dir / "z3news.309"), (dir / "z3news.310"),
                                  (dir / "txt2.doc"), (dir / "txt2.ws"), (dir / "other.ws")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::pair<const char*, const char*> outputs[] = {{"z3news.309.txt", "z3news.309\n"},
                                                           {"z3news.310.txt", "z3news.310\n"},
                                                           {"txt2.doc.txt", "txt2.doc\n"},
                                                           {"txt2.ws.txt", "txt2.ws\n"},
                                                           {"other.txt", "other.ws\n"}};
    for (const auto& [name, text] : outputs)
        EXPECT_EQ(wstest::readFile(dir / "out" / name), text) << name;
    // Counting the directory's entries catches an extra output under an unexpected name, which the
    // reads above would miss.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "out")) ++files;
    EXPECT_EQ(files, std::size(outputs));
}

// -r writes the tree below each directory under OUTDIR, whose missing parents are made.
TEST(Batch, RecursiveConversionKeepsTheTree) {
    TempDir dir;
    std::filesystem::create_directories(dir / "docs" / "letters" / "old");
    wstest::writeFile(dir / "docs" / "top.ws", "top\r\n");
    wstest::writeFile(dir / "docs" / "letters" / "a.ws", "a\r\n");
    wstest::writeFile(dir / "docs" / "letters" / "old" / "b.ws", "b\r\n");
    wstest::writeFile(dir / "loose.ws", "loose\r\n");
    const std::filesystem::path out = dir / "new" / "deeper" / "out";
    // The path below the named directory is kept, but not the directory's own name:
    // docs/letters/a.ws becomes letters/a.md, with no docs level. A file named directly goes to
    // the top of OUTDIR.
    const CliRun run = runWsread({"-r", "-t", "md", "-d", out, (dir / "docs"), (dir / "loose.ws")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(wstest::readFile(out / "top.md"), "top\n");
    EXPECT_EQ(wstest::readFile(out / "letters" / "a.md"), "a\n");
    EXPECT_EQ(wstest::readFile(out / "letters" / "old" / "b.md"), "b\n");
    EXPECT_EQ(wstest::readFile(out / "loose.md"), "loose\n");

    // Without -r a directory among the inputs is a failure, and nothing below it is looked for.
    const CliRun flat = runWsread({"-d", (dir / "flat"), (dir / "docs")});
    EXPECT_EQ(flat.status, 1);
    EXPECT_EQ(flat.err, "wsread: " + (dir / "docs").string() + ": is a directory\n");
}

TEST(Batch, OutputNamesReplaceTheExtension) {
    // The cases cover a dropped input directory, a trailing slash that is not doubled, a name with
    // two dots losing only its last extension, a name with none, and a leading dot that does not
    // count as an extension.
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
    // The state holds files done and in all, bytes done and in all, and seconds. The bar follows
    // the bytes: 1000 of 361000 fills none of 20 marks although one of two files is done. At 100
    // B/s the other 360000 bytes take 3600 s, hence 1:00:00. With no bytes in all the bar follows
    // the files, and rate and time left are omitted, as they are at 0 seconds.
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
    // A width of 10 cuts the line to its first ten characters, the bracket and nine marks; the 200
    // above is wide enough to cut nothing.
    EXPECT_EQ(wsread::progressLine(cases[1].state, 10), "[#########");
}

}  // namespace
