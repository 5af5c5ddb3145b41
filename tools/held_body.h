// A renderer's body written before its head: straight to the output, or held in an unnamed
// temporary file until the end of the document, when the head can be written before it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "spool.h"

namespace wsread {

// Turns held bytes into output: appends what it makes of in to out and returns how many bytes
// of in it took; a record cut off at the end of in is left for the next call.
using BodyFilter = std::function<size_t(std::string_view in, std::string& out)>;

class HeldBody {
  public:
    // hold: keep everything until finish(); else write to out as the buffer fills. filter,
    // when given, passes every byte on its way to out.
    HeldBody(std::ostream& out, bool hold, BodyFilter filter = {});

    // Append to buffer(), then call written() so that a full buffer goes on.
    std::string& buffer() { return spool_ ? spool_->buffer() : buffer_; }
    void written() {
        if (spool_)
            spool_->written();
        else if (buffer_.size() >= kBufferLimit)
            flush();
    }

    // Writes head (which must be empty unless the body is held), then the body.
    void finish(std::string_view head);
    // Appends what held holds (it must hold its body) behind this body.
    void append(HeldBody& held);
    // The reason of the first failure of the temporary file, "" when all went well.
    std::string error() const;

  private:
    static constexpr size_t kBufferLimit = 64 * 1024;
    void flush();
    void copyHeld(std::ostream& to);

    std::ostream& out_;
    BodyFilter filter_;
    std::unique_ptr<Spool> spool_;
    std::string buffer_;
    std::string filtered_;
};

}  // namespace wsread
