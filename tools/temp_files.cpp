// The registry of temporary files in flight, shared by the workers and the signal thread.
#include "temp_files.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace wsread {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kExitBySignalBase = 128;
constexpr char kDefaultTempDir[] = "/tmp";

// Held for good once the process is ending, so that no new file goes in flight after the
// sweep. Never destroyed: a signal may come while static objects are torn down at exit.
std::mutex& registryLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::set<std::string>& inFlight() {
    static auto* paths = new std::set<std::string>;
    return *paths;
}

sigset_t cleanupSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    return set;
}

void waitForSignals() {
    const sigset_t set = cleanupSet();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    endBySignal(sig);
}

}  // namespace

void installSignalCleanup() {
    std::signal(SIGPIPE, SIG_IGN);
    maskedMode(0);
    const sigset_t set = cleanupSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignals).detach();
}

int createTempFile(std::string& templ) {
    std::lock_guard<std::mutex> guard(registryLock());
    const int fd = mkstemp(templ.data());
    if (fd >= 0) inFlight().insert(templ);
    return fd;
}

void releaseTempFile(const std::string& path, bool unlinkIt) {
    std::lock_guard<std::mutex> guard(registryLock());
    if (unlinkIt) ::unlink(path.c_str());
    inFlight().erase(path);
}

void endBySignal(int sig) {
    registryLock().lock();
    for (const std::string& path : inFlight()) ::unlink(path.c_str());
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(sig);
    // Not reached for the signals used here; the shell's status for a signal otherwise.
    std::_Exit(kExitBySignalBase + sig);
}

int createAnonymousFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string templ =
        std::string(dir != nullptr && *dir != '\0' ? dir : kDefaultTempDir) + "/.wsread-XXXXXX";
    const int fd = createTempFile(templ);
    if (fd >= 0) releaseTempFile(templ, true);
    return fd;
}

unsigned maskedMode(unsigned mode) {
    // umask can only be read by setting it, which is process-wide: read it before any worker.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mode & ~static_cast<unsigned>(mask);
}

}  // namespace wsread
