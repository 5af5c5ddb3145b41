// Temporary output files in flight, and the signals that remove them before the process ends.
#pragma once

#include <string>

namespace wsread {

// Blocks SIGINT, SIGTERM and SIGHUP and starts the thread that waits for them: it removes
// every temporary file in flight and then ends the process by the same signal. SIGPIPE is
// ignored so that a closed pipe shows as EPIPE at the write. Call once, before any other
// thread starts, so that every thread inherits the blocked set.
void installSignalCleanup();

// Creates a temporary file from a mkstemp template (changed in place) and records it as in
// flight; the descriptor, or -1 with errno set.
int createTempFile(std::string& templ);

// The file is renamed into place or removed: it is no longer in flight. unlinkIt removes it.
void releaseTempFile(const std::string& path, bool unlinkIt);

// Removes every temporary file in flight and ends the process by sig, quietly, as the
// default action of sig does.
[[noreturn]] void endBySignal(int sig);

// A temporary file in TMPDIR (or /tmp), unlinked at once so that nothing is left of it
// whatever happens; the descriptor, or -1 with errno set.
int createAnonymousFile();

// The permission bits the umask leaves of mode; the umask is read once, the first time.
unsigned maskedMode(unsigned mode);

}  // namespace wsread
