// Output through write(2), with every failure kept, and the rename that makes a file final.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "temp_files.h"

namespace wsread {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
// Permissions of a new output file before the umask, as for any file a program creates.
constexpr mode_t kFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
constexpr size_t kNameMax = 255;
constexpr char kTempSuffix[] = ".wsread-XXXXXX";

std::string dirOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a path names once symbolic links are followed; the path itself when it names
// nothing yet.
std::string resolvedTarget(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// chown needs the right to give a file away; without it the group alone may still be set.
bool copyOwner(int fd, const struct stat& old) {
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
           ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

bool isDanglingLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The temporary name beside path: ".NAME.wsread-XXXXXX", NAME shortened so that the name
// stays within the 255 bytes a file name may have.
std::string tempNameFor(const std::string& path) {
    const std::string dir = dirOf(path);
    std::string name = path.substr(dir.size());
    const size_t room = kNameMax - 1 - (sizeof kTempSuffix - 1);
    if (name.size() > room) {
        name.resize(room);
        // Not in the middle of a UTF-8 character.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    return dir + "." + name + kTempSuffix;
}

}  // namespace

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

FdOutput::FdOutput(int fd) : fd_(fd), buffer_(kBufferBytes) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdOutput::~FdOutput() {
    flushAll();
}

void FdOutput::writeOut(const char* data, size_t size) {
    while (size > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) endBySignal(SIGPIPE);
        if (n < 0) {
            error_ = errno;
            break;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

bool FdOutput::flushAll() {
    writeOut(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

FdOutput::int_type FdOutput::overflow(int_type ch) {
    flushAll();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return error_ == 0 ? traits_type::not_eof(ch) : traits_type::eof();
}

// What does not fit fills the buffer first, so that every write but the last is a whole
// buffer; what is left goes straight out when it would fill the buffer again.
std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
    auto size = static_cast<size_t>(n);
    const auto room = static_cast<size_t>(epptr() - pptr());
    if (size > room) {
        std::memcpy(pptr(), s, room);
        pbump(static_cast<int>(room));
        s += room;
        size -= room;
        flushAll();
        if (size >= buffer_.size()) {
            writeOut(s, size);
            size = 0;
        }
    }
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return error_ == 0 ? n : 0;
}

int FdOutput::sync() {
    return flushAll() ? 0 : -1;
}

AtomicFile::AtomicFile(std::string target, std::string temp, int fd)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), buf_(fd), stream_(&buf_) {}

std::unique_ptr<AtomicFile> AtomicFile::create(const std::string& path, std::string& error) {
    const std::string target = resolvedTarget(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::string temp = tempNameFor(target);
    // A new file is made through a dangling link, not in its place.
    const bool throughLink = !exists && isDanglingLink(target);
    int fd = -1;
    if (!throughLink && (!exists || old.st_nlink == 1)) fd = createTempFile(temp);
    if (fd < 0 && !exists && !throughLink) {
        error = std::strerror(errno);
        return nullptr;
    }
    const bool copyBack = fd < 0;
    if (copyBack) {
        temp.clear();
        // Outside the target's directory: the output waits there until it is copied in.
        fd = createAnonymousFile();
        if (fd < 0) {
            error = std::strerror(errno);
            return nullptr;
        }
    } else if (exists) {
        copyOwner(fd, old);
        ::fchmod(fd, old.st_mode & kPermissionBits);
    } else {
        // mkstemp makes the file private; a new output file gets the usual permissions.
        ::fchmod(fd, maskedMode(kFileMode));
    }
    return std::unique_ptr<AtomicFile>(new AtomicFile(target, std::move(temp), fd));
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) releaseTempFile(temp_, true);
}

bool AtomicFile::copyInto(std::string& error) {
    const int out = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    bool ok = out >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
    std::vector<char> chunk(kBufferBytes);
    while (ok) {
        const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(out, chunk.data(), static_cast<size_t>(n));
    }
    if (!ok) error = std::strerror(errno);
    if (out >= 0 && ::close(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool AtomicFile::commit(std::string& error) {
    stream_.flush();
    if (!buf_.flushAll()) {
        error = std::strerror(buf_.error());
        return false;
    }
    if (temp_.empty()) {
        committed_ = copyInto(error);
        return committed_;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    releaseTempFile(temp_, false);
    committed_ = true;
    return true;
}

}  // namespace wsread
