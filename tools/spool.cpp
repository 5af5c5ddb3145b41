// Spools in unlinked temporary files.
#include "spool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "temp_files.h"

namespace wsread {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;

}  // namespace

Spool::Spool() {
    // Unnamed from the start: nothing to clean up after a signal.
    const int fd = createAnonymousFile();
    if (fd >= 0) file_ = fdopen(fd, "w+b");
    if (file_ == nullptr) {
        // The message is built before the close, which may change errno; the descriptor is still
        // ours because fdopen failed.
        error_ = std::string("temporary file: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
    }
}

Spool::~Spool() {
    if (file_ != nullptr) std::fclose(file_);
}

void Spool::flush() {
    // After a failure the text is dropped, so memory stays bounded.
    if (file_ != nullptr && error_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        error_ = std::string("temporary file: ") + std::strerror(errno);
    buffer_.clear();
}

void Spool::appendSpool(Spool& from) {
    // Without this, text still in from's buffer would be missing from the copy.
    from.flush();
    if (!from.error_.empty() && error_.empty()) error_ = from.error_;
    if (from.file_ == nullptr) return;
    const long end = std::ftell(from.file_);
    std::rewind(from.file_);
    std::string chunk(kCopyChunk, '\0');
    // Starting from an empty buffer, every fourth 64 KiB chunk reaches the 256 KiB limit and
    // flushes.
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), from.file_)) > 0;)
        append(std::string_view(chunk.data(), n));
    // Later writes to from must continue at its end.
    std::fseek(from.file_, end, SEEK_SET);
}

std::FILE* Spool::release() {
    flush();
    std::FILE* file = file_;
    // The destructor no longer closes it: the caller must.
    file_ = nullptr;
    if (file != nullptr) std::rewind(file);
    return file;
}

}  // namespace wsread
