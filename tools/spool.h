// Output too large to hold in memory, kept in an unnamed temporary file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace wsread {

// A part too large to hold in memory: text appended to a buffer that goes to an unnamed
// temporary file whenever it grows past a limit. The first failure is kept.
class Spool {
  public:
    Spool();
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Append to buffer(), then call written() so that a full buffer goes out.
    std::string& buffer() { return buffer_; }
    void written() {
        if (buffer_.size() >= kBufferLimit) flush();
    }
    void append(std::string_view text) {
        buffer_.append(text);
        written();
    }
    // Appends everything from, which stays as it was.
    void appendSpool(Spool& from);
    // The file holding everything written, positioned at its start; the spool gives it up.
    std::FILE* release();
    // The reason of the first failure, "" when all went well.
    const std::string& error() const { return error_; }

  private:
    static constexpr size_t kBufferLimit = 256 * 1024;
    void flush();
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::string error_;
};

}  // namespace wsread
