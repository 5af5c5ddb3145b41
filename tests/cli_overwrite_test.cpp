// Nothing is overwritten that should not be: batch outputs never replace inputs, an existing
// output file keeps its mode and links, output files get the umask's mode, long names work,
// and signals leave no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "cli_support.h"

namespace fs = std::filesystem;

namespace {

using wstest::CliIo;
using wstest::CliRun;
using wstest::runWsread;
using wstest::TempDir;

// The conversion of kDocument to the default text format gives kText: each CR LF becomes a plain
// LF. The tests compare whole files with kText, so an output that still reads "old" or is only
// partly written fails.
const std::string kDocument = "Hello\r\nWorld\r\n";
const std::string kText = "Hello\nWorld\n";

// stat follows symbolic links, so for a link this is the mode of its target. The mask drops the
// file type bits. A file that cannot be examined gives 0, which fails the comparisons with 0600
// and 0640 instead of throwing.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the umask for the programs a test starts, and restores it.
class ScopedUmask {
  public:
    // umask sets the new mask and returns the previous one in one call, so old_ holds what the
    // destructor must restore. A spawned program inherits the mask, and files this process creates
    // meanwhile are subject to it too.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t old_;
};

TEST(BatchOverwrite, AnOutputThatIsAnotherInputIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    fs::create_directory(dir / "b");
    fs::create_directory(dir / "c");
    // The content differs from kText, which a conversion of b/x.ws would leave here.
    const std::string wordstarTxt = "a WordStar file of its own\r\n";
    wstest::writeFile(dir / "b" / "x.ws", kDocument);
    wstest::writeFile(dir / "b" / "x.txt", wordstarTxt);
    wstest::writeFile(dir / "c" / "x.ws", kDocument);
    fs::create_directory(dir / "out");
    // By inode: the output name is a link to an input under another name.
    wstest::writeFile(dir / "other.ws", kDocument);
    fs::create_symlink(dir / "other.ws", dir / "out" / "linked.txt");
    // The output of this input is out/linked.txt, and that link leads to other.ws, so writing
    // through it would destroy the other input.
    wstest::writeFile(dir / "linked.ws", kDocument);
    // refusedInput is the input whose output collides, not the one that would be lost. output is
    // spelled as the program joins it from the -d argument, so the "." of "b/." stays in the
    // expected message.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string refusedInput;
        std::string output;
    };
    // Two inputs named x.ws keep their stem, so b/x.ws would write b/x.txt, another input.
    const Case cases[] = {
        {"by path",
         {"-d", (dir / "b"), (dir / "b" / "x.ws"), (dir / "b" / "x.txt"), (dir / "c" / "x.ws")},
         (dir / "b" / "x.ws").string(),
         (dir / "b" / "x.txt").string()},
        {"by path, the other input first",
         {"-d", (dir / "b" / "."), (dir / "b" / "x.txt"), (dir / "b" / "x.ws"),
          (dir / "c" / "x.ws")},
         (dir / "b" / "x.ws").string(),
         (dir / "b" / "." / "x.txt").string()},
        {"by inode",
         {"-d", (dir / "out"), (dir / "other.ws"), (dir / "linked.ws")},
         (dir / "linked.ws").string(),
         (dir / "out" / "linked.txt").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runWsread(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("wsread: " + c.refusedInput + ": the output " + c.output +
                               " would replace another input\n"),
                  std::string::npos)
            << run.err;
        // The cases share one directory, so the inputs are checked after each run. is_symlink
        // looks at the name itself: a new file renamed over the link would fail here even with
        // other.ws intact.
        EXPECT_EQ(wstest::readFile(dir / "b" / "x.txt"), wordstarTxt);
        EXPECT_EQ(wstest::readFile(dir / "other.ws"), kDocument);
        EXPECT_TRUE(fs::is_symlink(dir / "out" / "linked.txt"));
    }
}

TEST(OutputFile, AnExistingFileKeepsItsModeItsLinksAndItsPlace) {
    TempDir dir;
    wstest::writeFile(dir / "doc.ws", kDocument);

    // Mode 0600 tells the old file from a new one, which would get 0644 under a common umask of
    // 022.
    wstest::writeFile(dir / "private.txt", "old");
    ::chmod((dir / "private.txt").c_str(), 0600);
    EXPECT_EQ(runWsread({"-o", (dir / "private.txt"), (dir / "doc.ws")}).status, 0);
    EXPECT_EQ(wstest::readFile(dir / "private.txt"), kText);
    EXPECT_EQ(modeOf(dir / "private.txt"), 0600u);

    fs::create_directory(dir / "real");
    wstest::writeFile(dir / "real" / "target.txt", "old");
    fs::create_symlink(dir / "real" / "target.txt", dir / "link.txt");
    EXPECT_EQ(runWsread({"-o", (dir / "link.txt"), (dir / "doc.ws")}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(wstest::readFile(dir / "real" / "target.txt"), kText);

    // Both names lead to one inode. Renaming a new file over one.txt would leave two.txt with
    // "old", so the new text must arrive in the existing inode.
    wstest::writeFile(dir / "one.txt", "old");
    fs::create_hard_link(dir / "one.txt", dir / "two.txt");
    EXPECT_EQ(runWsread({"-o", (dir / "one.txt"), (dir / "doc.ws")}).status, 0);
    EXPECT_TRUE(fs::equivalent(dir / "one.txt", dir / "two.txt"));
    EXPECT_EQ(wstest::readFile(dir / "two.txt"), kText);

    // A directory that takes no new file: the existing file is written in place.
    fs::create_directory(dir / "closed");
    wstest::writeFile(dir / "closed" / "out.txt", "old");
    ::chmod((dir / "closed").c_str(), 0555);
    // Root may create files in a directory of mode 0555, so this check means something only for
    // other users. The mode is set back afterwards because TempDir could not remove the file from
    // a closed directory.
    if (geteuid() != 0) {
        EXPECT_EQ(runWsread({"-o", (dir / "closed" / "out.txt"), (dir / "doc.ws")}).status, 0);
        EXPECT_EQ(wstest::readFile(dir / "closed" / "out.txt"), kText);
    }
    ::chmod((dir / "closed").c_str(), 0755);
}

TEST(OutputFile, AFileThatIsNotWritableIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes every file";
    TempDir dir;
    wstest::writeFile(dir / "doc.ws", kDocument);
    // The directory stays writable, so a rename over the name would succeed whatever the file's
    // own mode is. The refusal has to come from the 0444 of the file itself.
    wstest::writeFile(dir / "locked.txt", "old");
    ::chmod((dir / "locked.txt").c_str(), 0444);
    const CliRun run = runWsread({"-o", (dir / "locked.txt"), (dir / "doc.ws")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "wsread: " + (dir / "locked.txt").string() + ": Permission denied\n");
    EXPECT_EQ(wstest::readFile(dir / "locked.txt"), "old");
}

TEST(OutputFile, NamesUpToTheLongestAllowedWork) {
    TempDir dir;
    wstest::writeFile(dir / "doc.ws", kDocument);
    // One name may have 255 bytes on the usual Linux file systems. The pattern in temporaries()
    // adds 15 characters to a name (a dot, ".wsread-" and six more), so with the whole of a
    // 249-byte name a temporary one would need 264.
    for (size_t length : {249u, 252u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".txt";
        // The first pass creates the file, and the second finds it there with the content "old".
        for (bool exists : {false, true}) {
            if (exists) wstest::writeFile(dir / name, "old");
            const CliRun run = runWsread({"-o", (dir / name), (dir / "doc.ws")});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(wstest::readFile(dir / name), kText);
        }
        fs::remove(dir / name);
    }
    // The input name has 254 bytes, and swapping ".ws" for ".txt" brings the output to exactly
    // 255.
    const std::string batchName = std::string(251, 'b') + ".ws";
    wstest::writeFile(dir / batchName, kDocument);
    EXPECT_EQ(runWsread({"-d", (dir / "out"), (dir / batchName)}).status, 0);
    EXPECT_EQ(wstest::readFile(dir / "out" / (std::string(251, 'b') + ".txt")), kText);
}

// The umask is process-wide: workers that each set and restore it race with each other. The
// race shows in some runs only, so the batch runs several times.
TEST(OutputFile, EveryOutputHasTheModeTheUmaskGives) {
    TempDir dir;
    std::vector<std::string> args{"-j", "15", "-d", (dir / "out")};
    for (int i = 0; i < 2000; ++i) {
        const std::string path = (dir / ("doc" + std::to_string(i) + ".ws")).string();
        wstest::writeFile(path, kDocument);
        args.push_back(path);
    }
    // The mask stays in force to the end of the test. A new file asked for with 0666 gets 0666 &
    // ~027 = 0640.
    const ScopedUmask mask(027);
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        // An existing output keeps its mode, so files from the run before would hide a wrong one.
        // With the directory gone, each run creates its outputs anew.
        fs::remove_all(dir / "out");
        ASSERT_EQ(runWsread(args).status, 0);
        int wrong = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(dir / "out"))
            if (modeOf(e.path()) != 0640) ++wrong;
        ASSERT_EQ(wrong, 0);
    }
    // The single output goes through -o instead of the batch and must get the same mode.
    EXPECT_EQ(runWsread({"-o", (dir / "single.txt"), (dir / "doc0.ws")}).status, 0);
    EXPECT_EQ(modeOf(dir / "single.txt"), 0640u);
}

// Temporary files in dir, by the name pattern that tells a person what they are.
std::vector<std::string> temporaries(const fs::path& dir) {
    // An example of a match is ".out.txt.wsread-a1B2c3".
    static const std::regex pattern(R"(\..+\.wsread-[A-Za-z0-9]{6})");
    std::vector<std::string> found;
    // The iterator throws when the directory does not exist, so a caller must check that first if
    // the program is still to create it.
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (std::regex_match(name, pattern)) found.push_back(name);
    }
    return found;
}

TEST(OutputFile, ASignalRemovesEveryTemporaryFileAndEndsTheProcessByItself) {
    TempDir dir;
    // Slow reads keep the conversions in flight while the signal comes. The inputs are links
    // of one file, which the shim slows down.
    std::string doc;
    for (int i = 0; i < 200; ++i) doc += "A paragraph of some length to convert\r\n";
    wstest::writeFile(dir / "doc0.ws", doc);
    // As many inputs as jobs, so that all three conversions can be in flight at once.
    const int inputs = 3;
    std::vector<std::string> batchArgs{"--buffer-kb", "1", "-j", "3", "-d", (dir / "out")};
    for (int i = 0; i < inputs; ++i) {
        const fs::path path = dir / ("doc" + std::to_string(i) + ".ws");
        if (i > 0) fs::create_hard_link(dir / "doc0.ws", path);
        batchArgs.push_back(path.string());
    }
    wstest::writeFile(dir / "out.txt", "old");
    // outputs is the directory where the temporary files appear, and inFlight is how many must be
    // there before the signal is sent.
    struct Case {
        int signal;
        std::vector<std::string> args;
        size_t inFlight;
        fs::path outputs;
    };
    const Case cases[] = {
        {SIGTERM, {"--buffer-kb", "1", "-o", (dir / "out.txt"), (dir / "doc0.ws")}, 1, dir.path()},
        {SIGINT, batchArgs, inputs, dir / "out"},
        {SIGHUP, batchArgs, inputs, dir / "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        CliIo io;
        // spawnWsread opens the paths as given; only runWsreadWith fills in empty ones. Both
        // outputs therefore need a name here.
        io.stdoutPath = "/dev/null";
        io.stderrPath = (dir / "err").string();
        io.env = {std::string("LD_PRELOAD=") + WSREAD_READ_FAULT_SHIM,
                  "WSREAD_FAULT_FILE=" + (dir / "doc0.ws").string(), "WSREAD_READ_PAUSE_MS=300"};
        const pid_t pid = wstest::spawnWsread(c.args, io);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A signal sent before the temporary files exist would prove nothing, so the test polls
        // for them. The program creates the batch directory itself, hence the exists() check
        // before the listing. The deadline keeps a failed start from hanging the test, and the
        // assertion after the loop tells the two outcomes apart.
        while ((!fs::exists(c.outputs) || temporaries(c.outputs).size() < c.inFlight) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(temporaries(c.outputs).size(), c.inFlight);
        ::kill(pid, c.signal);
        const CliRun run = wstest::waitForWsread(pid);
        // run.signal is set only when the signal itself ended the process. A handler that cleaned
        // up and then called exit would leave it 0.
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(temporaries(c.outputs), std::vector<std::string>{});
        EXPECT_EQ(wstest::readFile(dir / "out.txt"), "old");
    }
}

}  // namespace
