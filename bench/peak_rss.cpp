// wsread_peak_rss: runs a program, waits for it, and writes its peak resident memory.
//
// A process that the benchmark spawns directly starts with the benchmark's own peak memory
// (the kernel carries the peak across exec, and the benchmark holds large documents), so the
// converter is started from this small process instead, whose peak is a few hundred KiB.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

constexpr int kUsage = 125;
constexpr int kCannotRun = 126;
constexpr int kSignalBase = 128;

}  // namespace

// usage: wsread_peak_rss OUTFILE PROGRAM [ARG]...
// Writes the peak in KiB to OUTFILE; exits with PROGRAM's status (128 + signal when killed).
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wsread_peak_rss OUTFILE PROGRAM [ARG]...\n");
        return kUsage;
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ);
    if (spawned != 0) {
        std::fprintf(stderr, "wsread_peak_rss: %s: %s\n", argv[2], std::strerror(spawned));
        return kCannotRun;
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        std::fprintf(stderr, "wsread_peak_rss: wait4: %s\n", std::strerror(errno));
        return kCannotRun;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "wsread_peak_rss: %s: %s\n", argv[1], std::strerror(errno));
        return kCannotRun;
    }
    if (WIFSIGNALED(status)) return kSignalBase + WTERMSIG(status);
    return WEXITSTATUS(status);
}
