// Where converted documents go: a descriptor that keeps its first write error, and a file
// that replaces its target only once everything has been written.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace wsread {

// Writes all size bytes to fd, going on after interruptions; false with errno set when a
// write fails.
bool writeAll(int fd, const char* data, size_t size);

// Both paths name one existing file (so writing one would destroy the other).
bool sameFile(const std::string& a, const std::string& b);

// A buffered stream buffer over a file descriptor it does not own. After the first failed
// write it drops everything, so a full disk ends the output at once; a closed pipe ends the
// process by SIGPIPE, quietly, as it ends any filter.
class FdOutput : public std::streambuf {
  public:
    explicit FdOutput(int fd);
    ~FdOutput() override;
    FdOutput(const FdOutput&) = delete;
    FdOutput& operator=(const FdOutput&) = delete;
    // errno of the first failed write, 0 when all went well so far.
    int error() const { return error_; }
    // Writes what is buffered; false when any write failed.
    bool flushAll();

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    void writeOut(const char* data, size_t size);
    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

// Output to a temporary file; commit() puts it in place of the target, and a file that is
// never committed is removed. An existing target keeps its mode, owner and links: a symbolic
// link is written through to its target; a file with several hard links, or in a directory
// that takes no new file, gets the finished output copied into it (not atomic, but the old
// content stays as it was until the conversion has succeeded).
class AtomicFile {
  public:
    static std::unique_ptr<AtomicFile> create(const std::string& path, std::string& error);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    std::ostream& stream() { return stream_; }
    // Flushes, closes and puts the file in place; false with the reason when any of it failed.
    bool commit(std::string& error);

  private:
    AtomicFile(std::string target, std::string temp, int fd);
    bool copyInto(std::string& error);
    std::string target_;
    // "" when the output waits in an unlinked file, to be copied into the target.
    std::string temp_;
    int fd_;
    FdOutput buf_;
    std::ostream stream_;
    bool committed_ = false;
};

}  // namespace wsread
