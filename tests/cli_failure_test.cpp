// The converter's failures are failures: a damaged input, a reader that had to stop early and
// a closed pipe end the run as they should, and no good output is replaced by a truncated one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli_support.h"

namespace {

using wstest::CliIo;
using wstest::CliRun;
using wstest::runWsread;
using wstest::runWsreadWith;
using wstest::TempDir;

std::string paragraphs(int count) {
    std::string doc;
    for (int i = 0; i < count; ++i) doc += "Paragraph " + std::to_string(i) + "\r\n";
    return doc;
}

// Text, then a sequence of an unknown type that the reader skips by seeking past its end.
std::string skippedSequence() {
    const unsigned length = 3000;
    std::string doc = "Before\r\n\x1d";
    doc += static_cast<char>(length & 0xFF);
    doc += static_cast<char>(length >> 8);
    doc += '\x7f';
    doc += std::string(length - 1, 'x');
    return doc + "After\r\n";
}

struct InputFault {
    const char* name;
    std::string document;
    const char* variable;  // the shim's setting that breaks the input
};

// With a 1 KiB buffer the reader reads and seeks the file well past the first kilobyte.
CliRun runWithFault(const InputFault& fault, const std::string& input,
                    std::vector<std::string> args) {
    CliIo io;
    io.env = {std::string("LD_PRELOAD=") + WSREAD_READ_FAULT_SHIM, "WSREAD_FAULT_FILE=" + input,
              std::string(fault.variable) + "=2000"};
    args.insert(args.begin(), {"--buffer-kb", "1"});
    args.push_back(input);
    return runWsreadWith(args, io);
}

TEST(CliFailures, AnInputErrorFailsTheRunAndKeepsEveryOldOutput) {
    const InputFault faults[] = {
        {"read error", paragraphs(400), "WSREAD_READ_FAILS_FROM"},
        {"seek error while skipping a sequence", skippedSequence(), "WSREAD_SEEK_FAILS_FROM"},
    };
    for (const InputFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        TempDir dir;
        const std::string input = (dir / "doc.ws").string();
        wstest::writeFile(input, fault.document);
        const std::string message = "wsread: " + input + ": Input/output error\n";

        const CliRun toStdout = runWithFault(fault, input, {"-t", "trace"});
        EXPECT_EQ(toStdout.status, 1);
        EXPECT_EQ(toStdout.err, message);

        wstest::writeFile(dir / "out.txt", "the good output");
        const CliRun toFile = runWithFault(fault, input, {"-o", (dir / "out.txt")});
        EXPECT_EQ(toFile.status, 1);
        EXPECT_EQ(toFile.err, message);
        EXPECT_EQ(wstest::readFile(dir / "out.txt"), "the good output");

        std::filesystem::create_directory(dir / "batch");
        wstest::writeFile(dir / "batch" / "doc.txt", "the good output");
        const CliRun batch = runWithFault(fault, input, {"-d", (dir / "batch")});
        EXPECT_EQ(batch.status, 1);
        EXPECT_EQ(batch.err, message);
        EXPECT_EQ(wstest::readFile(dir / "batch" / "doc.txt"), "the good output");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "batch"), {}), 1)
            << "a temporary file was left behind";
    }
}

// An extended sequence too long for a dot command's argument is reported by the reader with
// SOAbort in the middle of its call; the reading goes on, and so does the run.
TEST(CliFailures, ASequenceTooLongForADotCommandIsOnlyAWarning) {
    TempDir dir;
    const unsigned length = 1100;
    std::string doc = ".LH 12\x1d";
    doc += static_cast<char>(length & 0xFF);
    doc += static_cast<char>(length >> 8);
    doc += '\x7f' + std::string(length - 1, 'y') + "\r\nText after\r\n";
    wstest::writeFile(dir / "doc.ws", doc);
    const CliRun run = runWsread({(dir / "doc.ws")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Text after\n");
    EXPECT_EQ(run.err, "wsread: " + (dir / "doc.ws").string() +
                           ": warning: a dot command holds a sequence too long for it; read on as "
                           "text\n");
}

// As cat does: the first write into the closed pipe ends the process by SIGPIPE, silently.
TEST(CliFailures, AClosedPipeEndsTheRunQuietlyBySigpipe) {
    TempDir dir;
    wstest::writeFile(dir / "doc", paragraphs(20000));
    for (const char* format : {"trace", "text", "html"}) {
        SCOPED_TRACE(format);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        const CliRun run = runWsread({"-t", format, (dir / "doc")}, "/dev/null",
                                     "/dev/fd/" + std::to_string(fds[1]));
        close(fds[1]);
        EXPECT_EQ(run.signal, SIGPIPE);
        EXPECT_EQ(run.err, "");
    }
}

TEST(CliFailures, StandardOutputThatIsTheInputIsRefused) {
    TempDir dir;
    const std::string doc = (dir / "doc.ws").string();
    const std::string content = paragraphs(3);
    for (const std::string& input : {doc, std::string("-")}) {
        SCOPED_TRACE(input);
        wstest::writeFile(doc, content);
        CliIo io;
        io.stdinPath = doc;
        io.stdoutPath = doc;
        io.appendStdout = true;
        io.stderrPath = (dir / "err").string();
        const CliRun run = runWsreadWith({input}, io);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(wstest::readFile(dir / "err"),
                  "wsread: " + input + ": input file is output file\n");
        EXPECT_EQ(wstest::readFile(doc), content);
    }
}

// A name may hold anything but NUL and '/': messages show its control characters escaped.
TEST(CliFailures, FileNamesInMessagesCannotBreakTheLineOrDriveTheTerminal) {
    TempDir dir;
    const std::string raw =
        "a\x1b[2Jb\x07"
        "c\nd\xc2\x9b"
        "e";
    const std::string shown = dir.path().string() + "/a\\e[2Jb\\x07c\\nd\\xc2\\x9be";
    const std::string missing = (dir / raw).string();
    const CliRun single = runWsread({missing});
    EXPECT_EQ(single.status, 1);
    EXPECT_EQ(single.err, "wsread: " + shown + ": No such file or directory\n");

    const CliRun batch = runWsread({"-d", (dir / "out"), missing});
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.err, "wsread: " + shown + ": No such file or directory\n");

    wstest::writeFile(dir / raw, "\x02Text\x02\r\n");
    const CliRun identify = runWsread({"--identify", missing});
    EXPECT_EQ(identify.status, 0);
    EXPECT_EQ(identify.out.find('\x1b'), std::string::npos) << identify.out;
    EXPECT_EQ(std::count(identify.out.begin(), identify.out.end(), '\n'), 1) << identify.out;
}

// A pipe is spooled to a temporary file, not read into memory: the reader seeks.
TEST(CliFailures, StandardInputFromAPipeIsNotHeldInMemory) {
    TempDir dir;
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string line = "A line of text for the pipe, long enough to matter.\r\n";
    constexpr size_t kBytes = 64u << 20;
    wstest::writeFile(dir / "small", line);
    const long baseline = runWsread({"-"}, (dir / "small").string(), "/dev/null").maxRssKb;
    std::thread writer([&] {
        std::string chunk;
        while (chunk.size() < (1u << 20)) chunk += line;
        std::ofstream out(fifo, std::ios::binary);
        for (size_t written = 0; written < kBytes; written += chunk.size())
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    });
    const CliRun run = runWsread({"-t", "trace", "-"}, fifo, "/dev/null");
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(run.maxRssKb - baseline, static_cast<long>(kBytes / 1024 / 4));
}

}  // namespace
