// The exact call trace: one line per host output call and per VwStreamRead return.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>

#include "host_calls.h"

namespace wshost {

// The longest trace line: the longest routine name and four 64-bit numbers fit.
inline constexpr size_t TRACE_LINE_BYTES = 128;

// perLine: each line reaches the stream as it is made, so the stream can be read at any call.
// perRead: lines are held and handed on in blocks, when 64 KB are held, at each VwStreamRead
// return and at the end: the converter's way, a whole trace into one output.
enum class TraceBuffering { perLine, perRead };

class TraceWriter : public HostCalls {
  public:
    explicit TraceWriter(std::ostream& out, TraceBuffering buffering = TraceBuffering::perLine);
    ~TraceWriter() override;
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    void charOut(int32_t code) override;
    void specialOut(int32_t code) override;
    void fontSizeSet(uint16_t halfPoints) override;
    void tabStopAdd(const SoTabStop& stop) override;
    void breakOut(int32_t kind, int32_t x) override;
    void sectionKindSet(int32_t a, int32_t b, int32_t c) override;
    void abort(int32_t code) override;
    void fontSelect(uint16_t fontId) override;
    void lineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d) override;
    void embedBegin(int32_t tag, int32_t offset, int32_t c) override;
    void embedEnd(int32_t tag, int32_t d) override;
    void propertySet(int32_t selector, int32_t a, int32_t b, int32_t c) override;
    void streamReadReturned(int32_t result) override;
    void badUser(const char* routine) override;

  private:
    void put(const char* bytes, size_t length) {
        std::memcpy(held_.get() + heldLen_, bytes, length);
        heldLen_ += length;
        if (heldLen_ >= holdBytes_) handOn();
    }
    // Copies all of a padded line of at most padded bytes, but keeps only its length: a fixed
    // copy, where a copy of a varying length would be a loop.
    template <size_t padded>
    void putPadded(const char (&bytes)[padded], size_t length) {
        std::memcpy(held_.get() + heldLen_, bytes, padded);
        heldLen_ += length;
        if (heldLen_ >= holdBytes_) handOn();
    }
    void handOn();
    void line(const char* name, std::initializer_list<int64_t> args);
    std::ostream& out_;
    const size_t holdBytes_;  // 0 for perLine
    std::unique_ptr<char[]> held_;
    size_t heldLen_ = 0;
};

}  // namespace wshost
