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
    std::string out;    // standard output (empty when it went to a named file)
    std::string err;    // standard error
    long maxRssKb = 0;  // the largest resident size the program reached
};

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

// Runs wsread with args; standard input from stdinPath, standard output to stdoutPath (or
// captured when empty), standard error to stderrFd (or captured when negative).
inline CliRun runWsread(const std::vector<std::string>& args,
                        const std::string& stdinPath = "/dev/null",
                        const std::string& stdoutPath = "", int stderrFd = -1) {
    TempDir capture;
    const std::string outPath = stdoutPath.empty() ? (capture / "stdout").string() : stdoutPath;
    const std::string errPath = (capture / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    std::vector<std::string> all{WSREAD_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    CliRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, WSREAD_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int wstatus = 0;
    struct rusage usage {};
    wait4(pid, &wstatus, 0, &usage);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.maxRssKb = usage.ru_maxrss;
    if (stdoutPath.empty()) run.out = readFile(outPath);
    if (stderrFd < 0) run.err = readFile(errPath);
    return run;
}

}  // namespace wstest
