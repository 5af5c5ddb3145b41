// Running the built wsread program in tests: arguments in, exit status and output back.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace wstest {

struct CliRun {
    int status = -1;    // the exit status; -1 when the program did not exit normally
    int signal = 0;     // the signal that ended the program, 0 when it exited
    std::string out;    // standard output (empty when it went to a named file)
    std::string err;    // standard error
    long maxRssKb = 0;  // the largest resident size the program reached
};

// The extended sequence that selects font number (12 points), as WordStar 5 and later write
// it: the count, the type, the font's sizes, number and flags, unexamined bytes, the count
// again and the closing byte.
inline std::string fontSelection(int number) {
    return std::string("\x1d\x10\x00\x02\xb4\x00\xf0\x00", 8) + static_cast<char>(number) +
           std::string("\x00\xb4\x00\xb4\x00\x00\x00\x10\x00\x1d", 10);
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A directory of its own for one test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "wsread-test-XXXXXX").string();
        path_ = mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// How a spawned wsread is connected: standard input from stdinPath, standard output to
// stdoutPath (truncated, or appended to), standard error to stderrPath or to stderrFd, and
// extra environment variables ("NAME=value").
struct CliIo {
    std::string stdinPath = "/dev/null";
    std::string stdoutPath;
    bool appendStdout = false;
    std::string stderrPath;
    int stderrFd = -1;
    std::vector<std::string> env;
};

// Starts wsread with args; the process id, or -1 when it could not start.
inline pid_t spawnWsread(const std::vector<std::string>& args, const CliIo& io) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, io.stdinPath.c_str(), O_RDONLY, 0);
    const int outFlags = O_WRONLY | O_CREAT | (io.appendStdout ? O_APPEND : O_TRUNC);
    posix_spawn_file_actions_addopen(&actions, 1, io.stdoutPath.c_str(), outFlags, 0644);
    if (io.stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, io.stderrFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, io.stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> all{WSREAD_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(io.env);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, WSREAD_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits for a spawned wsread; its status and resources, without its output.
inline CliRun waitForWsread(pid_t pid) {
    CliRun run;
    if (pid < 0) return run;
    int wstatus = 0;
    struct rusage usage {};
    wait4(pid, &wstatus, 0, &usage);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

// Runs wsread to its end; standard output and standard error are captured unless io sends
// them elsewhere.
inline CliRun runWsreadWith(const std::vector<std::string>& args, CliIo io) {
    TempDir capture;
    const bool captureOut = io.stdoutPath.empty();
    const bool captureErr = io.stderrFd < 0 && io.stderrPath.empty();
    if (captureOut) io.stdoutPath = (capture / "stdout").string();
    if (captureErr) io.stderrPath = (capture / "stderr").string();
    CliRun run = waitForWsread(spawnWsread(args, io));
    if (captureOut) run.out = readFile(io.stdoutPath);
    if (captureErr) run.err = readFile(io.stderrPath);
    return run;
}

// Runs wsread with args; standard input from stdinPath, standard output to stdoutPath (or
// captured when empty), standard error to stderrFd (or captured when negative).
inline CliRun runWsread(const std::vector<std::string>& args,
                        const std::string& stdinPath = "/dev/null",
                        const std::string& stdoutPath = "", int stderrFd = -1) {
    CliIo io;
    io.stdinPath = stdinPath;
    io.stdoutPath = stdoutPath;
    io.stderrFd = stderrFd;
    return runWsreadWith(args, io);
}

}  // namespace wstest
