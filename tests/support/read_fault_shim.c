/* Preloaded into wsread by tests: reads and seeks on one file fail with EIO from an offset on,
 * as on a damaged disk. WSREAD_FAULT_FILE names the file; WSREAD_READ_FAILS_FROM and
 * WSREAD_SEEK_FAILS_FROM give the offsets (either may be unset). WSREAD_READ_PAUSE_MS makes
 * each read of the file that slow, so that a test can act while a conversion runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*ReadFn)(int, void*, size_t);
typedef off_t (*SeekFn)(int, off_t, int);

static off_t realSeek(int fd, off_t offset, int whence) {
    static SeekFn real;
    if (real == NULL) real = (SeekFn)dlsym(RTLD_NEXT, "lseek");
    return real(fd, offset, whence);
}

/* The variable's number when fd is the faulty file, or -1. */
static off_t settingFor(int fd, const char* variable) {
    const char* path = getenv("WSREAD_FAULT_FILE");
    const char* from = getenv(variable);
    struct stat want;
    struct stat have;
    if (path == NULL || from == NULL || stat(path, &want) != 0 || fstat(fd, &have) != 0) return -1;
    if (want.st_dev != have.st_dev || want.st_ino != have.st_ino) return -1;
    return (off_t)strtoll(from, NULL, 10);
}

ssize_t read(int fd, void* buf, size_t count) {
    static ReadFn real;
    if (real == NULL) real = (ReadFn)dlsym(RTLD_NEXT, "read");
    const off_t pause = settingFor(fd, "WSREAD_READ_PAUSE_MS");
    if (pause > 0) {
        const struct timespec wait = {pause / 1000, (pause % 1000) * 1000000L};
        nanosleep(&wait, NULL);
    }
    const off_t from = settingFor(fd, "WSREAD_READ_FAILS_FROM");
    if (from >= 0) {
        const off_t at = realSeek(fd, 0, SEEK_CUR);
        if (at >= from) {
            errno = EIO;
            return -1;
        }
        if ((off_t)count > from - at) count = (size_t)(from - at);
    }
    return real(fd, buf, count);
}

off_t lseek(int fd, off_t offset, int whence) {
    const off_t from = settingFor(fd, "WSREAD_SEEK_FAILS_FROM");
    if (from >= 0 && whence == SEEK_SET && offset >= from) {
        errno = EIO;
        return -1;
    }
    return realSeek(fd, offset, whence);
}
