// Output through write(2), with every failure kept, and the rename that makes a file final.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wsread {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
// Permissions of a new output file before the umask, as for any file a program creates.
constexpr mode_t kFileMode = 0666;

}  // namespace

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

AtomicFile::AtomicFile(std::string path, std::string temp, int fd)
    : path_(std::move(path)), temp_(std::move(temp)), fd_(fd), buf_(fd), stream_(&buf_) {}

std::unique_ptr<AtomicFile> AtomicFile::create(const std::string& path, std::string& error) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // mkstemp makes the file private; an output file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, kFileMode & ~mask);
    return std::unique_ptr<AtomicFile>(new AtomicFile(path, std::move(temp), fd));
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

bool AtomicFile::commit(std::string& error) {
    stream_.flush();
    if (!buf_.flushAll()) {
        error = std::strerror(buf_.error());
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace wsread
